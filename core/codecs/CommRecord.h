#pragma once
// What a transfer carries between the cable driver and the codecs: the melody
// bytes of one family, the parts of the multi-song families and the values a
// handset sends beside them. The cable driver owns one per transfer.
#include <array>
#include <cstdint>
#include <string>

#include "codecs/HexFrame.h"

namespace fonel {

struct CommRecord {
    int gCommSlot = 1;                  // ringtone slot 1..20
    std::u16string gMusicName;          // song title
    double gCommTempo = 0;              // beats per minute; codecs take it to four places (CommTempo)
    long gCommCount = 0;                // notes (or bytes) the stream carries
    std::u16string gRecvNeiro;          // timbre of a received song
    Bytes gCommBuf;                     // melody bytes of one family
    Bytes gCommBufS;                    // Type-S header part
    std::array<Bytes, 3> gCommPartBuf;  // parts of Type-AB, AC, AD
    std::array<long, 3> gCommPartLen{};
};

}  // namespace fonel
