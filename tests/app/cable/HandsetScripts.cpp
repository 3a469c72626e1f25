/*
 * Builds the scripted exchanges a simulated handset plays back: each Step pairs the frame the
 * program should send with the replies to give and the line speed for that step. Identification
 * wraps a padded signature into the answer. Greeting appends the opening and the speed/PIN
 * exchanges to it, and OpenStep adds the Type-E/AB query, open frame and one probe. ReadReply,
 * Takes and EndFrame cover the transfer frames. The stream builders put ReplyHeader before a
 * payload, and CutInto splits a stream into the pieces the handset sends.
 */
#include "HandsetScripts.h"

#include <algorithm>

namespace fonel::test {

namespace {
// Joins the parts in the order given; an empty list gives an empty Bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const char* kBlockA = "00 02 00 03 00 02 00 00 07 08 00 00 09 00 00 05 00 02 00 04 00 08 01 00 02 00 08";
const char* kBlockB =
    "00 03 00 0A 01 0F 00 0E 00 00 00 0C 00 00 00 00 00 00 00 04 00 00 00 07 01 0C 00 03 00 00 00";
}  // namespace

Bytes IdentQuery() {
    // The expected query is the hex prefix followed by 16 zero bytes, so the program's frame must
    // carry that zero tail to match.
    return Cat({HexBytes("B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08"), Bytes(16, 0)});
}

Bytes IdentAnswer(std::string_view signature) {
    // Pads with bytes of value 0x30 plus the current length: a 16-byte signature gets 0x40 to 0x44
    // at positions 16 to 20. A 21-byte signature such as kSigAALong is left as it is.
    Bytes a = HexBytes(signature);
    while (a.size() < 21) a.push_back(static_cast<std::uint8_t>(0x30 + a.size()));
    // The extra byte goes in front, so the handset sends 22 bytes: one byte, then the 21 the
    // driver reads.
    a.insert(a.begin(), 0x55);
    return a;
}

// Unknown codes, including 0 and negatives, fall back to 600, the same as code 1; for example code
// 5 gives 9600.
int BaudOf(int speedCode) {
    switch (speedCode) {
        case 1: return 600;
        case 2: return 1200;
        case 3: return 2400;
        case 4: return 4800;
        case 5: return 9600;
        default: return 600;
    }
}

Steps Identification(std::string_view signature) {
    // Identification always runs at 600 baud whatever speed later steps use; the two numbers
    // before it fill the fields that S in HandsetScriptsSAA.cpp names delayMs and gapMs.
    return {{"identification", IdentQuery(), {IdentAnswer(signature)}, 10, 20, 600}};
}

Steps Greeting(std::string_view signature, int speedCode, const Bytes& pinFrame, bool answered) {
    // Only the PIN step and what follows it run at this speed; the exchanges before it stay at 600
    // even though the speed answer already names the new code.
    const int baud = BaudOf(speedCode);
    Steps s = Identification(signature);
    s.push_back({"A8", HexBytes("A8"), {HexBytes("64 01")}, 0, 0, 600});
    s.push_back({"6C 01", HexBytes("6C 01"), {HexBytes("A3")}, 0, 0, 600});
    Bytes speed = HexBytes("64 02");
    // The speed answer is 64 02 plus the code as a raw byte, so code 5 sends 64 02 05.
    speed.push_back(static_cast<std::uint8_t>(speedCode));
    s.push_back({"speed", HexBytes("64 02 07"), {speed}, 0, 0, 600});
    if (!answered) {
        // Four identical unanswered steps, one for the first PIN frame and one for each of the
        // three re-sends; the script then ends without the 64 0E 02 exchange.
        for (int i = 0; i < 4; ++i) s.push_back({"PIN (silent)", pinFrame, {}, 0, 0, baud});
        return s;
    }
    s.push_back({"PIN", pinFrame, {HexBytes("6C 03")}, 0, 0, baud});
    s.push_back({"64 0E 02", HexBytes("64 0E 02"), {HexBytes("6C 0E 02")}, 0, 0, baud});
    return s;
}

// Exactly one probe step is scripted: probe A when ab is false, probe B when it is true. Each
// reply repeats its probe's block behind a prefix that differs from the request's only in its
// third byte (0D for 0C).
Steps OpenStep(bool ab, int baud) {
    Steps s;
    s.push_back(
        {"query",
         HexBytes("64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0D 04 01 "
                  "05 0A 05 0A 09 09 09 09 09 09"),
         {HexBytes("6C 0D 00 02 00 07 00 05 00 00")},
         0,
         0,
         baud});
    s.push_back({"open", HexBytes("D1 01 0C 01 02"), {HexBytes("D1 01 0D 01 02")}, 0, 0, baud});
    const Bytes a = Cat({HexBytes("D1 01 0C 08 02 01"), HexBytes(kBlockA)});
    const Bytes b = Cat({HexBytes("D1 01 0C 08 02 01"), HexBytes(kBlockB)});
    if (!ab) {
        s.push_back({"probe A", a, {Cat({HexBytes("D1 01 0D 08 02 01"), HexBytes(kBlockA)})}, 0, 0, baud});
    } else {
        s.push_back({"probe B", b, {Cat({HexBytes("D1 01 0D 08 02 01"), HexBytes(kBlockB)})}, 0, 0, baud});
    }
    return s;
}

Bytes ReplyHeader(int slot) {
    // Byte 7 of the header takes the slot; a slot above 255 is cut to its low byte by the cast.
    Bytes h = HexBytes("D1 01 0D 08 02 02 00 00 00 00");
    h[7] = static_cast<std::uint8_t>(slot);
    return h;
}

// The request is the seven-byte prefix plus the slot byte. The pieces are sent in order after
// delayMs, and 20 fills the gap field.
PtyHandset::Step ReadReply(int slot, std::vector<Bytes> pieces, int baud, int delayMs) {
    Bytes req = HexBytes("D1 01 0C 08 02 02 00");
    req.push_back(static_cast<std::uint8_t>(slot));
    return {"read request", req, std::move(pieces), delayMs, 20, baud};
}

PtyHandset::Step Takes(std::string name, Bytes frame, int baud) {
    return {std::move(name), std::move(frame), {}, 0, 0, baud};
}

PtyHandset::Step EndFrame(int baud) {
    // The port closes right after the end frame, so its settings may be gone.
    PtyHandset::Step s = Takes("end frame", HexBytes("1F 07 0D"), baud);
    // Turned off so the step does not depend on port settings that the close right after it may
    // already have dropped.
    s.checkLine = false;
    return s;
}

// The melody data follows the header unchanged.
Bytes TypeEStream(int slot, const Bytes& melodyData) { return Cat({ReplyHeader(slot), melodyData}); }

Bytes TypeABStream(int slot, const Bytes& writeBuffer) {
    // The first four bytes of writeBuffer are dropped, so the buffer must hold at least four
    // bytes.
    return Cat({ReplyHeader(slot), Bytes(writeBuffer.begin() + 4, writeBuffer.end())});
}

// Cuts beyond the end are clamped to the size, and the size itself is added as a last cut, so the
// tail always becomes a piece. A cut at or before the previous one yields no empty piece. For
// example, 50 bytes cut at {3, 11, 40} give [0,3), [3,11), [11,40) and [40,50). 1000 bytes cut at
// {500, 1500, 3000} give [0,500) and [500,1000) only.
std::vector<Bytes> CutInto(const Bytes& b, std::vector<std::size_t> cuts) {
    std::vector<Bytes> out;
    std::size_t from = 0;
    cuts.push_back(b.size());
    for (std::size_t c : cuts) {
        c = std::min(c, b.size());
        if (c > from) out.emplace_back(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(c));
        from = std::max(from, c);
    }
    return out;
}

}  // namespace fonel::test
