// Type-AD, Type-AE and Type-AF.
#include <algorithm>

#include "keyentry/WritersKeyed.h"
#include "keyentry/WritersTypeADtoAM.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

using D = LaterFit;
constexpr char16_t kNone = LaterFit::kNoLater;

// Token split: cells, first-cell code, later-cell code and dot. The ties of a
// quarter triplet, entered as a dotted eighth, are dotted eighth rests: a
// sixteenth rest would carry the dot into "J.", which has no length key.
constexpr LaterFit kSplitAD[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"E.", 1, u'E', u'E', D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', u'J', D::Clear},
    {u"2", 1, u'D', u'I', D::Set},
    {u"3", 1, u'E', u'J'},
    {u"5", 1, u'E', u'J'},
    {u"6", 1, u'E', u'J'},
    {u"\\", 1, u'I', kNone, D::Set},
    {u"]", 1, u'J', kNone},
    {u"_", 1, u'J', kNone},
    {u"`", 1, u'J', kNone},
};
constexpr LaterFit kSplitAE[] = {
    {u"A.", 2, u'A', u'G', D::Clear}, {u"E.", 1, u'E', 0, D::Clear}, {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', 0, D::Clear},    {u"5", 1, u'3', u'J'},         {u"6", 1, u'E', u'J'},
    {u"_", 1, u']', kNone},           {u"`", 1, u'J', kNone},
};
constexpr LaterFit kSplitAF[] = {
    {u"A.", 2, u'A', u'G', D::Clear},
    {u"E.", 1, u'E', u'E', D::Clear},
    {u"F.", 2, u'F', u'G', D::Clear},
    {u"J.", 1, u'J', u'J', D::Clear},
    {u"2", 1, u'D', u'I', D::Set},
    {u"3", 1, u'E', u'J'},
    {u"5", 1, u'E', u'J'},
    {u"6", 1, u'E', u'J'},
    {u"\\", 2, u'I', u'J'},
    {u"]", 1, u'J', kNone},
    {u"_", 1, u'J', kNone},
    {u"`", 1, u'J', kNone},
};

// Two length tables searched side by side, index by index: the first match
// gives the glyph of its table and the index as press count.
struct TwoTables {
    std::span<const std::u16string_view> a, b;
    char16_t glyphA, glyphB;
    // false when the length is in neither table
    bool Find(std::u16string_view key, char16_t& glyph, int& n) const {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i < a.size() && a[i] == key) {
                glyph = glyphA;
                n = static_cast<int>(i);
                return true;
            }
            if (i < b.size() && b[i] == key) {
                glyph = glyphB;
                n = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
};

// ---- Type-AD: digit key, octave by press count, "文字" for a sharp ----------

constexpr std::u16string_view kAD8[] = {u"D", u"D.", u"C", u"C.", u"B"};
constexpr std::u16string_view kAD9[] = {u"D", u"E", u"A", u"B.", u"B"};

class TypeAD : public KeyedWriter {
public:
    explicit TypeAD(std::u16string_view t) : KeyedWriter(t, 256) {}

private:
    void FitLength() override { SplitToken(kSplitAD); }
    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            const std::u16string key = DigitKey(o.Name);
            const int oct = Octave();
            if (key.empty() || oct < 0) return UnknownPitch();
            currentKey = key;
            if (o.Sharp.empty() && o.Len == u"D") CursorIfRepeated();
            AddGlyphs(key + (oct == 2 ? u"×２" : oct == 0 ? u"×３" : u""));
            if (Sharp()) AddGlyphs(u"文字");
        } else if (IsRestEvent()) {
            o.Name = u"0";
            currentKey = u"０";
            if (o.Len == u"I") CursorIfRepeated();
            AddGlyphs(u"０");
        } else {
            return UnknownCode();
        }
        static const TwoTables tables{kAD8, kAD9, u'８', u'９'};
        char16_t glyph = 0;
        int n = 0;
        const std::u16string len = std::u16string(1, NoteCodeOf(Code(), false)) + o.Dot;
        if (!tables.Find(len, glyph, n)) return UnknownLength();
        AddPresses(std::u16string(1, glyph), n);
    }
};

// ---- Type-AE: octave and sharp in the press count, relative length steps ----

constexpr std::u16string_view kAELen[] = {u"E",  u"3", u"2",  u"D", u"D.", u"C",
                                          u"C.", u"B", u"B.", u"A", u"?"};

class TypeAE : public KeyedWriter {
public:
    explicit TypeAE(std::u16string_view t) : KeyedWriter(t, 128) {}

private:
    int lenState_ = 5;  // the handset starts at the quarter

    void FitLength() override { SplitToken(kSplitAE); }

    // The pitch cell; the low octave and a high ミ# or シ# cannot be entered
    // and take the rest key.
    std::u16string PitchCell() const {
        const auto& o = rd.gOnpu;
        const std::u16string key = DigitKey(o.Name);
        const bool miShi = o.Name == u"ミ" || o.Name == u"シ";
        switch (Octave()) {
            case 1: return Sharp() ? key + u"×２" : key;
            case 2:
                if (Sharp()) return miShi ? u"９" : key + u"×４";
                return key + (miShi ? u"×２" : u"×３");
            default: return u"９";
        }
    }

    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            if (Octave() < 0 || (Octave() > 0 && DigitKey(o.Name).empty())) return UnknownPitch();
            AddGlyphs(PitchCell());
        } else if (IsRestEvent()) {
            o.Name = u"0";
            AddGlyphs(u"９");
        } else {
            return UnknownCode();
        }
        const int target = IndexOf(kAELen, std::u16string(1, NoteCodeOf(Code())) + o.Dot);
        if (target < 0) {
            UnknownLength();
        } else {
            AddStep(u"↑", u"↓", target - lenState_);
            lenState_ = target;
        }
        AddArrow();
    }
};

// ---- Type-AF: octave key pressed to step to the pitch ----------------------

constexpr std::u16string_view kAF3[] = {u"D", u"D.", u"C", u"C.", u"B", u"B.", u"A"};
constexpr std::u16string_view kAF1[] = {u"D", u"E", u"?", u"?"};
constexpr std::u16string_view kAFUp[] = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                         u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
constexpr std::u16string_view kAFDown[] = {u"シ", u"ラ#", u"ラ",  u"ソ#", u"ソ",  u"フ#",
                                           u"フ", u"ミ",  u"レ#", u"レ",  u"ド#", u"ド"};

class TypeAF : public KeyedWriter {
public:
    explicit TypeAF(std::u16string_view t) : KeyedWriter(t, 256) {}

private:
    void Start() override { AddGlyphs(u"クリア"); }
    void FitLength() override { SplitToken(kSplitAF); }
    void BeforeEvents() override {
        // The same pitch again (a rest carries the pitch before it).
        const auto &o = rd.gOnpu, &p = rd.gPrevOnpu;
        if (!o.Name.empty() && o.Name == p.Name && o.Oct == p.Oct && o.Sharp == p.Sharp) AddGlyphs(u"１×３");
    }
    void WriteEvent() override {
        auto& o = rd.gOnpu;
        if (IsNoteEvent()) {
            static const char16_t* const kOctKey[3] = {u"２", u"▲", u"▼"};
            const int oct = Octave();
            const int j = oct < 0 ? -1 : IndexOf(oct == 2 ? kAFDown : kAFUp, o.Name + o.Sharp);
            if (j < 0) return UnknownPitch();
            AddPresses(kOctKey[oct], j + 2);
        } else if (!IsRestEvent()) {
            return UnknownCode();
        }
        static const TwoTables tables{kAF3, kAF1, u'３', u'１'};
        char16_t glyph = 0;
        int n = 0;
        const char16_t code = Code();
        if (tables.Find(std::u16string(1, NoteCodeOf(code, false)) + o.Dot, glyph, n)) {
            if (code >= u'F' && code <= u'J') ++n;
            AddPresses(std::u16string(1, glyph), n);
        } else {
            UnknownLength();
        }
        AddGlyphs(u"＃");
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeAD(std::u16string_view t) {
    TypeAD w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAE(std::u16string_view t) {
    TypeAE w(t);
    return w.Run();
}
KeyTextResult MakeKeyTextTypeAF(std::u16string_view t) {
    TypeAF w(t);
    return w.Run();
}

}  // namespace fonel
