/*
 * Builds the Type-AD, Type-AC (D208) and Type-AC (D502i) scripts. Each one begins with
 * Identification for the family's signature, continues with that family's handshake at 600, and
 * runs its data frames at 9600. Reads and writes finish with EndFrame. The local Answer helpers
 * fill a Step with no delay and a gap defaulting to 30. Song streams are split by CutInto so the
 * program meets them in several pieces, with a 10 ms gap between them.
 */
#include "HandsetScriptsADAC.h"

namespace fonel::test {

namespace {
// Field order is name, expected frame, replies, delay (always 0 here), gap and baud; callers pass
// 10 as the gap for streamed songs and 400 where a reply must wait for a speed change.
PtyHandset::Step Answer(std::string name, Bytes frame, std::vector<Bytes> replies, int baud, int gapMs = 30) {
    return {std::move(name), std::move(frame), std::move(replies), 0, gapMs, baud};
}
// Shorthand for the common case of a hex frame answered by a single hex reply.
PtyHandset::Step Answer(std::string name, std::string_view frame, std::string_view reply, int baud) {
    return Answer(std::move(name), HexBytes(frame), {HexBytes(reply)}, baud);
}
}  // namespace

Steps TypeADRead(const std::vector<Bytes>& songs) {
    // A read identifies as kSigAD1 and a write as kSigAD2, so the two scripts differ from the
    // first answer on.
    Steps s = Identification(kSigAD1);
    s.push_back(Answer("AD handshake", "D1 09 01 00 01", "A3", 600));
    // The handshake is answered at 600, but from the read start on the script expects 9600.
    s.push_back(Answer("read start", "D1 09 01 01 00 00 00 00 00", "D1 09 01 01 00 00 00 00 02 00", 9600));
    // The first request differs from every later one in its fifth byte. Each song is split at
    // bytes 3, 11 and 40, and an empty songs vector goes straight from the read start to the end
    // frame.
    for (std::size_t k = 0; k < songs.size(); ++k) {
        // A song comes in pieces, as a handset sends it.
        s.push_back(Answer(k == 0 ? "first song" : "next song",
                           HexBytes(k == 0 ? "D1 09 01 01 01 00 00 00 00" : "D1 09 01 01 02 00 00 00 00"),
                           CutInto(songs[k], {3, 11, 40}), 9600, 10));
    }
    s.push_back(EndFrame(9600));
    return s;
}

Steps TypeADWrite(const Bytes& image) {
    Steps s = Identification(kSigAD2);
    s.push_back(Answer("AD handshake", "D1 09 01 00 01", "A3", 600));
    Bytes frame = HexBytes("D1 09 01 01 03");
    // The handset expects the five-byte header and the whole image as one frame, but echoes only
    // the header.
    frame.insert(frame.end(), image.begin(), image.end());
    s.push_back(Answer("write", frame, {HexBytes("D1 09 01 01 03")}, 9600));
    s.push_back(Takes("write end", HexBytes("D1 09 01 00 02 00 00 00 00"), 9600));
    s.push_back(EndFrame(9600));
    return s;
}

// hh and ll go into bytes 9 and 10 of the slot frame. HandsetSim derives them as (slot % 20) / 16
// and (slot % 20) % 16, so slot 18 gives 1 and 2.
Steps TypeACRead(const Bytes& pinFrame, int hh, int ll, const Bytes& song) {
    Steps s = Identification(kSigAC);
    s.push_back(
        Answer("AC open", "D1 01 0D 00 01 00 00", "D1 01 0D 08 01 00 00 D1 01 0D 00 02 00 00 00 0B A3", 600));
    // The PIN frame is compared as given, so it must match the program's digits exactly.
    s.push_back(Answer("AC PIN", pinFrame, {HexBytes("D1 01 0D 08 05 00 01")}, 600));
    s.push_back(Answer("read 1", "D1 01 0D 08 04 00 00 00 00 00 00 00 00", "D1 01 0D 00 04 00 01", 9600));
    s.push_back(Answer("read 2", "D1 01 0D 08 04 00 01 00 00 00 00 00 00", "D1 01 0D 00 04 00 02", 9600));
    Bytes slot = HexBytes("D1 01 0D 08 04 00 02 00 01 00 00 00 00");
    slot[9] = static_cast<std::uint8_t>(hh);
    slot[10] = static_cast<std::uint8_t>(ll);
    s.push_back(Answer(
        "slot", slot,
        {HexBytes("D1 01 0D 00 06 00 00 00 08 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02")},
        9600));
    s.push_back(
        Answer("slot answer",
               "D1 01 0D 08 06 00 00 03 0C 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02 00",
               "D1 01 0D 00 04 00 03", 9600));
    // Twelve steps, 03 to 0E. Each step n is answered with n + 1 in byte 6 (step 05 gets 06),
    // except step 0E, which is answered with the song cut at 500, 1500 and 3000.
    for (int n = 0x03; n <= 0x0E; ++n) {
        Bytes step = HexBytes("D1 01 0D 08 04 00 00 00 00 00 00 00 00");
        step[6] = static_cast<std::uint8_t>(n);
        std::vector<Bytes> reply;
        if (n < 0x0E) {
            Bytes r = HexBytes("D1 01 0D 00 04 00 00");
            r[6] = static_cast<std::uint8_t>(n + 1);
            reply.push_back(r);
        } else {
            reply = CutInto(song, {500, 1500, 3000});
        }
        s.push_back(Answer("step " + std::to_string(n), step, reply, 9600, 10));
    }
    s.push_back(EndFrame(9600));
    return s;
}

// A write identifies with the same signature as a read; the open frame's last byte, 01 here
// against 00 for a read, is what tells the two apart.
Steps TypeACWrite(const Bytes& image) {
    Steps s = Identification(kSigAC);
    s.push_back(Answer("AC write open", "D1 01 0D 00 01 00 01", "D1 01 0D 08 01 00 00", 600));
    // A3 comes once the program is at 9600 (it is still sending at 600 for
    // 165 ms after the handset has the frame).
    s.push_back(Answer("AC write speed", HexBytes("D1 01 0D 00 02 00 00 00 0F"),
                       {HexBytes("D1 01 0D 08 02 00 01 00 0F"), HexBytes("A3")}, 600, 400));
    // The whole image is the expected frame, so any byte the program sends differently fails this
    // step.
    s.push_back(Answer("write", image, {HexBytes("D1 01 0D 08 06 0C")}, 9600));
    s.push_back(Answer("close", "D1 01 0D 00 03", "D1 01 0D 08 03", 9600));
    s.push_back(EndFrame(9600));
    return s;
}

// The PIN frame is only taken, at 9600, with no answer. Only the read's very first block is
// requested with FE 0F 07 02; every later block, including each later song's first, uses FE 0F 07
// 01 00.
Steps TypeAC2Read(const Bytes& pinFrame, const std::vector<std::vector<Bytes>>& songs, bool silentAfter) {
    Steps s = Identification(kSigD502i);
    s.push_back(Answer("read open", "D1 03 05 04", "A1 01", 600));
    s.push_back(Takes("PIN", pinFrame, 9600));
    s.push_back(Answer("mode", "D1 03 06 00", "D1 03 06 01 02", 9600));
    for (std::size_t k = 0; k < songs.size(); ++k) {
        for (std::size_t b = 0; b < songs[k].size(); ++b) {
            const bool first = k == 0 && b == 0;
            s.push_back(Answer(b == 0 ? "song " + std::to_string(k + 1) : "next block",
                               HexBytes(first ? "FE 0F 07 02" : "FE 0F 07 01 00"),
                               CutInto(songs[k][b], {300}), 9600, 10));
        }
    }
    // With silentAfter, one more next-song request goes unanswered before the close, as when the
    // program asks past the handset's last song.
    if (silentAfter) s.push_back(Takes("next song (silent)", HexBytes("FE 0F 07 01 00"), 9600));
    s.push_back(Answer("close", "A9 01", "A9 02", 9600));
    s.push_back(EndFrame(9600));
    return s;
}

Steps TypeAC2Write(const std::array<Bytes, 4>& blocks) {
    Steps s = Identification(kSigD502i);
    // The handset says the PIN is done once the program is at 9600.
    s.push_back(
        Answer("write open", HexBytes("D1 03 05 05"), {HexBytes("A1 01"), HexBytes("A2 03")}, 600, 400));
    s.push_back(Answer("mode", "D1 03 06 00", "D1 03 06 01 02", 9600));
    // The blocks are expected whole and in index order, each answered with the same
    // acknowledgement.
    for (std::size_t b = 0; b < 4; ++b)
        s.push_back(Answer("block " + std::to_string(b), blocks[b], {HexBytes("FE 0F 07 01 00")}, 9600));
    s.push_back(Answer("close", "A9 01", "A9 02", 9600));
    s.push_back(EndFrame(9600));
    return s;
}

}  // namespace fonel::test
