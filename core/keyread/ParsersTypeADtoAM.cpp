// Parsers of Type-AD to Type-AM: the key text of the later writers, item by
// item (a pitch or rest cell with its sharp, octave and length cells).
#include "keyread/ParsersLater.h"

namespace fonel {

using namespace later;

namespace {

// Type-AD length cells "８" and "９" by press count (a note without one is "D").
constexpr std::array<const char16_t*, 5> kAD8 = {u"D", u"D.", u"C", u"C.", u"B"};
constexpr std::array<const char16_t*, 5> kAD9 = {u"D", u"E", u"A", u"B.", u"B"};
// Type-AE length list walked by "↑" and "↓".
constexpr std::array<const char16_t*, 11> kAE = {u"E",  u"3", u"2",  u"D", u"D.", u"C",
                                                 u"C.", u"B", u"B.", u"A", u"?"};
// Type-AF length cells "３" and "１", and the pitch lists after "２"/"▲" and "▼".
constexpr std::array<const char16_t*, 7> kAF3 = {u"D", u"D.", u"C", u"C.", u"B", u"B.", u"A"};
constexpr std::array<const char16_t*, 4> kAF1 = {u"D", u"E", u"?", u"?"};
constexpr std::array<const char16_t*, 12> kAFUp = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                                   u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
constexpr std::array<const char16_t*, 12> kAFDown = {u"シ", u"ラ#", u"ラ",  u"ソ#", u"ソ",  u"フ#",
                                                     u"フ", u"ミ",  u"レ#", u"レ",  u"ド#", u"ド"};
// Type-AG length cycle, moved by "＊" (up) and "０" (down).
constexpr std::array<const char16_t*, 9> kAG = {u"B.", u"A", u"3", u"E", u"D", u"D.", u"C", u"C.", u"B"};
// Type-AI length list (places 0..9) and Type-AJ (places 1..10).
constexpr std::array<const char16_t*, 10> kAI = {u"A",  u"E", u"D",  u"D.", u"C",
                                                 u"C.", u"B", u"B.", u"3",  u"2"};
constexpr std::array<const char16_t*, 11> kAJ = {u"",  u"E",  u"D", u"D.", u"C", u"C.",
                                                 u"B", u"B.", u"A", u"3",  u"2"};

std::u16string Entry(const char16_t* e) { return e ? e : u""; }

// Token of gOnpu: a note with a name, or the rest code of its length.
std::u16string TokenOf(const OnpuRecord& o, bool rest, const std::u16string& body) {
    if (rest) return RestCodeOfLen(o.Len);
    if (o.Len.empty() || o.Name.empty()) return {};
    return o.Len + body;
}

// Octave of a pitch cell by its press count ("×２" high, "×３" low), then a
// sharp cell after it. Gives the look-ahead index of the length cell.
int ReadOctaveAndSharp(KeyReadRun& r, char16_t sharpKey) {
    auto& o = r.gOnpu;
    if (r.HasTimes()) {
        if (r.Ch(2) == u'２') o.Oct = u"高";
        if (r.Ch(2) == u'３') o.Oct = u"低";
    }
    if (!r.NextBegins(0, sharpKey)) return 0;
    r.ConsumeNext();
    o.Sharp = u"#";
    return 1;
}

}  // namespace

void KeyTextToOnpuTypeAD(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (NextItem(r, u"D")) {
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        const bool rest = g == u'０';
        std::u16string body;
        int at = 0;
        if (!rest) {
            o.Name = PitchOfKey(g);
            at = ReadOctaveAndSharp(r, u'文');
            body = o.Oct + o.Name + o.Sharp;
        }
        if (r.NextBegins(at, u'８') || r.NextBegins(at, u'９')) {
            const bool eight = r.NextCh(at) == u'８';
            const long n = r.NextCount(at);
            o.Len = Entry(eight ? At(kAD8, n) : At(kAD9, n));
            r.ConsumeNext();
        }
        Emit(r, TokenOf(o, rest, body), cell);
    }
}

void KeyTextToOnpuTypeAE(KeyReadRun& r) {
    auto& o = r.gOnpu;
    long state = 5;  // "C", carried from item to item
    r.ClearPrevOnpu();
    while (NextItem(r, u"C")) {
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        const bool rest = g == u'９';
        std::u16string body;
        if (!rest) {
            o.Name = PitchOfKey(g);
            ApplyPressRows(r,
                           {Row(u'２', u"中#", u"高"), Row(u'３', u"高", u"中"), Row(u'４', u"高#", u"中")});
            body = o.Oct + o.Name + o.Sharp;
        }
        if (r.NextBegins(0, u'↑') || r.NextBegins(0, u'↓')) {
            const long n = r.NextCount(0);
            state += r.NextCh(0) == u'↑' ? n : -n;
            r.ConsumeNext();
        }
        o.Len = Entry(At(kAE, state));
        Emit(r, TokenOf(o, rest, body), cell);
    }
}

void KeyTextToOnpuTypeAF(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    while (r.GetKeyCell()) {
        // Cells an item may start with: the closing "＃" of the item before,
        // the "クリア" of the text's start, the "１×３" before a repeated pitch.
        if (!SkipOne(r, u'＃')) return;
        if (!SkipOne(r, u'ク')) return;
        if (r.Ch(0) == u'１' && r.Ch(1) == u'×' && r.Ch(2) == u'３' && !r.GetKeyCell()) return;
        o = OnpuRecord{u"C", u"中", u"", u"", u""};
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        int direction = 0;
        bool pitchKey = true;
        if (g == u'２')
            o.Oct = u"低";
        else if (g == u'▼')
            o.Oct = u"高", direction = 1;
        else if (g != u'▲')
            pitchKey = false;
        std::u16string body;
        if (pitchKey && r.HasTimes()) {
            if (const auto k = CountOf(r, 2, 3)) {
                const char16_t* name = At(direction ? kAFDown : kAFUp, *k - 2);
                if (name) {
                    o.Name = name;
                    body = o.Oct + name;
                }
            }
        }
        const bool rest = body.empty();
        if (!rest) {
            o.Len = u"D";
            if (r.NextBegins(0, u'３') || r.NextBegins(0, u'１')) {
                const bool three = r.NextCh(0) == u'３';
                const long n = r.NextCount(0);
                o.Len = Entry(three ? At(kAF3, n) : At(kAF1, n));
                r.ConsumeNext();
            }
        } else if (g == u'３' || g == u'１') {
            // A rest presses its length key once more than a note of that length.
            const long n = (r.HasTimes() ? r.CellCount() : 1) - 1;
            o.Len = Entry(g == u'３' ? At(kAF3, n) : At(kAF1, n));
        }
        Emit(r, TokenOf(o, rest, body), cell);
    }
}

void KeyTextToOnpuTypeAG(KeyReadRun& r) {
    auto& o = r.gOnpu;
    long selection = 4;  // "D" until the first length cell
    r.ClearPrevOnpu();
    while (NextItem(r, u"C")) {
        const int cell = r.CellIndex();
        o.Name = PitchOfKey(r.Glyph());
        const bool rest = o.Name.empty();
        std::u16string body;
        int at = 0;
        if (!rest) {
            at = ReadOctaveAndSharp(r, u'＃');
            body = o.Oct + o.Name + o.Sharp;
        }
        if (r.NextBegins(at, u'＊') || r.NextBegins(at, u'０')) {
            const long n = r.NextCount(at);
            selection += r.NextCh(at) == u'＊' ? n : -n;  // no wrap at either end
            r.ConsumeNext();
        }
        const char16_t* e = At(kAG, selection);
        if (e)
            o.Len = e;
        else if (rest)
            o.Len.clear();  // no length on the cycle: reported
        Emit(r, TokenOf(o, rest, body), cell);
    }
}

void KeyTextToOnpuTypeAH(KeyReadRun& r) {
    auto& o = r.gOnpu;
    // Key glyph to pitch: "１".."７" 中ド..中シ, "８" "９" "０" 高ド 高レ 高ミ.
    auto pitchOf = [&](char16_t c) {
        if (c >= u'１' && c <= u'７') {
            o.Oct = u"中";
            o.Name = kNoteNames[c - u'１'];
        } else if (c == u'８' || c == u'９') {
            o.Oct = u"高";
            o.Name = kNoteNames[c - u'８'];
        } else if (c == u'０') {
            o.Oct = u"高";
            o.Name = kNoteNames[2];
        }
    };
    while (r.GetKeyCell()) {
        o.Name.clear();
        o.Sharp.clear();
        o.Oct.clear();
        o.Dot.clear();
        o.Len = u"E";
        int countAt = 1;  // the character after the key
        const char16_t g = r.Glyph();
        if (g == u'＃') {
            o.Len = u"J";
        } else if (g == u'＊') {
            o.Sharp = u"#";
            pitchOf(r.Ch(1));
            countAt = 2;
        } else {
            pitchOf(g);
        }
        long count = 1;
        // In a sharp cell the count would start on its "×" and never reads:
        // the writer gives a sharp cell no count.
        if (r.Ch(countAt) == u'×' && countAt == 1) count = r.CellCount();
        const std::u16string token = r.NoteToken();
        if (!token.empty()) r.AppendRepeated(token, static_cast<int>(count));
    }
}

void KeyTextToOnpuTypeAI(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Oct = u"中";
    while (r.GetKeyCell()) {
        o.Name.clear();
        o.Dot.clear();
        o.Sharp.clear();
        o.Len = u"C";
        const int cell = r.CellIndex();
        int k = 0;
        const int at = OctaveIndex(o.Oct) < 0 ? 1 : OctaveIndex(o.Oct);
        if (r.Ch(k) == u'＊') {
            if (r.Ch(k + 1) == u'＊') {
                o.Oct = kOctaveMarks[(at + 2) % 3];
                k += 2;
            } else {
                o.Oct = kOctaveMarks[(at + 1) % 3];
                k += 1;
            }
        }
        if (r.Ch(k) == u'＃') {
            o.Sharp = u"#";
            ++k;
        }
        o.Name = PitchOfKey(r.Ch(k));
        const bool rest = o.Name.empty();
        // The next cell always holds the length: the place is its digit after "▼".
        long place = 6;
        const std::u16string digit = KeyNarrowed(std::u16string(1, r.NextCh(0, 1)));
        if (digit[0] >= u'0' && digit[0] <= u'9') place = digit[0] - u'0';
        r.ConsumeNext();
        o.Len = Entry(At(kAI, place));
        Emit(r, TokenOf(o, rest, o.Oct + o.Name + o.Sharp), cell);
    }
}

void KeyTextToOnpuTypeAJ(KeyReadRun& r) {
    auto& o = r.gOnpu;
    r.ClearPrevOnpu();
    o.Oct = u"中";
    auto stop = [&] {
        r.ConversionError();
        r.message = u"変換エラー！";
    };
    while (r.GetKeyCell()) {
        if (!SkipOne(r, u'Ａ')) return;
        o.Name = PitchOfKey(r.Glyph());
        o.Dot.clear();
        o.Sharp = r.Ch(1) == u'＃' ? u"#" : u"";
        o.Len = u"E";
        const int cell = r.CellIndex();
        const bool rest = o.Name.empty();
        if (!rest) {
            // The octave cell: "９" high, "９９" middle, "９９９" low.
            if (!r.GetKeyCell()) return;
            if (r.Ch(0) != u'９') return stop();
            o.Oct = r.Ch(1) != u'９' ? u"高" : r.Ch(2) != u'９' ? u"中" : u"低";
        }
        if (!r.GetKeyCell()) return;
        if (r.Ch(0) != u'＊') return stop();
        const long place = r.HasTimes() ? CountOf(r, 2, 3).value_or(1) : 1;
        if (const char16_t* e = At(kAJ, place)) o.Len = e;
        Emit(r, TokenOf(o, rest, o.Oct + o.Name + o.Sharp), cell);
    }
}

namespace {

// Type-AK, Type-AL and Type-AM differ in their length keys, their press table
// and (Type-AL) the dot cell.
struct AkFamily {
    char16_t longer, shorter;
    bool al;
};

void ReadAK(KeyReadRun& r, const AkFamily& f) {
    auto& o = r.gOnpu;
    static constexpr std::array<const char16_t*, 3> kLonger = {u"C", u"B", u"A"};
    static constexpr std::array<const char16_t*, 3> kShorter = {u"C", u"D", u"E"};
    r.ClearPrevOnpu();
    while (NextItem(r, u"C")) {
        const int cell = r.CellIndex();
        const char16_t g = r.Glyph();
        const bool rest = g == u'０';
        std::u16string body;
        if (!rest) {
            o.Name = PitchOfKey(g);
            if (f.al)
                ApplyPressRows(
                    r, {Row(u'２', u"中#", u"高"), Row(u'３', u"高", u"中"), Row(u'４', u"高#", u"中"),
                        Row(u'５', u"中", u"低"), Row(u'９', u"低", u"中"), Row(u'１', u"低#", u"中")});
            else
                ApplyPressRows(
                    r, {Row(u'２', u"中#", u"低"), Row(u'３', u"低", u"高"), Row(u'４', u"低#", u"低#"),
                        Row(u'５', u"高", u"高"), Row(u'６', u"高#", u"高#")});
            body = o.Oct + o.Name + o.Sharp;
        }
        int at = 0;
        if (r.NextBegins(0, f.longer) || r.NextBegins(0, f.shorter)) {
            const bool longer = r.NextCh(0) == f.longer;
            const long n = r.NextCount(0);
            o.Len = Entry(longer ? At(kLonger, n) : At(kShorter, n));
            r.ConsumeNext();
            at = 1;
        }
        if (f.al && r.NextBegins(at, u'９')) {
            r.ConsumeNext();
            o.Dot = u".";
        }
        const std::u16string len = o.Len.empty() ? std::u16string() : o.Len + o.Dot;
        std::u16string token;
        if (rest)
            token = RestCodeOfLen(len);
        else if (!o.Name.empty() && !len.empty())
            token = len + body;
        Emit(r, token, cell);
    }
}

}  // namespace

void KeyTextToOnpuTypeAK(KeyReadRun& r) { ReadAK(r, {u'＊', u'＃', false}); }
void KeyTextToOnpuTypeAL(KeyReadRun& r) { ReadAK(r, {u'＃', u'＊', true}); }
void KeyTextToOnpuTypeAM(KeyReadRun& r) { ReadAK(r, {u'９', u'８', false}); }

}  // namespace fonel
