#pragma once
// Scripts of the simulated Type-AD, Type-AC (D208) and Type-AC (D502i)
// handsets: the family handshakes and the frame chains of their reads and
// writes, after the identification of HandsetScripts.h.
#include <string>
#include <vector>

#include "HandsetScripts.h"

namespace fonel::test {

// Type-AD: identification, D1 09 01 00 01 -> A3, then at 9600 the read
// start and one song a request (first song, then next song).
Steps TypeADRead(const std::vector<Bytes>& songs);
// Type-AD: the write frame (header and image) echoed, then the write end.
Steps TypeADWrite(const Bytes& image);

// Type-AC (D208) read: the handshake with the read PIN frame, read 1 and 2,
// the slot frame with its two nibbles, the slot answer, steps 03 to 0E, and
// the song after step 0E.
Steps TypeACRead(const Bytes& pinFrame, int hh, int ll, const Bytes& song);
// Type-AC (D208) write: the write handshake, the image acknowledged, the close.
Steps TypeACWrite(const Bytes& image);

// Type-AC (D502i) read: open, the PIN frame, mode, then the songs' blocks
// (first song, next block x4, next song ...). A song list that ends before
// the slot leaves the handset silent; closed is whether A9 01 is answered.
Steps TypeAC2Read(const Bytes& pinFrame, const std::vector<std::vector<Bytes>>& songs, bool silentAfter);
// Type-AC (D502i) write: open with the PIN done, mode, the four blocks each
// acknowledged, the close.
Steps TypeAC2Write(const std::array<Bytes, 4>& blocks);

}  // namespace fonel::test
