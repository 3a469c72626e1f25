// Writers whose handsets take a note's length from the number of presses of
// its key: Type-B, Type-H and Type-J. One cell per note ("１×４"); two notes
// on the same key in a row are separated by a rest press taken from one of them.
#include "keyentry/WriterFrame.h"
#include "keyentry/WritersAtoR.h"

namespace fonel {
namespace {

// Type-H presses are eighth steps.
constexpr LenRow kEighthPressRows[] = {
    {u"A.", 12, u'D', false, 0, false}, {u"A", 8, u'D', false, 0, false},  {u"B.", 6, u'D', false, 0, false},
    {u"B", 4, u'D', false, 0, false},   {u"C.", 3, u'D', false, 0, false}, {u"C", 2, u'D', false, 0, false},
    {u"D.", 1, u'D', false, 0, false},  {u"D", 1, u'D', false, 0, false},  {u"E.", 1, u'D', false, 0, false},
    {u"E", 1, u'D', false, 0, false},   {u"2", 1, u'D', false, 0, false},  {u"3", 1, u'D', false, 0, false},
    {u"5", 1, u'D', false, 0, false},   {u"6", 1, u'D', false, 0, false},  {u"F.", 12, u'I', false, 0, false},
    {u"F", 8, u'I', false, 0, false},   {u"G.", 6, u'I', false, 0, false}, {u"G", 4, u'I', false, 0, false},
    {u"H.", 3, u'I', false, 0, false},  {u"H", 2, u'I', false, 0, false},  {u"I.", 1, u'I', false, 0, false},
    {u"I", 1, u'I', false, 0, false},   {u"J.", 1, u'I', false, 0, false}, {u"J", 1, u'I', false, 0, false},
    {u"\\", 1, u'I', false, 0, false},  {u"]", 1, u'I', false, 0, false},  {u"_", 1, u'I', false, 0, false},
    {u"`", 1, u'I', false, 0, false},
};

class MergeFamily : public OlderFamily {
public:
    MergeFamily(int lim, std::u16string_view restGlyph, std::span<const LenRow> rows)
        : rest_(restGlyph), rows_(rows) {
        limit = lim;
        countRepeats = true;
        countPerCell = false;
    }
    void LookupLength(KeyTextRun& r) override { ApplyLenRow(r, rows_); }

    void Note(KeyTextRun& r) override {
        ++r.cellCount;  // the limit counts notes
        std::u16string key;
        if (!KeyOf(r, key)) return;
        long n = r.gRepeatCount;
        const bool merge = key != rest_ && key == prevKey_;
        if (merge) GiveUpPress(r, key, n);
        if (merge && n >= 1) r.AddCell(rest_);
        AddPressCells(r, key, n < 1 ? 1 : n);
        prevKey_ = key;
    }

protected:
    // A cell holds at most 999 presses ("１×９９９"): more are split into
    // cells of the same key, read back as one run of presses.
    static void AddPressCells(KeyTextRun& r, std::u16string_view key, long n) {
        constexpr long kMaxPresses = 999;
        for (; n > kMaxPresses; n -= kMaxPresses) r.AddCell(KeyCountText(key, kMaxPresses));
        r.AddCell(KeyCountText(key, n));
    }

    // The key of the current note; false (reported) when it has none.
    virtual bool KeyOf(KeyTextRun& r, std::u16string& key) {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestCode(c)) {
            key = rest_;
            return true;
        }
        if (!IsNoteLenCode(c)) {
            r.Error(u"unknown length code " + o.Len);
            return false;
        }
        if (o.Oct == u"中") {
            key = KeyLabelOf(o.Name);
            if (key.empty()) r.Error(u"unknown note name " + o.Name);
            return !key.empty();
        }
        if (o.Oct == u"高" && o.Name == u"ド") {
            key.assign(1, u'８');
            return true;
        }
        if (o.Oct == u"高" || o.Oct == u"低") {
            // Out of the handset's range: a rest of the same length.
            o.Len = std::u16string(1, RestCodeOf(c));
            key = rest_;
            return true;
        }
        r.Error(u"unknown octave " + o.Oct);
        return false;
    }

    // The earlier note gives one press to the separator when its cell has a
    // count; after a bare key this note gives it up instead.
    void GiveUpPress(KeyTextRun& r, std::u16string_view key, long& n) {
        const std::u16string last = r.LastCellTrimmed();
        const long c = last.size() > 1 && last.substr(0, key.size()) == key ? CellCount(last) : -1;
        if (c >= 2)
            r.ReplaceLastCell(KeyCountText(key, c - 1));
        else
            n -= 1;
    }

    std::u16string rest_;
    std::u16string prevKey_;

private:
    std::span<const LenRow> rows_;
};

// Type-J: every octave, with a sharp cell "８" and octave steps "９" before a
// note whose sharp or octave changes.
class TypeJ : public MergeFamily {
public:
    TypeJ() : MergeFamily(256, u"０", kSixteenthPressRows) {}

    void Note(KeyTextRun& r) override {
        ++r.cellCount;
        auto& rd = r.rd;
        auto& o = rd.gOnpu;
        const char16_t c = r.Code();
        std::u16string key;
        std::vector<std::u16string> prefix;
        if (IsRestCode(c)) {
            key = rest_;
        } else if (IsNoteLenCode(c)) {
            key = KeyLabelOf(o.Name);
            const int name = NameIndex(o.Name);
            const int from = PrevNoteOctave(rd), to = OctaveIndex(o.Oct);
            if (key.empty() || name < 0 || to < 0) {
                r.Error(u"unknown pitch " + o.Oct + o.Name + o.Sharp);
                rd.SavePrevOnpu();
                return;
            }
            if (sharpState_[name] != o.Sharp) {
                prefix.push_back(u"８");
                sharpState_[name] = o.Sharp;
            }
            const int steps = from < 0 ? 0 : (to - from + 3) % 3;
            if (steps > 0) prefix.push_back(KeyCountText(u"９", steps));
        } else {
            r.Error(u"unknown length code " + o.Len);
            rd.SavePrevOnpu();
            return;
        }
        long n = r.gRepeatCount;
        const bool merge = key != rest_ && key == prevKey_ && prefix.empty();
        if (merge) {
            // After a note written with prefix cells this note gives the press.
            if (prevHadPrefix_)
                n -= 1;
            else
                GiveUpPress(r, key, n);
        }
        if (!prefix.empty()) {
            r.AddCell(key);
            for (const auto& p : prefix) r.AddCell(p);
            if (n >= 2) AddPressCells(r, key, n - 1);
        } else {
            if (merge && n >= 1) r.AddCell(rest_);
            AddPressCells(r, key, n < 1 ? 1 : n);
        }
        prevKey_ = key;
        prevHadPrefix_ = !prefix.empty();
        rd.SavePrevOnpu();
    }

private:
    static int NameIndex(std::u16string_view name) { return NoteNameIndex(name); }
    std::u16string sharpState_[7];
    bool prevHadPrefix_ = false;
};

}  // namespace

KeyTextResult MakeKeyTextTypeB(std::u16string_view t) {
    MergeFamily f(50, u"＃", kSixteenthPressRows);
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeH(std::u16string_view t) {
    MergeFamily f(30, u"０", kEighthPressRows);
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeJ(std::u16string_view t) {
    TypeJ f;
    return RunOlderWriter(t, f);
}

}  // namespace fonel
