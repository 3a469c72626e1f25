// Parsers of Type-K, Type-L (twins with their own length scales) and Type-M.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// What tells Type-K and Type-L apart.
struct KLConfig {
    const char16_t* noteDefault;  // a note without a length cell
    const char16_t* pairRest;     // "＃" followed by "＃"
    const char16_t* noteLen[6];   // table KL-1 by the count of the "０" cell, 1..5
    const char16_t* restLen[6];   // table KL-2 by the count of the rest cell, 1..5
};

const KLConfig kTypeK = {
    u"E",
    u"J",
    {u"E", u"D", u"D.", u"C", u"C.", u"B"},
    {u"I", u"I", u"I.", u"H", u"H.", u"G"},
};
const KLConfig kTypeL = {
    u"D",
    u"I",
    {u"D", u"D.", u"C", u"C.", u"B", u"E"},
    {u"I", u"I.", u"H", u"H.", u"G", u"J"},
};

void KeyTextToOnpuKL(KeyReadRun& r, const KLConfig& c) {
    auto& o = r.gOnpu;
    // Every entry ends with "＃" and the shortest rest is "＃" itself, read as
    // the rest when another "＃" follows. A rest at the very start has no end
    // key before it, so it is taken here.
    if (!r.KeyText().empty() && r.KeyText()[0] == u'＃') r.Append(c.pairRest);
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'＃' && !r.NextIs(0, u"＃") && !r.GetKeyCell()) return;
        o = {c.noteDefault, u"中", u"", u"", o.Dot};
        const char16_t g = r.Glyph();
        o.Name = PitchOfKey(g);
        if (g == u'＃') o.Len = c.pairRest;

        auto octave = [&](int i) {
            const auto cell = KeyTrimmed(r.gKeyCellNext[i]);
            if (cell == u"９")
                o.Oct = u"高";
            else if (cell == u"９×２")
                o.Oct = u"低";
            r.ConsumeNext();
        };
        auto length = [&](int i) {
            const int n = r.NextCount(i, 1);
            o.Len = c.noteLen[n >= 1 && n <= 5 ? n : 0];
            r.ConsumeNext();
        };
        if (r.NextBegins(0, u'８')) {
            o.Sharp = u"#";
            r.ConsumeNext();
            if (r.NextBegins(1, u'９')) {
                octave(1);
                if (r.NextBegins(2, u'０')) length(2);
            } else if (r.NextBegins(1, u'０')) {
                length(1);
            }
        } else if (r.NextBegins(0, u'９')) {
            octave(0);
            if (r.NextBegins(1, u'０')) length(1);
        } else if (r.NextBegins(0, u'０')) {
            length(0);
        }

        if (g == u'０') {
            const int n = r.HasTimes() ? r.CellCount(1) : 1;
            o.Len = c.restLen[n >= 1 && n <= 5 ? n : 0];
        }
        r.Append(r.NoteToken());
    }
}

// Table M: the glyph of the length cell that closes a note or rest.
struct MLen {
    char16_t glyph;
    const char16_t* note;
    const char16_t* rest;
};
const MLen kLenM[] = {
    {u'０', u"A", u"F"}, {u'１', u"E", u"J"},   {u'２', u"D", u"I"}, {u'３', u"D.", u"I."},
    {u'４', u"C", u"H"}, {u'５', u"C.", u"H."}, {u'６', u"B", u"G"}, {u'７', u"B.", u"G."},
    {u'８', u"3", u"J"}, {u'９', u"2", u"J"},
};

const MLen* FindLenM(char16_t g) {
    for (const auto& m : kLenM)
        if (m.glyph == g) return &m;
    return nullptr;
}

}  // namespace

void KeyTextToOnpuTypeK(KeyReadRun& r) { KeyTextToOnpuKL(r, kTypeK); }
void KeyTextToOnpuTypeL(KeyReadRun& r) { KeyTextToOnpuKL(r, kTypeL); }

void KeyTextToOnpuTypeM(KeyReadRun& r) {
    auto& o = r.gOnpu;
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        const int entryCell = r.CellIndex();
        o.Len = u"E";
        o.Name.clear();
        o.Sharp.clear();
        const char16_t g = r.Glyph();
        if (g == u'０')
            o.Len = u"J";
        else
            o.Name = PitchOfKey(g);

        if (o.Len == u"E") {
            o.Oct = u"中";
            while (r.GetKeyCell()) {
                const char16_t m = r.Glyph();
                if (m == u'→') break;
                if (m == u'＃') {
                    o.Sharp = u"#";
                } else if (m == u'＊') {
                    o.Oct = r.Ch(1) == u'＊' ? u"低" : u"高";
                } else {
                    if (const MLen* l = FindLenM(m)) o.Len = l->note;
                    break;
                }
            }
        } else if (r.GetKeyCell() && r.Glyph() != u'→') {
            if (const MLen* l = FindLenM(r.Glyph())) o.Len = l->rest;
        }
        // Report a note without a name at the cell that began it.
        if (KeyReadRun::IsNoteLen(o.Len) && o.Name.empty()) {
            r.Unknown(entryCell);
            continue;
        }
        r.Append(r.NoteToken());
    }
}

}  // namespace fonel
