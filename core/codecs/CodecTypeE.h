#pragma once
// Type-E melody bytes: a tempo pair, a note-count pair, then per note a pitch
// pair and a length pair.
#include "codecs/CodecCommon.h"

namespace fonel {

inline constexpr long kTypeENoteLimit = 110;
// The cable window's line after a write that left notes out.
inline constexpr char16_t kLimitLineE[] = u"※携帯電話の制限で１１０音までしか書き込めませんでした。";

// Tempo 120 or 144 (from 130 beats per minute on); lengths A..E and their
// rests only: a dot and ties are not carried, a tuplet fails the whole run.
EncodeResult OnpuToCommTypeE(const MelodyIn& in);

// The note records alone (record k at bytes 4k .. 4k + 3), as the receiver
// leaves them, and the count the frame gave; reads no further than records.
DecodeResult CommToOnpuTypeE(ByteView records, long count);
// The melody data as the encoder builds it and the handset sends it after
// the frame's first ten bytes: tempo, count, records.
DecodeResult DecodeTypeE(ByteView data);

}  // namespace fonel
