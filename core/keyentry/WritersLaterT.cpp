// Type-T: every event stands by itself. A pitch is counted from the octave
// key's start ("▲" 中, "▼" 高), a length from the eighth note (notes) or from
// the start of the rest column (rests); a repeated pitch shortens the event
// before it and puts a short rest behind it.
#include "keyentry/LaterFrame.h"
#include "keyentry/WritersLater.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using F = LaterFit;
constexpr LaterFit kFitT[] = {
    {u"A.", 5, u'B', u'H', F::Clear}, {u"A", 3, u'B', u'H', F::Clear},  {u"B.", 2, u'B', u'H', F::Clear},
    {u"D.", 2, u'D', u'J', F::Clear}, {u"E.", 1, u'E', u'E', F::Clear}, {u"F.", 6, u'H', u'H', F::Clear},
    {u"F", 4, u'H', u'H', F::Clear},  {u"G.", 3, u'H', u'H', F::Clear}, {u"G", 2, u'H', u'H', F::Clear},
    {u"H.", 2, u'H', u'I', F::Clear}, {u"I.", 2, u'I', u'J', F::Clear}, {u"J.", 1, u'J', u'J', F::Clear},
    {u"3", 1, u'E', 0, F::Keep},      {u"6", 1, u'E', 0, F::Keep},      {u"2", 1, u'D', 0, F::Set},
    {u"5", 1, u'E', 0, F::Keep},      {u"]", 1, u'J', 0, F::Keep},      {u"`", 1, u'J', 0, F::Keep},
    {u"\\", 2, u'I', u'J', F::Keep},  {u"_", 1, u'J', 0, F::Keep},
};

// Presses of the length key "０": note column, then rest column, by index.
constexpr std::u16string_view kNoteLen[] = {u"D", u"C", u"C.", u"B", u"E"};
constexpr std::u16string_view kRestLen[] = {u"?", u"I", u"H", u"J", u""};

// Repeated pitch: the previous event (by its length) loses its last cells and
// becomes a shorter note followed by a short rest.
struct Shorten {
    std::u16string_view prev;
    int removed;
    std::u16string_view cells[4];
};
constexpr Shorten kShorten[] = {
    {u"B", 2, {u"０×２", u"→", u"０", u"→"}},
    {u"C.", 2, {u"０", u"→", u"０", u"→"}},
    {u"C", 2, {u"→", u"０", u"→", u""}},
    {u"D", 1, {u"０×４", u"→", u"０×３", u"→"}},
};

class TypeT : public LaterWriter {
public:
    explicit TypeT(std::u16string_view t) : LaterWriter(t, 256) {}

private:
    // The pitch cell of gOnpu, "" when the handset has no key for it.
    std::u16string PitchCell() const {
        const int semi = SemitoneOfOnpu();
        if (semi < 0) return {};
        if (rd.gOnpu.Oct == u"中") return u"▲×" + ZenkakuNumber(semi + 2);
        if (rd.gOnpu.Oct == u"高") return u"▼×" + ZenkakuNumber(11 - semi + 2);
        return {};
    }

    void FitLength() override {
        // A note the handset cannot play is entered as the rest of its length,
        // fitted like that rest token, so it keeps its whole duration.
        if (IsNoteEvent() && PitchCell().empty()) {
            if (rd.gOnpu.Oct != u"低")
                Error(u"no key for the pitch " + rd.gOnpu.Oct + rd.gOnpu.Name + rd.gOnpu.Sharp);
            rd.gOnpu.Len = std::u16string(1, RestCodeOf(Code()));
        }
        ApplyFit(kFitT);
    }

    void WriteEvent() override {
        const OnpuRecord& o = rd.gOnpu;
        const OnpuRecord& p = rd.gPrevOnpu;
        if (o.Oct == p.Oct && o.Name == p.Name) {
            const std::u16string prevLen = p.Len + p.Dot;
            for (const Shorten& s : kShorten) {
                if (s.prev != prevLen) continue;
                const size_t cut = static_cast<size_t>(s.removed * kCellLen);
                if (gKeyText.size() >= cut) {
                    gKeyText.resize(gKeyText.size() - cut);
                    for (auto c : s.cells) AddGlyphs(c);
                }
                break;
            }
        }
        gWorkStr.clear();
        if (IsNoteEvent()) {
            gWorkStr = PitchCell();
            AddGlyphs(gWorkStr);
        }
        const std::u16string key = LenKey();
        int idx = -1;
        for (int i = 0; i < 5 && idx < 0; ++i)
            if (kNoteLen[i] == key || kRestLen[i] == key) idx = i;
        if (idx < 0) {
            gWorkStr.clear();
            Error(u"no length key for " + key);
        } else {
            AddPresses(u"０", idx);
        }
        AddArrow();
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeT(std::u16string_view t) {
    TypeT w(t);
    return w.Run();
}

}  // namespace fonel
