#pragma once
// Receivers of the Type-S and Type-O handsets: they gather what the handset
// sends after a read request until the line falls silent, find the frame
// header in it and leave its fields in the transfer record for the decoders.
#include <cstdint>

#include "cable/CommLink.h"
#include "codecs/CommRecord.h"

namespace fonel {

// Header patterns (byte 9 set from the slot).
inline constexpr char kHeadSPattern[] = "D1 06 0F 05 01 00 00 06 00 07";
inline constexpr char kMelodySPattern[] = "D1 06 0F 05 01 00 00 06 00 08";
inline constexpr char kMelodyOPattern[] = "D1 06 0F 05 01 00 00 05 00 08";
// Byte 9 of the Type-S header and data frames: slots 2 and 3 have their own,
// every other slot shares slot 1's.
std::uint8_t SlotByteHeadS(int slot);
std::uint8_t SlotByteMelodyS(int slot);

// The Type-S header frame: note count, tempo code and title. Fills
// gCommCount, gCommTempo (0 when the code has no tempo) and gMusicName, and
// returns as soon as the title is complete. False unless header and title
// came in whole. A title of length 0 keeps the name the record held.
bool RecvHeadS(CommLink& link, int slot, CommRecord& rec);
// The Type-S note data: gCommBuf = everything after the 2N pair, up to the
// silence that ends the reception. False when no header came.
bool RecvMelodyS(CommLink& link, int slot, CommRecord& rec);
// The whole Type-O slot: gCommBuf = the 108 step bytes; a title of length 0
// keeps the name the record held, any other sets gMusicName (blanks
// trimmed). False when no header came or the frame ended before its title
// was complete.
bool RecvMelodyO(CommLink& link, int slot, CommRecord& rec);

}  // namespace fonel
