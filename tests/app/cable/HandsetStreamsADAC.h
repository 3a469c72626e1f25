#pragma once
// What Type-AD and Type-AC handsets send for a song, built from note texts
// through the codecs: the simulated handset plays them over the
// pseudo-terminal, the receivers' unit tests feed them to a scripted port.
// Core only (no Qt).
#include <array>
#include <string>
#include <vector>

#include "codecs/CodecCommon.h"
#include "codecs/TypeAC.h"
#include "codecs/TypeAD.h"
#include "formats/Mld.h"
#include "platform/Cp932.h"

namespace fonel::test {

// ---------------------------------------------------------------- Type-AD

// The four-byte events of one note text as the handset stores them.
inline Bytes ADEvents(std::u16string_view text) {
    const std::u16string parts[1] = {std::u16string(text)};
    const EncodeResult r = OnpuToCommTypeAD(parts, 1, u"");
    // Head 8, no title, block 8, count 4, then the events.
    return Bytes(r.buf.begin() + 20, r.buf.begin() + 20 + 4 * r.count);
}

// One song after a song request: header D1 09 01 01 01, the length of what
// follows its ninth byte as four nibbles, the title (Shift-JIS) as nibble
// pairs, the tempo code, and the parts each closed by 00 p 00 00 and six
// bytes. cut drops that many bytes from the end (a handset that stops short).
inline Bytes ADSong(std::u16string_view title, int tempoCode, const std::array<Bytes, 3>& parts,
                    std::size_t cut = 0) {
    Bytes s = HexBytes("D1 09 01 01 01 00 00 00 00 00 00 00 00");
    const Bytes t = Cp932Encode(title);
    AppendPair(s, static_cast<int>(t.size()));
    for (std::uint8_t b : t) AppendPair(s, b);
    s.insert(s.end(), 8, 0);
    AppendPair(s, tempoCode);
    s.insert(s.end(), 2, 0);
    for (std::size_t p = 0; p < 3; ++p) {
        s.insert(s.end(), parts[p].begin(), parts[p].end());
        const Bytes marker = {0, static_cast<std::uint8_t>(p + 1), 0, 0, 0, 0, 0, 0, 0, 0};
        s.insert(s.end(), marker.begin(), marker.end());
    }
    const std::size_t length = s.size() - 8;  // the song is h + 8 + length bytes
    for (int k = 0; k < 4; ++k)
        s[8 - static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((length >> (4 * k)) & 15);
    s.resize(s.size() - cut);
    return s;
}

// ---------------------------------------------------------------- Type-AC (D208)

inline constexpr std::size_t kACImagePartAt[3] = {111, 1143, 2175};
inline constexpr std::size_t kACImageTitleAt = 3205;

// The song stream after step 0E: the 13-byte header, the tempo code at 43,
// the three parts of the image (1024 bytes each, with the eight bytes of
// their field heads before them) from 103, and the title record: v = 24,
// then the twelve title places as the D208 writes them. noTitle sends FF
// for every title byte.
inline Bytes ACSong(const Bytes& image, int tempoCode, bool noTitle = false, std::size_t cut = 0) {
    Bytes s = HexBytes("D1 01 0D 00 06 00 0E 05 08 00 06 00 02");
    s.resize(43, 0);
    AppendPair(s, tempoCode);
    s.resize(103, 0);
    for (std::size_t p = 0; p < 3; ++p) {
        s.insert(s.end(), image.begin() + static_cast<long>(kACImagePartAt[p] - 8),
                 image.begin() + static_cast<long>(kACImagePartAt[p] + 1024));
    }
    const std::size_t t = s.size();
    AppendPair(s, 24);
    s.insert(s.end(), 4, 0);
    if (noTitle)
        s.insert(s.end(), 48, 0x0F);
    else
        s.insert(s.end(), image.begin() + static_cast<long>(kACImageTitleAt),
                 image.begin() + static_cast<long>(kACImageTitleAt + 48));
    s.resize(t + 2 + 4 * 24, 0);
    s.resize(s.size() - cut);
    return s;
}

// ---------------------------------------------------------------- Type-AC (D502i)

// An MLD file as five blocks of nibbles: block b has the header FE 0F 07 00
// (00 for the first block, 01 after), the song number as two nibbles, 16,
// 1000 nibbles (862 in the last block) and 17. The file is padded with 0.
inline std::vector<Bytes> AC2SongBlocks(const Bytes& mld, int number) {
    Bytes nibbles;
    for (std::uint8_t b : mld) {
        nibbles.push_back(b >> 4);
        nibbles.push_back(b & 15);
    }
    nibbles.resize(4862, 0);
    std::vector<Bytes> blocks;
    for (std::size_t b = 0; b < 5; ++b) {
        Bytes x = HexBytes(b == 0 ? "FE 0F 07 00 00" : "FE 0F 07 00 01");
        x.push_back(static_cast<std::uint8_t>(number >> 4));
        x.push_back(static_cast<std::uint8_t>(number & 15));
        x.push_back(0x16);
        const std::size_t n = b < 4 ? 1000 : 862;
        x.insert(x.end(), nibbles.begin() + static_cast<long>(1000 * b),
                 nibbles.begin() + static_cast<long>(1000 * b + n));
        x.push_back(0x17);
        blocks.push_back(std::move(x));
    }
    return blocks;
}

// An MLD file of up to four note texts.
inline Bytes MldOf(const std::vector<std::u16string>& texts, std::u16string_view title, double tempo) {
    std::vector<MldPartText> parts;
    for (const auto& t : texts) parts.push_back({t, 0});
    return EncodeMld(parts, title, tempo, true).bytes;
}

}  // namespace fonel::test
