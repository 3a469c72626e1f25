#pragma once
// Type-AD melody bytes: a title and three parts of four-byte note events in
// one write image; header numbers go as hex digits, one digit a byte.
#include <span>

#include "codecs/TypeAAtoAD.h"

namespace fonel {

// Most events a part holds: its count field has two hex digits.
inline constexpr long kTypeADMaxEvents = 255;

// Up to three note texts (part 0 first; more are ignored) as the write image
// for slot 1..20. count is the event count of the last text. A token goes in
// whole or not at all: one that would take a part past 255 events ends the
// part (truncated, with the limit line). Each tie and the second half of a
// dotted whole note is an event of its own. A title is cut to the 255 bytes
// its length field holds.
EncodeResult OnpuToCommTypeAD(std::span<const std::u16string> parts, int slot, std::u16string_view title);

// The received parts (gCommPartBuf / gCommPartLen) as note texts. A part ends
// at the first event whose octave byte is outside 1 and 4 to 9.
PartsDecoded CommToOnpuTypeAD(const PartViews& parts);

}  // namespace fonel
