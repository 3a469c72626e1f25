#pragma once
// Type-O melody bytes: the write frame with 54 steps of one sixteenth each
// (a pitch or silence; a longer sound is a run of equal steps) and the title.
#include "codecs/CodecCommon.h"

namespace fonel {

inline constexpr int kTypeOSteps = 54;
// T + 57 must fit one byte.
inline constexpr std::size_t kTypeOTitleMax = 198;
inline constexpr char kTypeOFrameStart[] = "D1 06 0F 05 01 00 00 05 00 01 00 00 00 01 00 00";

// Every token takes its length in sixteenths (ties added) as steps, cut at
// step 54; octaves 中 and 高 (a 低 note is silence). A token that does not
// fill whole steps fails the whole run. count is the number of steps.
EncodeResult OnpuToCommTypeO(const MelodyIn& in);

// The steps alone (step s at bytes 2s, 2s + 1), as the receiver leaves them;
// at most 54, no further than the bytes given. Runs of equal steps become
// notes; a run with no single length is split into listed lengths.
DecodeResult CommToOnpuTypeO(ByteView steps);
// True when no step holds a pitch (every step 0 or above 24): a slot
// without a melody.
bool SilentStepsO(ByteView steps);
// The whole frame as the encoder builds it: steps from byte 16, title after.
DecodeResult DecodeTypeO(ByteView frame);

}  // namespace fonel
