// Parsers of Type-A, Type-B and Type-C. The digit keys "１".."７" are ド..シ.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// Press counts on a pitch key: ド レ フ ソ ラ take the sharp on the second
// press and the high octave on the third; ミ and シ go high on the second.
const PressTable kPressA = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // フ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ソ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ラ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // シ
}};

// Type-C octave key "９": one step up, "９×２" one step down, both wrapping.
void StepOctaveC(std::u16string& oct, const std::u16string& cell) {
    static const std::u16string ring[3] = {u"低", u"中", u"高"};
    int idx = OctaveIndex(oct);
    if (idx < 0) return;
    if (cell == u"９")
        oct = ring[(idx + 1) % 3];
    else if (cell == u"９×２")
        oct = ring[(idx + 2) % 3];
}

std::u16string NoteLenC(int count) {
    switch (count) {
        case 1: return u"D.";
        case 2: return u"C";
        case 3: return u"C.";
        case 4: return u"B";
        case 5: return u"E";
        default: return u"D";
    }
}

std::u16string RestLenC(int count) {
    switch (count) {
        case 1: return u"I.";
        case 2: return u"H";
        case 3: return u"H.";
        case 4: return u"G";
        case 5: return u"J";
        default: return u"I";
    }
}

}  // namespace

void KeyTextToOnpuTypeA(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        o.Name.clear();
        o.Sharp.clear();
        o.Oct = u"中";
        o.Len = u"D";
        if (r.Glyph() == u'０') {
            // The count of rests is read whether or not "×" is written.
            o.Len = u"I";
            r.AppendRepeated(o.Len, r.CellCount(1));
            continue;
        }
        o.Name = PitchOfKey(r.Glyph());
        if (r.HasTimes()) ApplyPress(r, kPressA);
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeB(KeyReadRun& r) {
    auto& o = r.gOnpu;
    while (r.GetKeyCell()) {
        o.Name.clear();
        o.Sharp.clear();
        o.Oct.clear();
        o.Len = u"E";
        const char16_t g = r.Glyph();
        if (g >= u'１' && g <= u'７') {
            o.Name = PitchOfKey(g);
            o.Oct = u"中";
        } else if (g == u'８') {
            o.Name = u"ド";
            o.Oct = u"高";
        } else if (g == u'＃') {
            o.Len = u"J";
        }
        const int count = r.HasTimes() ? r.CellCount(1) : 1;
        r.AppendRepeated(r.NoteToken(false), count);
    }
}

void KeyTextToOnpuTypeC(KeyReadRun& r) {
    auto& o = r.gOnpu;
    o.Oct = u"中";
    // Every entry ends with "＃" and a lone eighth rest is "＃" itself, read as
    // the rest when another "＃" follows. A rest at the very start has no end
    // key before it, so it is taken here.
    if (!r.KeyText().empty() && r.KeyText()[0] == u'＃') r.Append(u"I");
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'＃' && !r.NextIs(0, u"＃") && !r.GetKeyCell()) return;
        o.Sharp.clear();
        o.Name.clear();
        o.Len = u"D";
        const char16_t g = r.Glyph();
        o.Name = PitchOfKey(g);
        if (g == u'＃') o.Len = u"I";

        // Sharp, octave and length cells after the key.
        auto octave = [&](int i) {
            StepOctaveC(o.Oct, KeyTrimmed(r.gKeyCellNext[i]));
            r.ConsumeNext();
        };
        auto length = [&](int i) {
            o.Len = NoteLenC(r.NextCount(i, 1));
            r.ConsumeNext();
        };
        int i = 0;
        if (r.NextBegins(i, u'８')) {
            o.Sharp = u"#";
            r.ConsumeNext();
            ++i;
            if (r.NextBegins(i, u'９')) {
                octave(i++);
                if (r.NextBegins(i, u'０')) length(i);
            } else if (r.NextBegins(i, u'０')) {
                length(i);
            }
        } else if (r.NextBegins(i, u'９')) {
            octave(i++);
            if (r.NextBegins(i, u'０')) length(i);
        } else if (r.NextBegins(i, u'０')) {
            length(i);
        }

        if (g == u'０') o.Len = RestLenC(r.HasTimes() ? r.CellCount(1) : 1);
        r.Append(r.NoteToken());
    }
}

}  // namespace fonel
