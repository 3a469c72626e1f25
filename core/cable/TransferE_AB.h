#pragma once
// The Type-E and Type-AB family step: the query, the open frame, the probe
// that tells a Type-AB handset from a Type-E one, then the read of a slot or
// the write of one song (Type-E) or of up to three parts (Type-AB).
#include "cable/CommLink.h"
#include "cable/TransferDriver.h"
#include "codecs/CommRecord.h"

namespace fonel {

TransferOutcome TransferTypeEAB(TransferDriver& d);

// The receivers, after the read request. They read until the handset has
// been silent for one tick of their timer. True when the read reply header
// came and the data behind it is complete enough to decode; otherwise the
// time-out line is logged. No reception is read past what arrived.
//  RecvMelodyE: gCommTempo, gCommCount and gCommBuf (the note records).
//  RecvMelodyAB: gMusicName (the title, trimmed; empty when the handset sent
//  none), gCommTempo (0 for an unknown code), gCommPartBuf and gCommPartLen.
bool RecvMelodyE(CommLink& link, CommRecord& rec, int slot);
bool RecvMelodyAB(CommLink& link, CommRecord& rec, int slot);

}  // namespace fonel
