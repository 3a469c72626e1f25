#pragma once
// Type-AB melody bytes: a title, a tempo code and up to three parts in one
// event stream, octave and length being states that hold until changed.
#include <span>

#include "codecs/TypeAAtoAD.h"

namespace fonel {

// Tempo code 0x98, 0x8A, 0x99 or 0x9A (half-open ranges: 100.5 is 0x98).
int TypeABTempoCode(CommTempo t);

// Up to three note texts (part 0 first; more are ignored) as the write buffer
// that follows the frame D1 01 0C 08 02 04; count is its number of bytes. A
// part takes no token once it holds more than 255 cells (truncated, with the
// limit line). Tied notes sound again at each tie; a title is cut to the 255
// bytes its length field holds. A buffer past the four-digit length field
// fails with no bytes.
EncodeResult OnpuToCommTypeAB(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                              std::u16string_view title);

// The received parts' events back into note texts. Values outside the event
// table (the end markers among them) are ignored.
PartsDecoded CommToOnpuTypeAB(const PartViews& parts);

}  // namespace fonel
