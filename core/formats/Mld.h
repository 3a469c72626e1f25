#pragma once
// MLD melody files: up to four parts merged into one track of note events,
// 48 ticks to a quarter note. The byte builder takes per-part note lists in
// ticks so that the note-text writer and the MIDI importer share it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatCommon.h"

namespace fonel {

inline constexpr int kMldMaxParts = 4;
inline constexpr std::size_t kMldMailLimit = 358;  // bytes before the notes stop (mail)

struct MldNote {
    long long start = 0;  // ticks from the start of the part
    int ticks = 0;        // sounding length; longer than 255 is split
    int pitch = 0;        // pitch code 15 (低ド) .. 50 (高シ)
};

struct MldPart {
    int program = 0;  // 0-based General MIDI program
    std::vector<MldNote> notes;
};

struct MldSong {
    std::u16string title;
    double tempo = 120;          // beats per minute, rounded halves to even, clamped to a byte
    std::vector<MldPart> parts;  // only the first four are written
};

// Writes value big-endian and right-aligned into bytes[pos .. pos+width-1].
void SetNumBytes(Bytes& bytes, std::size_t pos, std::uint32_t value, int width);

// The whole file. Without unlimited the notes stop once more than 358 bytes
// are written (message kMldSizeOver, cut = true); the file stays complete.
FormatBytes BuildMld(const MldSong& song, bool unlimited);

// One part's note text as note events (rests only move the time). Warnings
// carry `part`.
std::vector<MldNote> MldNotesOfText(std::u16string_view noteText, int part,
                                    std::vector<FormatWarning>& warnings);

struct MldPartText {
    std::u16string noteText;  // the song's melody, read by the caller
    int program = 0;          // the song's timbre
};

// Up to four songs as parts of one file; the title is the mail subject.
FormatBytes EncodeMld(const std::vector<MldPartText>& parts, std::u16string_view title, double tempo,
                      bool unlimited);

// Part partNo (0..3) of an MLD file as note text. ParseMld also reads files
// that count 24 ticks to the quarter and merges overlapping notes; tempo and
// title are set only when the file has them.
FormatMelody ParseMld(const Bytes& bytes, int partNo);
// The mail reader: 48 ticks to the quarter, the data as Base64 text.
FormatMelody DecodeMldMailBytes(const Bytes& bytes, int partNo);
FormatMelody DecodeMldMail(std::u16string_view partText, int partNo);

}  // namespace fonel
