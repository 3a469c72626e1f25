// Type-W: the handset keeps a current pitch (stepped with "▲"/"▼" through 31
// chromatic places from 低フ) and a current length (stepped forward with "＃"
// around a cycle of eight places, two of them rests); "→" closes every event.
#include "keyentry/LaterFrame.h"
#include "keyentry/WritersLater.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using F = LaterFit;
// A dotted whole rest is six quarter rests (its full length).
constexpr LaterFit kFitW[] = {
    {u"A.", 3, u'B', u'G', F::Clear},
    {u"A", 2, u'B', u'G'},
    {u"B.", 2, u'B', u'H', F::Clear},
    {u"E.", 1, u'E', 0, F::Clear},
    {u"F.", 6, u'H', u'H', F::Clear},
    {u"F", 4, u'H', u'H'},
    {u"G.", 3, u'H', u'H', F::Clear},
    {u"G", 2, u'H', u'H'},
    {u"H.", 2, u'H', u'I', F::Clear},
    {u"I.", 1, u'I', 0, F::Clear},
    {u"J.", 1, u'I', 0, F::Clear},
    {u"J", 1, u'I'},
    {u"3", 1, u'E'},
    {u"6", 1, u'E'},
    {u"2", 1, u'D', 0, F::Set},
    {u"5", 1, u'E'},
    {u"]", 1, u'J'},
    {u"`", 1, u'J'},
    {u"\\", 1, u'I', 0, F::Set},
    {u"_", 1, u'J'},
};
constexpr std::u16string_view kCycleW[] = {u"D", u"D.", u"C", u"C.", u"B", u"I", u"H", u"E"};
constexpr int kCycleSize = 8;
constexpr int kLowestPitch = 5;  // 低フ: place 0 of the 31

class TypeW : public LaterWriter {
public:
    explicit TypeW(std::u16string_view t) : LaterWriter(t, 256) {}

private:
    void FitLength() override {
        PresetNextLenBelowF();
        ApplyFit(kFitW);
    }

    // Steps the length cycle forward to `len`; a length the cycle lacks is
    // reported and leaves the handset where it is.
    void LengthCell(std::u16string_view len) {
        const int idx = IndexOf(kCycleW, len);
        if (idx < 0) {
            Error(u"no place in the length cycle for " + std::u16string(len));
            return;
        }
        const int d = idx - len_;
        if (d == 1) AddGlyphs(u"＃");
        if (d > 1) AddPresses(u"＃", d);
        if (d < 0) AddCell(u"＃×" + ZenkakuNumber(d + kCycleSize));  // wraps; count even for one
        len_ = idx;
    }

    // Rest events of a fitting row, the first one being the current event.
    void RestEvents(const LaterFit& row, std::u16string_view dot) {
        for (int k = 0; k < row.events; ++k) {
            const char16_t code = k > 0 && row.later ? row.later : row.first;
            std::u16string len(1, code);
            if (row.dot == F::Keep) len += dot;
            if (row.dot == F::Set) len += u".";
            if (k > 0) ++cellCount;
            LengthCell(len);
            AddArrow();
        }
    }

    void WriteEvent() override {
        const std::u16string key = LenKey();
        // A rest the cycle lacks (the half rest of a whole note, a sixteenth
        // rest) is entered as the family enters that rest token.
        if (IndexOf(kCycleW, key) < 0 && Code() >= u'F' && Code() <= u'J') {
            if (const LaterFit* row = FindFit(kFitW, key)) {
                RestEvents(*row, rd.gOnpu.Dot);
                return;
            }
        }
        LengthCell(key);
        if (Code() >= u'A' && Code() <= u'E') {
            const int oct = OctaveIndex(rd.gOnpu.Oct), semi = SemitoneOfOnpu();
            const int place = oct < 0 || semi < 0 ? -1 : oct * 12 + semi - kLowestPitch;
            if (place >= 0) {
                AddStep(u"▲", u"▼", place - pitch_);
                pitch_ = place;
            } else {
                // Out of range: a rest of the same length, stepped to from the
                // note's length.
                const std::u16string restKey = std::u16string(1, RestCodeOf(Code())) + rd.gOnpu.Dot;
                const LaterFit* row = FindFit(kFitW, restKey);
                const LaterFit plain{restKey, 1, RestCodeOf(Code()), 0, F::Keep};
                RestEvents(row ? *row : plain, rd.gOnpu.Dot);
                return;
            }
        }
        AddArrow();
    }

    int pitch_ = 7;  // 中ド
    int len_ = 0;    // "D"
};

}  // namespace

KeyTextResult MakeKeyTextTypeW(std::u16string_view t) {
    TypeW w(t);
    return w.Run();
}

}  // namespace fonel
