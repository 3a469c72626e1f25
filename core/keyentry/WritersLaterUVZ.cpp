// Type-U, Type-V and Type-Z: the handset keeps the current length between
// events, and the writer steps it along the family's length list from the
// length of the event before.
#include <array>

#include "keyentry/LaterFrame.h"
#include "keyentry/WritersLater.h"

namespace fonel {
namespace {

using F = LaterFit;
using PitchRow = std::array<std::u16string_view, 12>;  // by semitone

// Common part: the length list, the current index and the step cells.
class LengthStepWriter : public LaterWriter {
protected:
    LengthStepWriter(std::u16string_view t, int limit, LimitTest test,
                     std::span<const std::u16string_view> list, int startIdx, std::u16string_view up,
                     std::u16string_view down, bool withDot)
        : LaterWriter(t, limit, test), list_(list), cur_(startIdx), up_(up), down_(down), withDot_(withDot) {}

    // Index of the event's length in the list (a rest counts as its note code).
    int LengthIndex() const {
        std::u16string key(1, NoteCodeOf(Code()));
        if (withDot_) key += rd.gOnpu.Dot;
        return IndexOf(list_, key);
    }

    // Steps the handset from the current length to the event's. `restWalk`
    // counts only the undotted places between the two (Type-V rests).
    void StepLength(bool restWalk = false) {
        const int idx = LengthIndex();
        if (idx < 0) {
            Error(u"no place in the length list for " + LenKey());
            return;  // the handset stays where it is
        }
        long d = idx - cur_;
        if (restWalk && d != 0) {
            auto undotted = [this](int i) { return list_[static_cast<size_t>(i)].back() != u'.'; };
            d = 0;
            if (idx > cur_) {
                for (int i = cur_ + 1; i <= idx; ++i) d += undotted(i);
            } else {
                const int start = undotted(cur_) ? cur_ : cur_ - 1;
                for (int i = start - 1; i >= idx; --i) d -= undotted(i);
            }
        }
        AddStep(up_, down_, d);
        cur_ = idx;
    }

    // The pitch cell of gOnpu from a family table; `unplayable` for a pitch
    // the grammar lacks (reported).
    std::u16string_view PitchCell(const PitchRow (&table)[3], std::u16string_view unplayable) {
        const int oct = OctaveIndex(rd.gOnpu.Oct), semi = SemitoneOfOnpu();
        if (oct < 0 || semi < 0) {
            Error(u"no key for the pitch " + rd.gOnpu.Oct + rd.gOnpu.Name + rd.gOnpu.Sharp);
            return unplayable;
        }
        return table[oct][static_cast<size_t>(semi)];
    }

    std::u16string prevKey_;  // key of the last event without its count

private:
    std::span<const std::u16string_view> list_;
    int cur_;
    std::u16string_view up_, down_;
    bool withDot_;
};

// --- Type-U ---------------------------------------------------------------

constexpr std::u16string_view kListU[] = {u"?", u"E",  u"E.", u"3",  u"D", u"D.",
                                          u"C", u"C.", u"B",  u"B.", u"A"};
// The quarter sextuplet has no place of its own; it lasts exactly an eighth
// triplet, which the list has.
constexpr LaterFit kFitU[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"2", 2, u'3'},
    {u"5", 1, u'3'},
    {u"\\", 2, u']'},
    {u"_", 1, u']'},
};
// "０" is the rest key: the handset's range is 低ラ .. 高ソ#.
constexpr PitchRow kPitchU[3] = {
    {u"０", u"０", u"０", u"０", u"０", u"０", u"０", u"０", u"０", u"６", u"６×２", u"７"},
    {u"１", u"１×２", u"２", u"２×２", u"３", u"４", u"４×２", u"５", u"５×２", u"６×３", u"６×４", u"７×２"},
    {u"１×３", u"１×４", u"２×３", u"２×４", u"３×２", u"４×３", u"４×４", u"５×３", u"５×４", u"０", u"０",
     u"０"},
};

class TypeU : public LengthStepWriter {
public:
    explicit TypeU(std::u16string_view t)
        : LengthStepWriter(t, 96, LimitTest::BeforeRead, kListU, 6, u"↑", u"↓", true) {}

private:
    void FitLength() override {
        PresetNextLen();
        ApplyFit(kFitU);
    }
    void WriteEvent() override {
        if (IsNoteEvent()) {
            const std::u16string_view cell = PitchCell(kPitchU, u"０");
            const std::u16string key(cell.substr(0, 1));
            if (key == prevKey_) AddArrow();
            AddGlyphs(cell);
            prevKey_ = key;
        } else if (IsRestEvent()) {
            if (prevKey_ == u"０") AddArrow();
            AddGlyphs(u"０");
            prevKey_ = u"０";
        }
        StepLength();
    }
};

// --- Type-V ---------------------------------------------------------------

constexpr std::u16string_view kListV[] = {u"2",  u"?", u"E",  u"E.", u"D", u"D.", u"C",
                                          u"C.", u"B", u"B.", u"A",  u"?", u"3"};
constexpr LaterFit kFitV[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"G.", 2, 0, u'H', F::Clear},
    {u"H.", 2, 0, u'I', F::Clear},
    {u"I.", 2, 0, u'J', F::Clear},
    {u"J.", 1, 0, 0, F::Clear},
    {u"5", 1, u'3'},
    {u"6", 1, u'E'},
    {u"_", 1, u']'},
    {u"`", 1, u'J'},
};
// "９" is the rest key: no low octave.
constexpr PitchRow kPitchV[3] = {
    {u"９", u"９", u"９", u"９", u"９", u"９", u"９", u"９", u"９", u"９", u"９", u"９"},
    {u"１", u"１×２", u"２", u"２×２", u"３", u"４", u"４×２", u"５", u"５×２", u"６", u"６×２", u"７"},
    {u"１×３", u"１×４", u"２×３", u"２×４", u"３×２", u"４×３", u"４×４", u"５×３", u"５×４", u"６×３",
     u"６×４", u"７×２"},
};

class TypeV : public LengthStepWriter {
public:
    explicit TypeV(std::u16string_view t)
        : LengthStepWriter(t, 128, LimitTest::BeforeRead, kListV, 6, u"▲", u"▼", true) {}

private:
    void FitLength() override {
        PresetNextLen(u'3');
        ApplyFit(kFitV);
    }
    void WriteEvent() override {
        if (IsNoteEvent()) {
            AddGlyphs(PitchCell(kPitchV, u"９"));
            StepLength();
        } else if (IsRestEvent()) {
            AddGlyphs(u"９");
            StepLength(true);
        } else {
            Error(u"neither a note nor a rest: " + LenKey());
            return;
        }
        AddGlyphs(u"＃");
    }
};

// --- Type-Z ---------------------------------------------------------------

constexpr std::u16string_view kListZ[] = {u"A", u"B", u"C", u"D", u"3", u"E", u"6"};
constexpr LaterFit kFitZ[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"E.", 1, 0, 0, F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"G.", 2, 0, u'H', F::Clear},
    {u"H.", 2, 0, u'I', F::Clear},
    {u"I.", 2, 0, u'J', F::Clear},
    {u"J.", 1, 0, 0, F::Clear},
    {u"2", 1, u'D', 0, F::Set},
    {u"5", 1, u'3'},
    {u"\\", 1, u'I', 0, F::Set},
    {u"_", 1, u'`'},
};

class TypeZ : public LengthStepWriter {
public:
    explicit TypeZ(std::u16string_view t)
        : LengthStepWriter(t, 0, LimitTest::None, kListZ, 3, u"▲", u"▼", false) {}

private:
    void FitLength() override {
        PresetNextLen();
        ApplyFit(kFitZ);
    }
    void WriteEvent() override {
        if (IsNoteEvent()) {
            const std::u16string digit = DigitKey(rd.gOnpu.Name);
            if (digit.empty()) Error(u"no key for the name " + rd.gOnpu.Name);
            if (!digit.empty() && digit == prevKey_) AddArrow();
            std::u16string cell = digit;
            if (!cell.empty()) {
                if (rd.gOnpu.Sharp == u"#") cell += u"＃";
                if (rd.gOnpu.Dot == u".") cell += u"９";
            }
            AddGlyphs(cell);
            const int to = OctaveIndex(rd.gOnpu.Oct);
            if (to < 0) {
                Error(u"no octave move to " + rd.gOnpu.Oct);
            } else {
                AddPresses(u"８", kFivePlaceOctaveMoves[oct_][to]);
                oct_ = to;
            }
            prevKey_ = digit;
        } else {
            if (prevKey_ == u"＊") AddArrow();
            AddGlyphs(u"＊");
            prevKey_ = u"＊";
        }
        StepLength();
    }
    // The handset's octave: 中 at the start, moved by notes only (a rest keeps
    // the octave of the note before it).
    int oct_ = 1;
};

}  // namespace

KeyTextResult MakeKeyTextTypeU(std::u16string_view t) {
    TypeU w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeV(std::u16string_view t) {
    TypeV w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeZ(std::u16string_view t) {
    TypeZ w(t);
    return w.Run();
}

}  // namespace fonel
