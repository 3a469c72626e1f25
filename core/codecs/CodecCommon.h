#pragma once
// What the handset melody codecs share: the cable tempo as an exact number,
// tempo classes, note lengths in sixteenths, nibble pairs, titles cut to
// their field, the result records, and a strict check of the note text.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codecs/HexFrame.h"
#include "melody/NoteReader.h"

namespace fonel {

struct CommRecord;

using ByteView = std::span<const std::uint8_t>;

// Beats per minute held as ten-thousandths (the four decimal places the cable
// tempo carries), so 110 stays 110 and a class boundary is an exact compare.
struct CommTempo {
    std::int64_t units = 0;

    // tempo counted in a note value whose item data is noteData (tenths of
    // a sixteenth): tempo * noteData / 40 beats per minute, exactly.
    static CommTempo FromSetting(int tempo, int noteData);
    // Rounded to four decimal places, halves to even.
    static CommTempo FromBpm(double bpm);
    static constexpr CommTempo Whole(int bpm) { return CommTempo{std::int64_t{bpm} * 10000}; }
    double Bpm() const { return static_cast<double>(units) / 10000.0; }
    auto operator<=>(const CommTempo&) const = default;
};

// Class of a tempo on half-open ranges: the number of lower bounds (whole
// beats per minute, ascending) that the tempo reaches. {66, 76} gives 0 below
// 66, 1 for [66, 76) and 2 from 76 on, so 75.75 is class 1.
int TempoClass(CommTempo t, std::initializer_list<int> lowerBounds);

// Length in sixths of a sixteenth (a triplet quarter is 16), dot applied;
// 0 for a code that is no length ("^", unknown characters).
constexpr int kTicksPerSixteenth = 6;
int LengthTicks(char16_t code, bool dotted);
// Length of a token with its ties in whole sixteenths; nullopt when it does
// not fill whole sixteenths or has no length.
std::optional<int> LengthInSixteenths(const OnpuRecord& r, int ties);

// Nibble pairs: the high four bits in the first byte.
void PutPair(Bytes& b, std::size_t pos, int value);
// first * 16 + second, or -1 when the pair lies past the end.
int GetPair(ByteView b, std::size_t pos);

// The title in CP932 (TitleCp932: a byte kept from a file goes as "?"),
// cut at a character boundary to at most maxBytes.
Bytes TitleBytes(std::u16string_view title, std::size_t maxBytes);

// Octave index (0 低, 1 中, 2 高) and semitone (0 ド .. 11 シ) into the
// pitch fields of r.
void SetPitch(OnpuRecord& r, int octave, int semitone);
// Length & dot & octave & name & sharp & " ".
std::u16string TokenText(const OnpuRecord& r);

// Every token one of: note (length code, optional ".", octave, name, "#"
// only where the name has one), rest (rest code, optional "."), or "^" after
// a note or tie; each closed by one blank. why names the first fault.
bool IsStrictNoteText(std::u16string_view text, std::string* why = nullptr);

inline constexpr char16_t kConvertError[] = u"変換エラー！";

// What an encoder reads: the melody, the tempo the driver sets before a
// write, the ringtone slot and the song title.
struct MelodyIn {
    std::u16string_view noteText;
    CommTempo tempo;
    int slot = 1;
    std::u16string_view title;
};
// The same, read from the transfer record.
MelodyIn MelodyOf(std::u16string_view noteText, const CommRecord& rec);

struct EncodeResult {
    bool ok = false;
    std::u16string message;  // for the window when !ok
    int failedToken = 0;     // 1-based index of the token that failed
    Bytes buf;               // gCommBuf (empty on failure)
    Bytes bufS;              // gCommBufS, Type-S header part
    long count = 0;          // gCommCount, in the family's unit
    bool truncated = false;  // the family's limit cut the melody
    CommTempo tempo;         // as sent, where the format carries a tempo
};

struct DecodeResult {
    bool ok = false;
    std::u16string message;
    std::u16string noteText;
    std::optional<CommTempo> tempo;  // where the data carries one
    std::optional<std::u16string> title;
    long count = 0;   // records or steps read
    int dropped = 0;  // records with no length the text can hold
};

// What a successful encoder run leaves for the cable driver; a failure
// leaves empty buffers, so nothing half-built is ever sent.
void StoreEncoded(const EncodeResult& r, CommRecord& rec);

}  // namespace fonel
