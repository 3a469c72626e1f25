#pragma once
// Type-AC melody bytes of the second protocol (model D502i). Writing, the
// handset takes the D208 melody data in four blocks of 1000 stream bytes,
// each acknowledged; reading, it sends an MLD file as one nibble a byte.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "codecs/TypeAAtoAD.h"
#include "formats/FormatCommon.h"

namespace fonel {

inline constexpr std::size_t kTypeAC2BlockSize = 1009;
inline constexpr int kTypeAC2Blocks = 4;
// Records that fit into the block where each part begins.
inline constexpr std::array<long, 3> kTypeAC2PartRoom = {225, 217, 209};
inline constexpr long kTypeAC2MaxRecords = 256;
inline constexpr char16_t kTypeAC2LimitMessage[] =
    u"音数が２５６音を超えたので、制限により２５６音までしか書き込みません。m(_ _)m";

struct TypeAC2Image {
    // Blocks 0..2 go out one by one, each awaiting its acknowledgement;
    // block 3 is the write the step sends last.
    std::array<Bytes, kTypeAC2Blocks> blocks;
    long count = 0;          // gCommCount: records of the third part
    long fieldCount = 0;     // field 0x09: the most records a part holds
    bool truncated = false;  // a part lost notes (its block's room or 256)
    std::u16string message;  // kTypeAC2LimitMessage when a song passes 256 records
};

// Up to three note texts (part 0 first; more are ignored) for slot 1..20.
// Records follow the D208 rules; a token goes in whole or not at all, so a
// part stops before the token that would pass 256 records or its block's room.
TypeAC2Image OnpuToCommTypeAC2(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                               std::u16string_view title);

// One track of the received MLD file.
struct TypeAC2Track {
    int track = 0;  // 0..3
    FormatMelody melody;
};
struct TypeAC2Decoded {
    bool ok = false;                   // the nibbles made bytes; tracks may still be empty
    std::u16string message;            // why not, for the log
    Bytes mld;                         // the rebuilt file
    std::vector<TypeAC2Track> tracks;  // tracks 3, 2, 1, 0 that held notes, in that order
};

// Packs the nibble pairs (high first) into MLD bytes and reads tracks 3..0
// with ParseMld. An empty or odd reception, or a byte above 15, is refused.
TypeAC2Decoded CommToOnpuTypeAC2(ByteView nibbles);

}  // namespace fonel
