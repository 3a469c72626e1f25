#pragma once
// Type-AC melody bytes (model D208): a fixed image of 3261 bytes holding three
// parts of 256 sixteenth-note records each, a tempo code and a 12-character
// title. Apart from its first byte every logical byte goes as a nibble pair.
#include <span>

#include "codecs/TypeAAtoAD.h"

namespace fonel {

inline constexpr std::size_t kTypeACImageSize = 3261;
inline constexpr long kTypeACPartRecords = 256;

// Tempo code 0x12, 0x10, 0x0E, 0x0C, 0x0A or 0x08 (half-open ranges: 89.5 is
// 0x12, 160.5 is 0x0A).
int TypeACTempoCode(CommTempo t);

// Up to three note texts (part 0 first; more are ignored) as the melody image
// for slot 1..20. count is the record count of the third part (0 with fewer
// than three texts). A token goes in whole or not at all: one that would run
// past a part's 256 records ends the part (truncated, with the limit line).
// Each tie and the second half of a dotted whole note is a note of its own.
EncodeResult OnpuToCommTypeAC(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                              std::u16string_view title);

// Appends a part's note records to buf and counts them in records, at most
// limit in all; a token goes in whole or not at all. False when a token was
// left out at the limit.
bool AppendTypeACRecords(std::u16string_view text, Bytes& buf, long& records, long limit);

// The received parts' note records back into note texts. A part whose first
// flag is 15 is empty; a part ends at the first code outside the tables or at
// the end of its bytes. A run of sixteenths with no length of its own (5, 7,
// 9 ...) becomes the longest lengths that add up to it, one token each.
PartsDecoded CommToOnpuTypeAC(const PartViews& parts);

}  // namespace fonel
