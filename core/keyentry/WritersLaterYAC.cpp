// Type-Y and Type-AC: the handset keeps the current octave and changes it with
// the key "９", pressed as often as the move from the last note's octave needs.
#include "keyentry/LaterFrame.h"
#include "keyentry/WritersLater.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using F = LaterFit;

// Shared: the handset's octave (中 at the start, moved by notes only, so a
// rest keeps the octave of the note before it).
class OctaveKeyWriter : public LaterWriter {
protected:
    OctaveKeyWriter(std::u16string_view t, int limit, LimitTest test, const int (&moves)[3][3])
        : LaterWriter(t, limit, test), moves_(moves) {}

    // Presses of "９" to reach the note's octave, -1 when it has none.
    int OctaveMove() {
        const int to = OctaveIndex(rd.gOnpu.Oct);
        if (to < 0) {
            Error(u"no octave move to " + rd.gOnpu.Oct);
            return -1;
        }
        const int n = moves_[oct_][to];
        oct_ = to;
        return n;
    }

private:
    const int (&moves_)[3][3];
    int oct_ = 1;
};

// --- Type-Y ---------------------------------------------------------------

constexpr LaterFit kFitY[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"E.", 1, 0, 0, F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"J.", 1, 0, 0, F::Clear},
    {u"5", 2, u'3'},
    {u"6", 1, u'E'},
    {u"_", 1, u'\\'},
    {u"`", 1, u'J'},
};
// Length numbers 1 .. 10.
constexpr std::u16string_view kNumbersY[] = {u"E", u"3", u"D", u"2", u"D.", u"C", u"C.", u"B", u"B.", u"A"};
// Three-place octave key.
constexpr int kOctaveY[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};

class TypeY : public OctaveKeyWriter {
public:
    // The limit is tested after the read: up to 65 one-event notes.
    explicit TypeY(std::u16string_view t) : OctaveKeyWriter(t, 64, LimitTest::AfterRead, kOctaveY) {}

private:
    void FitLength() override {
        PresetNextLen();
        ApplyFit(kFitY);
    }
    void WriteEvent() override {
        const std::u16string len = std::u16string(1, NoteCodeOf(Code())) + rd.gOnpu.Dot;
        const int n = IndexOf(kNumbersY, len) + 1;
        if (n == 0 && (IsNoteEvent() || IsRestEvent())) {
            // Never "－１Ｆ". A dropped event leaves no cell: an entry cell of
            // its own would take the next entry as its length.
            Error(u"no length number for " + len);
            return;
        }
        if (IsNoteEvent()) {
            const std::u16string digit = DigitKey(rd.gOnpu.Name);
            const int moves = OctaveMove();
            if (digit.empty() || moves < 0) {
                if (digit.empty()) Error(u"no key for the name " + rd.gOnpu.Name);
                return;  // nor a length cell without its entry
            }
            std::u16string cell = digit + std::u16string(static_cast<size_t>(moves), u'９');
            if (rd.gOnpu.Sharp == u"#") cell += u"▲";
            AddGlyphs(cell + u"Ｆ");
        } else if (IsRestEvent()) {
            AddGlyphs(u"０Ｆ");
        } else {
            Error(u"neither a note nor a rest: " + LenKey());
            return;
        }
        AddGlyphs(n == 6 ? std::u16string(u"Ｆ") : ZenkakuNumber(n) + u"Ｆ");
    }
};

// --- Type-AC --------------------------------------------------------------

constexpr LaterFit kFitAC[] = {
    {u"A.", 2, 0, u'G', F::Clear},
    {u"B.", 2, 0, u'H', F::Clear},
    {u"C.", 2, 0, u'I', F::Clear},
    {u"D.", 2, 0, u'J', F::Clear},
    {u"E.", 1, 0, 0, F::Clear},
    {u"F.", 2, 0, u'G', F::Clear},
    {u"G.", 2, 0, u'H', F::Clear},
    {u"H.", 2, 0, u'I', F::Clear},
    {u"I.", 2, 0, u'J', F::Clear},
    {u"J.", 1, 0, 0, F::Clear},
    {u"2", 2, u'D', u'J', F::Clear},
    {u"3", 1, u'E'},
    {u"5", 1, u'E'},
    {u"6", 1, u'E'},
    {u"\\", 2, u'I', u'J', F::Clear},
    {u"]", 1, u'J'},
    {u"_", 1, u'J'},
    {u"`", 1, u'J'},
};
constexpr std::u16string_view kLengthsAC[] = {u"E", u"D", u"C", u"B", u"A"};

class TypeAC : public OctaveKeyWriter {
public:
    explicit TypeAC(std::u16string_view t)
        : OctaveKeyWriter(t, 256, LimitTest::BeforeRead, kFivePlaceOctaveMoves) {}

private:
    void FitLength() override {
        PresetNextLen();
        ApplyFit(kFitAC);
    }
    void WriteEvent() override {
        std::u16string key;
        int digit = -1;
        if (IsNoteEvent()) {
            key = DigitKey(rd.gOnpu.Name);
            if (key.empty()) {
                Error(u"no key for the name " + rd.gOnpu.Name);
                return;
            }
            digit = key[0] - u'１';
        } else if (IsRestEvent()) {
            key = u"０";
        } else {
            Error(u"neither a note nor a rest: " + LenKey());
            return;
        }
        const std::u16string len = std::u16string(1, NoteCodeOf(Code(), false)) + rd.gOnpu.Dot;
        const int idx = IndexOf(kLengthsAC, len);
        if (idx < 0) {
            // Never "×０". A dropped event leaves no cell at all: a cursor,
            // sharp or octave cell of its own would act on the event before.
            Error(u"no length presses for " + len);
            return;
        }
        if (key == prevKey_) AddArrow();
        AddPresses(key, idx + 1);
        if (digit >= 0) {
            std::u16string& mem = sharps_[digit];
            if (rd.gOnpu.Sharp != mem) {
                // レ ソ ラ take the sharp on the second press.
                AddPresses(u"８", digit == 1 || digit == 4 || digit == 5 ? 2 : 1);
                mem = rd.gOnpu.Sharp;
            }
            const int moves = OctaveMove();
            if (moves > 0) AddPresses(u"９", moves);
        }
        prevKey_ = key;
    }

    std::u16string sharps_[7];  // sharp state per digit 1 .. 7
    std::u16string prevKey_;
};

}  // namespace

KeyTextResult MakeKeyTextTypeY(std::u16string_view t) {
    TypeY w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAC(std::u16string_view t) {
    TypeAC w(t);
    return w.Run();
}

}  // namespace fonel
