// Parsers of Type-Q, Type-R and Type-S. The digit keys "１".."７" are ド..シ.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// Type-R press counts on a pitch key.
const PressTable kPressR = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // フ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ソ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ラ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // シ
}};

// Type-S length after "▲": key "１" whole .. "６" sixteenth; null when the
// cell is no length key.
const char16_t* LenS(char16_t g, bool rest) {
    switch (g) {
        case u'１': return rest ? u"F" : u"A";
        case u'２': return rest ? u"G" : u"B";
        case u'４': return rest ? u"H" : u"C";
        case u'８': return rest ? u"I" : u"D";
        case u'６': return rest ? u"J" : u"E";
        default: return nullptr;
    }
}

}  // namespace

void KeyTextToOnpuTypeQ(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        o.Name.clear();
        o.Sharp.clear();
        o.Oct.clear();
        o.Len.clear();
        if (r.Ch(0) == u'０' && r.Ch(1) == u'×' && r.Ch(2) == u'２') {
            o.Len = u"I";
        } else {
            // One cell is one eighth: octave key, pitch key, sharp.
            o.Len = u"D";
            o.Oct = r.Ch(0) == u'０' ? u"中" : u"高";
            o.Name = PitchOfKey(r.Ch(1));
            if (r.Ch(2) == u'＃') o.Sharp = u"#";
        }
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeR(KeyReadRun& r) {
    auto& o = r.gOnpu;
    o.Oct.clear();
    o.Sharp.clear();
    o.Name.clear();
    bool pending = false;
    int pendingCell = -1;
    // Writes the held note or rest (a rest is held with the name "0").
    auto flush = [&] {
        if (o.Name == u"0") {
            r.Append(std::u16string(1, static_cast<char16_t>(o.Len[0] + 5)));
        } else if (o.Name.empty()) {
            // A length cell with nothing held, or a cell in no table.
            r.Unknown(pending ? pendingCell : -2);
        } else {
            r.Append(r.NoteToken());
        }
        o.Oct.clear();
        o.Sharp.clear();
        o.Name.clear();
        o.Len.clear();
    };
    for (;;) {
        if (!r.GetKeyCell() || (r.Ch(0) == u'→' && !r.GetKeyCell())) {
            if (pending) flush();
            return;
        }
        if (r.Ch(0) != u'０' && pending) flush();
        o.Len = u"D";
        const bool wasPending = pending;
        pending = false;
        const char16_t g = r.Ch(0);
        if (g == u'０') {
            // Length cell: closes the held entry.
            if (!r.HasTimes())
                o.Len = u"C";
            else if (r.Ch(2) == u'２')
                o.Len = u"B";
            else if (r.Ch(2) == u'３')
                o.Len = u"A";
            else if (r.Ch(2) == u'\0')
                o.Len = u"C";
            else
                o.Len = u"D";
            pending = wasPending;  // for the report of a nameless entry
            flush();
            pending = false;
            continue;
        }
        pendingCell = r.CellIndex();
        if (g == u'９') {
            o.Name = u"0";
        } else {
            o.Name = PitchOfKey(g);
            o.Oct = u"中";
            o.Sharp.clear();
            if (r.HasTimes()) ApplyPress(r, kPressR);
        }
        pending = true;
    }
}

void KeyTextToOnpuTypeS(KeyReadRun& r) {
    auto& o = r.gOnpu;
    // Writes the entry; at the end of the text an entry whose closing cells
    // are missing is written with the length read so far.
    auto write = [&] { r.Append(r.NoteToken()); };
    while (r.GetKeyCell()) {
        if (r.Ch(0) == u'→' && !r.GetKeyCell()) return;
        o.Sharp.clear();
        o.Name.clear();
        o.Oct.clear();
        o.Len.clear();
        o.Dot.clear();
        const char16_t g = r.Ch(0);
        o.Name = PitchOfKey(g);
        const bool rest = o.Name.empty();
        if (rest && g != u'９') {
            r.Unknown();  // no pitch key and no rest key
            continue;
        }
        if (!rest) {
            o.Len = u"C";
            o.Oct = u"中";
            int i = 1;
            if (r.Ch(i) == u'×') {
                o.Oct = u"高";
                i += 2;
            }
            if (i <= 4 && r.Ch(i) == u'＃') o.Sharp = u"#";
        } else {
            o.Len = u"H";  // a rest reads no octave and no sharp
        }
        if (!r.GetKeyCell()) {
            write();
            return;
        }
        if (r.Ch(0) == u'▲') {
            if (!r.GetKeyCell()) {
                write();
                return;
            }
            if (const char16_t* len = LenS(r.Ch(0), rest)) {
                o.Len = len;
                if (r.Ch(1) == u'×') o.Dot = u".";
            } else {
                r.Unknown();  // no length key: the entry keeps its plain length
            }
        }
        // Any other cell after the entry (normally its "→") is consumed.
        write();
    }
}

}  // namespace fonel
