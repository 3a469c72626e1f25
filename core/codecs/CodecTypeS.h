#pragma once
// Type-S melody bytes: a header part (slot, note count, tempo class, title)
// sent before a note part (2N, then per note a pitch pair and a length pair).
#include "codecs/CodecCommon.h"

namespace fonel {

inline constexpr long kTypeSNoteLimit = 60;
// T + 4 must fit one byte.
inline constexpr std::size_t kTypeSTitleMax = 251;

// Tempo class 0 .. 7 on half-open ranges from 66, 76, 88, 101, 111, 120, 131.
int TempoClassS(CommTempo t);
// The tempo a received class stands for (60 .. 138), nullopt above 7.
std::optional<CommTempo> TempoOfClassS(int cls);

// Octaves 中 and 高 (a 低 note goes out as a rest); lengths E, D, D., C, C.,
// B, B., A and their rests; A., E. and tuplets fail the whole run. bufS is
// the header part, buf the note part.
EncodeResult OnpuToCommTypeS(const MelodyIn& in);

// The note records alone (record k at 4k), as the receiver leaves them.
DecodeResult CommToOnpuTypeS(ByteView records, long count);
// Both parts as the encoder builds them: the count, tempo and title from the
// header, the notes after the 2N pair of the note part.
DecodeResult DecodeTypeS(ByteView header, ByteView notes);

}  // namespace fonel
