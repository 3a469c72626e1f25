// Type-S: one entry per note or rest: the key cell, "▲" and a length cell
// unless the value is the plain quarter, then "→".
#include "keyentry/WriterTypeS.h"

#include "keyentry/WritersKeyed.h"

namespace fonel {

namespace {

using D = LaterFit;

// Values the handset cannot enter. The entries that the ties of a tuplet add
// are rests of the value its first entry was given, so a tie keeps its length.
constexpr LaterFit kValuesS[] = {
    {u"A.", 3, u'B', u'G', D::Clear},
    {u"F.", 3, u'G', u'G', D::Clear},
    {u"E.", 1, u'E', u'J', D::Clear},
    {u"J.", 1, u'J', u'J', D::Clear},
    {u"2", 1, u'D', u'I', D::Set},
    {u"3", 1, u'E', u'J'},
    {u"5", 1, u'E', u'J'},
    {u"6", 1, u'E', u'J'},
    {u"\\", 1, u'I', u'I', D::Set},
    {u"]", 1, u'J', u'J'},
    {u"_", 1, u'J', u'J'},
    {u"`", 1, u'J', u'J'},
};

class TypeS : public KeyedWriter {
public:
    explicit TypeS(std::u16string_view t) : KeyedWriter(t, 60) {}

private:
    void FitLength() override {
        PresetNextLenBelowF();
        ApplyFit(kValuesS);
    }
    // "▲" and the length key of the value, unless it is the plain quarter.
    void LengthCells(char16_t quarter) {
        const auto& o = rd.gOnpu;
        const char16_t code = Code();
        if (code == quarter && o.Dot.empty()) return;
        static const char16_t kKeys[5] = {u'１', u'２', u'４', u'８', u'６'};
        const int i = code >= u'F' ? code - u'F' : code - u'A';
        AddGlyphs(u"▲");
        AddGlyphs(std::u16string(1, kKeys[i]) + (o.Dot.empty() ? u"" : u"×２"));
    }
    void WriteEvent() override {
        const auto& o = rd.gOnpu;
        const char16_t code = Code();
        if (code >= u'A' && code <= u'E') {
            std::u16string key;
            switch (Octave()) {
                case 0: key.assign(1, u'９'); break;
                case 1: key = DigitKey(o.Name); break;
                case 2:
                    key = DigitKey(o.Name);
                    if (!key.empty()) key += u"×２";
                    break;
                default: break;
            }
            if (key.empty()) return UnknownPitch();
            if (o.Sharp == u"#") key += u"＃";
            AddGlyphs(key);
            LengthCells(u'C');
        } else if (code >= u'F' && code <= u'J') {
            AddGlyphs(u"９");
            LengthCells(u'H');
        } else {
            return UnknownCode();
        }
        AddArrow();
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeS(std::u16string_view t) {
    TypeS w(t);
    return w.Run();
}

}  // namespace fonel
