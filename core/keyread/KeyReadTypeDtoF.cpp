// Parsers of Type-D, Type-E and Type-F.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// Type-D: "▲" counts up from ド in octave 中, "▼" counts down from ド in
// octave 高; the sharp is part of the name. Index = press count.
const char16_t* const kUpD[14] = {nullptr, nullptr, u"ド", u"ド#", u"レ", u"レ#", u"ミ",
                                  u"フ",   u"フ#",  u"ソ", u"ソ#", u"ラ", u"ラ#", u"シ"};
const char16_t* const kDownD[14] = {nullptr, nullptr, u"シ", u"ラ#", u"ラ", u"ソ#", u"ソ",
                                    u"フ#",  u"フ",   u"ミ", u"レ#", u"レ", u"ド#", u"ド"};

// Length cell "０" after a Type-D entry: 0 when there is none.
int LengthCountD(KeyReadRun& r) {
    if (!r.NextBegins(0, u'０')) return 0;
    const int n = r.NextCount(0, 1);
    r.ConsumeNext();
    return n;
}

std::u16string NoteLenD(int n) {
    switch (n) {
        case 1: return u"C";
        case 2: return u"C.";
        case 3: return u"B";
        case 4: return u"E";
        default: return u"D";
    }
}

std::u16string RestLenD(int n) {
    switch (n) {
        case 1: return u"H";
        case 2: return u"J";
        default: return u"I";
    }
}

// Type-E press counts: ド レ フ ソ ラ go sharp, low, low sharp, high, high
// sharp; ミ and シ go low on the second press and high on the third.
const PressTable kPressE = {{
    //  alone  other  ×２     ×３     ×４     ×５     ×６
    {u"中", u"中", u"中#", u"低", u"低#", u"高", u"高#"},  // ド
    {u"中", u"中", u"中#", u"低", u"低#", u"高", u"高#"},  // レ
    {u"中", u"中", u"低", u"高", u"中", u"中", u"中"},     // ミ
    {u"中", u"中", u"中#", u"低", u"低#", u"高", u"高#"},  // フ
    {u"中", u"中", u"中#", u"低", u"低#", u"高", u"高#"},  // ソ
    {u"中", u"中", u"中#", u"低", u"低#", u"高", u"高#"},  // ラ
    {u"中", u"中", u"低", u"高", u"中", u"中", u"中"},     // シ
}};

// Length cell "＊" after a Type-E entry: 0 when there is none.
int LengthCountE(KeyReadRun& r) {
    if (!r.NextBegins(0, u'＊')) return 0;
    const int n = r.NextCount(0, 1);
    r.ConsumeNext();
    return n;
}

std::u16string NoteLenE(int n) {
    switch (n) {
        case 1: return u"D";
        case 2: return u"E";
        case 3: return u"A";
        case 4: return u"B";
        default: return u"C";
    }
}

std::u16string RestLenE(int n) {
    switch (n) {
        case 1: return u"I";
        case 2: return u"J";
        case 3: return u"F";
        case 4: return u"G";
        default: return u"H";
    }
}

// Type-F press counts: as the Type-A keypad.
const PressTable kPressF = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // フ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ソ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ラ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // シ
}};

void ResetOnpu(OnpuRecord& o) {
    o.Name.clear();
    o.Sharp.clear();
    o.Oct = u"中";
    o.Len = u"D";
}

}  // namespace

void KeyTextToOnpuTypeD(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'＃' && !r.GetKeyCell()) return;
        ResetOnpu(o);
        const int count = r.HasTimes() ? r.CellCount(1) : 1;
        const bool inTable = count >= 2 && count <= 13;
        if (r.Glyph() == u'▲') {
            if (count == 1) {
                o.Len = RestLenD(LengthCountD(r));
            } else {
                o.Oct = u"中";
                if (inTable) o.Name = kUpD[count];
                o.Len = NoteLenD(LengthCountD(r));
            }
        } else if (r.Glyph() == u'▼') {
            o.Oct = u"高";
            if (inTable) o.Name = kDownD[count];
            o.Len = NoteLenD(LengthCountD(r));
        }
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeE(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        ResetOnpu(o);
        if (r.Glyph() == u'０') {
            o.Len = RestLenE(LengthCountE(r));
        } else {
            o.Name = PitchOfKey(r.Glyph());
            if (r.HasTimes()) ApplyPress(r, kPressE);
            o.Len = NoteLenE(LengthCountE(r));
        }
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeF(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'＃' && !r.GetKeyCell()) return;
        ResetOnpu(o);
        const char16_t g = r.Glyph();
        if (g == u'０') {
            o.Len = u"I";
        } else if (g == u'８') {
            // The previous cell's length again, as a rest. Nothing before it:
            // the length stays a note's and the cell has no name.
            const auto& prev = r.gPrevOnpu.Len;
            if (!prev.empty())
                o.Len = prev[0] < u'F' ? std::u16string(1, static_cast<char16_t>(prev[0] + 5)) : prev;
        } else {
            o.Name = PitchOfKey(g);
        }
        if (KeyReadRun::IsNoteLen(o.Len)) {
            if (r.HasTimes()) ApplyPress(r, kPressF);
            r.Append(r.NoteToken());
        } else {
            // The count of rests is read whether or not "×" is written.
            r.AppendRepeated(r.NoteToken(), r.CellCount(1));
        }
        r.gPrevOnpu.Len = o.Len;
    }
}

}  // namespace fonel
