#pragma once
// Key text back to note text: the dispatcher, the key-cell reader and the
// state of one parser run.
#include <optional>
#include <string>
#include <string_view>

#include "keyread/KeyRead.h"
#include "melody/NoteReader.h"

namespace fonel {

// Runs the parser of a handset family (index 2..40 of the view combo) over
// key text. Any other index runs nothing: the result has ran == false and the
// caller keeps its melody. The note text ends in one blank unless it is empty.
KeyReadResult KeyTextToOnpu(int typeIndex, std::u16string_view keyText);

// Note text with every ミ# and シ# a key table gave spelled as the pitch the
// sharp names: ミ# is フ of its octave, シ# is ド of the octave above (高シ#,
// with no octave above, stays 高シ).
std::u16string SpellSharps(std::u16string_view noteText);

// Text operations of the key-text subsystems.
std::u16string KeyTrimmed(std::u16string_view s);   // U+0020 and U+3000 removed at both ends
std::u16string KeyNarrowed(std::u16string_view s);  // full-width to half-width
// Integer value of trimmed, narrowed text; nothing when the text holds no number
// (an empty text included) or the value does not fit 16 bits.
std::optional<int> KeyIntValue(std::u16string_view s);

// Hands out the key text cell by cell: five characters at gTextPos, with the
// next three cells as look-ahead. A caller that uses a look-ahead cell as part
// of the current one consumes it with ConsumeNext().
class KeyCellReader {
public:
    KeyCellReader() = default;
    explicit KeyCellReader(std::u16string_view keyText) : keyText_(keyText) {}

    // False (and nothing changes) when gTextPos lies past the end of the text.
    bool GetKeyCell();
    void ConsumeNext() { gTextPos += 5; }

    std::u16string_view KeyText() const { return keyText_; }
    // 0-based index of the current cell (the one GetKeyCell read last).
    int CellIndex() const { return cellIndex_; }
    // The current cell whole, as read.
    std::u16string Cell() const;

    // Character k (0..4) of the current cell, 0 past the end of the text.
    char16_t Ch(int k) const { return gKeyCell[k].empty() ? u'\0' : gKeyCell[k][0]; }
    char16_t Glyph() const { return Ch(0); }
    bool HasTimes() const { return Ch(1) == u'×'; }
    // Count in characters 3 to 5 of the current cell (trimmed, narrowed), or nothing.
    std::optional<int> RawCount() const;

    // Look-ahead cell i (0..2): first character (0 when empty), trimmed text.
    char16_t NextCh(int i, int k = 0) const {
        return k < static_cast<int>(gKeyCellNext[i].size()) ? gKeyCellNext[i][k] : u'\0';
    }
    bool NextEmpty(int i) const { return gKeyCellNext[i].empty(); }
    bool NextBegins(int i, char16_t c) const { return !NextEmpty(i) && NextCh(i) == c; }
    bool NextIs(int i, std::u16string_view lit) const { return KeyTrimmed(gKeyCellNext[i]) == lit; }
    // Count of look-ahead cell i: 1, or with "×" as its second character the
    // value of its characters from the third on; nothing when that is no number.
    std::optional<int> NextRawCount(int i) const;

    int gTextPos = 1;                // 1-based position of the next cell
    std::u16string gKeyCell[5];      // current cell, one character each
    std::u16string gKeyCellNext[3];  // the next three cells whole

private:
    std::u16string keyText_;  // own copy: a run may outlive its argument
    int cellIndex_ = -1;
};

// One parser run: cell reader, the note record being built and the note text
// written so far. Parsers never write a token outside the note-text grammar:
// a note without a name is dropped and reported as an unknown cell.
class KeyReadRun : public KeyCellReader {
public:
    explicit KeyReadRun(std::u16string_view keyText) : KeyCellReader(keyText) {}

    void ClearPrevOnpu() { gPrevOnpu = OnpuRecord{u"", u"中", u"", u"", u""}; }

    // Count of the current cell with a fallback, noting an unreadable count
    // after "×" as a conversion error.
    int CellCount(int fallback = 1);
    int NextCount(int i, int fallback = 1);

    static bool IsNoteLen(std::u16string_view len) { return !len.empty() && len[0] < u'F'; }

    // Token of gOnpu: Len & Dot & Oct & Name & Sharp for a note, Len & Dot for
    // a rest (only the families that dot a token set Dot).
    // Empty (and the cell reported) for a note without a name.
    std::u16string NoteToken(bool withSharp = true);
    // Appends token text after one blank; empty text appends nothing.
    void Append(std::u16string_view tokenText);
    void AppendRepeated(std::u16string_view token, int count);
    // Puts a dot after the length code of the last token written.
    void DotLastToken();

    void Unknown(int cellIndex = -2);
    void ConversionError(int cellIndex = -2);

    OnpuRecord gOnpu;
    OnpuRecord gPrevOnpu{u"", u"中", u"", u"", u""};
    int gLoopIdx = 0;
    std::u16string gTxtOut;  // note text being built, without the final blank
    std::vector<KeyReadDiag> errors;
    std::u16string message;  // why the parser stopped early, for the user

private:
    void Diag(KeyReadDiag::Kind kind, int cellIndex);
};

// The family parsers (index 2 = Type-A .. 40 = Type-AM).
void KeyTextToOnpuTypeA(KeyReadRun& r);
void KeyTextToOnpuTypeB(KeyReadRun& r);
void KeyTextToOnpuTypeC(KeyReadRun& r);
void KeyTextToOnpuTypeD(KeyReadRun& r);
void KeyTextToOnpuTypeE(KeyReadRun& r);
void KeyTextToOnpuTypeF(KeyReadRun& r);
void KeyTextToOnpuTypeG(KeyReadRun& r);
void KeyTextToOnpuTypeH(KeyReadRun& r);
void KeyTextToOnpuTypeI(KeyReadRun& r);
void KeyTextToOnpuTypeJ(KeyReadRun& r);
void KeyTextToOnpuTypeK(KeyReadRun& r);
void KeyTextToOnpuTypeL(KeyReadRun& r);
void KeyTextToOnpuTypeM(KeyReadRun& r);
void KeyTextToOnpuTypeN(KeyReadRun& r);
void KeyTextToOnpuTypeO(KeyReadRun& r);
void KeyTextToOnpuTypeP(KeyReadRun& r);
void KeyTextToOnpuTypeQ(KeyReadRun& r);
void KeyTextToOnpuTypeR(KeyReadRun& r);
void KeyTextToOnpuTypeS(KeyReadRun& r);
void KeyTextToOnpuTypeT(KeyReadRun& r);
void KeyTextToOnpuTypeU(KeyReadRun& r);
void KeyTextToOnpuTypeV(KeyReadRun& r);
void KeyTextToOnpuTypeW(KeyReadRun& r);
void KeyTextToOnpuTypeX(KeyReadRun& r);
void KeyTextToOnpuTypeY(KeyReadRun& r);
void KeyTextToOnpuTypeZ(KeyReadRun& r);
void KeyTextToOnpuTypeAA(KeyReadRun& r);
void KeyTextToOnpuTypeAB(KeyReadRun& r);
void KeyTextToOnpuTypeAC(KeyReadRun& r);
void KeyTextToOnpuTypeAD(KeyReadRun& r);
void KeyTextToOnpuTypeAE(KeyReadRun& r);
void KeyTextToOnpuTypeAF(KeyReadRun& r);
void KeyTextToOnpuTypeAG(KeyReadRun& r);
void KeyTextToOnpuTypeAH(KeyReadRun& r);
void KeyTextToOnpuTypeAI(KeyReadRun& r);
void KeyTextToOnpuTypeAJ(KeyReadRun& r);
void KeyTextToOnpuTypeAK(KeyReadRun& r);
void KeyTextToOnpuTypeAL(KeyReadRun& r);
void KeyTextToOnpuTypeAM(KeyReadRun& r);

// Pitch of the digit keys "１".."７" (ド..シ); empty for any other glyph.
std::u16string PitchOfKey(char16_t glyph);

// Octave and sharp selected by how often a pitch key was pressed, per key
// "１".."７". Columns: the key alone, "×" with a count the table does not
// list, then "×２" to "×６". An entry is the octave mark, followed by "#" for
// a sharp; a null entry reads like the unlisted-count column.
struct PressTable {
    const char16_t* entry[7][7];
};
// Sets gOnpu.Oct and gOnpu.Sharp from the table by the current cell's glyph
// and its third character; a glyph outside "１".."７" changes nothing.
void ApplyPress(KeyReadRun& r, const PressTable& t);

}  // namespace fonel
