// Parsers of Type-N, Type-O and Type-P. The digit keys "１".."７" are ド..シ;
// the octave comes from how often the key was pressed.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// Type-N: "×２" is high (シ low), "×３" on ラ is low.
const PressTable kPressN = {{
    //  alone  other  ×２    ×３    ×４     ×５      ×６
    {u"中", u"中", u"高", u"中", nullptr, nullptr, nullptr},  // ド
    {u"中", u"中", u"高", u"中", nullptr, nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", nullptr, nullptr, nullptr},  // ミ
    {u"中", u"中", u"高", u"中", nullptr, nullptr, nullptr},  // フ
    {u"中", u"中", u"高", u"中", nullptr, nullptr, nullptr},  // ソ
    {u"中", u"中", u"高", u"低", nullptr, nullptr, nullptr},  // ラ
    {u"中", u"中", u"低", u"中", nullptr, nullptr, nullptr},  // シ
}};

// Table O.
const PressTable kPressO = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // フ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ソ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ラ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // シ
}};

// Type-P: low alone, "×２" middle, "×３" high.
const PressTable kPressP = {{
    //  alone  other  ×２    ×３    ×４     ×５      ×６
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // ド
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // レ
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // ミ
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // フ
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // ソ
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // ラ
    {u"低", u"低", u"中", u"高", nullptr, nullptr, nullptr},  // シ
}};

// Length modes of Type-N in ring order; "5" stands on the place of "6" and
// "2" on the place of "3".
const char16_t kRingN[7] = {u'D', u'C', u'B', u'A', u'6', u'E', u'3'};
const char16_t kRingP[4] = {u'D', u'C', u'B', u'E'};

template <size_t N>
void StepRing(std::u16string& mode, const char16_t (&ring)[N], int steps) {
    if (mode.empty() || steps < 1 || steps > static_cast<int>(N) - 1) return;
    char16_t m = mode[0];
    if (m == u'5') m = u'6';
    if (m == u'2') m = u'3';
    for (size_t i = 0; i < N; ++i)
        if (ring[i] == m) {
            mode = std::u16string(1, ring[(i + steps) % N]);
            return;
        }
}

// Token of Type-N and Type-P: the rest code of the mode for a rest, else the note.
std::u16string TokenNP(KeyReadRun& r, bool rest) {
    if (!rest) return r.NoteToken();
    const std::u16string& mode = r.gOnpu.Len;
    if (mode.empty()) return {};
    return std::u16string(1, RestCodeOf(mode[0])) + r.gOnpu.Dot;
}

}  // namespace

void KeyTextToOnpuTypeN(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Len = u"D";  // the length mode
    bool rest = false;
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        const char16_t g = r.Glyph();
        if (g != u'０') {
            o.Name.clear();
            o.Sharp.clear();
            o.Dot.clear();
            o.Oct = u"中";
            rest = false;
        }
        if (g == u'０') {
            // Length step: moves the mode on and writes the entry held before it.
            StepRing(o.Len, kRingN, r.HasTimes() ? r.CellCount(1) : 1);
            r.Append(TokenNP(r, rest));
            continue;
        }
        if (g == u'９') {
            if (r.HasTimes() && r.Ch(2) == u'２') {
                rest = true;
            } else {
                // A "９" of its own: the longer tuplet, or a dot on the token written last.
                if (o.Len == u"3")
                    o.Len = u"2";
                else if (o.Len == u"6")
                    o.Len = u"5";
                else
                    r.DotLastToken();
                continue;
            }
        } else {
            o.Name = PitchOfKey(g);
        }
        if (o.Len == u"2") o.Len = u"3";
        if (o.Len == u"5") o.Len = u"6";
        if (!rest) ApplyPress(r, kPressN);

        auto dotStep = [&] {
            if (o.Len == u"3")
                o.Len = u"2";
            else if (o.Len == u"6")
                o.Len = u"5";
            else
                o.Dot = u".";
        };
        int consumed = 0;
        if (r.NextIs(0, u"８")) {
            r.ConsumeNext();
            ++consumed;
            o.Sharp = u"#";
            if (r.NextIs(1, u"９")) {
                r.ConsumeNext();
                ++consumed;
                dotStep();
            }
        } else if (r.NextIs(0, u"９")) {
            r.ConsumeNext();
            ++consumed;
            dotStep();
        }
        // A length cell after the entry writes it.
        if (r.NextBegins(consumed, u'０')) continue;
        r.Append(TokenNP(r, rest));
    }
}

void KeyTextToOnpuTypeO(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    bool arrow = false;  // a plain "→" was just skipped
    while (r.GetKeyCell()) {
        const char16_t g = r.Glyph();
        if (g == u'→' && !r.HasTimes()) {
            if (!arrow) {
                arrow = true;  // splits two presses of one key
                continue;
            }
        } else {
            arrow = false;
        }
        o = {u"E", u"中", u"", u"", o.Dot};
        if (g == u'→') {
            o.Len = u"J";
            // The count of rests is read whether or not "×" is written.
            r.AppendRepeated(o.Len, r.CellCount(1));
            continue;
        }
        o.Name = PitchOfKey(g);
        if (r.HasTimes()) ApplyPress(r, kPressO);
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeP(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Len = u"D";  // the length mode
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        o.Name.clear();
        o.Sharp.clear();
        o.Dot.clear();
        o.Oct = u"低";
        bool rest = false;
        const char16_t g = r.Glyph();
        if (g == u'０') {
            // Length step: applies to the entries after it.
            StepRing(o.Len, kRingP, r.HasTimes() ? r.CellCount(1) : 1);
            continue;
        }
        if (g == u'９') {
            if (r.HasTimes() && r.Ch(2) == u'２') {
                rest = true;
            } else {
                r.DotLastToken();
                continue;
            }
        } else {
            o.Name = PitchOfKey(g);
        }
        if (!rest) ApplyPress(r, kPressP);
        if (r.NextIs(0, u"８")) {
            r.ConsumeNext();
            o.Sharp = u"#";
            if (r.NextIs(1, u"９")) {
                r.ConsumeNext();
                o.Dot = u".";
            }
        } else if (r.NextIs(0, u"９")) {
            r.ConsumeNext();
            o.Dot = u".";
        }
        r.Append(TokenNP(r, rest));
    }
}

}  // namespace fonel
