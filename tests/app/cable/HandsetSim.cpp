/*
 * Simulates a handset of one family across whole reads and writes. Its per-family slot maps act as
 * the handset's memory: write steps store the frames they take through their taken callbacks, and
 * read steps answer from those maps or from an empty-slot default. Read and Write both join
 * Greeting, the family part and End. Greeting chooses the family's opening, and for a Type-AA
 * write this includes a full read-back. Steps that send without a prompt use then, thenBaud and
 * thenUntil, gated by Keyed. The callbacks capture this, so the simulator must outlive the scripts
 * it returns.
 */
#include "HandsetSim.h"

namespace fonel::test {

using hs::H;
using Step = PtyHandset::Step;

namespace {

// A frame after which the program does not wait: the line may change at once.
Step Takes(std::string name, Bytes expect, int baud) {
    // No replies, and the line is not compared, since the program may switch speed or close right
    // after the frame.
    Step s = Answer(std::move(name), std::move(expect), {}, baud);
    s.checkLine = false;
    return s;
}
// Whether a slot of a family's map holds a song.
template <class Map>
bool Holds(const Map& m, int slot) {
    // find is used so that a missing slot is not inserted into the map, as operator[] would insert
    // it.
    const auto it = m.find(slot);
    return it != m.end() && !it->second.empty();
}
Bytes With(std::string_view hex, std::size_t at, int value) {
    Bytes b = H(hex);
    b[at] = static_cast<std::uint8_t>(value);
    return b;
}

}  // namespace

const char* FamilyName(Family f) {
    switch (f) {
        case Family::E: return "Type-E";
        case Family::AB: return "Type-AB";
        case Family::S: return "Type-S";
        case Family::O: return "Type-O";
        case Family::AA: return "Type-AA";
        case Family::AD: return "Type-AD";
        case Family::AC: return "Type-AC";
        case Family::AC2: return "Type-AC (D502i)";
    }
    // Reached only for a value outside the enum.
    return "";
}

std::string_view HandsetSim::Signature() const {
    switch (family) {
        case Family::E:
        // Type-E and Type-AB share a signature, as do Type-S and Type-O.
        case Family::AB: return hs::kSigE;  // Type-AB tells itself by the probes
        case Family::S:
        case Family::O: return hs::kSigS;  // Type-O tells itself by the model byte
        case Family::AA: return hs::kSigAA;
        case Family::AD: return hs::kSigAD1;
        case Family::AC: return hs::kSigAC;
        case Family::AC2: return hs::kSigD502i;
    }
    return "";
}

Step HandsetSim::End() const {
    const bool sFamily = family == Family::S || family == Family::O || family == Family::AA;
    // Type-S, Type-O and Type-AA send the longer end frame. Type-AD and both Type-AC families
    // close at 9600, and the others at Baud().
    Step s = Takes("end frame", H(sFamily ? "D1 06 0F 0F 1F 07 0D" : "1F 07 0D"),
                   family == Family::AD || family == Family::AC || family == Family::AC2 ? 9600 : Baud());
    // End is always the last step of Read and Write, and the only one flagged ends.
    s.ends = true;
    return s;
}

// Read and Write differ only in the Greeting flag and the family part.
Steps HandsetSim::Read(int slot) { return Greeting(false) + FamilyRead(slot) + End(); }
Steps HandsetSim::Write(int slot) { return Greeting(true) + FamilyWrite(slot) + End(); }

Steps HandsetSim::Handshake() {
    Bytes speed = H("64 02");
    // The speed answer carries speedCode as a raw byte, so code 5 answers 64 02 05.
    speed.push_back(static_cast<std::uint8_t>(speedCode));
    return {
        Answer("speed", H("64 02 07"), {speed}, 600),
        Answer("PIN frame", hs::PinFrame(pin), {H("6C 03")}, Baud()),
        Answer("64 0E 02", "64 0E 02", "6C 0E 02", Baud()),
    };
}

Steps HandsetSim::HandsetPin() {
    // After A3 the user keys the PIN on the handset (once the first question
    // is on the screen): the handset sends its speed; it takes the program's
    // answer, moves to that speed, and once the second question is shown
    // sends the PIN frame there.
    Bytes speed = H("64 02");
    speed.push_back(static_cast<std::uint8_t>(speedCode));
    Step a3 = Answer("6C 01", "6C 01", "A3", 600);
    // After A3 the handset sends its speed frame on its own, but only once Keyed(1) is true.
    a3.then = {speed};
    a3.thenUntil = [this] { return Keyed(1); };
    Bytes ack = H("6C 02");
    // The program's acknowledgement must echo the same speedCode, for example 6C 02 05.
    ack.push_back(static_cast<std::uint8_t>(speedCode));
    Step keyed = Takes("speed ack", ack, 600);
    keyed.then = {hs::PinFrame(pin)};
    // The PIN frame goes out at the new speed, once Keyed(2) is true.
    keyed.thenBaud = Baud();
    keyed.thenUntil = [this] { return Keyed(2); };
    return {
        a3,
        keyed,
        Answer("PIN ack", "6C 03", "64 0E 02", Baud()),
        Answer("6C 0E 02", "6C 0E 02", "64 0D 00 02 00 07 00 07 00 00 00 07 01 02", Baud()),
    };
}

Steps HandsetSim::Greeting(bool write) {
    // Every family starts with the identification at 600 and the signature of its family.
    Steps s{Answer("identification", hs::IdentQuery(), {hs::IdentAnswer(Signature())}, 600)};
    switch (family) {
        case Family::AD:
            // The handset moves to 9600 once it has said A3.
            s.push_back(Answer("AD handshake", "D1 09 01 00 01", "A3", 600));
            return s;
        case Family::AC:
            if (!write) {
                s.push_back(Answer("AC open", "D1 01 0D 00 01 00 00",
                                   "D1 01 0D 08 01 00 00 D1 01 0D 00 02 00 00 00 0B A3", 600));
                Bytes pinFrame = H("D1 01 0D 00 05");
                // Each PIN digit becomes its value as a byte, with '0' as 10, so "1230" gives 01
                // 02 03 0A after the header.
                for (char c : pin) pinFrame.push_back(static_cast<std::uint8_t>(c == '0' ? 10 : c - '0'));
                s.push_back(Answer("AC PIN", pinFrame, {H("D1 01 0D 08 05 00 01")}, 600));
                // The speed frame is only taken, so the program may change speed right after
                // sending it.
                s.push_back(Takes("AC speed", H("D1 01 0D 08 02 00 01 00 0F"), 600));
            } else {
                s.push_back(Answer("AC write open", "D1 01 0D 00 01 00 01", "D1 01 0D 08 01 00 00", 600));
                Step speed =
                    Answer("AC write speed", "D1 01 0D 00 02 00 00 00 0F", "D1 01 0D 08 02 00 01 00 0F", 600);
                speed.then = {H("A3")};  // at 9600, once the program is there
                // A3 is sent at 9600 after the speed answer.
                speed.thenBaud = 9600;
                s.push_back(speed);
            }
            return s;
        case Family::AC2: return s;  // the D502i step opens the exchange itself
        default: break;
    }
    s.push_back(Answer("A8", "A8", "64 01", 600));
    // For Type-S and Type-O writes, the 6C 01 step of HandsetPin answers A3 and carries on into
    // the handset PIN step.
    if (write && (family == Family::S || family == Family::O)) return s + HandsetPin();
    if (write && family == Family::AA) {
        s.push_back(Answer("6C 01", "6C 01", "A3", 600));
        // A Type-AA write reads back all ten slots first. After that second identification and A8,
        // HandsetPin's 6C 01 step continues the write.
        return s + Handshake() + ReadBack() + HandsetPin();
    }
    s.push_back(Answer("6C 01", "6C 01", "A3", 600));
    return s + Handshake();
}

Steps HandsetSim::OpeningEAB(int baud) {
    const char* blockA = "00 02 00 03 00 02 00 00 07 08 00 00 09 00 00 05 00 02 00 04 00 08 01 00 02 00 08";
    const char* blockB =
        "00 03 00 0A 01 0F 00 0E 00 00 00 0C 00 00 00 00 00 00 00 04 00 00 00 07 01 0C 00 03 00 00 00";
    Steps s{
        Answer("query",
               "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0D 04 01 05 0A 05 "
               "0A 09 "
               "09 09 09 09 09",
               "6C 0D 00 02 00 07 00 05 00 00", baud),
        Answer("open", "D1 01 0C 01 02", "D1 01 0D 01 02", baud),
    };
    const Bytes a = hs::Cat({H("D1 01 0C 08 02 01"), H(blockA)});
    const Bytes b = hs::Cat({H("D1 01 0C 08 02 01"), H(blockB)});
    // Type-E echoes probe A, and every other family that comes here is scripted as Type-AB.
    if (family == Family::E) {
        s.push_back(Answer("probe A", a, {hs::Cat({H("D1 01 0D 08 02 01"), H(blockA)})}, baud));
    } else {
        // A Type-AB handset does not know probe A.
        s.push_back(Answer("probe A", a, {}, baud));
        // The echo keeps probe B's block behind the reply prefix.
        s.push_back(Answer("probe B", b, {hs::Cat({H("D1 01 0D 08 02 01"), H(blockB)})}, baud));
    }
    return s;
}

Steps HandsetSim::AAOpen(int baud) {
    // Three answered exchanges, then four key frames that the handset takes without a reply.
    return {
        Answer("AA open", "D1 06 0F 01 08 00", "D1 06 0F 04 09 0E", baud),
        Answer("AA mode", "D1 06 0F 09 00 02", "D1 06 0F 0A 00 02", baud),
        Answer("AA menu", "D1 06 0F 0D 00 02 09 0D 00 08", "D1 06 0F 0C 00 02 0F 0F 00 0E", baud),
        Answer("key 1", H("D1 06 0F 0E 00 04"), {}, baud),
        Answer("key 2", H("D1 06 0F 0E 00 08"), {}, baud),
        Answer("key 3", H("D1 06 0F 0E 01 00"), {}, baud),
        Answer("key 4", H("D1 06 0F 0E 08 00"), {}, baud),
    };
}

Steps HandsetSim::AASlot(int slot, int baud) {
    // slot is one-based here; byte 11 takes slot - 1.
    const Bytes request = With("D1 06 0F 02 00 01 00 08 00 00 00 00", 11, slot - 1);
    const auto it = AA.find(slot);
    const std::string name = "slot " + std::to_string(slot);
    // An empty slot answers with a frame that is no slot block.
    if (it == AA.end() || it->second.empty())
        return {Answer(name + " (empty)", request,
                       {With("D1 06 0F 02 00 01 00 08 00 00 00 00", 11, slot - 1)}, baud)};
    // The first block answers the request, and each later one answers a next-block request with 01
    // in byte 9.
    const auto blocks = hs::TypeAABlocks(it->second);
    Steps s{Answer(name, request, {blocks[0]}, baud)};
    for (std::size_t b = 1; b < blocks.size(); ++b)
        s.push_back(Answer(name + " block " + std::to_string(b + 1),
                           With("D1 06 0F 02 00 01 00 08 00 01 00 00", 11, slot - 1), {blocks[b]}, baud));
    return s;
}

Steps HandsetSim::ReadBack() {
    const int baud = Baud();
    Steps s{Answer(
        "query",
        "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0E 04 05 04 0B 04 01 "
        "00 00 00 00 00 00",
        "6C 0D 00 02 00 07", baud)};
    s += AAOpen(baud);
    // All ten slots are read in order, each from the AA map or as empty.
    for (int j = 1; j <= 10; ++j) s += AASlot(j, baud);
    // The end frame ends the transfer mode; the program starts again at 600.
    s.push_back(Takes("read-back end frame", H("D1 06 0F 0F 1F 07 0D"), baud));
    // After the end frame the program identifies again at 600 regardless of Baud().
    s.push_back(Answer("identification again", hs::IdentQuery(), {hs::IdentAnswer(Signature())}, 600));
    s.push_back(Answer("A8 again", "A8", "64 01", 600));
    return s;
}

Steps HandsetSim::FamilyRead(int slot) {
    const int baud = Baud();
    switch (family) {
        case Family::E:
        case Family::AB: {
            Steps s = OpeningEAB(baud);
            Bytes request = H("D1 01 0C 08 02 02 00");
            // The read request is the seven-byte prefix plus the slot as its last byte.
            request.push_back(static_cast<std::uint8_t>(slot));
            // An empty slot: Type-E the tempo and a note count of 0; Type-AB
            // no title and three parts of their end markers alone.
            const Bytes stream =
                family == Family::E
                    ? hs::TypeEStream(slot, Holds(E, slot) ? E[slot] : hs::TypeEData(120, {}))
                    : hs::TypeABStream(Holds(AB, slot) ? AB[slot] : hs::TypeABBuffer(slot, {}, 0x8A, {}));
            s.push_back(Answer("read request", request, {stream}, baud));
            return s;
        }
        case Family::S:
        case Family::O:
        case Family::AA: {
            Steps s{Answer(
                "query",
                "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0E 04 05 04 0B "
                "04 01 00 00 00 00 00 00",
                "6C 0D 00 02 00 07", baud)};
            // Type-AA shares the query, then opens as in AAOpen and reads only the asked slot.
            if (family == Family::AA) {
                s += AAOpen(baud);
                return s + AASlot(slot, baud);
            }
            s.push_back(Answer("model probe", H("D1 06 0F 01 01 00"),
                               {With("D1 06 0F 04 07 0E", 4, family == Family::S ? 0x07 : 0x01)}, baud));
            s.push_back(
                Answer("select", "D1 06 0F 02 01 00 00 01 00 01", "D1 06 0F 02 01 00 00 01 00 01", baud));
            const int i = slot - 1;
            if (family == Family::S) {
                // An empty slot: a header of 0 notes without a title, no note data.
                if (!S.count(slot)) S[slot] = {hs::TypeSHead(slot, 0, 6, {}), hs::TypeSNotes({})};
                const auto& st = S[slot];
                // The header and data requests use 2i + 7 and 2i + 8 in byte 9, as in ReadSOSteps.
                // Their replies are framed with HeadByteS(slot) and the byte after it.
                s.push_back(Answer("S header request", With("D1 06 0F 02 01 00 00 06 00 00", 9, 2 * i + 7),
                                   {hs::TypeSFrame(hs::HeadByteS(slot), st[0])}, baud));
                s.push_back(Answer("S data request", With("D1 06 0F 02 01 00 00 06 00 00", 9, 2 * i + 8),
                                   {hs::TypeSFrame(hs::HeadByteS(slot) + 1, st[1])}, baud));
            } else {
                // An empty slot: 54 silent steps, no title.
                s.push_back(Answer("O read request", With("D1 06 0F 02 01 00 00 05 00 00", 9, slot),
                                   {Holds(O, slot) ? O[slot] : hs::TypeOFrame(slot, {}, {})}, baud));
            }
            return s;
        }
        case Family::AD: {
            Steps s{
                Answer("read start", "D1 09 01 01 00 00 00 00 00", "D1 09 01 01 00 00 00 00 02 00", 9600)};
            // The songs in slot order, from the first; an empty slot is a
            // song without a title whose three parts hold no event.
            for (int k = 1; k <= slot; ++k) {
                const hs::TypeADSong song = AD.count(k) ? AD[k] : hs::TypeADSong{};
                s.push_back(Answer(k == 1 ? "first song" : "next song",
                                   H(k == 1 ? "D1 09 01 01 01 00 00 00 00" : "D1 09 01 01 02 00 00 00 00"),
                                   {hs::TypeADSongStream(song)}, 9600));
            }
            return s;
        }
        case Family::AC: {
            Steps s{
                Answer("read 1", "D1 01 0D 08 04 00 00 00 00 00 00 00 00", "D1 01 0D 00 04 00 01", 9600),
                Answer("read 2", "D1 01 0D 08 04 00 01 00 00 00 00 00 00", "D1 01 0D 00 04 00 02", 9600),
            };
            Bytes slotFrame = H("D1 01 0D 08 04 00 02 00 01 00 00 00 00");
            // The slot is reduced modulo 20 and split into a sixteens and a units byte: slot 18
            // gives 1 and 2, and slot 20 gives 0 and 0.
            slotFrame[9] = static_cast<std::uint8_t>((slot % 20) / 16);
            slotFrame[10] = static_cast<std::uint8_t>((slot % 20) % 16);
            s.push_back(Answer(
                "slot", slotFrame,
                {H("D1 01 0D 00 06 00 00 00 08 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02")},
                9600));
            s.push_back(Answer(
                "slot answer",
                "D1 01 0D 08 06 00 00 03 0C 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02 00",
                "D1 01 0D 00 04 00 03", 9600));
            for (int n = 0x03; n <= 0x0E; ++n) {
                // An empty slot: three parts of filler records and no title.
                const Bytes image =
                    Holds(AC, slot) ? AC[slot] : hs::UntitledTypeAC(hs::TypeACImage(slot, 0x0C, u"", {}));
                // Steps 03 to 0D are answered with the next step number in byte 6; step 0E is
                // answered with the whole song stream.
                Bytes reply = n < 0x0E ? With("D1 01 0D 00 04 00 00", 6, n + 1) : hs::TypeACSongStream(image);
                s.push_back(Answer("step " + std::to_string(n),
                                   With("D1 01 0D 08 04 00 00 00 00 00 00 00 00", 6, n), {reply}, 9600));
            }
            return s;
        }
        case Family::AC2: {
            Steps s{Answer("read open", "D1 03 05 04", "A1 01", 600)};
            Bytes pinFrame = H("A2 01");
            for (char c : pin)
                pinFrame.push_back(static_cast<std::uint8_t>(0x90 + (c == '0' ? 10 : c - '0')));
            pinFrame = hs::Cat({pinFrame, H("A2 02 A2 03")});
            // No reply is given; the program goes on to the mode frame.
            s.push_back(Answer("PIN", pinFrame, {}, 9600));
            s.push_back(Answer("mode", "D1 03 06 00", "D1 03 06 01 02", 9600));
            // The handset's songs by their numbers; after its last song the
            // walk comes round to its first again. A slot it holds no song
            // of is never met: the walk comes round once.
            bool first = true;
            // first is shared across songs, so only the very first block of the read is asked for
            // with FE 0F 07 02.
            const auto song = [&](int n, const Bytes& mld) {
                const auto blocks = hs::MldBlocks(mld, n);
                for (std::size_t b = 0; b < blocks.size(); ++b) {
                    s.push_back(Answer("song " + std::to_string(n) + " block " + std::to_string(b),
                                       H(first ? "FE 0F 07 02" : "FE 0F 07 01 00"), {blocks[b]}, 9600));
                    first = false;
                }
            };
            // The walk stops after the asked slot's song.
            for (const auto& [n, mld] : AC2) {
                song(n, mld);
                if (n == slot) break;
            }
            // When the slot holds no song, the walk has sent every song, and the first is sent
            // once more as the walk comes round. An empty map sends no song before the close.
            if (!AC2.count(slot) && !AC2.empty()) song(AC2.begin()->first, AC2.begin()->second);
            s.push_back(Answer("close", "A9 01", "A9 02", 9600));
            return s;
        }
    }
    // Reached only for a value outside the enum.
    return {};
}

Steps HandsetSim::FamilyWrite(int slot) {
    const int baud = Baud();
    switch (family) {
        case Family::E: {
            Steps s = OpeningEAB(baud);
            Bytes head = H("D1 01 0C 08 02 04 00 00 00 00");
            // The slot goes into byte 7 of the ten-byte write header.
            head[7] = static_cast<std::uint8_t>(slot);
            Step w = Takes("write", head, baud);
            // body gives the length of what follows the expected prefix, and taken receives the
            // whole frame once it has come.
            w.body = [](const Bytes& after) { return hs::TypeEWriteBody(after); };
            // The stored data starts after the ten-byte header, the part TypeEStream puts back
            // behind a reply header.
            w.taken = [this, slot](const Bytes& f) { E[slot] = Bytes(f.begin() + 10, f.end()); };
            s.push_back(w);
            return s;
        }
        case Family::AB: {
            Steps s = OpeningEAB(baud);
            Step w = Takes("write", H("D1 01 0C 08 02 04"), baud);
            w.body = [](const Bytes& after) { return hs::TypeABWriteBody(after); };
            w.taken = [this](const Bytes& f) {
                const Bytes buffer(f.begin() + 6, f.end());
                // The buffer starts after the six-byte prefix, and its byte 5 picks the slot. A
                // buffer of five bytes or fewer is stored under 0.
                AB[buffer.size() > 5 ? buffer[5] : 0] = buffer;
            };
            s.push_back(w);
            return s;
        }
        case Family::S:
        case Family::O:
        case Family::AA: {
            Steps s{
                Answer("hello answer",
                       "6C 0D 00 02 00 07 00 0F 00 00 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0E 04 05 "
                       "04 0B 04 01 "
                       "00 00 00 00 00 00",
                       family == Family::S   ? "D1 06 0F 01 07 0E"
                       : family == Family::O ? "D1 06 0F 01 01 0E"
                                             : "D1 06 0F 01 09 0E",
                       baud),
            };
            if (family == Family::S) {
                s.push_back(Answer("write open", "D1 06 0F 04 01 00", "D1 06 0F 02 01 00 00 01 00 01", baud));
                const int h = hs::HeadByteS(slot);
                Step head = Answer("S header frame", With("D1 06 0F 05 01 00 00 06 00 00", 9, h),
                                   {With("D1 06 0F 02 01 00 00 06 00 00", 9, h + 1)}, baud);
                head.body = [](const Bytes& after) { return hs::TypeSHeadBody(after); };
                // Both halves are stored from byte 10 on, into the pair that FamilyRead frames
                // again.
                head.taken = [this, slot](const Bytes& f) { S[slot][0] = Bytes(f.begin() + 10, f.end()); };
                Step data = Answer("S data frame", With("D1 06 0F 05 01 00 00 06 00 00", 9, h + 1),
                                   {With("D1 06 0F 02 01 00 00 06 00 00", 9, h + 1)}, baud);
                data.body = [](const Bytes& after) { return hs::TypeSDataBody(after); };
                data.taken = [this, slot](const Bytes& f) { S[slot][1] = Bytes(f.begin() + 10, f.end()); };
                s.push_back(head);
                s.push_back(data);
            } else if (family == Family::O) {
                s.push_back(Answer("write open", "D1 06 0F 04 01 00", "D1 06 0F 02 01 00 00 01 00 01", baud));
                Step w = Takes("O frame", H("D1 06 0F 05 01 00 00 05 00"), baud);
                w.body = [](const Bytes& after) -> std::optional<std::size_t> {
                    // The prefix stops before the slot byte, so the body skips that byte and
                    // counts it back with the 1. Fewer than three bytes cannot be sized yet.
                    if (after.size() < 3) return std::nullopt;
                    return 1 + *hs::TypeOBody(Bytes(after.begin() + 1, after.end()));
                };
                // The whole frame is stored under its slot byte, as FamilyRead sends it back
                // unchanged.
                w.taken = [this](const Bytes& f) { O[f[9]] = f; };
                s.push_back(w);
            } else {
                const char* open[][2] = {
                    {"D1 06 0F 04 08 00", "D1 06 0F 09 00 02"},
                    {"D1 06 0F 0A 00 02", "D1 06 0F 0D 00 02 0F 0F 00 0E"},
                    {"D1 06 0F 0C 00 02 09 0D 00 08", "D1 06 0F 02 00 04 00 00 00 00"},
                    {"D1 06 0F 0E 00 04", "D1 06 0F 02 00 08 00 00 00 00"},
                    {"D1 06 0F 0E 00 08", "D1 06 0F 02 01 00 00 01 00 01"},
                    {"D1 06 0F 0E 01 00", "D1 06 0F 02 08 00 00 00 00 00"},
                    {"D1 06 0F 0E 08 00", "D1 06 0F 02 00 01 00 08 00 00 00 00"},
                };
                for (const auto& x : open)
                    s.push_back(Answer(std::string("write ") + x[0], x[0], x[1], baud));
                // The program sends every slot that holds a song, the new one
                // in its place, in slot order; each image is acknowledged.
                int images = 0;
                for (int j = 1; j <= 10; ++j)
                    if (j == slot || (AA.count(j) && !AA[j].empty())) ++images;
                for (int k = 0; k < images; ++k) {
                    Step img = Answer("image " + std::to_string(k + 1), H("D1 06 0F 05 00 01 00 08 00 00 00"),
                                      {H("D1 06 0F 02 00 01 00 08 00 00 00 00")}, baud);
                    img.body = [](const Bytes& after) { return hs::TypeAAImageBody(after); };
                    // Each image is stored under its byte 11 plus one, the one-based slot that
                    // AASlot reads.
                    img.taken = [this](const Bytes& f) { AA[f[11] + 1] = f; };
                    s.push_back(img);
                }
                s.push_back(Takes("AA close", H("D1 06 0F 0E 00 01 00 08"), baud));
            }
            return s;
        }
        case Family::AD: {
            Step w = Answer("write", H("D1 09 01 01 03"), {H("D1 09 01 01 03")}, 9600);
            w.body = [](const Bytes& after) { return hs::TypeADWriteBody(after); };
            w.taken = [this](const Bytes& f) {
                const Bytes img(f.begin() + 5, f.end());
                const hs::TypeADImage r = hs::ReadTypeADImage(img);
                // The image starts after the five-byte header. Its byte 5 plus one is the slot,
                // and an image too short to have it is stored under 0.
                const int to = img.size() > 5 ? img[5] + 1 : 0;
                AD[to] = r.song;
                ADWritten[to] = img;
            };
            return {w, Takes("write end", H("D1 09 01 00 02 00 00 00 00"), 9600)};
        }
        case Family::AC: {
            Step w =
                Answer("write", H("D1 01 0D 00 06 0C 01 05 08 00 06 00 02"), {H("D1 01 0D 08 06 0C")}, 9600);
            // The length is fixed: kImageAC less the thirteen-byte prefix.
            w.body = [](const Bytes&) { return std::optional<std::size_t>(hs::kImageAC - 13); };
            // The frame is stored under the slot that ReadTypeACImage finds in it.
            w.taken = [this](const Bytes& f) { AC[hs::ReadTypeACImage(f).slot] = f; };
            return {w, Answer("close", "D1 01 0D 00 03", "D1 01 0D 08 03", 9600)};
        }
        case Family::AC2: {
            Step open = Answer("write open", "D1 03 05 05", "A1 01", 600);
            // A2 03 is sent at 9600 after A1 01, and only once Keyed(1) is true.
            open.then = {H("A2 03")};  // the PIN keyed on the handset, at 9600
            open.thenBaud = 9600;
            open.thenUntil = [this] { return Keyed(1); };
            Steps s{open, Answer("mode", "D1 03 06 00", "D1 03 06 01 02", 9600)};
            for (int b = 0; b < 4; ++b) {
                Step blk =
                    Answer("block " + std::to_string(b), H(b == 0 ? "FE 0F 07 00 00" : "FE 0F 07 00 01"),
                           {H("FE 0F 07 01 00")}, 9600);
                // Each block is 1009 bytes in all, the five-byte prefix included.
                blk.body = [](const Bytes&) { return std::optional<std::size_t>(1009 - 5); };
                blk.taken = [this, slot, b](const Bytes& f) {
                    // Blocks are stored under the written slot and their index, not parsed.
                    AC2Written[slot][static_cast<std::size_t>(b)] = f;
                };
                s.push_back(blk);
            }
            s.push_back(Answer("close", "A9 01", "A9 02", 9600));
            return s;
        }
    }
    // Reached only for a value outside the enum.
    return {};
}

}  // namespace fonel::test
