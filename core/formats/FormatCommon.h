#pragma once
// What the carrier-format writers and readers hand back: bytes with the
// warnings a caller can show, or one part's note text with tempo, title and
// timbre. Nothing here touches the editor or the settings; the caller applies
// the result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char16_t kBase64DecodeFailed[] = u"曲データの Base64デコードに失敗したぁ・・・";
inline constexpr char16_t kMldSizeOver[] = u"送信サイズオーバーのため、途中まで送りますね。";

struct FormatWarning {
    enum Kind {
        NearestLength,  // the format has no such length: the nearest one was written
        UnknownLength,  // not a length code at all
        TempoClamped,   // tempo outside the format's byte
        NoteSplit,      // a note too long for one length byte became several
        TitleCut,       // title longer than its length field
        PartsDropped,   // more parts than the format holds
        PitchDropped,   // a pitch the format cannot carry
    };
    Kind kind = NearestLength;
    int part = -1;          // 0-based part, -1 when not tied to one
    int tokenIndex = -1;    // 0-based token of the part's note text, -1 when none
    std::u16string detail;  // short text for the log: "A. -> A", "400 -> 255"
};

struct FormatBytes {
    Bytes bytes;             // exactly the data
    bool ok = false;         // false: the writer could not finish (see message)
    bool cut = false;        // the size limit stopped the notes
    std::u16string message;  // text for a message box, empty when none
    std::vector<FormatWarning> warnings;
    bool HasWarning(FormatWarning::Kind k) const {
        for (const auto& w : warnings)
            if (w.kind == k) return true;
        return false;
    }
};

// One part of a received melody.
struct FormatMelody {
    bool ok = false;                      // some note text resulted
    std::u16string text;                  // note text, each token closed by one blank
    std::optional<int> tempo;             // beats per minute, quarter note gets the beat
    std::optional<std::u16string> title;  // only when the data holds one
    std::optional<int> program;           // 0-based General MIDI program of the part
    std::u16string gRecvNeiro;            // program as decimal text (the song's timbre)
    std::u16string message;               // failure text for a message box, empty when none
};

// A length the format can hold: code and dot.
struct LenChoice {
    char16_t code;
    bool dot;
};

// Index of the choice whose duration is nearest to code+dot (ties go to the
// earlier entry). -1 when code is no length at all.
int NearestLength(char16_t code, bool dotted, const LenChoice* choices, int count);

// Note text of the token grammar: every token closed by one blank, a note is
// length [.] octave name [#] (no ミ# or シ#), a rest is rest code [.], a tie
// is "^". Used to check what the readers produce from outside data.
bool IsFormatNoteText(std::u16string_view text);

// Octave, name and sharp of chromatic pitch 0 (低ド) .. 35 (高シ); empty
// outside.
std::u16string PitchText(int pitch);
// Rest code of a note length code ("A" -> "F", "2" -> "\") with its dot.
std::u16string RestText(char16_t noteCode, bool dotted);

// Decimal digits of a number, "-" first when negative.
std::u16string DecimalText(long long v);

// "A." style text of a length for warnings.
std::u16string LenText(char16_t code, bool dotted);

// A title or name as melody bytes carry it: every byte a whole CP932
// character. A byte kept from a file (Cp932DecodeKeep: no character of its
// own) becomes "?" like a character CP932 lacks, so it can neither join the
// byte after it nor stand for a marker of the format (Alpha5's FD F1).
std::u16string TitleOfWholeChars(std::u16string_view title);
// The same title in CP932.
Bytes TitleCp932(std::u16string_view title);

}  // namespace fonel
