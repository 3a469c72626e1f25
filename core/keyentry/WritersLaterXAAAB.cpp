// Type-X, Type-AA and Type-AB: the note's digit key pressed several times picks
// octave and sharp; the length is set afresh for every event, counted from the
// quarter note "C".
#include <array>

#include "keyentry/LaterFrame.h"
#include "keyentry/WritersLater.h"

namespace fonel {
namespace {

using F = LaterFit;
using PitchRow = std::array<std::u16string_view, 12>;  // by semitone

// The press layers of a digit key. The first layer is 中 in all three
// families; the third is AA 高 and AB 低, the fifth AA 低 and AB 高.
constexpr PitchRow kFirstLayer = {u"１",    u"１×２", u"２",    u"２×２", u"３",    u"４",
                                  u"４×２", u"５",    u"５×２", u"６",    u"６×２", u"７"};
constexpr PitchRow kThirdLayer = {u"１×３", u"１×４", u"２×３", u"２×４", u"３×２", u"４×３",
                                  u"４×４", u"５×３", u"５×４", u"６×３", u"６×４", u"７×２"};
constexpr PitchRow kFifthLayer = {u"１×５", u"１×６", u"２×５", u"２×６", u"３×３", u"４×５",
                                  u"４×６", u"５×５", u"５×６", u"６×５", u"６×６", u"７×３"};
// Type-X 高: its "１" key reaches 高ド and 高ド# on the third and fourth
// press; the other keys are pressed as in the fifth layer.
constexpr PitchRow kHighLayerX = {u"１×３", u"１×４", u"２×５", u"２×６", u"３×３", u"４×５",
                                  u"４×６", u"５×５", u"５×６", u"６×５", u"６×６", u"７×３"};
constexpr PitchRow kRestKey = {u"０", u"０", u"０", u"０", u"０", u"０",
                               u"０", u"０", u"０", u"０", u"０", u"０"};

constexpr LaterFit kTupletFit[] = {
    {u"3", 1, u'E'}, {u"6", 1, u'E'}, {u"2", 1, u'D', 0, F::Set},  {u"5", 1, u'E'},
    {u"]", 1, u'J'}, {u"`", 1, u'J'}, {u"\\", 1, u'I', 0, F::Set}, {u"_", 1, u'J'},
};
constexpr LaterFit kFitX[] = {
    {u"A.", 2, 0, u'G', F::Clear}, {u"E.", 1, 0, u'E', F::Clear}, {u"F.", 2, 0, u'G', F::Clear},
    {u"G.", 2, 0, u'H', F::Clear}, {u"H.", 2, 0, u'I', F::Clear}, {u"I.", 2, 0, u'J', F::Clear},
    {u"J.", 1, 0, u'J', F::Clear},
};
constexpr LaterFit kFitAAAB[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"E.", 1, 0, u'E', F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"J.", 1, 0, u'J', F::Clear},
};

class DigitCountWriter : public LaterWriter {
protected:
    DigitCountWriter(std::u16string_view t, int limit, std::span<const LaterFit> fit, const PitchRow* low,
                     const PitchRow* mid, const PitchRow* high)
        : LaterWriter(t, limit), fit_(fit), layers_{low, mid, high} {}

    // The length cells of a length (code & dot, a rest as its note code);
    // false when the family has none for it.
    virtual bool LengthCells(std::u16string_view len) = 0;

private:
    void FitLength() override {
        PresetNextLen();
        if (!ApplyFit(fit_)) ApplyFit(kTupletFit);
    }

    void WriteEvent() override {
        std::u16string_view cell;
        if (IsNoteEvent()) {
            const int oct = OctaveIndex(rd.gOnpu.Oct), semi = SemitoneOfOnpu();
            if (oct < 0 || semi < 0) {
                Error(u"no key for the pitch " + rd.gOnpu.Oct + rd.gOnpu.Name + rd.gOnpu.Sharp);
                cell = u"０";
            } else {
                cell = (*layers_[static_cast<size_t>(oct)])[static_cast<size_t>(semi)];
            }
        } else if (IsRestEvent()) {
            cell = u"０";
        } else {
            Error(u"neither a note nor a rest: " + LenKey());
            return;
        }
        const std::u16string key(cell.substr(0, 1));
        if (key == prevKey_) AddArrow();
        AddGlyphs(cell);
        const std::u16string len = std::u16string(1, NoteCodeOf(Code(), false)) + rd.gOnpu.Dot;
        if (!LengthCells(len)) Error(u"no length keys for " + len);
        prevKey_ = key;
    }

    std::span<const LaterFit> fit_;
    std::array<const PitchRow*, 3> layers_;
    std::u16string prevKey_;
};

class TypeX : public DigitCountWriter {
public:
    explicit TypeX(std::u16string_view t)
        : DigitCountWriter(t, 256, kFitX, &kRestKey, &kFirstLayer, &kHighLayerX) {}

private:
    bool LengthCells(std::u16string_view len) override {
        static constexpr std::u16string_view up[] = {u"C", u"B", u"A", u"E", u"D"};
        static constexpr std::u16string_view down[] = {u"C", u"D", u"E", u"A", u"B"};
        static constexpr std::u16string_view dotted[] = {u"C.", u"B.", u"D."};
        for (int i = 0; i < 8; ++i) {
            if (i < 5 && up[i] == len) return AddPresses(u"＃", i), true;
            if (i < 5 && down[i] == len) return AddPresses(u"＊", i), true;
            if (i < 3 && dotted[i] == len) {
                AddGlyphs(u"９");
                AddPresses(u"＃", i);
                return true;
            }
        }
        return false;
    }
};

class TypeAA : public DigitCountWriter {
public:
    explicit TypeAA(std::u16string_view t)
        : DigitCountWriter(t, 256, kFitAAAB, &kFifthLayer, &kFirstLayer, &kThirdLayer) {}

private:
    bool LengthCells(std::u16string_view len) override {
        static constexpr std::u16string_view star[] = {u"C", u"D", u"E", u"A", u"B"};
        static constexpr std::u16string_view dotted[] = {u"?", u"C.", u"D.", u"B."};
        for (int i = 0; i < 5; ++i) {
            if (star[i] == len) return AddPresses(u"＊", i), true;
            if (i < 4 && dotted[i] == len) return AddPresses(u"９", i), true;
        }
        return false;
    }
};

class TypeAB : public DigitCountWriter {
public:
    explicit TypeAB(std::u16string_view t)
        : DigitCountWriter(t, 128, kFitAAAB, &kThirdLayer, &kFirstLayer, &kFifthLayer) {}

private:
    bool LengthCells(std::u16string_view len) override {
        static constexpr std::u16string_view star[] = {u"C", u"D.", u"D", u"E", u"A", u"B.", u"B", u"C."};
        const int i = IndexOf(star, len);
        if (i < 0) return false;  // never "＊×－１"
        AddPresses(u"＊", i);
        return true;
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeX(std::u16string_view t) {
    TypeX w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAA(std::u16string_view t) {
    TypeAA w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAB(std::u16string_view t) {
    TypeAB w(t);
    return w.Run();
}

}  // namespace fonel
