#pragma once
// Type-AB melody bytes: a title, a tempo code and up to three parts in one
// event stream, octave and length being states that hold until changed.
#include <span>
#include <string>
#include <string_view>

#include "codecs/CommRecord.h"
#include "codecs/TypeAAtoAD.h"

namespace fonel {

// Tempo code 0x98, 0x8A, 0x99 or 0x9A (ranges half-open at their upper
// ends: 100.5 is 0x98, 130.5 is 0x8A).
int TypeABTempoCode(double bpm);

// Up to three note texts (part 0 first; more are ignored) as the Type-AB
// write buffer for slot 1..20. gCommCount is the number of bytes. A part stops
// before the token read after 255 cells; tied notes sound again at each tie;
// a title is cut to the 255 bytes its length field holds.
CableEncoded OnpuToCommTypeAB(std::span<const std::u16string> parts, std::u16string_view title,
                              int slot, double tempo);

// The received parts (gCommPartBuf / gCommPartLen) as note texts. Values
// outside the event table are ignored.
PartsDecoded CommToOnpuTypeAB(const CommRecord& rec);

}  // namespace fonel
