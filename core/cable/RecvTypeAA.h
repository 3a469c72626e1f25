#pragma once
// Receiver of a Type-AA slot: the handset sends it in blocks, the first
// with title, note count and tempo code; while a block says more follow the
// receiver asks for the next one. It keeps every byte of the reception, so
// the slot read-back before a write can send the slot back unchanged.
#include <cstddef>
#include <string>

#include "cable/CommLink.h"
#include "cable/RecvCommon.h"
#include "codecs/CommRecord.h"

namespace fonel {

// Block header of a slot (byte 11 = slot - 1) and the next-block request.
inline constexpr char kAABlockPattern[] = "D1 06 0F 05 00 01 00 08 00 00 00 00";
inline constexpr char kAANextBlock[] = "D1 06 0F 02 00 01 00 08 00 01 00 00";
// The most bytes a slot image holds.
inline constexpr std::size_t kSlotImageMax = 5121;

// The tempo a Type-AA tempo code stands for (1 = 72 ... 8 = 150), 0 for none.
int TempoOfCodeAA(int code);

enum class AAOutcome {
    Received,  // the whole slot is in; gCommBuf holds its note records
    Empty,     // the handset said the slot holds no song
    Failed,    // silence, cancel, or a reception that does not hold together
};

struct RecvAA {
    Bytes RecvAccum;            // every byte of the last reception, from index 0
    std::size_t imageFrom = 0;  // the slot's blocks inside RecvAccum (Received only)
    std::size_t imageLen = 0;
    Bytes Image() const {
        return Bytes(RecvAccum.begin() + static_cast<long>(imageFrom),
                     RecvAccum.begin() + static_cast<long>(imageFrom + imageLen));
    }
};

// Reads slot (1 to 20) after the AA read request. Fills gMusicName (slot +
// "オリジナル着信音" for an untitled song), gCommTempo (0 for an unknown
// code), gCommCount and gCommBuf (four bytes a note, the block headers inside
// the data left out). gCommBuf is emptied first, so only a Received slot
// leaves note records there.
AAOutcome RecvMelodyAA(CommLink& link, int slot, CommRecord& rec, RecvAA& recv);

}  // namespace fonel
