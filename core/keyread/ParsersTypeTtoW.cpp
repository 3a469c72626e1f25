// Parsers of Type-T, Type-U, Type-V and Type-W: pitch and length through
// cursor-like keys, with state carried from note to note.
#include "keyread/ParsersLater.h"

namespace fonel {

using namespace later;

namespace {

// Type-T note lengths by the press count of the "０" cell after a pitch.
constexpr std::array<const char16_t*, 11> kT1 = {u"D", u"C", u"C.", u"B", u"E", u"", u"", u"", u"", u"", u""};
// Type-T rest lengths.
constexpr std::array<const char16_t*, 4> kT2 = {u"?", u"D", u"C", u"E"};
// Type-T pitches by press count 2..13, after "▲" and after "▼".
constexpr std::array<const char16_t*, 12> kT3 = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                                 u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
constexpr std::array<const char16_t*, 12> kT4 = {u"シ", u"ラ#", u"ラ",  u"ソ#", u"ソ",  u"フ#",
                                                 u"フ", u"ミ",  u"レ#", u"レ",  u"ド#", u"ド"};

constexpr std::array<const char16_t*, 11> kU1 = {u"?", u"E",  u"E.", u"3",  u"D", u"D.",
                                                 u"C", u"C.", u"B",  u"B.", u"A"};
constexpr std::array<const char16_t*, 13> kV1 = {u"2",  u"?", u"E",  u"E.", u"D", u"D.", u"C",
                                                 u"C.", u"B", u"B.", u"A",  u"?", u"3"};

// Type-W pitch list: 低フ (0) .. 高シ (30).
std::u16string PitchW(long i) {
    if (i < 0 || i > 30) return {};
    static const char16_t* const kChroma[12] = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                                u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
    const long semis = i + 5;  // 低ド would be -5
    return std::u16string(kOctaveMarks[semis / 12]) + kChroma[semis % 12];
}
constexpr std::array<const char16_t*, 8> kWL = {u"D", u"D.", u"C", u"C.", u"B", u"I", u"H", u"E"};

bool IsDotted(const char16_t* e) { return e && std::u16string_view(e).size() > 1; }

}  // namespace

void KeyTextToOnpuTypeT(KeyReadRun& r) {
    auto& o = r.gOnpu;
    int direction = 0;  // of the last "▲" (0) or "▼" (1)
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'→')) return;
        o.Name.clear();
        o.Sharp.clear();
        o.Dot.clear();
        o.Oct = u"中";
        o.Len = u"C";
        long lenIdx = 0;
        std::u16string pitch;
        const char16_t g = r.Glyph();
        if (g == u'▲') {
            direction = 0;
        } else if (g == u'▼') {
            o.Oct = u"高";
            direction = 1;
        }
        if (g == u'０') {
            o.Oct.clear();
            lenIdx = r.HasTimes() ? CountOf(r, 2, 3).value_or(1) : 1;
            if (lenIdx >= 0 && lenIdx < static_cast<long>(kT2.size())) o.Len = kT2[lenIdx];
        } else {
            if (r.HasTimes()) {
                const auto n = CountOf(r, 2, 3);
                if (n && *n >= 2 && *n <= 13) pitch = o.Oct + (direction ? kT4 : kT3)[*n - 2];
            }
            if (r.NextBegins(0, u'０')) {
                r.ConsumeNext();
                lenIdx = r.NextCount(0);
            } else {
                lenIdx = 0;
            }
            // Counts 5 to 10 name no length: the cell is reported below.
            if (lenIdx >= 0 && lenIdx < static_cast<long>(kT1.size())) o.Len = kT1[lenIdx];
        }
        if (pitch.empty()) o.Len = RestCodeOfLen(o.Len);
        Emit(r, o.Len + pitch);
    }
}

void KeyTextToOnpuTypeU(KeyReadRun& r) {
    auto& o = r.gOnpu;
    long lenIdx = 6;  // the handset starts at the quarter
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'→')) return;
        o.Name = PitchOfKey(r.Glyph());
        o.Sharp.clear();
        o.Oct = u"中";
        o.Len = u"C";
        const int cell = r.CellIndex();
        // The key alone is one press: ラ and シ then lie in the low octave.
        if (!o.Name.empty())
            ApplyPressRows(r, {{0, {u"中", u"中", u"中", u"中", u"中", u"低", u"低"}},
                               {u'１', {u"中", u"中", u"中", u"中", u"中", u"低", u"低"}},
                               {u'２', {u"中#", u"中#", u"高", u"中#", u"中#", u"低#", u"中"}},
                               {u'３', {u"高", u"高", u"高", u"高", u"高", u"中", u"高"}},
                               {u'４', {u"高#", u"高#", u"高#", u"高#", u"高#", u"中#", u"高#"}}});
        if (r.NextBegins(0, u'↑') || r.NextBegins(0, u'↓')) {
            const bool up = r.NextCh(0) == u'↑';
            const int step = r.NextCount(0);
            r.ConsumeNext();
            lenIdx += up ? step : -step;
        }
        // A rest takes the carried length as well.
        const char16_t* len = At(kU1, lenIdx);
        o.Len = len ? len : u"";
        if (o.Name.empty())
            Emit(r, RestCodeOfLen(o.Len), cell);
        else
            Emit(r, o.Len + o.Oct + o.Name + o.Sharp, cell);
    }
}

void KeyTextToOnpuTypeV(KeyReadRun& r) {
    auto& o = r.gOnpu;
    long lenIdx = 6;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'＃')) return;
        o.Name = PitchOfKey(r.Glyph());
        o.Sharp.clear();
        o.Oct = u"中";
        o.Len = u"C";
        const int cell = r.CellIndex();
        const bool rest = o.Name.empty();
        if (!rest)
            ApplyPressRows(r,
                           {Row(u'２', u"中#", u"高"), Row(u'３', u"高", u"中"), Row(u'４', u"高#", u"中")});
        if (r.NextBegins(0, u'▲') || r.NextBegins(0, u'▼')) {
            const int dir = r.NextCh(0) == u'▲' ? 1 : -1;
            long step = r.NextCount(0);
            r.ConsumeNext();
            if (rest) {
                // A rest has no dotted places: they are walked over.
                if (IsDotted(At(kV1, lenIdx))) --lenIdx;
                long i = lenIdx;
                for (long k = 0; k < step && k < 64; ++k) {
                    i += dir;
                    if (IsDotted(At(kV1, i))) ++step;
                }
            }
            lenIdx += dir * step;
        }
        if (rest) {
            if (IsDotted(At(kV1, lenIdx))) --lenIdx;
            const char16_t* len = At(kV1, lenIdx);
            Emit(r, RestCodeOfLen(len ? len : u""), cell);
        } else {
            const char16_t* len = At(kV1, lenIdx);
            o.Len = len ? len : u"";
            Emit(r, o.Len + o.Oct + o.Name + o.Sharp, cell);
        }
    }
}

void KeyTextToOnpuTypeW(KeyReadRun& r) {
    long pitch = 7, len = 0;                // committed at the last "→" (中ド, "D")
    long pendingPitch = 7, pendingLen = 0;  // moved by the cells since
    while (r.GetKeyCell()) {
        const long n = r.HasTimes() ? r.CellCount() : 1;
        switch (r.Glyph()) {
            case u'▲': pendingPitch = pitch + n; break;
            case u'▼': pendingPitch = pitch - n; break;
            case u'＃':
                // Steps add up until the note is entered, round the cycle of eight.
                pendingLen = ((pendingLen + n) % 8 + 8) % 8;
                break;
            case u'→': {
                pitch = pendingPitch;
                len = pendingLen;
                const std::u16string code = kWL[len];
                if (code[0] >= u'F')
                    Emit(r, code);
                else
                    Emit(r, code + PitchW(pitch));  // a pitch off the list writes nothing
                break;
            }
            default: r.Unknown(); break;
        }
    }
}

}  // namespace fonel
