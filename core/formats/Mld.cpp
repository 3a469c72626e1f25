/*
 * Writes MLD bytes and reads them back as note text. BuildMld lays down a fixed header (melo,
 * sorc, titl and vers chunks) and then a trac chunk of four-byte meta events and three-byte note
 * events sorted by time, patching the length fields last. EncodeMld feeds it note text through
 * MldNotesOfText. ScanMld walks the same layout back, and ParseMld and DecodeMldMailBytes turn one
 * part's notes into text through rest and length tables chosen by tick mode.
 */
#include "formats/Mld.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "melody/NoteReader.h"
#include "platform/Cp932.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "shell/Tempo.h"

namespace fonel {

namespace {

// The largest length one note byte can hold; longer notes are cut into kSplitTicks pieces.
constexpr int kMaxNoteTicks = 255;
constexpr int kSplitTicks = 192;                    // a long note is cut into whole notes
constexpr std::size_t kMaxTitleBytes = 32767 - 26;  // header length stays a positive 16-bit value

void Put(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
}

void PutTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// When the whole title is too long, the longest prefix of whole CharLength units that fits is
// kept, so no character is split, and a TitleCut warning records both sizes.
Bytes TitleBytes(std::u16string_view title, std::vector<FormatWarning>& warnings) {
    Bytes all = TitleCp932(title);
    if (all.size() <= kMaxTitleBytes) return all;
    Bytes cut;
    for (std::size_t i = 0; i < title.size();) {
        const std::size_t n = CharLength(title, i);
        const Bytes one = TitleCp932(title.substr(i, n));
        i += n;
        if (cut.size() + one.size() > kMaxTitleBytes) break;
        cut.insert(cut.end(), one.begin(), one.end());
    }
    warnings.push_back({FormatWarning::TitleCut, -1, -1,
                        DecimalText(static_cast<long long>(all.size())) + u" -> " +
                            DecimalText(static_cast<long long>(cut.size())) + u" bytes"});
    return cut;
}

struct Event {
    long long start;
    int part;
    int ticks;
    int pitch;
    bool operator<(const Event& o) const {
        return std::tie(start, part, ticks, pitch) < std::tie(o.start, o.part, o.ticks, o.pitch);
    }
};

}  // namespace

// Writes value big-endian into width bytes from pos and skips any byte past the end of bytes.
// Example: 0x1234 with width 2 puts 0x12, then 0x34.
void SetNumBytes(Bytes& bytes, std::size_t pos, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        if (pos + static_cast<std::size_t>(i) < bytes.size())
            bytes[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

FormatBytes BuildMld(const MldSong& song, bool unlimited) {
    FormatBytes r;
    Bytes& b = r.bytes;
    const Bytes title = TitleBytes(song.title, r.warnings);
    const std::size_t n = title.size();
    const int partCount = static_cast<int>(std::min<std::size_t>(song.parts.size(), kMldMaxParts));
    if (song.parts.size() > static_cast<std::size_t>(kMldMaxParts))
        r.warnings.push_back({FormatWarning::PartsDropped, kMldMaxParts, -1, u"only four parts"});

    // Layout for a title of n bytes: total length at 4, header length n+26 at 8, sorc at 13, and
    // titl at 20 with its length at 24 and its text from 26. After that come vers at 26+n and trac
    // at 36+n, whose length sits at 40+n with events from 44+n. This is where ScanMld looks for
    // the track, at 10 plus the header length.
    PutTag(b, "melo");
    Put(b, {0, 0, 0, 0});
    Put(b, {0, 0});
    SetNumBytes(b, 8, static_cast<std::uint32_t>(n + 26), 2);
    Put(b, {0x01, 0x01, 0x01});
    PutTag(b, "sorc");
    Put(b, {0x00, 0x01, 0x01});
    PutTag(b, "titl");
    Put(b, {static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)});
    b.insert(b.end(), title.begin(), title.end());
    PutTag(b, "vers");
    Put(b, {0x00, 0x04});
    PutTag(b, "0100");
    PutTag(b, "trac");
    Put(b, {0, 0, 0, 0});

    // The tempo travels in one byte, so it is rounded by RoundEven and held to 1..255, with a
    // TempoClamped warning giving both values.
    long tempo = RoundEven(song.tempo);
    if (tempo < 1 || tempo > 255) {
        const long clamped = std::clamp<long>(tempo, 1, 255);
        r.warnings.push_back(
            {FormatWarning::TempoClamped, -1, -1, DecimalText(tempo) + u" -> " + DecimalText(clamped)});
        tempo = clamped;
    }
    // Each meta event is a zero delta, 0xFF, a tag and a value; ScanMld reads the C3 tempo tag as
    // 48-tick mode.
    Put(b, {0x00, 0xFF, 0xC3, static_cast<int>(tempo)});
    Put(b, {0x00, 0xFF, 0xD0, 0x00});
    for (int p = 0; p < kMldMaxParts; ++p) Put(b, {0x00, 0xFF, 0xE2, (p << 6) + 0x3F});
    auto program = [&](int p) { return std::clamp(song.parts[static_cast<std::size_t>(p)].program, 0, 127); };
    // E0 holds the program's low six bits, with the part in the top two. E1 gives 2 below 64 and 3
    // from 64, and ScanMld adds 64 when bit 0 of E1 is set. Example: program 70 in part 1 gives E0
    // 70 (64+6) and E1 67 (64+3), which reads back as 6 | 64 = 70.
    for (int p = 0; p < partCount; ++p) {
        const int P = program(p);
        Put(b, {0x00, 0xFF, 0xE0, (p << 6) + (P < 64 ? P : P - 64)});
    }
    // These come after every E0, since ScanMld's E0 overwrites the whole program, 64 included.
    for (int p = 0; p < partCount; ++p) Put(b, {0x00, 0xFF, 0xE1, (p << 6) + (program(p) < 64 ? 2 : 3)});

    std::vector<Event> events;
    for (int p = 0; p < partCount; ++p) {
        for (const MldNote& note : song.parts[static_cast<std::size_t>(p)].notes) {
            // Codes 15..50 are the range ScanMld accepts; other pitches are dropped with a
            // warning, while zero-length or negative-start notes are dropped without one.
            if (note.pitch < 15 || note.pitch > 50) {
                r.warnings.push_back({FormatWarning::PitchDropped, p, -1, u"pitch outside 低ド..高シ"});
                continue;
            }
            if (note.ticks <= 0 || note.start < 0) continue;
            long long start = note.start;
            int left = note.ticks;
            // Example: 500 ticks at start 0 become 192 at 0, 192 at 192 and 116 at 384, with one
            // warning.
            if (left > kMaxNoteTicks)
                r.warnings.push_back({FormatWarning::NoteSplit, p, -1, DecimalText(left) + u" ticks split"});
            while (left > kMaxNoteTicks) {
                events.push_back({start, p, kSplitTicks, note.pitch});
                start += kSplitTicks;
                left -= kSplitTicks;
            }
            events.push_back({start, p, left, note.pitch});
        }
    }
    std::sort(events.begin(), events.end());

    long long prev = 0;
    int lastTicks = 0;
    for (const Event& e : events) {
        // The check runs before each event, so the event that crosses the limit is still written
        // whole. The rest are left out and cut is set, while ok stays true.
        if (!unlimited && b.size() > kMldMailLimit) {
            r.cut = true;
            r.message = kMldSizeOver;
            break;
        }
        long long delta = e.start - prev;
        prev = e.start;
        const int k = (e.part << 6) + e.pitch;
        // A delta byte holds at most 255, so longer gaps are carried by length-0 fillers with the
        // same part and pitch, which ScanMld skips. Example: a delta of 600 gives two fillers of
        // 255, then the note with delta 90.
        while (delta >= 256) {
            Put(b, {255, k, 0});
            delta -= 255;
        }
        Put(b, {static_cast<int>(delta), k, e.ticks});
        lastTicks = e.ticks;
    }
    // The closing DF event takes the last written event's length as its delta, or 0 when no event
    // was written.
    Put(b, {lastTicks, 0xFF, 0xDF, 0x00});
    // The track length counts from the end of its 4-byte field at 40+n, and the file length counts
    // from byte 8.
    SetNumBytes(b, 40 + n, static_cast<std::uint32_t>(b.size() - (44 + n)), 4);
    SetNumBytes(b, 4, static_cast<std::uint32_t>(b.size() - 8), 4);
    r.ok = true;
    return r;
}

// Reads note text token by token with NoteReader, keeping a running time at 48 ticks a quarter.
// Rests and unpitched tokens only move the time on.
std::vector<MldNote> MldNotesOfText(std::u16string_view noteText, int part,
                                    std::vector<FormatWarning>& warnings) {
    std::vector<MldNote> notes;
    NoteReader rd(noteText);
    rd.gTextPos = 1;
    long long time = 0;
    for (int token = 0;; ++token) {
        // Cleared before each token, so that fields a token lacks are not left over from the one
        // before.
        rd.gOnpu.Oct.clear();
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        rd.gOnpu.Dot.clear();
        if (!rd.ReadOnpu()) break;
        const char16_t code = rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0];
        const bool rest = IsRestCode(code);
        const bool dot = rd.gOnpu.Dot == u".";
        const double sixteenths = Sixteenths(code, dot);
        // Twelve ticks a sixteenth, so 6 sixteenths give 72 ticks. A length Sixteenths does not
        // know counts as 12 ticks, with an UnknownLength warning giving the token index and its
        // length text.
        int base = 12;
        if (sixteenths > 0) {
            base = static_cast<int>(std::lround(sixteenths * 12));
        } else {
            warnings.push_back({FormatWarning::UnknownLength, part, token, rd.gOnpu.Len});
        }
        // Each tie adds another full length: with one tie, 72 becomes 144.
        const long long ticks = static_cast<long long>(base) * (rd.gTieCount + 1);
        // PitchNumber's codes are moved up by 15 into MLD codes; a negative code writes no note,
        // just like a rest.
        const int pitch = rest ? -1 : PitchNumber(rd.gOnpu);
        if (pitch >= 0) {
            // Kept whole here; the builder splits what one length byte cannot hold.
            notes.push_back({time, static_cast<int>(std::min<long long>(ticks, 1 << 30)), pitch + 15});
        }
        time += ticks;
    }
    return notes;
}

// Parts past the fourth are kept as empty parts, so BuildMld still reports them as dropped. The
// text readers' warnings are put ahead of the builder's.
FormatBytes EncodeMld(const std::vector<MldPartText>& parts, std::u16string_view title, double tempo,
                      bool unlimited) {
    MldSong song;
    // Full width, as the mail's subject and the other formats' titles.
    song.title = HankakuToZenkaku(title);
    song.tempo = tempo;
    std::vector<FormatWarning> warnings;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        MldPart part;
        part.program = parts[p].program;
        if (p < static_cast<std::size_t>(kMldMaxParts))
            part.notes = MldNotesOfText(parts[p].noteText, static_cast<int>(p), warnings);
        song.parts.push_back(std::move(part));
    }
    FormatBytes r = BuildMld(song, unlimited);
    r.warnings.insert(r.warnings.begin(), warnings.begin(), warnings.end());
    return r;
}

// ---------------------------------------------------------------- readers

namespace {

struct Item {
    long long time;
    int pitch;
    int len;
    bool operator<(const Item& o) const {
        return std::tie(time, pitch, len) < std::tie(o.time, o.pitch, o.len);
    }
};

// mode48 is set by a C3 event and cleared by C2 in parse mode; program stays 0 for a part with no
// E0 event.
struct Scan {
    std::optional<std::u16string> title;
    std::optional<int> tempo;
    bool mode48 = false;
    int program[kMldMaxParts] = {0, 0, 0, 0};
    std::vector<Item> items;  // of the requested part
};

unsigned Be16(const Bytes& b, std::size_t pos) { return (unsigned{b[pos]} << 8) | b[pos + 1]; }
std::uint64_t Be32(const Bytes& b, std::size_t pos) {
    return (std::uint64_t{b[pos]} << 24) | (std::uint64_t{b[pos + 1]} << 16) |
           (std::uint64_t{b[pos + 2]} << 8) | b[pos + 3];
}

// parse: ParseMld's reading (24-tick mode, FF C2, the title cut at 0x0F).
void ScanMld(const Bytes& b, int partNo, bool parse, Scan& s) {
    if (b.size() < 10) return;
    const std::size_t t = 10 + Be16(b, 8);
    const std::size_t headEnd = std::min(t, b.size());
    // Header chunks from byte 13 are a 4-byte tag, a 2-byte length and that many bytes. The walk
    // stops at the first titl chunk or once a chunk head would pass the header.
    for (std::size_t pos = 13; pos + 6 <= headEnd;) {
        const std::size_t len = Be16(b, pos + 4);
        if (b[pos] == 't' && b[pos + 1] == 'i' && b[pos + 2] == 't' && b[pos + 3] == 'l') {
            if (len > 0 && pos + 6 + len <= headEnd) {
                auto first = b.begin() + static_cast<std::ptrdiff_t>(pos + 6);
                auto last = first + static_cast<std::ptrdiff_t>(len);
                // In parse mode the title ends at the first 0x0F byte; an empty result leaves the
                // title unset.
                if (parse) last = std::find(first, last, std::uint8_t{0x0F});
                if (first != last) s.title = Cp932Decode(Bytes(first, last));
            }
            break;
        }
        pos += 6 + len;
    }

    if (t + 8 > b.size()) return;
    const std::size_t end =
        static_cast<std::size_t>(std::min<std::uint64_t>(t + 8 + Be32(b, t + 4), b.size()));
    long long time = 0;
    for (std::size_t p = t + 8; p + 1 < end;) {
        time += b[p];
        // 0xFF in the second byte marks a 4-byte meta event; anything else is a 3-byte note event,
        // and every event's first byte is added to the time.
        if (b[p + 1] == 0xFF) {
            if (p + 3 >= end) break;
            const int tag = b[p + 2], v = b[p + 3];
            if (tag == 0xC3) {
                s.tempo = v;
                s.mode48 = true;
            } else if (tag == 0xC2 && parse) {
                s.tempo = v;
                s.mode48 = false;
            } else if (tag == 0xE0) {
                s.program[v >> 6] = v & 63;
            } else if (tag == 0xE1 && (v & 1)) {
                s.program[v >> 6] |= 64;
            }
            p += 4;
        } else {
            if (p + 2 >= end) break;
            const int part = b[p + 1] >> 6, pitch = b[p + 1] & 63;
            int len = b[p + 2];
            // In 48-tick parse mode each nonzero length is read 2 ticks longer, which ParseMld's
            // overlap test allows for: a stored 48 reads as 50.
            if (parse && s.mode48 && len > 0) len += 2;
            // Fillers (length 0), other parts and codes outside 15..50 are left out; a partNo
            // outside 0..3 gathers no notes.
            if (part == partNo && pitch >= 15 && pitch <= 50 && len != 0)
                s.items.push_back({time, pitch, len});
            p += 3;
        }
    }
    // Notes starting together end up lowest pitch first.
    std::stable_sort(s.items.begin(), s.items.end());
}

struct ExactRow {
    int value;
    const char16_t* len;
};
struct BoundRow {
    int bound;
    const char16_t* len;
    int minus;
};
// A gap equal to an exact value takes that rest and is used up. Otherwise the first bound not
// above the gap gives the rest and minus is taken off. With neither, the tail rest is written and
// tailMinus taken off, or the gap ends when tailMinus is -1.
struct RestTable {
    std::vector<ExactRow> exact;
    std::vector<BoundRow> bounds;
    const char16_t* tail;
    int tailMinus;  // -1: the tail ends the gap
};
// The same lookup for one note length: exact values first, then the first bound not above the
// length, else the tail.
struct LenTable {
    std::vector<ExactRow> exact;
    std::vector<BoundRow> bounds;  // minus unused
    const char16_t* tail;
};

const RestTable kMailRests{{{192, u"A"},
                            {144, u"B."},
                            {96, u"B"},
                            {72, u"C."},
                            {48, u"C"},
                            {36, u"D."},
                            {32, u"2"},
                            {24, u"D"},
                            {16, u"3"},
                            {12, u"E"},
                            {8, u"6"}},
                           {{200, u"A", 192},
                            {152, u"B.", 144},
                            {104, u"B", 96},
                            {80, u"C.", 72},
                            {56, u"C", 48},
                            {44, u"D.", 36},
                            {40, u"2", 32},
                            {32, u"D", 24},
                            {24, u"3", 16},
                            {20, u"E", 12},
                            {16, u"6", 8}},
                           u"6",
                           -1};
// Example, a gap of 60: no exact row matches, so bound 42 gives C and leaves 12, which matches E
// exactly and leaves 0.
const RestTable kRests48{{{192, u"A"},
                          {144, u"B."},
                          {96, u"B"},
                          {72, u"C."},
                          {48, u"C"},
                          {36, u"D."},
                          {32, u"2"},
                          {24, u"D"},
                          {16, u"3"},
                          {12, u"E"},
                          {8, u"6"}},
                         {{168, u"A", 192},
                          {124, u"B.", 144},
                          {80, u"B", 96},
                          {62, u"C.", 72},
                          {42, u"C", 48},
                          {33, u"D.", 36},
                          {30, u"2", 32},
                          {22, u"D", 24},
                          {15, u"3", 16},
                          {11, u"E", 12},
                          {8, u"6", 8}},
                         u"6",
                         -1};
const RestTable kRests24{{{95, u"A"},
                          {49, u"B."},
                          {47, u"B"},
                          {25, u"C."},
                          {23, u"C"},
                          {13, u"D."},
                          {12, u"2"},
                          {11, u"D"},
                          {7, u"E."},
                          {6, u"3"},
                          {4, u"6"}},
                         {{79, u"A", 95},
                          {49, u"B.", 49},
                          {47, u"B", 47},
                          {25, u"C.", 25},
                          {23, u"C", 23},
                          {13, u"D.", 13},
                          {12, u"2", 12},
                          {11, u"D", 11},
                          {7, u"E.", 7},
                          {6, u"3", 6}},
                         u"E",
                         5};

const LenTable kMailLens{{{192, u"A"},
                          {144, u"B."},
                          {96, u"B"},
                          {72, u"C."},
                          {48, u"C"},
                          {36, u"D."},
                          {24, u"D"},
                          {12, u"E"},
                          {32, u"2"},
                          {16, u"3"},
                          {8, u"6"}},
                         {{200, u"A", 0},
                          {152, u"B.", 0},
                          {104, u"B", 0},
                          {80, u"C.", 0},
                          {56, u"C", 0},
                          {44, u"D.", 0},
                          {40, u"2", 0},
                          {32, u"D", 0},
                          {24, u"3", 0},
                          {20, u"E", 0}},
                         u"6"};
// The bounds sit below the exact values, so a stored 48 read as 50 still meets bound 42 and gives
// C.
const LenTable kLens48{{{192, u"A"},
                        {144, u"B."},
                        {96, u"B"},
                        {72, u"C."},
                        {48, u"C"},
                        {36, u"D."},
                        {24, u"D"},
                        {12, u"E"},
                        {32, u"2"},
                        {16, u"3"},
                        {8, u"6"}},
                       {{168, u"A", 0},
                        {124, u"B.", 0},
                        {80, u"B", 0},
                        {62, u"C.", 0},
                        {42, u"C", 0},
                        {33, u"D.", 0},
                        {30, u"2", 0},
                        {22, u"D", 0},
                        {15, u"3", 0},
                        {11, u"E", 0}},
                       u"6"};
// Exact rows are checked first, so 49 gives A while 50 through 78 meet bound 49 and give B.
const LenTable kLens24{{{95, u"A"},
                        {49, u"A"},
                        {47, u"B"},
                        {25, u"B"},
                        {23, u"C"},
                        {13, u"C"},
                        {11, u"D"},
                        {7, u"D"},
                        {5, u"E"},
                        {12, u"2"},
                        {6, u"3"},
                        {4, u"6"}},
                       {{79, u"A", 0},
                        {49, u"B.", 0},
                        {47, u"B", 0},
                        {25, u"C.", 0},
                        {23, u"C", 0},
                        {13, u"D.", 0},
                        {12, u"2", 0},
                        {11, u"D", 0},
                        {7, u"E.", 0},
                        {6, u"3", 0},
                        {5, u"E", 0}},
                       u"6"};

void AppendRest(std::u16string& out, const char16_t* len) {
    out += RestText(len[0], len[1] == u'.');
    out += u' ';
}

// Rests for a gap; the loop runs while the gap is at least minGap.
void AppendRests(std::u16string& out, long long gap, long long minGap, const RestTable& t) {
    while (gap >= minGap) {
        bool done = false;
        for (const auto& row : t.exact) {
            if (gap == row.value) {
                AppendRest(out, row.len);
                gap -= row.value;
                done = true;
                break;
            }
        }
        if (done) continue;
        for (const auto& row : t.bounds) {
            if (gap >= row.bound) {
                AppendRest(out, row.len);
                gap -= row.minus;
                done = true;
                break;
            }
        }
        if (done) continue;
        AppendRest(out, t.tail);
        if (t.tailMinus < 0) break;
        gap -= t.tailMinus;
    }
}

const char16_t* LengthOf(long long len, const LenTable& t) {
    for (const auto& row : t.exact)
        if (len == row.value) return row.len;
    for (const auto& row : t.bounds)
        if (len >= row.bound) return row.len;
    return t.tail;
}

void AppendNote(std::u16string& out, const char16_t* len, int pitchCode) {
    out += len;
    out += PitchText(pitchCode - 15);
    out += u' ';
}

void SetTimbre(const Scan& s, int partNo, FormatMelody& m) {
    if (partNo < 0 || partNo >= kMldMaxParts) return;
    m.program = s.program[partNo];
    m.gRecvNeiro = DecimalText(s.program[partNo]);
}

}  // namespace

FormatMelody ParseMld(const Bytes& bytes, int partNo) {
    FormatMelody m;
    Scan s;
    ScanMld(bytes, partNo, true, s);
    m.title = s.title;
    m.tempo = s.tempo;
    SetTimbre(s, partNo, m);
    const RestTable& rests = s.mode48 ? kRests48 : kRests24;
    const LenTable& lens = s.mode48 ? kLens48 : kLens24;
    long long lastEnd = 0, prevStart = 0;
    std::size_t prevToken = 0;  // where the last note token starts in the text
    for (const Item& it : s.items) {
        // Gaps under 6 ticks write no rest, and neither does the negative gap of an overlap.
        AppendRests(m.text, it.time - lastEnd, 6, rests);
        long long len = it.len;
        // In 48-tick mode, a start up to 2 ticks before the last end does not count as an overlap,
        // matching the 2 ticks ScanMld added.
        const bool overlaps = s.mode48 ? it.time < lastEnd - 2 : it.time < lastEnd;
        // The text is cut back to where the previous note token began, and one note is written
        // from prevStart to this note's end with this note's pitch. Example: a note at 0 read as
        // 50 long and one at 40 read as 26 long merge into 66 ticks, which bound 62 codes as C.
        if (overlaps) {
            m.text.resize(prevToken);
            len = it.time + it.len - prevStart;
        } else {
            prevStart = it.time;
        }
        prevToken = m.text.size();
        AppendNote(m.text, LengthOf(len, lens), it.pitch);
        // The merged note sounds from prevStart, so the next gap counts from its real end.
        lastEnd = prevStart + len;
    }
    m.ok = !m.text.empty();
    return m;
}

// Reads like ParseMld but without parse mode: C2 is ignored, lengths are not stretched and the
// title is not cut at 0x0F. Gaps from 1 tick get rests from kMailRests, and overlapping notes are
// written as they come, each gap counting from the previous note's own end.
FormatMelody DecodeMldMailBytes(const Bytes& bytes, int partNo) {
    FormatMelody m;
    Scan s;
    ScanMld(bytes, partNo, false, s);
    m.title = s.title;
    m.tempo = s.tempo;
    SetTimbre(s, partNo, m);
    long long lastEnd = 0;
    for (const Item& it : s.items) {
        AppendRests(m.text, it.time - lastEnd, 1, kMailRests);
        AppendNote(m.text, LengthOf(it.len, kMailLens), it.pitch);
        lastEnd = it.time + it.len;
    }
    m.ok = !m.text.empty();
    return m;
}

FormatMelody DecodeMldMail(std::u16string_view partText, int partNo) {
    const Bytes bytes = Base64Decode(partText);
    // An empty decode result stops here with only the message set and ok false.
    if (bytes.empty()) {
        FormatMelody m;
        m.message = kBase64DecodeFailed;
        return m;
    }
    return DecodeMldMailBytes(bytes, partNo);
}

}  // namespace fonel
