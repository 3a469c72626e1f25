// Parsers of Type-X, Type-Y, Type-Z, Type-AA, Type-AB and Type-AC. The digit
// keys "１".."７" are ド..シ; a "×" count is a press count, never a repeat.
#include "keyread/ParsersLater.h"

namespace fonel {

using namespace later;

namespace {

// Octave cycle of five places on which 低, 中, 高 are three in a row: the
// octave cell "k" or "k×n" moves n places on; a place off the three changes
// nothing. Used by the "８" cell of Type-Z and the "９" cell of Type-AC.
void StepOctaveCell(std::u16string& oct, std::u16string_view cell, char16_t key) {
    const std::u16string t = KeyTrimmed(cell);
    int n = 0;
    if (t == std::u16string(1, key)) n = 1;
    for (int k = 2; k <= 4; ++k)
        if (t == std::u16string(1, key) + u"×" + static_cast<char16_t>(u'０' + k)) n = k;
    const int at = OctaveIndex(oct);
    if (n == 0 || at < 0) return;
    const int to = (at + n) % 5;
    if (to <= 2) oct = kOctaveMarks[to];
}

// Carried octave moved along 低 → 中 → 高 → 低.
void OctaveUp(std::u16string& oct, int steps) {
    const int at = OctaveIndex(oct);
    if (at >= 0) oct = kOctaveMarks[(at + steps) % 3];
}

// Type-X length cells by press count 1..4.
constexpr std::array<const char16_t*, 5> kX2Sharp = {u"", u"B", u"A", u"E", u"D"};
constexpr std::array<const char16_t*, 5> kX2Star = {u"", u"D", u"E", u"A", u"B"};
constexpr std::array<const char16_t*, 11> kY1 = {u"",  u"E",  u"3", u"D",  u"2", u"D.",
                                                 u"C", u"C.", u"B", u"B.", u"A"};
constexpr std::array<const char16_t*, 7> kZ1 = {u"A", u"B", u"C", u"D", u"3", u"E", u"6"};
constexpr std::array<const char16_t*, 5> kAA2 = {u"", u"D", u"E", u"A", u"B"};
constexpr std::array<const char16_t*, 8> kAB2 = {u"", u"D.", u"D", u"E", u"A", u"B.", u"B", u"C."};
constexpr std::array<const char16_t*, 5> kAC1 = {u"E", u"D", u"C", u"B", u"A"};

// Length of the look-ahead cell i from a table by its count; the table's
// empty entries and counts past it give "" (a cell no table knows).
template <size_t N>
std::u16string LenByCount(KeyReadRun& r, int i, const std::array<const char16_t*, N>& t) {
    const char16_t* e = At(t, r.NextCount(i));
    return e ? e : u"";
}

}  // namespace

void KeyTextToOnpuTypeX(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (NextItem(r, u"C")) {
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        std::u16string pitch;
        if (g != u'０') {
            o.Name = PitchOfKey(g);
            // Table X1: the high ド, ミ, シ come with three presses.
            ApplyPressRows(r, {{u'２', {u"中#", u"中#", u"中", u"中#", u"中#", u"中#", u"中"}},
                               {u'３', {u"高", u"中", u"高", u"中", u"中", u"中", u"高"}},
                               Row(u'４', u"高#", u"高#"),
                               Row(u'５', u"高", u"高"),
                               Row(u'６', u"高#", u"高#")});
            pitch = o.Oct + o.Name + o.Sharp;
            if (o.Name.empty()) pitch.clear();  // no key of the family: reported below
        }
        if (r.NextBegins(0, u'＃') || r.NextBegins(0, u'＊')) {
            const bool sharpKey = r.NextCh(0) == u'＃';
            o.Len = LenByCount(r, 0, sharpKey ? kX2Sharp : kX2Star);
            r.ConsumeNext();
        } else if (r.NextBegins(0, u'９')) {
            r.ConsumeNext();
            long n = 0;
            if (r.NextBegins(1, u'＃')) {
                n = r.NextCount(1);
                r.ConsumeNext();
            }
            static constexpr std::array<const char16_t*, 3> kDotted = {u"C.", u"B.", u"D."};
            const char16_t* e = At(kDotted, n);
            o.Len = e ? e : u"";
        }
        if (g == u'０')
            Emit(r, RestCodeOfLen(o.Len), cell);
        else
            Emit(r, pitch.empty() ? std::u16string() : o.Len + pitch, cell);
    }
}

void KeyTextToOnpuTypeY(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Oct = u"中";
    while (r.GetKeyCell()) {
        o.Len = u"C";
        o.Name = PitchOfKey(r.Glyph());
        o.Sharp.clear();
        o.Dot.clear();
        const int cell = r.CellIndex();
        if (r.Ch(1) == u'９') OctaveUp(o.Oct, r.Ch(2) == u'９' ? 2 : 1);
        for (int k = 1; k <= 3; ++k)  // the second to the fourth character
            if (r.Ch(k) == u'▲') o.Sharp = u"#";
        // The next cell is always the length cell: index 6 as the bare "Ｆ",
        // otherwise the index in digits before the "Ｆ".
        if (!r.NextBegins(0, u'Ｆ')) {
            const std::u16string t = KeyNarrowed(r.gKeyCellNext[0]);
            long idx = 0;
            size_t k = 0;
            for (; k < t.size() && k < 5 && t[k] >= u'0' && t[k] <= u'9'; ++k) idx = idx * 10 + (t[k] - u'0');
            if (k > 0) {
                const char16_t* e = At(kY1, idx);
                if (e) o.Len = e;
            }
        }
        r.ConsumeNext();
        if (o.Name.empty())
            Emit(r, RestCodeOfLen(o.Len), cell);
        else
            Emit(r, o.Len + o.Oct + o.Name + o.Sharp, cell);
    }
}

void KeyTextToOnpuTypeZ(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Oct = u"中";
    long lenIdx = 3, prevLenIdx = 3;  // "D"
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'→')) return;
        o.Len = u"C";
        o.Name = PitchOfKey(r.Glyph());
        o.Sharp.clear();
        o.Dot.clear();
        const int cell = r.CellIndex();
        int at = 0;  // look-ahead cell of the length
        std::u16string pitch;
        if (!o.Name.empty()) {
            if (r.Ch(1) == u'＃' || r.Ch(2) == u'＃') o.Sharp = u"#";
            if (r.Ch(1) == u'９' || r.Ch(2) == u'９') o.Dot = u".";
            if (r.NextBegins(0, u'８')) {
                StepOctaveCell(o.Oct, r.gKeyCellNext[0], u'８');
                r.ConsumeNext();
                at = 1;
            }
            pitch = o.Dot + o.Oct + o.Name + o.Sharp;
        }
        if (r.NextBegins(at, u'▲') || r.NextBegins(at, u'▼')) {
            const long n = r.NextCount(at);
            lenIdx = r.NextCh(at) == u'▲' ? prevLenIdx + n : prevLenIdx - n;
            prevLenIdx = lenIdx;
            r.ConsumeNext();
        }
        const char16_t* e = At(kZ1, lenIdx);
        o.Len = e ? e : u"";
        if (o.Name.empty())
            Emit(r, RestCodeOfLen(o.Len), cell);
        else
            Emit(r, o.Len + pitch, cell);
    }
}

namespace {

// Type-AA and Type-AB: one parser, their own tables.
void ReadAAorAB(KeyReadRun& r, bool ab) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (NextItem(r, u"C")) {
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        std::u16string pitch;
        if (g != u'０') {
            o.Name = PitchOfKey(g);
            if (ab)
                ApplyPressRows(
                    r, {Row(u'２', u"中#", u"低"), Row(u'３', u"低", u"高"), Row(u'４', u"低#", u"低#"),
                        Row(u'５', u"高", u"高"), Row(u'６', u"高#", u"高#")});
            else
                ApplyPressRows(
                    r, {Row(u'２', u"中#", u"高"), Row(u'３', u"高", u"低"), Row(u'４', u"高#", u"高#"),
                        Row(u'５', u"低", u"低"), Row(u'６', u"低#", u"低#")});
            if (!o.Name.empty()) pitch = o.Oct + o.Name + o.Sharp;
        }
        if (r.NextBegins(0, u'＊')) {
            o.Len = ab ? LenByCount(r, 0, kAB2) : LenByCount(r, 0, kAA2);
            r.ConsumeNext();
        } else if (!ab && r.NextBegins(0, u'９')) {
            static constexpr std::array<const char16_t*, 4> kDotted = {u"", u"C", u"D", u"B"};
            const char16_t* e = At(kDotted, r.NextCount(0));
            o.Len = e ? e : u"";
            o.Dot = u".";
            r.ConsumeNext();
        }
        const std::u16string len = o.Len.empty() ? std::u16string() : o.Len + o.Dot;
        if (g == u'０')
            Emit(r, RestCodeOfLen(len), cell);
        else
            Emit(r, pitch.empty() ? std::u16string() : len + pitch, cell);
    }
}

}  // namespace

void KeyTextToOnpuTypeAA(KeyReadRun& r) { ReadAAorAB(r, false); }
void KeyTextToOnpuTypeAB(KeyReadRun& r) { ReadAAorAB(r, true); }

void KeyTextToOnpuTypeAC(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Oct = u"中";
    std::u16string sharpOf[7];  // the sharp mark each pitch key keeps
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'→')) return;
        o.Len = u"C";
        o.Name = PitchOfKey(r.Glyph());
        o.Dot.clear();
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        const long presses = r.HasTimes() ? r.CellCount() : 1;
        const char16_t* e = At(kAC1, presses - 1);
        o.Len = e ? e : u"";
        if (g == u'０') {
            Emit(r, RestCodeOfLen(o.Len), cell);
            continue;
        }
        if (o.Name.empty()) {
            r.Unknown();  // no key of the family
            continue;
        }
        const int key = g - u'１';
        if (r.NextBegins(0, u'８')) {
            sharpOf[key] = sharpOf[key].empty() ? u"#" : u"";
            r.ConsumeNext();
            if (r.NextBegins(1, u'９')) {
                StepOctaveCell(o.Oct, r.gKeyCellNext[1], u'９');
                r.ConsumeNext();
            }
        } else if (r.NextBegins(0, u'９')) {
            StepOctaveCell(o.Oct, r.gKeyCellNext[0], u'９');
            r.ConsumeNext();
        }
        o.Sharp = sharpOf[key];
        Emit(r, o.Len + o.Oct + o.Name + o.Sharp, cell);
    }
}

}  // namespace fonel
