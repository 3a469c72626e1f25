#pragma once
// Scripts of the simulated handset per family: what a Type-E or Type-AB
// handset answers to the driver's identification, opening, speed and PIN
// frames, to the family step's query, open frame and probes, and the
// streams it sends for a read.
#include <string>
#include <string_view>
#include <vector>

#include "PtyHandset.h"

namespace fonel::test {

using Steps = std::vector<PtyHandset::Step>;

// Signatures of the identification answer, as the handsets send them.
inline constexpr std::string_view kSigE = "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D";
inline constexpr std::string_view kSigS = "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D";
inline constexpr std::string_view kSigAALong =
    "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D 01 03 00 0A 01";
inline constexpr std::string_view kSigAA = "6C 0D 00 02 00 07 01 0C 00 00 00 07 01 02 00 0D";
inline constexpr std::string_view kSigAD1 = "6C 0D 00 02 00 07 00 07 00 00 00 07 00 0C 00 0D";
inline constexpr std::string_view kSigAD2 = "6C 0D 00 02 00 07 00 05 00 00 00 07 01 00 00 0D";
inline constexpr std::string_view kSigAC = "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0C 00 0D";
inline constexpr std::string_view kSigD502i = "6C 0D 00 02 00 07 00 05 00 00 00 03 01 08 00 0D";

Bytes IdentQuery();
// The answer to the identification query: the signature padded to the 21
// bytes the driver reads, after a byte of noise.
Bytes IdentAnswer(std::string_view signature);

// Identification only (the handset stays silent afterwards).
Steps Identification(std::string_view signature);
// Identification, the opening exchange and the speed/PIN handshake of
// every family but Type-AC and Type-AD. speedCode is the third byte of the
// speed answer (5: 9600); pinFrame the PIN frame the handset awaits;
// answered false: the handset stays silent at the PIN, through the three
// re-sends.
Steps Greeting(std::string_view signature, int speedCode, const Bytes& pinFrame, bool answered = true);
int BaudOf(int speedCode);

// The Type-E/AB step: query, open and the probes. ab: the handset ignores
// probe A and echoes probe B.
Steps OpenStep(bool ab, int baud);
// The read request of slot and the stream in pieces, after delayMs.
PtyHandset::Step ReadReply(int slot, std::vector<Bytes> pieces, int baud, int delayMs = 0);
// A write frame the handset takes without an answer.
PtyHandset::Step Takes(std::string name, Bytes frame, int baud);
PtyHandset::Step EndFrame(int baud);

// The read reply header of slot.
Bytes ReplyHeader(int slot);
// A Type-E stream: header, then the melody data as the encoder builds it
// (tempo, count, records).
Bytes TypeEStream(int slot, const Bytes& melodyData);
// A Type-AB stream from the write buffer of OnpuToCommTypeAB: the reply
// header, then the buffer from its fifth byte (title length at header + 18).
Bytes TypeABStream(int slot, const Bytes& writeBuffer);
// Cuts b into pieces at the given positions.
std::vector<Bytes> CutInto(const Bytes& b, std::vector<std::size_t> cuts);

}  // namespace fonel::test
