// Type-AG (cyclic length selection) and Type-AH (a note is its sixteenths).
#include <utility>

#include "keyentry/WritersKeyed.h"
#include "keyentry/WritersTypeADtoAM.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

using D = LaterFit;
constexpr char16_t kNone = LaterFit::kNoLater;

// ---- Type-AG ------------------------------------------------------------------

// "E." is entered as a sixteenth, as "J." is: the cycle has no dotted sixteenth.
constexpr LaterFit kSplitAG[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', kNone, D::Clear},
    {u"E.", 1, u'E', 0, D::Clear},
    {u"6", 1, u'E', u'J'},
    {u"5", 1, u'3', u'J'},
    {u"`", 1, u'J', kNone},
    {u"_", 1, u']', kNone},
    {u"2", 2, u'D', u'J'},
    {u"\\", 2, u'I', u'J'},
};
constexpr std::u16string_view kAGCycle[] = {u"B.", u"A", u"3", u"E", u"D", u"D.", u"C", u"C.", u"B"};

class TypeAG : public KeyedWriter {
public:
    // The limit is 128 cells, although the status text announces 256 notes.
    explicit TypeAG(std::u16string_view t) : KeyedWriter(t, 128) {}

private:
    int prevPos_ = 4;  // the selection starts at the eighth

    void FitLength() override { SplitToken(kSplitAG); }
    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            const std::u16string key = DigitKey(o.Name);
            const int oct = Octave();
            if (key.empty() || oct < 0) return UnknownPitch();
            currentKey = key;
            CursorIfRepeated();
            AddGlyphs(key + (oct == 0 ? u"×３" : oct == 2 ? u"×２" : u""));
            if (o.Sharp == u"#") AddGlyphs(u"＃");
        } else if (IsRestEvent()) {
            currentKey = u"８";
            CursorIfRepeated();
            AddGlyphs(u"８");
        } else {
            return UnknownCode();
        }
        const int pos = IndexOf(kAGCycle, std::u16string(1, NoteCodeOf(Code())) + o.Dot);
        if (pos < 0) return UnknownLength();
        AddStep(u"＊", u"０", pos - prevPos_);
        prevPos_ = pos;
    }
};

// ---- Type-AH ------------------------------------------------------------------

// Sixteenths of a token and the code it becomes (the dot is not written).
constexpr LaterFit kSixteenthsAH[] = {
    {u"A.", 24, u'E'}, {u"A", 16, u'E'},  {u"B.", 12, u'E'}, {u"B", 8, u'E'},  {u"C.", 6, u'E'},
    {u"C", 4, u'E'},   {u"D.", 3, u'E'},  {u"D", 2, u'E'},   {u"E.", 1, u'E'}, {u"F.", 24, u'J'},
    {u"F", 16, u'J'},  {u"G.", 12, u'J'}, {u"G", 8, u'J'},   {u"H.", 6, u'J'}, {u"H", 4, u'J'},
    {u"I.", 3, u'J'},  {u"I", 2, u'J'},   {u"J.", 1, u'J'},  {u"2", 3, u'E'},  {u"3", 1, u'E'},
    {u"5", 1, u'E'},   {u"6", 1, u'E'},   {u"\\", 3, u'J'},  {u"]", 1, u'J'},  {u"_", 1, u'J'},
    {u"`", 1, u'J'},
};

// Keys of the fifteen pitches 中ド .. 高ミ (naturals; a sharp adds "＊").
std::u16string KeyAH(std::u16string_view oct, std::u16string_view name) {
    static const char16_t* const kMid[7] = {u"１", u"２", u"３", u"４", u"５", u"６", u"７"};
    static const char16_t* const kHigh[3] = {u"８", u"９", u"０"};
    for (int i = 0; i < 7; ++i) {
        if (name != kNoteNames[i]) continue;
        if (oct == u"中") return kMid[i];
        if (oct == u"高" && i < 3) return kHigh[i];
    }
    return {};
}

// The count of a cell longer than five characters cannot be written: the
// presses are split into cells of the same key whose counts add up.
constexpr long kMaxCount = 999;

// One token is one event: the writer puts all its cells down before the
// event loop, which then only counts the token against the limit.
class TypeAH : public KeyedWriter {
public:
    explicit TypeAH(std::u16string_view t)
        : KeyedWriter(t, 200, LimitTest::BeforeRead, /*countRepeats=*/true) {}

private:
    int prevCells_ = 0;  // key cells the previous token left standing

    void FitLength() override {
        if (ApplyFit(kSixteenthsAH)) return;
        // A dotted tuplet counts as its tuplet (the dot is never written), so
        // a dotted tuplet rest is a rest and not an unknown code.
        const std::u16string dot = std::exchange(rd.gOnpu.Dot, std::u16string());
        if (!ApplyFit(kSixteenthsAH)) gRepeatCount = 1;
        rd.gOnpu.Dot = dot;
    }
    void BeforeEvents() override {
        const int sixteenths = gRepeatCount;
        gRepeatCount = 1;
        auto& o = rd.gOnpu;
        std::u16string key;
        const char16_t code = Code();
        if (code >= u'A' && code <= u'E') {
            const std::u16string k = KeyAH(o.Oct, o.Name);
            if (k.empty()) {
                o.Len = std::u16string(1, static_cast<char16_t>(code + 5));
                key = u"＃";
            } else {
                key = (o.Sharp == u"#" ? u"＊" : u"") + k;
            }
        } else if (code >= u'F' && code <= u'J') {
            key = u"＃";
        } else {
            return UnknownCode();
        }
        currentKey = key;

        // Two notes on the same key are kept apart by a sixteenth rest.
        bool separate = key != u"＃" && prevKey != u"＃" && key == prevKey;
        int shortening = 0;
        if (separate) {
            const std::u16string last = LastCellTrimmed();
            if (last.size() > 2) {
                const long n = CellCount(last) - 1;
                const std::u16string k = last.substr(0, 1);
                ReplaceLastCell(n <= 1 ? k : KeyCountText(k, n));
            } else if (last.size() == 2 && prevCells_ > 1) {
                gKeyText.resize(gKeyText.size() - kCellLen);
                --prevCells_;
            } else {
                shortening = 1;
            }
        }
        long count = sixteenths - shortening;
        if (count < 1) separate = false;
        if (separate) AddGlyphs(u"＃");
        int cells = 0;
        if (count <= 1) {
            AddGlyphs(key);
            cells = 1;
        } else if (key.size() == 2) {
            for (gLoopIdx = 1; gLoopIdx <= count; ++gLoopIdx, ++cells) AddGlyphs(key);
        } else {
            for (; count > 0; count -= kMaxCount, ++cells)
                AddPresses(key, count > kMaxCount ? kMaxCount : count);
        }
        prevCells_ = cells;
    }
    void WriteEvent() override {}
};

}  // namespace

KeyTextResult MakeKeyTextTypeAG(std::u16string_view t) {
    TypeAG w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAH(std::u16string_view t) {
    TypeAH w(t);
    return w.Run();
}

}  // namespace fonel
