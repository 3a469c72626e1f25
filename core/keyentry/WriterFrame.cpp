/*
 * KeyTextRun keeps one run's state: a NoteReader over the text, the growing key text, the counters
 * of the current token, and the diagnostics. RunOlderWriter drives an OlderFamily through its
 * hooks. It calls Start, then for each token tests the limit, reads the token, calls LookupLength,
 * multiplies for ties, calls Note with BeforePass and Pass per cell, and calls AfterNote. Last
 * come End and Finish. The eighth and sixteenth length tables feed ApplyLenRow. Diagnostics name a
 * token by the number of spaces in front of its start.
 */
#include "keyentry/WriterFrame.h"

#include <algorithm>

#include "melody/KeyTables.h"
#include "platform/Ustr.h"

namespace fonel {

KeyTextRun::KeyTextRun(std::u16string_view noteText, bool countRepeats) : text_(noteText) {
    rd.SetText(text_);
    rd.gCountRepeats = countRepeats;
    rd.gTextPos = 1;
    // With no previous note, PrevNoteOctave falls back to 中.
    rd.ClearPrevOnpu();
}

bool KeyTextRun::AddCell(std::u16string_view cell) {
    // A rejected cell appends nothing, so gKeyText stays a whole number of five-character cells.
    if (cell.empty() || cell.size() > static_cast<size_t>(kCellLen)) {
        Error(cell.empty() ? std::u16string(u"empty cell")
                           : u"cell longer than five characters: " + std::u16string(cell));
        return false;
    }
    gKeyText.append(cell);
    gKeyText.append(static_cast<size_t>(kCellLen) - cell.size(), kPad);
    return true;
}

bool KeyTextRun::AddKeyCount(std::u16string_view key, long count) {
    if (count < 1) {
        Error(u"press count below one for " + std::u16string(key));
        return false;
    }
    return AddCell(KeyCountText(key, count));
}

std::u16string KeyTextRun::LastCellTrimmed() const {
    if (gKeyText.size() < static_cast<size_t>(kCellLen)) return {};
    std::u16string_view last(gKeyText);
    last = last.substr(last.size() - kCellLen);
    while (!last.empty() && last.back() == kPad) last.remove_suffix(1);
    return std::u16string(last);
}

bool KeyTextRun::ReplaceLastCell(std::u16string_view cell) {
    // Returns false without a diagnostic when there is no cell to replace.
    if (gKeyText.size() < static_cast<size_t>(kCellLen)) return false;
    if (cell.empty() || cell.size() > static_cast<size_t>(kCellLen)) {
        Error(u"cell longer than five characters: " + std::u16string(cell));
        return false;
    }
    // The new cell was already checked, so AddCell appends it.
    gKeyText.resize(gKeyText.size() - kCellLen);
    return AddCell(cell);
}

int KeyTextRun::TokenIndexAt(int pos) const {
    // pos is 1-based. In "C D E", pos 5 keeps "C D ", which has two spaces, so the token index is
    // 2.
    const size_t end = std::min(text_.size(), static_cast<size_t>(std::max(pos - 1, 0)));
    return static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<long>(end), u' '));
}

void KeyTextRun::Error(std::u16string_view detail) {
    result_.errors.push_back({KeyTextDiag::ConversionError, TokenIndex(), std::u16string(detail)});
}

void KeyTextRun::Truncate(int firstLeftOut) {
    // Only the first truncation is recorded.
    if (result_.truncated) return;
    result_.truncated = true;
    result_.errors.push_back({KeyTextDiag::Truncated, TokenIndexAt(firstLeftOut), u"limit reached"});
}

bool KeyTextRun::TextLeft() const {
    return rd.gTextPos >= 1 && static_cast<size_t>(rd.gTextPos) <= text_.size();
}

KeyTextResult KeyTextRun::Finish() {
    result_.text = gKeyText;
    result_.countedRepeats = rd.gCountRepeats;
    return std::move(result_);
}

std::u16string KeyCountText(std::u16string_view key, long count) {
    if (count < 1) return {};
    std::u16string s(key);
    if (count > 1) {
        s += kTimes;
        s += ZenkakuNumber(count);
    }
    return s;
}

long CellCount(std::u16string_view cell) {
    // In "１×１２" the count part "１２" gives 12. ASCII digits are also read, a pad ends the count,
    // and any other character, or "×" as the last character, gives -1.
    const size_t x = cell.find(kTimes);
    if (x == std::u16string_view::npos || x + 1 >= cell.size()) return -1;
    long n = 0;
    for (char16_t c : cell.substr(x + 1)) {
        if (c == kPad) break;
        int d = c >= u'０' && c <= u'９' ? c - u'０' : (c >= u'0' && c <= u'9' ? c - u'0' : -1);
        if (d < 0) return -1;
        n = n * 10 + d;
    }
    return n;
}

std::u16string KeyLabelOf(std::u16string_view name) {
    // The keyboard table is built once and shared by all calls.
    static const NoteKeyboard keys;
    const int i = keys.FindByName(name);
    return i >= 0 && i < 12 ? keys.gKeyTable[static_cast<size_t>(i)].KeyLabel : std::u16string();
}

int PrevNoteOctave(const NoteReader& rd) {
    const std::u16string& oct = rd.gPrevOnpu.Oct;
    return oct.empty() ? 1 : OctaveIndex(oct);
}

bool ApplyLenRow(KeyTextRun& r, std::span<const LenRow> rows) {
    auto& o = r.rd.gOnpu;
    const std::u16string key = o.Len + o.Dot;
    // The key is code plus dot. For "B." in the eighth table it is 6 cells, the first "D" and the
    // later ones "I".
    for (const LenRow& row : rows) {
        if (row.token != key) continue;
        r.gRepeatCount = row.cells;
        o.Len = std::u16string(1, row.first);
        o.Dot = row.firstDot ? u"." : u"";
        // A next of 0 leaves gNextLen as it was, so each pass keeps the first code.
        if (row.next) {
            r.gNextLen = std::u16string(1, row.next);
            r.gNextDot = row.nextDot ? u"." : u"";
        }
        return true;
    }
    return false;
}

namespace {
constexpr LenRow kEighth[] = {
    {u"A.", 12, u'D', false, u'I', false}, {u"A", 8, u'D', false, u'I', false},
    {u"B.", 6, u'D', false, u'I', false},  {u"B", 4, u'D', false, u'I', false},
    {u"C.", 3, u'D', false, u'I', false},  {u"C", 2, u'D', false, u'I', false},
    {u"D.", 1, u'D', false, u'I', false},  {u"D", 1, u'D', false, u'I', false},
    {u"E", 1, u'D', false, u'I', false},   {u"E.", 1, u'D', false, u'I', false},
    {u"2", 1, u'D', false, u'I', false},   {u"3", 1, u'D', false, u'I', false},
    {u"5", 1, u'D', false, u'I', false},   {u"6", 1, u'D', false, u'I', false},
    {u"F.", 12, u'I', false, u'I', false}, {u"F", 8, u'I', false, u'I', false},
    {u"G.", 6, u'I', false, u'I', false},  {u"G", 4, u'I', false, u'I', false},
    {u"H.", 3, u'I', false, u'I', false},  {u"H", 2, u'I', false, u'I', false},
    {u"I.", 1, u'I', false, u'I', false},  {u"I", 1, u'I', false, u'I', false},
    {u"J", 1, u'I', false, u'I', false},   {u"J.", 1, u'I', false, u'I', false},
    {u"\\", 1, u'I', false, u'I', false},  {u"]", 1, u'I', false, u'I', false},
    {u"_", 1, u'I', false, u'I', false},   {u"`", 1, u'I', false, u'I', false},
};
// These rows have no next code. For "C" that gives 4 passes, all with code "E".
constexpr LenRow kSixteenth[] = {
    {u"A.", 24, u'E', false, 0, false}, {u"A", 16, u'E', false, 0, false},
    {u"B.", 12, u'E', false, 0, false}, {u"B", 8, u'E', false, 0, false},
    {u"C.", 6, u'E', false, 0, false},  {u"C", 4, u'E', false, 0, false},
    {u"D.", 3, u'E', false, 0, false},  {u"D", 2, u'E', false, 0, false},
    {u"E.", 1, u'E', false, 0, false},  {u"E", 1, u'E', false, 0, false},
    {u"2", 3, u'E', false, 0, false},   {u"3", 1, u'E', false, 0, false},
    {u"5", 1, u'E', false, 0, false},   {u"6", 1, u'E', false, 0, false},
    {u"F.", 24, u'J', false, 0, false}, {u"F", 16, u'J', false, 0, false},
    {u"G.", 12, u'J', false, 0, false}, {u"G", 8, u'J', false, 0, false},
    {u"H.", 6, u'J', false, 0, false},  {u"H", 4, u'J', false, 0, false},
    {u"I.", 3, u'J', false, 0, false},  {u"I", 2, u'J', false, 0, false},
    {u"J.", 1, u'J', false, 0, false},  {u"J", 1, u'J', false, 0, false},
    {u"\\", 3, u'J', false, 0, false},  {u"]", 1, u'J', false, 0, false},
    {u"_", 1, u'J', false, 0, false},   {u"`", 1, u'J', false, 0, false},
};
}  // namespace

const std::span<const LenRow> kEighthStepRows(kEighth);
const std::span<const LenRow> kSixteenthPressRows(kSixteenth);

void OlderFamily::Note(KeyTextRun& r) {
    auto& rd = r.rd;
    // A gRepeatCount of 0 or less runs no pass.
    for (r.gLoopIdx = 1; r.gLoopIdx <= r.gRepeatCount; ++r.gLoopIdx) {
        if (!BeforePass(r)) break;
        if (countPerCell) ++r.cellCount;
        // The first pass keeps the code ApplyLenRow set, and only the later passes switch to
        // gNextLen.
        if (r.gLoopIdx >= 2 && !r.gNextLen.empty()) {
            rd.gOnpu.Len = r.gNextLen;
            rd.gOnpu.Dot = r.gNextDot;
        }
        Pass(r);
        if (savePrevEachPass) rd.SavePrevOnpu();
    }
}

KeyTextResult RunOlderWriter(std::u16string_view noteText, OlderFamily& family) {
    KeyTextRun r(noteText, family.countRepeats);
    family.Start(r);
    for (;;) {
        // The limit is tested against cellCount only before a token. A token that starts under the
        // limit may end above it unless BeforePass stops it. A limit of 0 turns the test off.
        if (family.limit > 0 && r.cellCount >= family.limit) {
            if (r.TextLeft()) r.Truncate(r.rd.gTextPos);
            break;
        }
        // Recorded before reading so that Error names the token being written.
        r.tokenStart = r.rd.gTextPos;
        if (!r.rd.ReadOnpu()) break;
        r.gRepeatCount = 1;
        r.gNextLen.clear();
        // By default the later cells keep the token's own dot.
        r.gNextDot = r.rd.gOnpu.Dot;
        family.LookupLength(r);
        // For example, a 3-cell token with two ties becomes 9 cells. The multiplication follows
        // LookupLength, so it scales the table's count.
        if (family.multiplyTies && r.rd.gTieCount > 0) r.gRepeatCount *= r.rd.gTieCount + 1;
        family.Note(r);
        family.AfterNote(r);
    }
    family.End(r);
    return r.Finish();
}

}  // namespace fonel
