#pragma once
// The frame the older key-text writers share: one run over the note text,
// one or more passes (cells) per token, a cell limit tested before each token,
// and five-character cells padded with U+3000.
#include <span>
#include <string>
#include <string_view>

#include "keyentry/KeyText.h"
#include "melody/NoteReader.h"

namespace fonel {

inline constexpr char16_t kPad = u'\u3000';
inline constexpr char16_t kTimes = u'\u00D7';  // ×
inline constexpr int kCellLen = 5;

// Working state of one writer run.
class KeyTextRun {
public:
    KeyTextRun(std::u16string_view noteText, bool countRepeats);

    NoteReader rd;
    std::u16string gKeyText;
    int gRepeatCount = 0;     // cells (or presses) of the current token
    std::u16string gNextLen;  // length code of the second and later cells
    std::u16string gNextDot;  // their dot
    int gLoopIdx = 0;         // the current cell of the token, 1-based
    std::u16string gWorkStr;  // glyphs of the cell being built
    int cellCount = 0;        // what the family's limit is tested against
    int tokenStart = 1;       // position of the token being written

    // Appends cell padded to five characters. A cell that is empty or longer
    // than five characters is not written and reported instead.
    bool AddCell(std::u16string_view cell);
    // Appends gWorkStr as a cell.
    bool AddWorkStr() { return AddCell(gWorkStr); }
    // key alone for count 1, key & "×" & count otherwise (count >= 1).
    bool AddKeyCount(std::u16string_view key, long count);

    // The last cell of gKeyText with its padding trimmed ("" when none).
    std::u16string LastCellTrimmed() const;
    // Replaces the last cell (which must exist) by cell, padded.
    bool ReplaceLastCell(std::u16string_view cell);
    int CellTotal() const { return static_cast<int>(gKeyText.size()) / kCellLen; }

    // Diagnostics of this run.
    void Error(std::u16string_view detail);
    // The family's limit stopped the writer; the tokens from text position
    // firstLeftOut (1-based) on are not, or not whole, in the key text.
    void Truncate(int firstLeftOut);
    bool TextLeft() const;
    KeyTextResult Finish();

    // Length code of the current record as a character (0 when empty).
    char16_t Code() const { return rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0]; }
    bool Dotted() const { return rd.gOnpu.Dot == u"."; }

private:
    int TokenIndex() const { return TokenIndexAt(tokenStart); }
    int TokenIndexAt(int pos) const;
    std::u16string text_;
    KeyTextResult result_;
};

// key & "×" & count in full-width digits, or key alone for count 1; "" when the
// count is below 1.
std::u16string KeyCountText(std::u16string_view key, long count);
// Full-width digits of a trimmed count cell's count part, -1 when none.
long CellCount(std::u16string_view trimmedCell);

inline bool IsNoteCode(char16_t c) { return c >= u'A' && c <= u'E'; }
inline bool IsRestLetter(char16_t c) { return c >= u'F' && c <= u'J'; }

// The handset key label of a note name ("ド" -> "１"), as the key table has it;
// "" when the name is not in the table.
std::u16string KeyLabelOf(std::u16string_view name);

// Octave index (0..2) the handset is on before the current note, for the
// families that step the octave from the previous note: that of the last note
// written, kept over rests, and 中 while only rests have come (the reader's
// record then has no octave yet). -1 when the last note's octave was unknown.
int PrevNoteOctave(const NoteReader& rd);

// Natural names ミ and シ (no sharp key above them).
inline bool IsMiOrShi(std::u16string_view name) { return name == u"ミ" || name == u"シ"; }

// One row of a length table: the token's length (code & dot) gives the number
// of cells, the first cell's code and dot, and the code and dot of the later
// cells (0 = leave gNextLen as the family set it).
struct LenRow {
    std::u16string_view token;
    int cells;
    char16_t first;
    bool firstDot;
    char16_t next;
    bool nextDot;
};

// Applies the row of rows that matches gOnpu.Len & gOnpu.Dot: sets
// gRepeatCount, gOnpu.Len/Dot and (when the row names one) gNextLen/gNextDot.
// Returns false when no row matches (nothing changed).
bool ApplyLenRow(KeyTextRun& r, std::span<const LenRow> rows);

// Eighth-note steps (Type-A, F, I, Q): a note of n eighths is n cells, the
// first "D" for a note and "I" for a rest.
extern const std::span<const LenRow> kEighthStepRows;
// Key presses per sixteenth step (Type-B, J, O): n presses, code "E" or "J".
extern const std::span<const LenRow> kSixteenthPressRows;

// A family of the older frame. The frame calls the hooks in this order per
// token: LookupLength, (ties), Note -> for each pass BeforePass, Pass.
class OlderFamily {
public:
    virtual ~OlderFamily() = default;
    int limit = 0;  // 0 = none
    bool countRepeats = false;
    bool countPerCell = true;  // false: the family counts notes itself
    bool multiplyTies = true;
    bool savePrevEachPass = true;

    virtual void Start(KeyTextRun&) {}
    // Sets gRepeatCount, gNextLen and the first cell's code.
    virtual void LookupLength(KeyTextRun& r) = 0;
    // Writes the whole token; the default runs the passes.
    virtual void Note(KeyTextRun& r);
    // Returning false ends the token's passes (a limit inside a note).
    virtual bool BeforePass(KeyTextRun&) { return true; }
    virtual void Pass(KeyTextRun&) {}
    virtual void AfterNote(KeyTextRun&) {}
    virtual void End(KeyTextRun&) {}
};

KeyTextResult RunOlderWriter(std::u16string_view noteText, OlderFamily& family);

}  // namespace fonel
