// Parsers of Type-G, Type-H, Type-I and Type-J. The digit keys "１".."７" are
// ド..シ and "０" is the rest key.
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {

// Table G: octave and sharp by press count.
const PressTable kPressG = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // フ
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ソ
    {u"中", u"中", u"中#", u"低", u"低#", nullptr, nullptr},  // ラ
    {u"中", u"中", u"低", u"中", u"中", nullptr, nullptr},    // シ
}};

// Table I: ラ and シ alone are low; with "×" and an unlisted count every key
// is 中 without sharp.
const PressTable kPressI = {{
    //  alone  other  ×２     ×３     ×４     ×５      ×６
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // ド
    {u"中", u"中", u"中#", u"高", u"高#", nullptr, nullptr},  // レ
    {u"中", u"中", u"高", u"中", u"中", nullptr, nullptr},    // ミ
    {u"中", u"中", u"中#", u"中", u"中", nullptr, nullptr},   // フ
    {u"中", u"中", u"中#", u"中", u"中", nullptr, nullptr},   // ソ
    {u"低", u"中", u"低#", u"中", u"中#", nullptr, nullptr},  // ラ
    {u"低", u"中", u"中", u"中", u"中", nullptr, nullptr},    // シ
}};

// Type-G length: a following "８" cell, pressed n times.
void LengthLookAheadG(KeyReadRun& r, bool rest) {
    int n = 0;
    if (r.NextBegins(0, u'８')) {
        n = r.NextCount(0, 1);
        r.ConsumeNext();
    }
    static const char16_t* const notes[4] = {u"D", u"C", u"B", u"A"};
    static const char16_t* const rests[4] = {u"I", u"H", u"G", u"F"};
    r.gOnpu.Len = (rest ? rests : notes)[n >= 1 && n <= 3 ? n : 0];
}

// Type-J octave key: "９" one step up, "９×２" one step down, both wrapping.
void StepOctaveJ(std::u16string& oct, const std::u16string& cell) {
    static const std::u16string ring[3] = {u"低", u"中", u"高"};
    const int idx = OctaveIndex(oct);
    if (idx < 0) return;
    if (cell == u"９")
        oct = ring[(idx + 1) % 3];
    else if (cell == u"９×２")
        oct = ring[(idx + 2) % 3];
}

}  // namespace

void KeyTextToOnpuTypeG(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        o = {u"D", u"中", u"", u"", o.Dot};
        const char16_t g = r.Glyph();
        if (g == u'０' || g == u'９')
            o.Len = u"I";
        else
            o.Name = PitchOfKey(g);
        if (!KeyReadRun::IsNoteLen(o.Len)) {
            LengthLookAheadG(r, true);  // the count on a rest cell means nothing
        } else {
            if (r.HasTimes()) ApplyPress(r, kPressG);
            LengthLookAheadG(r, false);
        }
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeH(KeyReadRun& r) {
    auto& o = r.gOnpu;
    while (r.GetKeyCell()) {
        o = {u"D", u"", u"", u"", o.Dot};
        const char16_t g = r.Glyph();
        if (g == u'０') {
            o.Len = u"I";
        } else if (g >= u'１' && g <= u'７') {
            o.Name = PitchOfKey(g);
            o.Oct = u"中";
        } else if (g == u'８') {
            o.Name = u"ド";
            o.Oct = u"高";
        }
        const int count = r.HasTimes() ? r.CellCount(1) : 1;
        r.AppendRepeated(r.NoteToken(false), count);
    }
}

void KeyTextToOnpuTypeI(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (r.Glyph() == u'→' && !r.GetKeyCell()) return;
        o = {u"D", u"中", u"", u"", o.Dot};
        const char16_t g = r.Glyph();
        if (g == u'０') {
            o.Len = u"I";
            // The count of rests is read whether or not "×" is written.
            r.AppendRepeated(o.Len, r.CellCount(1));
            continue;
        }
        o.Name = PitchOfKey(g);
        ApplyPress(r, kPressI);
        r.Append(r.NoteToken());
    }
}

void KeyTextToOnpuTypeJ(KeyReadRun& r) {
    auto& o = r.gOnpu;
    std::u16string sharpMark[8];  // per key 1..7
    int keyNo = 0;
    o.Oct = u"中";
    while (r.GetKeyCell()) {
        o.Len = u"E";
        o.Name.clear();
        const char16_t g = r.Glyph();
        if (g == u'０')
            o.Len = u"J";
        else
            o.Name = PitchOfKey(g);
        if (g >= u'０' && g <= u'９') keyNo = g - u'０';
        const bool pitchKey = g >= u'１' && g <= u'７';

        // "８" after a key toggles that key's sharp; "９" steps the octave,
        // which stays for the notes after it.
        if (r.NextBegins(0, u'８')) {
            if (pitchKey) sharpMark[keyNo] = sharpMark[keyNo].empty() ? u"#" : u"";
            r.ConsumeNext();
            if (r.NextBegins(1, u'９')) {
                StepOctaveJ(o.Oct, KeyTrimmed(r.gKeyCellNext[1]));
                r.ConsumeNext();
            }
        } else if (r.NextBegins(0, u'９')) {
            StepOctaveJ(o.Oct, KeyTrimmed(r.gKeyCellNext[0]));
            r.ConsumeNext();
        }
        o.Sharp = pitchKey ? sharpMark[keyNo] : u"";
        const int count = r.HasTimes() ? r.CellCount(1) : 1;
        r.AppendRepeated(r.NoteToken(), count);
    }
}

}  // namespace fonel
