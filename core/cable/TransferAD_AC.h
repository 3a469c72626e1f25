#pragma once
// The Type-AD and Type-AC family steps: Type-AD walks the handset's songs up
// to the slot and writes up to three parts; Type-AC (D208) walks a fixed
// chain of request frames and writes the whole image; Type-AC (D502i) moves
// an MLD file in nibble blocks and writes the melody data in acknowledged
// blocks.
#include "cable/CommLink.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "codecs/CommRecord.h"
#include "codecs/TypeAC2.h"

namespace fonel {

TransferOutcome TransferTypeAD(TransferDriver& d);
TransferOutcome TransferTypeAC(TransferDriver& d);   // model D208
TransferOutcome TransferTypeAC2(TransferDriver& d);  // model D502i

inline constexpr std::u16string_view kNotReadableLine = u"は、読み込める曲ではありませんでした。";

// The PIN frames of the two Type-AC protocols, from the coded PIN box.
// D208 read: D1 01 0D 00 05 k1 k2 k3 k4, ki the key code of digit i.
Bytes TypeACReadPinFrame(const PinCode& pin);
// D502i read: A2 01 p1 p2 p3 p4 A2 02 A2 03, pi = 90 + the key code.
Bytes TypeAC2PinFrame(const PinCode& pin);

// The receivers, after the request that starts a song. Each reads until the
// song its header announces is complete; a handset that falls silent for a
// tick of the receivers' timer first fails the reception with the time-out
// line. Nothing is read past the bytes that arrived or past the song.
//
// RecvMelodyAD: one song of a Type-AD handset. With lastSong false the song
// is only received (the walk to the slot); with it true its title
// (gMusicName, empty when it has none), tempo (126, 150 or 0) and parts
// (gCommPartBuf, gCommPartLen) are kept.
bool RecvMelodyAD(CommLink& link, CommRecord& rec, bool lastSong);
// RecvMelodyAC: the fixed-size song of a Type-AC (D208) handset: tempo, the
// three parts of 1024 bytes and the title (empty when it has none).
bool RecvMelodyAC(CommLink& link, CommRecord& rec);
// RecvMelodyAC2: the five blocks of one song of a D502i handset, each block
// after the first asked for with "next block". The song number of the song
// received, or -1 when the reception failed. gCommBuf takes the song's
// nibbles only when every block carried the wanted number.
int RecvMelodyAC2(CommLink& link, CommRecord& rec, int wanted);

// Sends blocks 0..2 of a D502i write, each awaiting FE 0F 07 01 00 (the
// block is re-sent while the handset is silent). False at the first block
// without its acknowledgement.
bool SendTypeAC2Blocks(CommLink& link, const TypeAC2Image& img);

}  // namespace fonel
