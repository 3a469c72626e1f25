// Type-AK, Type-AL and Type-AM: seven pitch keys pressed again for octave and
// sharp, rest key "０", length stepped up or down from the quarter.
#include "keyentry/WritersKeyed.h"
#include "keyentry/WritersTypeADtoAM.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

using D = LaterFit;

constexpr LaterFit kSplitAKAM[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"B.", 2, u'B', u'H', D::Clear},
    {u"C.", 2, u'C', u'I', D::Clear},
    {u"D.", 2, u'D', u'J', D::Clear},
    {u"E.", 1, u'E', 0, D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"G.", 2, u'G', u'H', D::Clear},
    {u"H.", 2, u'H', u'I', D::Clear},
    {u"I.", 2, u'I', u'J', D::Clear},
    {u"J.", 1, u'J', 0, D::Clear},
    {u"2", 2, u'D', u'J'},
    {u"3", 1, u'E'},
    {u"6", 1, u'E'},
    {u"5", 1, u'E'},
    {u"\\", 2, u'I', u'J'},
    {u"]", 1, u'J'},
    {u"`", 1, u'J'},
    {u"_", 1, u'J'},
};
constexpr LaterFit kSplitAL[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"E.", 1, u'E', u'E', D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', u'J', D::Clear},
    {u"2", 1, u'D', 0, D::Set},
    {u"3", 1, u'E'},
    {u"6", 1, u'E'},
    {u"5", 1, u'E'},
    {u"\\", 1, u'I', 0, D::Set},
    {u"]", 1, u'J'},
    {u"`", 1, u'J'},
    {u"_", 1, u'J'},
};

// Press counts after the pitch key, by octave (低 中 高): natural ド レ フ ソ ラ,
// natural ミ シ, and any name with a sharp.
struct PressTable {
    int plain[3], miShi[3], sharp[3];
};
constexpr PressTable kTableA{{3, 1, 5}, {2, 1, 3}, {4, 2, 6}};
constexpr PressTable kTableB{{9, 1, 3}, {5, 1, 2}, {10, 2, 4}};

struct KeyScheme {
    std::u16string_view longer, shorter;  // length keys
    const PressTable& presses;
    bool dottedCell;  // Type-AL: one dotted cell and the dot key "９"
    std::span<const LaterFit> split;
};

constexpr KeyScheme kAK{u"＊", u"＃", kTableA, false, kSplitAKAM};
constexpr KeyScheme kAL{u"＃", u"＊", kTableB, true, kSplitAL};
constexpr KeyScheme kAM{u"９", u"８", kTableA, false, kSplitAKAM};

// Steps from the quarter: up to the half and the whole, down to the eighth
// and the sixteenth.
constexpr std::u16string_view kLonger[] = {u"C", u"B", u"A"};
constexpr std::u16string_view kShorter[] = {u"C", u"D", u"E"};

class TypeAKtoAM : public KeyedWriter {
public:
    TypeAKtoAM(std::u16string_view t, const KeyScheme& s) : KeyedWriter(t, 256), s_(s) {}

private:
    const KeyScheme& s_;

    void FitLength() override { SplitToken(s_.split); }
    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            const std::u16string key = DigitKey(o.Name);
            if (key.empty()) return UnknownPitch();
            currentKey = key;
            CursorIfRepeated();
            const int oct = Octave();
            const bool miShi = o.Name == u"ミ" || o.Name == u"シ";
            const int* row = Sharp() ? s_.presses.sharp : miShi ? s_.presses.miShi : s_.presses.plain;
            AddPresses(key, oct < 0 ? 1 : row[oct]);
        } else if (IsRestEvent()) {
            o.Name = u"0";
            currentKey = u"０";
            CursorIfRepeated();
            AddGlyphs(u"０");
        } else {
            return UnknownCode();
        }
        // Type-AL looks the length up without its dot and adds the dot key.
        const std::u16string code(1, NoteCodeOf(Code(), false));
        const std::u16string len = s_.dottedCell ? code : code + o.Dot;
        int k = IndexOf(kLonger, len);
        if (k >= 0) {
            AddPresses(s_.longer, k);
        } else if ((k = IndexOf(kShorter, len)) >= 0) {
            AddPresses(s_.shorter, k);
        } else {
            UnknownLength();
        }
        if (s_.dottedCell && !o.Dot.empty()) AddGlyphs(u"９");
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeAK(std::u16string_view t) {
    TypeAKtoAM w(t, kAK);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAL(std::u16string_view t) {
    TypeAKtoAM w(t, kAL);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAM(std::u16string_view t) {
    TypeAKtoAM w(t, kAM);
    return w.Run();
}

}  // namespace fonel
