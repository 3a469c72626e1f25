#pragma once
// The note text and its token reader. Tokens are closed by one blank:
//   note  = length code, optional ".", octave (低中高), name (ドレミフソラシ), optional "#"
//   rest  = rest code, optional "."
//   tie   = "^" alone
#include <functional>
#include <string>
#include <string_view>

namespace fonel {

struct OnpuRecord {
    std::u16string Len, Oct, Name, Sharp, Dot;
    bool operator==(const OnpuRecord&) const = default;
};

// One read loop over one note text. The text must outlive the reader.
class NoteReader {
public:
    NoteReader() = default;
    explicit NoteReader(std::u16string_view txt) : txt_(txt) {}

    void SetText(std::u16string_view txt) { txt_ = txt; }
    std::u16string_view Text() const { return txt_; }

    // Reads the token at gTextPos; false when gTextPos lies past the end.
    bool ReadOnpu();
    void ClearPrevOnpu();
    void SavePrevOnpu() { gPrevOnpu = gOnpu; }

    OnpuRecord gOnpu;
    OnpuRecord gPrevOnpu{u"", u"中", u"", u"", u""};
    int gTextPos = 1;  // 1-based
    std::u16string gOnpuChars[6];
    int gOnpuCharIdx = 0;
    int gTieCount = 0;
    int gTokRepeat = 0;
    bool gCountRepeats = false;
    bool gPlaying = false;
    bool gStaffCurResync = false;

    // Called while playing, after a token is read and before gTextPos moves on,
    // so playback can show where it is.
    std::function<void(NoteReader&)> onPlayPosition;

private:
    char16_t Ch(int pos1) const {
        return pos1 >= 1 && static_cast<size_t>(pos1) <= txt_.size() ? txt_[pos1 - 1] : u'\0';
    }
    std::u16string_view txt_;
};

bool IsOnpuKeyChar(char16_t ch);
bool IsOctaveChar(char16_t ch);

// Length codes.
bool IsRestCode(char16_t code);          // F..J and the tuplet rests \ ] _ `
bool IsNoteLenCode(char16_t code);       // A..E, 2, 3, 5, 6
char16_t RestCodeOf(char16_t noteCode);  // A..E +5, tuplets +42
char16_t NoteCodeOfRest(char16_t restCode);
// Duration in sixteenths of a length or rest code (0 when unknown), dot applied.
double Sixteenths(char16_t code, bool dotted = false);

// Octave index 0..2 of "低中高", -1 otherwise; semitone 0..11 of a name and
// sharp, -1 when the pair has no pitch.
int OctaveIndex(std::u16string_view oct);
// Index 0..6 of a note name (ド .. シ), -1 otherwise.
int NoteNameIndex(std::u16string_view name);
int Semitone(std::u16string_view name, std::u16string_view sharp);
// Octave index x 12 + semitone (0..35), or -1.
int PitchNumber(const OnpuRecord& r);

// Whether text is note text of the grammar: every token a note (length,
// optional ".", octave, name, "#" only where the name has one), a rest (rest
// code, optional ".") or a tie "^", each closed by one blank. Ties are
// refused, allowed anywhere, or allowed only after a note or tie. why names
// the first fault.
enum class TieRule { Refused, Anywhere, AfterNote };
bool IsNoteTextOfGrammar(std::u16string_view text, TieRule ties = TieRule::Anywhere,
                         std::string* why = nullptr);

extern const char16_t* const kOctaveMarks[3];  // 低 中 高
extern const char16_t* const kNoteNames[7];    // ド レ ミ フ ソ ラ シ

}  // namespace fonel
