/*
 * Builds the Type-S, Type-O and Type-AA scripts from one step builder, S, which fills a Step field
 * by field with a 60 ms gap. IdentifySteps, OpeningSteps, SpeedAndPinSteps and HandsetPinSteps
 * give the shared opening. ReadSOSteps, WriteSOSteps, ReadBackSteps and WriteAASteps give the
 * family part. Callers join these with += in the order of the transfer. Blocks splits a stored
 * Type-AA image by the length field of each block. Find and FramesStarting search the bytes the
 * program sent.
 */
#include "HandsetScriptsSAA.h"

#include <algorithm>

#include "codecs/CodecCommon.h"

namespace fonel::test {

namespace {

Bytes H(std::string_view hex) { return HexBytes(hex); }

// Copies the frame and overwrites one byte. at must lie inside the frame, and value is cut to its
// low byte.
Bytes With(std::string_view hex, std::size_t at, int value) {
    Bytes b = H(hex);
    b[at] = static_cast<std::uint8_t>(value);
    return b;
}

PtyHandset::Step S(std::string name, Bytes expect, std::vector<Bytes> replies, int baud, int delayMs = 0) {
    PtyHandset::Step s;
    s.name = std::move(name);
    s.expect = std::move(expect);
    s.replies = std::move(replies);
    s.baud = baud;
    // 0: the program changes speed right after this frame.
    s.checkLine = baud != 0;
    s.delayMs = delayMs;
    // Every step built here gets the same 60 ms gap.
    s.gapMs = 60;
    return s;
}

// The blocks of a Type-AA slot image, by their length fields.
std::vector<Bytes> Blocks(const Bytes& image) {
    std::vector<Bytes> out;
    std::size_t pos = 0;
    // Each block is 14 bytes plus twice the value GetPair reads at the block's offset 12; that
    // value 3 gives a 20-byte block. A last block running past the end is clamped to it. A tail
    // shorter than 14 bytes is dropped, and an empty image gives no blocks.
    while (pos + 14 <= image.size()) {
        const std::size_t size =
            std::min(image.size() - pos, 14 + 2 * static_cast<std::size_t>(GetPair(image, pos + 12)));
        out.emplace_back(image.begin() + static_cast<long>(pos),
                         image.begin() + static_cast<long>(pos + size));
        pos += size;
    }
    return out;
}

// All family steps run at 9600; only identification and the opening exchange use 600.
constexpr int kFast = 9600;

}  // namespace

Steps IdentifySteps(Signature sig, int baud) {
    // The query must end in the same 16 zero bytes as in HandsetScripts.cpp.
    const Bytes query =
        H("B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 "
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // Only two answers exist here: Type-S, or Type-AA for every other value.
    const Bytes answer = sig == Signature::TypeS
                             ? H("6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D 00 00 00 00 00")
                             : H("6C 0D 00 02 00 07 01 0C 00 00 00 07 01 02 00 0D 00 00 00 00 00");
    // A stray byte before the answer, and the answer in two pieces.
    return {S("identification", query,
              {Bytes{0x00, answer[0], answer[1]}, Bytes(answer.begin() + 2, answer.end())}, baud)};
}

// With pinFollows the 6C 01 step answers A3 and then 64 02 05, the speed frame that starts the
// handset PIN step.
Steps OpeningSteps(bool pinFollows) {
    std::vector<Bytes> a3{H("A3")};
    if (pinFollows) a3.push_back(H("64 02 05"));
    return {S("A8", H("A8"), {H("64 01")}, 600), S("6C 01", H("6C 01"), a3, 600)};
}

// The speed exchange is still at 600; the PIN frame and 64 0E 02 are expected at 9600, after the
// speed change.
Steps SpeedAndPinSteps() {
    return {
        S("speed", H("64 02 07"), {H("64 02 05")}, 600),
        S("PIN frame", H("64 03 97 92 99 95 64 04"), {H("6C 03")}, kFast),
        S("64 0E 02", H("64 0E 02"), {H("6C 0E 02")}, kFast),
    };
}

Steps HandsetPinSteps() {
    // The program changes speed right after 6C 02 05: the line is not checked
    // there, and the PIN comes a little later, once the port is open again.
    return {
        S("6C 02 05", H("6C 02 05"), {H("64 03 97 92 99 95 64 04")}, 0, 150),
        S("6C 03", H("6C 03"), {H("64 0E 02")}, kFast),
        S("6C 0E 02", H("6C 0E 02"), {H("64 0D 00 02 00 07 00 07 00 00 00 07 01 02")}, kFast),
    };
}

Steps ReadSOSteps(int slot, int model, const SlotFrames& f) {
    // i is the zero-based slot.
    const int i = slot - 1;
    Steps s{
        S("query",
          H("64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0E 04 05 04 0B"),
          {H("6C 0D 00 02 00 07")}, kFast),
        S("model probe", H("D1 06 0F 01 01 00"), {With("D1 06 0F 04 07 0E", 4, model)}, kFast),
        S("select", H("D1 06 0F 02 01 00 00 01 00 01"), {H("D1 06 0F 02 01 00 00 01 00 01")}, kFast),
    };
    if (model == 0x07) {
        // Each slot has two consecutive numbers in byte 9: 2i + 7 for the header and 2i + 8 for
        // the data, so slot 2 uses 9 and 10.
        s.push_back(
            S("S header request", With("D1 06 0F 02 01 00 00 06 00 00", 9, 2 * i + 7), {f.head}, kFast));
        s.push_back(
            S("S data request", With("D1 06 0F 02 01 00 00 06 00 00", 9, 2 * i + 8), {f.data}, kFast));
    } else {
        // Type-O puts the one-based slot itself in byte 9.
        s.push_back(S("O read request", With("D1 06 0F 02 01 00 00 05 00 00", 9, slot), {f.o}, kFast));
    }
    s.push_back(S("end frame", H("D1 06 0F 0F 1F 07 0D"), {}, kFast));
    return s;
}

Steps WriteSOSteps(int slot, int model) {
    const int i = slot - 1;
    Steps s{
        S("hello answer", H("6C 0D 00 02 00 07 00 0F 00 00 00 07 01 08 00 0D 06 03 01 08 01 08"),
          {With("D1 06 0F 01 07 0E", 4, model)}, kFast),
        S("write open", H("D1 06 0F 04 01 00"), {H("D1 06 0F 02 01 00 00 01 00 01")}, kFast),
    };
    if (model == 0x07) {
        // Slot 2 gives 09 and slot 3 gives 0B, as 2i + 7 would. Every other slot, slot 1 included,
        // gives 07.
        const int h = i == 1 ? 0x09 : i == 2 ? 0x0B : 0x07;
        // Both the header and the data frame are answered with h + 1 in byte 9.
        s.push_back(S("S header frame", With("D1 06 0F 05 01 00 00 06 00 00", 9, h),
                      {With("D1 06 0F 02 01 00 00 06 00 00", 9, h + 1)}, kFast));
        s.push_back(S("S data frame", With("D1 06 0F 05 01 00 00 06 00 00", 9, h + 1),
                      {With("D1 06 0F 02 01 00 00 06 00 00", 9, h + 1)}, kFast));
    } else {
        // Only the ten-byte prefix, slot in byte 9, is checked; the frame goes unanswered.
        s.push_back(S("O frame", With("D1 06 0F 05 01 00 00 05 00 00", 9, slot), {}, kFast));
    }
    s.push_back(S("end frame", H("D1 06 0F 0F 1F 07 0D"), {}, kFast));
    return s;
}

Steps AASlotSteps(int slotIndex, const Bytes* image, const Bytes& lead) {
    // slotIndex is zero-based and goes into byte 11.
    const Bytes request = With("D1 06 0F 02 00 01 00 08 00 00 00 00", 11, slotIndex);
    // A null image gives one step with no reply.
    if (!image) return {S("silent slot " + std::to_string(slotIndex + 1), request, {}, kFast)};
    if (image->empty())
        return {S("empty slot " + std::to_string(slotIndex + 1), request,
                  {With("D1 06 0F 02 00 01 00 08 00 00 00 00", 11, slotIndex)}, kFast)};
    // A non-empty image must hold at least 14 bytes, so that Blocks gives a first block.
    const std::vector<Bytes> blocks = Blocks(*image);
    std::vector<Bytes> first{blocks[0]};
    if (!lead.empty()) {
        // The stray bytes come with the block's first four, which are not
        // yet enough to find its header.
        Bytes a = lead;
        a.insert(a.end(), blocks[0].begin(), blocks[0].begin() + 4);
        // With a lead, the first block goes out as two replies: the lead plus its first four
        // bytes, then the rest.
        first = {a, Bytes(blocks[0].begin() + 4, blocks[0].end())};
    }
    Steps s{S("slot " + std::to_string(slotIndex + 1), request, first, kFast)};
    for (std::size_t b = 1; b < blocks.size(); ++b)
        s.push_back(S("slot " + std::to_string(slotIndex + 1) + " block " + std::to_string(b + 1),
                      With("D1 06 0F 02 00 01 00 08 00 01 00 00", 11, slotIndex), {blocks[b]}, kFast));
    return s;
}

Steps ReadBackSteps(const std::array<Bytes, 10>& stored, int silentAt) {
    Steps s{
        S("query",
          H("64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0E 04 05 04 0B"),
          {H("6C 0D 00 02 00 07")}, kFast),
        S("AA open", H("D1 06 0F 01 08 00"), {H("D1 06 0F 04 09 0E")}, kFast),
        S("AA mode", H("D1 06 0F 09 00 02"), {H("D1 06 0F 0A 00 02")}, kFast),
        S("AA menu", H("D1 06 0F 0D 00 02 09 0D 00 08"), {H("D1 06 0F 0C 00 02 0F 0F 00 0E")}, kFast),
        S("last key frame", H("D1 06 0F 0E 08 00"), {}, kFast),
    };
    // Slots are read in order 0 to 9. A silentAt of -1, or of 10 and above, never matches, so all
    // ten are read.
    for (int j = 0; j < 10; ++j) {
        if (j == silentAt) {
            s += AASlotSteps(j, nullptr);
            s.push_back(S("end frame", H("D1 06 0F 0F 1F 07 0D"), {}, kFast));
            // The script stops after the silent slot, with no re-identification after it.
            return s;
        }
        s += AASlotSteps(j, &stored[static_cast<std::size_t>(j)]);
    }
    s.push_back(S("read-back end frame", H("D1 06 0F 0F 1F 07 0D"), {}, kFast));
    // After the read-back the program starts again from identification at 600, and the opening
    // with pinFollows.
    s += IdentifySteps(Signature::TypeAA);
    s += OpeningSteps(true);
    return s;
}

Steps WriteAASteps(int images) {
    Steps s{
        S("hello answer", H("6C 0D 00 02 00 07 00 0F 00 00 00 07 01 08 00 0D 06 03 01 08 01 08"),
          {H("D1 06 0F 01 09 0E")}, kFast),
    };
    const char* open[][2] = {
        {"D1 06 0F 04 08 00", "D1 06 0F 09 00 02"},
        {"D1 06 0F 0A 00 02", "D1 06 0F 0D 00 02 0F 0F 00 0E"},
        {"D1 06 0F 0C 00 02 09 0D 00 08", "D1 06 0F 02 00 04 00 00 00 00"},
        {"D1 06 0F 0E 00 04", "D1 06 0F 02 00 08 00 00 00 00"},
        {"D1 06 0F 0E 00 08", "D1 06 0F 02 01 00 00 01 00 01"},
        {"D1 06 0F 0E 01 00", "D1 06 0F 02 08 00 00 00 00 00"},
        {"D1 06 0F 0E 08 00", "D1 06 0F 02 00 01 00 08 00 00 00 00"},
    };
    // Each pair is an expected frame and its single reply, met in table order.
    for (const auto& x : open) s.push_back(S(std::string("write ") + x[0], H(x[0]), {H(x[1])}, kFast));
    // Each image ends with its last block; the handset takes the whole slot.
    for (int k = 0; k < images; ++k)
        s.push_back(S("image " + std::to_string(k + 1), H("D1 06 0F 05 00 01 00 08 00 00 00"),
                      {H("D1 06 0F 02 00 01 00 08 00 00 00 00")}, kFast, 80));
    s.push_back(S("AA close", H("D1 06 0F 0E 00 01 00 08"), {}, kFast));
    s.push_back(S("end frame", H("D1 06 0F 0F 1F 07 0D"), {}, kFast));
    return s;
}

std::size_t Find(const Bytes& sent, const Bytes& b, std::size_t from) {
    // A start beyond the end finds nothing. An empty b is found at from itself, as std::search
    // returns the range start.
    if (from > sent.size()) return kNotFound;
    const auto it = std::search(sent.begin() + static_cast<long>(from), sent.end(), b.begin(), b.end());
    return it == sent.end() ? kNotFound : static_cast<std::size_t>(it - sent.begin());
}

std::vector<Bytes> FramesStarting(const Bytes& sent, const Bytes& start, std::size_t length) {
    std::vector<Bytes> out;
    // The next search starts one past the last match, so overlapping matches are all reported.
    for (std::size_t at = Find(sent, start); at != kNotFound; at = Find(sent, start, at + 1))
        out.emplace_back(sent.begin() + static_cast<long>(at),
                         sent.begin() + static_cast<long>(std::min(sent.size(), at + length)));
    return out;
}

}  // namespace fonel::test
