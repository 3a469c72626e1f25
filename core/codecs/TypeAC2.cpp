#include "codecs/TypeAC2.h"

#include <algorithm>

#include "codecs/TypeAC.h"
#include "formats/Mld.h"

namespace fonel {

namespace {

constexpr std::size_t kBlockEnd = 1008;  // where 0x17 closes a block
constexpr std::size_t kPartHeadAt[3] = {100, 132, 164};
constexpr std::size_t kTitleHeadAt = 196;
constexpr int kTitlePlaces = 32;

void PutField(Bytes& buf, int tag, std::initializer_list<int> value) {
    AppendPair(buf, tag);
    AppendPair(buf, static_cast<int>(value.size() & 0xFF));
    AppendPair(buf, static_cast<int>(value.size() >> 8));
    for (int v : value) AppendPair(buf, v);
}

// Bytes 0..7 of a block; the slot as two nibbles in bytes 5 and 6.
Bytes BlockHead(int block, int slot) {
    Bytes b = HexBytes(block == 0 ? "FE 0F 07 00 00 00 EE 16" : "FE 0F 07 00 01 00 EE 16");
    b[5] = static_cast<std::uint8_t>((slot >> 4) & 0x0F);
    b[6] = static_cast<std::uint8_t>(slot & 0x0F);
    return b;
}

void FillTo(Bytes& b, std::size_t end, std::uint8_t v) {
    if (b.size() < end) b.resize(end, v);
}

// Lead bytes as the handset's title walker takes them.
bool IsLeadByte(std::uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// 32 places of four wire bytes: the 16-bit code low byte first, each byte as
// a nibble pair; the places after the title hold 0.
void PutTitle(Bytes& buf, std::u16string_view title) {
    const Bytes t = TitleBytes(title, 2 * kTitlePlaces);
    std::size_t i = 0;
    for (int place = 0; place < kTitlePlaces; ++place) {
        int low = 0, high = 0;
        if (i < t.size()) {
            if (IsLeadByte(t[i]) && i + 1 < t.size()) {
                low = t[i + 1];
                high = t[i];
                i += 2;
            } else {
                low = t[i];
                i += 1;
            }
        }
        AppendPair(buf, low);
        AppendPair(buf, high);
    }
}

}  // namespace

TypeAC2Image OnpuToCommTypeAC2(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                               std::u16string_view title) {
    TypeAC2Image img;
    const std::size_t count = std::min<std::size_t>(parts.size(), 3);

    // Counting pass: a song that does not fit into 256 records is told once.
    for (std::size_t p = 0; p < count; ++p) {
        Bytes scratch;
        long records = 0;
        if (!AppendTypeACRecords(parts[p], scratch, records, kTypeAC2MaxRecords)) {
            img.message = kTypeAC2LimitMessage;
            break;
        }
    }

    // Block 0: the start byte and fields 0x00..0x0A as the D208 writes them,
    // but 0x02 always 0x0C (the slot is in the block heads) and 0x07 0x01.
    Bytes b = BlockHead(0, slot);
    AppendPair(b, 0x02);
    const int values[11] = {0x01, 0x02, 0x0C, TypeACTempoCode(tempo), 0x00, 0x02, 0x01, 0x01, 0x07, 0, 0x01};
    for (int tag = 0; tag <= 10; ++tag) {
        if (tag == 9)
            PutField(b, tag, {0, 0});  // filled below
        else
            PutField(b, tag, {values[tag]});
    }
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            img.blocks[static_cast<std::size_t>(p - 1)] = std::move(b);
            b = BlockHead(p, slot);
        }
        // The tail of the part before is filler: each part goes only into
        // the block where it begins.
        FillTo(b, kPartHeadAt[p], 0x0F);
        AppendPair(b, 0x0B + p);
        AppendPair(b, 0x01);
        AppendPair(b, 0x02);
        AppendPair(b, 0x02);
        long records = 0;
        const std::size_t room = static_cast<std::size_t>(kTypeAC2PartRoom[static_cast<std::size_t>(p)]);
        if (static_cast<std::size_t>(p) < count &&
            !AppendTypeACRecords(parts[static_cast<std::size_t>(p)], b, records, static_cast<long>(room)))
            img.truncated = true;
        img.fieldCount = std::max(img.fieldCount, records);
        img.count = records;
        FillTo(b, kBlockEnd, 0x0F);
        b.push_back(0x17);
    }
    img.blocks[2] = std::move(b);

    // Block 3: the filler after part 3, the title and the end field.
    b = BlockHead(3, slot);
    FillTo(b, kTitleHeadAt, 0x0F);
    const Bytes titleHead = HexBytes("00 0E 04 00 00 00");
    b.insert(b.end(), titleHead.begin(), titleHead.end());
    PutTitle(b, title);
    const Bytes end = HexBytes("00 0F 00 01 00 00 00 00 01 00 00 01 00 00 01");
    b.insert(b.end(), end.begin(), end.end());
    FillTo(b, kBlockEnd, 0x00);
    b.push_back(0x17);
    img.blocks[3] = std::move(b);

    // Field 0x09 says how many records the longest part really holds.
    PutPair(img.blocks[0], 88, static_cast<int>(img.fieldCount & 0xFF));
    PutPair(img.blocks[0], 90, static_cast<int>(img.fieldCount >> 8));
    if (!img.message.empty()) img.truncated = true;
    return img;
}

TypeAC2Decoded CommToOnpuTypeAC2(ByteView nibbles) {
    TypeAC2Decoded d;
    if (nibbles.empty() || nibbles.size() % 2 != 0 ||
        std::any_of(nibbles.begin(), nibbles.end(), [](std::uint8_t v) { return v > 15; })) {
        d.message = kConvertError;
        return d;
    }
    d.mld.reserve(nibbles.size() / 2);
    for (std::size_t i = 0; i + 1 < nibbles.size(); i += 2)
        d.mld.push_back(static_cast<std::uint8_t>(nibbles[i] * 16 + nibbles[i + 1]));
    d.ok = true;
    for (int t = 3; t >= 0; --t) {
        FormatMelody m = ParseMld(d.mld, t);
        if (m.ok) d.tracks.push_back({t, std::move(m)});
    }
    return d;
}

}  // namespace fonel
