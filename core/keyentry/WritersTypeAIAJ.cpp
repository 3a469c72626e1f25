// Type-AI and Type-AJ: the length of every cell chosen by its place in a list.
#include "keyentry/WritersKeyed.h"
#include "keyentry/WritersTypeADtoAM.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

using D = LaterFit;
constexpr char16_t kNone = LaterFit::kNoLater;

constexpr LaterFit kSplitAIAJ[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"E.", 1, u'E', u'J', D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', kNone, D::Clear},
    {u"5", 2, u'3', u'J'},
    {u"6", 1, u'E', u'J'},
    {u"_", 1, u'\\', kNone},
    {u"`", 1, u'J', kNone},
};

// Shared run of both families; the family writes its pitch and length cells.
class PlaceWriter : public KeyedWriter {
protected:
    explicit PlaceWriter(std::u16string_view t) : KeyedWriter(t, 64) {}

    virtual void PitchCells() = 0;
    virtual void LengthCell(int place) = 0;  // place in the family's list
    virtual void Closing() {}
    virtual std::span<const std::u16string_view> Lengths() const = 0;

private:
    void FitLength() override { SplitToken(kSplitAIAJ); }
    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            if (DigitKey(o.Name).empty() || Octave() < 0) return UnknownPitch();
            PitchCells();
        } else if (IsRestEvent()) {
            AddGlyphs(u"０");
        } else {
            return UnknownCode();
        }
        const int place = IndexOf(Lengths(), std::u16string(1, NoteCodeOf(Code())) + o.Dot);
        if (place < 0)
            UnknownLength();  // never a negative place ("▼－１")
        else
            LengthCell(place);
        Closing();
    }
};

// ---- Type-AI: octave steps up the cycle 低 中 高 低, "▼" and the place -------

constexpr std::u16string_view kAILen[] = {u"A", u"E", u"D", u"D.", u"C", u"C.", u"B", u"B.", u"3", u"2"};

class TypeAI : public PlaceWriter {
public:
    explicit TypeAI(std::u16string_view t) : PlaceWriter(t) {}

private:
    // The handset starts in 中; a rest leaves the octave where it was, also
    // before the first note.
    int octState_ = 1;

    std::span<const std::u16string_view> Lengths() const override { return kAILen; }
    void PitchCells() override {
        const int oct = Octave();
        const int steps = (oct - octState_ + 3) % 3;
        std::u16string cell(static_cast<size_t>(steps), u'＊');
        if (Sharp()) cell += u'＃';
        AddGlyphs(cell + DigitKey(rd.gOnpu.Name));
        octState_ = oct;
    }
    void LengthCell(int place) override { AddGlyphs(u"▼" + ZenkakuNumber(place)); }
};

// ---- Type-AJ: octave by "９" presses, "＊" pressed place times, "ＡＳＴＥＬ" ---

constexpr std::u16string_view kAJLen[] = {u"E", u"D", u"D.", u"C", u"C.", u"B", u"B.", u"A", u"3", u"2"};

class TypeAJ : public PlaceWriter {
public:
    explicit TypeAJ(std::u16string_view t) : PlaceWriter(t) {}

private:
    std::span<const std::u16string_view> Lengths() const override { return kAJLen; }
    void PitchCells() override {
        AddGlyphs(DigitKey(rd.gOnpu.Name) + (Sharp() ? u"＃" : u""));
        static const char16_t* const kOct[3] = {u"９９９", u"９９", u"９"};
        AddGlyphs(kOct[Octave()]);
    }
    void LengthCell(int place) override { AddPresses(u"＊", place + 1); }
    void Closing() override { AddGlyphs(u"ＡＳＴＥＬ"); }
};

}  // namespace

KeyTextResult MakeKeyTextTypeAI(std::u16string_view t) {
    TypeAI w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAJ(std::u16string_view t) {
    TypeAJ w(t);
    return w.Run();
}

}  // namespace fonel
