/*
 * Builds the fixed Type-AC melody image from up to three note texts, and reads received part
 * records back into note texts. PiecesOf turns each token into pieces, and each piece becomes a
 * run of sixteenth records carrying octave code, name code and a flag. The flag marks a run's
 * first, middle and last records. EncodePart writes the records, and AppendTypeACRecords offers
 * the same writer with a caller's limit. OnpuToCommTypeAC lays down the head, fields 0..10, three
 * parts padded to 256 records each, the title and the end field, then patches field 9 with part
 * 0's record count. DecodePart reads records back as runs, and EmitRun splits each run into the
 * longest lengths that fill it.
 */
#include "codecs/TypeAC.h"

#include <algorithm>

namespace fonel {

namespace {

// Records of a piece; -1 for a length outside the table.
int RecordsOf(PieceLen l) {
    char16_t c = l.code;
    if (c >= u'F' && c <= u'J') c = static_cast<char16_t>(c - 5);
    // Counts are in sixteenth records: A 16, dotted B 12, B 8, dotted C 6, C 4, dotted D 3, D 2, E
    // 1. F..J count as A..E.
    switch (c) {
        case u'A': return l.dot ? -1 : 16;
        case u'B': return l.dot ? 12 : 8;
        case u'C': return l.dot ? 6 : 4;
        case u'D': return l.dot ? 3 : 2;
        case u'E': return l.dot ? -1 : 1;
        default: return -1;
    }
}

// Octave and name codes of a note; 0, 0 for a rest or a pitch the table lacks.
std::pair<unsigned, unsigned> PitchCodes(const OnpuRecord& n) {
    // These are name codes per semitone, which DecodePart maps back; for example semitone 0 is
    // code 1 and semitone 11 is code 7.
    static const unsigned names[12] = {1, 9, 2, 10, 3, 4, 12, 5, 13, 6, 14, 7};
    const int o = OctaveIndex(n.Oct), s = Semitone(n.Name, n.Sharp);
    if (o < 0 || s < 0) return {0, 0};
    // Octaves 0..2 become codes 2, 4 and 6.
    return {2u + 2u * static_cast<unsigned>(o), names[s]};
}

// A record is four bytes: octave code, name code, flag and a zero.
void PutRecord(Bytes& buf, unsigned oct, unsigned name, unsigned flag) {
    buf.push_back(static_cast<std::uint8_t>(oct));
    buf.push_back(static_cast<std::uint8_t>(name));
    buf.push_back(static_cast<std::uint8_t>(flag));
    buf.push_back(0);
}

// Writes the part's records; false when a token was left out at the limit.
bool EncodePart(std::u16string_view text, Bytes& buf, long& records, long limit = kTypeACPartRecords) {
    NoteReader rd(text);
    rd.ClearPrevOnpu();
    // A piece with no record count repeats the count of the piece before it. Before any piece that
    // count is 0, so such a piece then writes nothing.
    int prevCount = 0;
    std::vector<int> counts;
    while (true) {
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        rd.gOnpu.Oct.clear();
        if (!rd.ReadOnpu()) return true;
        const OnpuRecord& n = rd.gOnpu;
        const Pieces p = PiecesOf(n.Len.empty() ? u'\0' : n.Len[0], n.Dot == u".");
        const long total = static_cast<long>(p.count) * (rd.gTieCount + 1);
        counts.clear();
        long sum = 0;
        int cnt = prevCount;
        // Summing stops as soon as the token passes the room left.
        for (long k = 0; k < total && records + sum <= limit; ++k) {
            const int c = RecordsOf(k == 0 ? p.first : p.later);
            if (c >= 0) cnt = c;
            counts.push_back(cnt);
            sum += cnt;
        }
        // Nothing of the token has been written yet, so the part ends before it, and records keeps
        // the count already written.
        if (records + sum > limit) return false;
        const auto [oct, name] = PitchCodes(n);
        for (int c : counts) {
            // A one-record piece takes flag 12. A longer piece takes 8 on its first record, 4 on
            // its last and 0 between, so C (4 records) writes 8, 0, 0, 4.
            for (int k = 1; k <= c; ++k)
                PutRecord(buf, oct, name, c == 1 ? 12u : k == 1 ? 8u : k == c ? 4u : 0u);
            records += c;
        }
        if (!counts.empty()) prevCount = counts.back();
    }
}

// Each of these values goes as a nibble pair: the tag, then the value count low and high, then the
// values. For example, tag 9 with two zeros writes 9, 2, 0, 0, 0.
void PutField(Bytes& buf, int tag, std::initializer_list<int> value) {
    AppendPair(buf, tag);
    AppendPair(buf, static_cast<int>(value.size() & 0xFF));
    AppendPair(buf, static_cast<int>(value.size() >> 8));
    for (int v : value) AppendPair(buf, v);
}

// The head of a part's field: tag, length 513, first value byte 2.
void PutPartHead(Bytes& buf, int tag) {
    AppendPair(buf, tag);
    AppendPair(buf, 0x01);
    AppendPair(buf, 0x02);
    AppendPair(buf, 0x02);
}

// Lead bytes as the handset's title walker takes them.
bool IsLeadByte(std::uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

void PutTitle(Bytes& buf, std::u16string_view title) {
    // Twelve characters take at most 24 bytes.
    const Bytes t = TitleBytes(title, 24);
    std::size_t i = 0;
    // Each of the 12 places is a two-byte code, low byte first. A lead byte with a byte after it
    // goes as trail then lead; a single byte goes as itself then 0; places past the title are a
    // space, 0x20 then 0.
    for (int place = 0; place < 12; ++place) {
        if (i < t.size()) {
            const std::uint8_t b = t[i];
            if (IsLeadByte(b) && i + 1 < t.size()) {
                AppendPair(buf, t[i + 1]);
                AppendPair(buf, b);
                i += 2;
            } else {
                AppendPair(buf, b);
                AppendPair(buf, 0);
                i += 1;
            }
        } else {
            AppendPair(buf, 0x20);
            AppendPair(buf, 0);
        }
    }
}

// Length codes of a run of sixteenths, longest first.
struct RunLen {
    int records;
    char16_t code;
    bool dot;
};
// Ordered longest first, so EmitRun takes the longest fitting length each time. For example, 7
// records become dotted C (6) then E (1).
constexpr RunLen kRunLens[] = {{16, u'A', false}, {12, u'B', true}, {8, u'B', false}, {6, u'C', true},
                               {4, u'C', false},  {3, u'D', true},  {2, u'D', false}, {1, u'E', false}};

// Without both octave and semitone, o.Name stays empty and every token of the run is a rest.
void EmitRun(std::u16string& text, int count, int oct, int semitone) {
    OnpuRecord o;
    if (oct >= 0 && semitone >= 0) SetPitch(o, oct, semitone);
    for (const RunLen& l : kRunLens) {
        while (count >= l.records) {
            o.Len = std::u16string(1, o.Name.empty() ? RestCodeOf(l.code) : l.code);
            o.Dot = l.dot ? u"." : u"";
            text += TokenText(o);
            count -= l.records;
        }
    }
}

std::u16string DecodePart(ByteView b) {
    const std::size_t n = b.size();
    std::u16string text;
    // count holds the records of the current run. Octave and name are read only from a run's first
    // record; the later records just extend it.
    int count = 0, oct = -1, semitone = -1;
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        if (count == 0) {
            // Octave codes 2, 4 and 6 map to 0..2, and 0 means no octave. Any other code ends the
            // part.
            switch (b[i]) {
                case 0: oct = -1; break;
                case 2: oct = 0; break;
                case 4: oct = 1; break;
                case 6: oct = 2; break;
                default: return text;
            }
            // In this table -1 means no name, a rest. -2 is a code the encoder never writes, and
            // it ends the part, as does any name code above 15.
            static const int semis[16] = {-1, 0, 2, 4, 5, 7, 9, 11, -2, 1, 3, -2, 6, 8, 10, -2};
            if (b[i + 1] > 15 || semis[b[i + 1]] == -2) return text;
            semitone = semis[b[i + 1]];
            // A record with a name but no octave has no pitch: a rest.
            if (oct < 0) semitone = -1;
        }
        ++count;
        bool ends = false;
        switch (b[i + 2]) {
            // Flags 0 and 8 start or continue a run, and 4 and 12 close it. b[i + 6] is the next
            // record's flag: 8 starts a new run and 15 is filler, so either closes this one, as
            // does a record with no whole record after it.
            case 0:
            case 8:
                // The run goes on while a whole next record continues it.
                ends = i + 8 > n || b[i + 6] == 8 || b[i + 6] == 15;
                break;
            case 4:
            case 12: ends = true; break;
            default: return text;
        }
        if (ends) {
            EmitRun(text, count, semitone >= 0 ? oct : -1, semitone);
            count = 0;
        }
    }
    return text;
}

}  // namespace

bool AppendTypeACRecords(std::u16string_view text, Bytes& buf, long& records, long limit) {
    return EncodePart(text, buf, records, limit);
}

int TypeACTempoCode(CommTempo t) {
    static const int codes[6] = {0x12, 0x10, 0x0E, 0x0C, 0x0A, 0x08};
    // TempoClass places the tempo against five bounds, giving an index 0..5 into the six codes.
    return codes[TempoClass(t, {90, 103, 116, 140, 161})];
}

EncodeResult OnpuToCommTypeAC(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                              std::u16string_view title) {
    EncodeResult r;
    // This 13-byte head goes in as raw bytes, and everything after it is appended as nibble pairs.
    Bytes buf = HexBytes("D1 01 0D 00 06 0C 01 05 08 00 06 00 02");
    buf.reserve(kTypeACImageSize);
    const int values[11] = {0x01, 0x02, slot & 0xFF, TypeACTempoCode(tempo), 0x00, 0x02, 0x01, 0x00,
                            0x07, 0,    0x01};
    // Each one-value field takes 8 bytes, so the head and fields 0..8 come to 13 + 72 = 85. Field
    // 9's tag and count add 6, which puts its two values at 91 and 93.
    for (int tag = 0; tag <= 10; ++tag) {
        if (tag == 9)
            PutField(buf, tag, {0, 0});  // part 1's record count, filled below
        else
            PutField(buf, tag, {values[tag]});
    }
    PutPartHead(buf, 0x0B);
    const std::size_t count = std::min<std::size_t>(parts.size(), 3);
    // Filler 15 pads every part to 256 four-byte records, 1024 bytes. That gives 111 + 3 × 1024 +
    // 2 × 8 + 6 + 48 + 8 = 3261, the image size.
    for (std::size_t p = 0; p < 3; ++p) {
        long records = 0;
        if (p < count && !EncodePart(parts[p], buf, records)) r.truncated = true;
        buf.insert(buf.end(),
                   static_cast<std::size_t>(4 * (kTypeACPartRecords - std::min(records, kTypeACPartRecords))),
                   15);
        if (p == 0) {
            PutPair(buf, 91, static_cast<int>(records & 0xFF));
            PutPair(buf, 93, static_cast<int>(records >> 8));
        }
        if (p < 2) PutPartHead(buf, static_cast<int>(0x0C + p));
        // count is overwritten each round, so it ends as the third part's records, or 0 when that
        // part has no text.
        r.count = records;
    }
    // The title field head is tag 0x0E and length 24 (0x18, 0x00), which fits the 12 two-byte
    // places PutTitle writes.
    AppendPair(buf, 0x0E);
    AppendPair(buf, 0x18);
    AppendPair(buf, 0x00);
    PutTitle(buf, title);
    PutField(buf, 0x0F, {0x00});
    r.buf = std::move(buf);
    r.ok = true;
    if (r.truncated) r.message = kLimitLine;
    return r;
}

PartsDecoded CommToOnpuTypeAC(const PartViews& parts) {
    PartsDecoded out;
    for (int p = 2; p >= 0; --p) {
        const ByteView b = parts[static_cast<std::size_t>(p)];
        // A part without a song starts with filler records (flag 15).
        if (b.size() < 4 || b[2] == 15) continue;
        out.parts[static_cast<std::size_t>(p)] = DecodePart(b);
    }
    return out;
}

}  // namespace fonel
