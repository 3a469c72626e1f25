#pragma once
// Scripts of the simulated handset for the Type-S, Type-O and Type-AA
// transfers: what the handset answers to each frame of a whole transfer,
// from the identification query to the end frame. A read is answered with
// the frames a handset keeps, which are the frames a write sent it.
#include <array>
#include <string>
#include <vector>

#include "PtyHandset.h"
#include "codecs/HexFrame.h"

namespace fonel::test {

using Steps = std::vector<PtyHandset::Step>;

// What identification finds in the answer.
enum class Signature { TypeS, TypeAA };

inline Steps& operator+=(Steps& a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The driver's part: identification, the opening exchange, the handshake of
// a read (speed and PIN frame) and the handset PIN step of a write. The
// handset answers speed code 5 (9600).
Steps IdentifySteps(Signature sig, int baud = 600);
// A8 and 6C 01; with pinFollows the handset then sends the first three
// bytes of the handset PIN step (the user has typed the PIN).
Steps OpeningSteps(bool pinFollows);
Steps SpeedAndPinSteps();
// From "6C 02 05" to "6C 0E 02"; the hello of the family's write follows.
Steps HandsetPinSteps();

// The family's part. Slot images and frames are as the handset keeps them.
struct SlotFrames {
    Bytes head, data;  // Type-S: the header frame and the data frame
    Bytes o;           // Type-O: the slot frame
};
// A read of a Type-S (model 07) or Type-O (model 01) handset, ending with the end frame.
Steps ReadSOSteps(int slot, int model, const SlotFrames& f);
// A write up to the end frame; model 07 or 01.
Steps WriteSOSteps(int slot, int model);
// A Type-AA slot read: the first block on the read request, each further
// block on a next-block request. An empty image answers as an empty slot; a
// null image leaves the handset silent. lead goes before the first block.
Steps AASlotSteps(int slotIndex, const Bytes* image, const Bytes& lead = {});
// The read-back of slots 1 to 10 up to the A3 after the re-identification
// (the handset PIN step's bytes follow it). silentAt: the slot index whose
// read the handset leaves unanswered (-1 none); the script stops there.
Steps ReadBackSteps(const std::array<Bytes, 10>& stored, int silentAt = -1);
// The Type-AA write after the handset PIN step: the seven opening exchanges,
// one acknowledgement per slot image sent, the close and the end frame.
Steps WriteAASteps(int images);

// The frames inside what the program sent, by their first bytes.
std::vector<Bytes> FramesStarting(const Bytes& sent, const Bytes& start, std::size_t length);
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Where b stands in sent from from on; kNotFound when it does not.
std::size_t Find(const Bytes& sent, const Bytes& b, std::size_t from = 0);

}  // namespace fonel::test
