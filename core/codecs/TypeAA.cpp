/*
 * Builds the Type-AA block chain from note text and reads note records back. The encoder writes
 * the title, note total and tempo class into the first block. It then appends pitch and length
 * pairs until a block reaches its capacity, patches that block's size fields and opens the next.
 * The blocks-remaining pairs are written only once the chain is complete. The decoder walks
 * four-byte records and maps the length values back through a table.
 */
#include "codecs/TypeAA.h"

namespace fonel {

namespace {

// Length values by length code and dot; 6 and 8 are not used.
int LengthValue(char16_t code, bool dot) {
    // Codes F .. J land on A .. E, so each shares the value of the letter five places before it.
    if (code > u'E') code = static_cast<char16_t>(code - 5);
    switch (code) {
        case u'A': return dot ? -1 : 0;
        case u'B': return dot ? 1 : 2;
        case u'C': return dot ? 3 : 4;
        case u'D': return dot ? 5 : 7;
        case u'E': return dot ? -1 : 9;
        default: return -1;
    }
}

// 16 x octave + semitone + 1; 0 for a rest or a pitch the table lacks (中ミ#).
int PitchValue(const OnpuRecord& r) {
    const int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    // 低ド is 1, 中ド is 0x11 and 高シ is 0x2C, the largest value the decoder accepts.
    return o < 0 || s < 0 ? 0 : 16 * o + s + 1;
}

constexpr char kFirstBlockHead[] = "D1 06 0F 05 00 01 00 08 00 00 00 00 00 00 00 00 00 00";
constexpr char kLaterBlockHead[] = "D1 06 0F 05 00 01 00 08 00 01 00 00 00 00 00 00 00 00";

}  // namespace

std::u16string TypeAALimitLine(long notes) {
    const std::string n = std::to_string(notes);
    return u"※携帯電話の制限で" + std::u16string(n.begin(), n.end()) + u"音までしか書き込めませんでした。";
}

int TypeAATempoClass(CommTempo t) { return 1 + TempoClass(t, {76, 88, 101, 111, 120, 131, 146}); }

EncodeResult OnpuToCommTypeAA(const MelodyIn& in) {
    EncodeResult r;
    const auto slotByte = static_cast<std::uint8_t>(in.slot - 1);
    Bytes buf = HexBytes(kFirstBlockHead);
    buf[11] = slotByte;
    const Bytes title = TitleBytes(in.title, kTypeAATitleMax);
    const std::size_t T = title.size();
    PutPair(buf, 16, static_cast<int>(T));
    for (std::uint8_t b : title) AppendPair(buf, b);
    // Eight more bytes follow the title: the note total pair at 20 + 2T, the tempo class at 22 +
    // 2T and the block's note-byte pair at 24 + 2T.
    buf.resize(26 + 2 * T, 0);
    PutPair(buf, 22 + 2 * T, TypeAATempoClass(in.tempo));

    // Start of each block (gCommBlockPos) and the notes of the open block.
    std::vector<std::size_t> blockPos{0};
    // The title takes note room in the first block only. An 18-byte title leaves 46 - 9 = 37
    // notes, and a 5-byte one leaves 43.
    const long firstCapacity = 46 - static_cast<long>((T + 1) / 2);
    long inBlock = 0;
    int token = 0;
    bool ended = false;
    NoteReader rd(in.noteText);
    while (true) {
        const std::size_t blocks = blockPos.size();
        const long capacity = blocks == 1 ? firstCapacity : blocks == 2 ? 46 : 47;
        while (inBlock < capacity) {
            rd.gOnpu = OnpuRecord{};
            if (!rd.ReadOnpu()) {
                ended = true;
                break;
            }
            ++token;
            if (r.count >= kTypeAAMaxNotes) {
                r.truncated = true;
                ended = true;
                break;
            }
            const OnpuRecord& n = rd.gOnpu;
            const int len = n.Len.size() == 1 ? LengthValue(n.Len[0], n.Dot == u".") : -1;
            if (len < 0) {
                r.message = kConvertError;
                r.failedToken = token;
                r.count = 0;
                return r;
            }
            ++r.count;
            ++inBlock;
            AppendPair(buf, PitchValue(n));
            AppendPair(buf, len);
        }
        const std::size_t start = blockPos.back();
        // Pair 12 counts the data bytes after byte 14 of the block. A later block of 47 notes is
        // 18 + 188 = 206 bytes, so the pair holds (206 - 14) / 2 = 96.
        PutPair(buf, start + 12, static_cast<int>((buf.size() - start - 14) / 2));
        PutPair(buf, start + (blocks == 1 ? 24 + 2 * T : 16), static_cast<int>(2 * inBlock));
        if (ended) break;
        // A full block: the next one opens before the next token is read.
        blockPos.push_back(buf.size());
        Bytes head = HexBytes(kLaterBlockHead);
        head[11] = slotByte;
        buf.insert(buf.end(), head.begin(), head.end());
        inBlock = 0;
    }
    for (std::size_t i = 0; i < blockPos.size(); ++i)
        PutPair(buf, blockPos[i] + 14, static_cast<int>(blockPos.size() - 1 - i));
    PutPair(buf, 20 + 2 * T, static_cast<int>(r.count));
    r.buf = std::move(buf);
    r.ok = true;
    // The note total is one nibble pair: the handset keeps 255 notes, and
    // the line says so.
    if (r.truncated) r.message = TypeAALimitLine(r.count);
    return r;
}

DecodeResult CommToOnpuTypeAA(ByteView records) {
    static const char16_t codes[10] = {u'A', u'B', u'B', u'C', u'C', u'D', 0, u'D', 0, u'E'};
    DecodeResult d;
    d.ok = true;
    d.noteText.reserve(records.size() * 2);
    for (std::size_t i = 0; i + 4 <= records.size(); i += 4) {
        const int pitch = GetPair(records, i);
        const int len = GetPair(records, i + 2);
        if (len < 0 || len > 9 || codes[len] == 0) {
            ++d.dropped;
            continue;
        }
        OnpuRecord o;
        const int pos = pitch & 15;
        if (pitch >= 1 && pitch <= 0x2C && pos >= 1 && pos <= 12) SetPitch(o, pitch >> 4, pos - 1);
        const char16_t code = codes[len];
        o.Len = std::u16string(1, o.Name.empty() ? RestCodeOf(code) : code);
        if (len == 1 || len == 3 || len == 5) o.Dot = u".";
        d.noteText += TokenText(o);
        ++d.count;
    }
    return d;
}

}  // namespace fonel
