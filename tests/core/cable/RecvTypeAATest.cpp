// The Type-AA receiver over a scripted port: slots as a handset keeps them,
// sent block by block as the handset does, the next block only after the
// receiver asks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CableTestSupport.h"
#include "HandsetData.h"
#include "cable/RecvCommon.h"
#include "cable/RecvTypeAA.h"
#include "codecs/TypeAA.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"

namespace fonel {
namespace {

using test::ScriptedSerialPort;

// Builds the tune text for a given note count: the token joined n times, and an empty string when
// n is zero or less.
std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

// The blocks of a slot image, split by their length fields.
std::vector<Bytes> Blocks(const Bytes& image) {
    // Walks the image block by block. Each block is a 14-byte header plus twice the count that
    // GetPair reads at pos + 12, clipped to the bytes left, so a cut image ends in a short last
    // block. Fewer than 14 bytes left ends the walk, dropping them. For example, a count of 98
    // gives 14 + 196 = 210 bytes, so the next block starts at 210.
    std::vector<Bytes> out;
    std::size_t pos = 0;
    while (pos + 14 <= image.size()) {
        const std::size_t size =
            std::min(image.size() - pos, 14 + 2 * static_cast<std::size_t>(GetPair(image, pos + 12)));
        out.emplace_back(image.begin() + static_cast<long>(pos),
                         image.begin() + static_cast<long>(pos + size));
        pos += size;
    }
    return out;
}

// Wraps a link over a scripted port with a fake clock, so waits advance the clock and not real
// time. Timings are scaled to a tenth. The write hook plays the handset: each write that equals
// request exactly bumps requests, and the nth such write makes later[n-1] arrive 30 ms on. Writes
// past later.size() are counted but get no reply.
struct AAFixture {
    FakeClock clock;
    ScriptedSerialPort port{clock};
    CommLog log;
    CommTiming timing = CommTiming{}.Scaled(0.1);
    CommLink link{port, clock, log, timing};
    CommRecord rec;
    RecvAA recv;
    std::vector<Bytes> later;  // blocks the handset sends on each next-block request
    int requests = 0;
    Bytes request;  // the request the handset answers
    AAFixture() {
        // Sleeps advance the fake clock, so a receiver's pauses show as elapsed time that the
        // tests can bound.
        link.sleep = [this](std::int64_t ms) { clock.Advance(ms); };
        link.OpenPort("/dev/ttyS0", u"600,E,8,1");
        // Clears what opening the port logged, so Lines holds only the reception.
        log.LogClr();
        port.onWrite = [this](const Bytes& b) {
            // Any other bytes written get no answer, so a malformed request stalls the exchange.
            if (b != request) return;
            ++requests;
            if (static_cast<std::size_t>(requests) <= later.size()) port.ArriveIn(30, later[requests - 1]);
        };
        // Filled beforehand so the tests can see that a failed or empty read leaves no stale bytes
        // behind.
        rec.gCommBuf = {9, 9, 9, 9};  // the previous song's bytes
    }
    // The handset's reply for slot: lead bytes, then its first block; the
    // later blocks each after a request.
    void Slot(const Bytes& image, int slot, const Bytes& lead = {}) {
        // Byte 11 of the request carries the 0-based slot: slot 4 goes as 3.
        request = HexBytes(kAANextBlock);
        request[11] = static_cast<std::uint8_t>(slot - 1);
        // The image must hold at least 14 bytes, so that blocks[0] exists.
        std::vector<Bytes> blocks = Blocks(image);
        Bytes first = lead;
        first.insert(first.end(), blocks[0].begin(), blocks[0].end());
        // The first block in pieces; the first piece too short to find the
        // header in, so what comes first must not decide.
        const std::size_t a = std::min(first.size(), lead.size() + 4), half = std::max(a, first.size() / 2);
        port.ArriveIn(20, Bytes(first.begin(), first.begin() + static_cast<long>(a)));
        port.ArriveIn(30,
                      Bytes(first.begin() + static_cast<long>(a), first.begin() + static_cast<long>(half)));
        port.ArriveIn(40, Bytes(first.begin() + static_cast<long>(half), first.end()));
        // Each remaining block waits for one matching request.
        later.assign(blocks.begin() + 1, blocks.end());
    }
    // Drops the log's first line. With no line end, find gives npos, and npos + 2 wraps to 1, so
    // only one character is dropped.
    std::string Lines() const {
        std::u16string t = log.Text();
        return ToUtf8(t.substr(t.find(u"\r\n") + 2));
    }
};

// A slot of tempo code 5 (114 beats per minute).
Bytes Encode(std::u16string_view text, std::u16string_view title, int slot) {
    // Tempo code 5; the tests below expect it read back as 114.
    return test::hs::TypeAAImage(slot, test::hs::Sjis(title), 5, test::hs::ParseTune(text));
}

// Each case builds a tune of exactly c.notes notes: one repeat of the three-token string per three
// notes, plus one E中ミ per note left over. So 139 notes is 46 repeats and one E中ミ.
TEST(RecvTypeAATest, SlotsOfOneAndMoreBlocks) {
    struct Case {
        const char* name;
        int notes;
        int slot;
        const char16_t* title;
        const char* lead;  // bytes before the header
        int requests;      // next-block requests sent
        const char* nameAfter;
    } cases[] = {
        {"one block", 10, 1, u"着メロ", "", 0, "着メロ"},
        {"two blocks", 60, 3, u"Song", "", 1, "Song"},
        {"untitled slot 5", 5, 5, u"", "", 0, "5オリジナル着信音"},
        {"stray leading byte", 5, 2, u"T", "00", 0, "T"},
        {"noise with a D1 before the header", 5, 2, u"T", "D1 00 55", 0, "T"},
        {"three full blocks, 139 notes", 139, 10, u"", "", 2, "10オリジナル着信音"},
    };
    for (const auto& c : cases) {
        AAFixture f;
        const std::u16string text = Repeat(u"C中ド D.高ラ# I ", c.notes / 3) + Repeat(u"E中ミ ", c.notes % 3);
        const Bytes image = Encode(text, c.title, c.slot);
        // An empty lead passes no bytes instead of hex-parsing an empty string.
        f.Slot(image, c.slot, std::string(c.lead).empty() ? Bytes{} : HexBytes(c.lead));
        const std::int64_t start = f.clock.now;
        ASSERT_EQ(RecvMelodyAA(f.link, c.slot, f.rec, f.recv), AAOutcome::Received) << c.name << "\n"
                                                                                    << f.Lines();
        // Every write is a next-block request, so the request count and the write count must
        // agree.
        EXPECT_EQ(f.requests, c.requests) << c.name;
        EXPECT_EQ(static_cast<int>(f.port.writes.size()), c.requests) << c.name << ": nothing else is sent";
        EXPECT_EQ(ToUtf8(f.rec.gMusicName), c.nameAfter) << c.name;
        EXPECT_EQ(f.rec.gCommTempo, 114) << c.name;
        EXPECT_EQ(f.rec.gCommCount, c.notes) << c.name;
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAA(f.rec.gCommBuf).noteText), ToUtf8(text)) << c.name;
        // The kept image excludes the lead bytes that came before the header.
        EXPECT_EQ(f.recv.Image(), image) << c.name << ": the image is the slot's blocks, nothing around them";
        // No wait for silence: the last block ends the reception.
        EXPECT_LT(f.clock.now - start, 200 + c.requests * (f.timing.keyPauseMs + 100)) << c.name;
    }
}

// Only the pair at offset 22 changes between cases, so the tempo read back follows it alone. Codes
// 0 and 9 give 0.
TEST(RecvTypeAATest, TempoCodes) {
    struct Case {
        int code;
        double bpm;
    } cases[] = {{1, 72}, {5, 114}, {8, 150}, {0, 0}, {9, 0}};
    for (const auto& c : cases) {
        AAFixture f;
        Bytes image = Encode(u"C中ド ", u"", 1);
        PutPair(image, 22, c.code);
        f.Slot(image, 1);
        ASSERT_EQ(RecvMelodyAA(f.link, 1, f.rec, f.recv), AAOutcome::Received) << c.code;
        EXPECT_EQ(f.rec.gCommTempo, c.bpm) << "code " << c.code;
    }
}

// Each case ends as Empty or Failed. In both, the buffer preset to 9s must come back empty and no
// image length may remain.
TEST(RecvTypeAATest, EmptySlotIsToldApartFromAFailedRead) {
    struct Case {
        const char* name;
        const char* reply;  // what the handset sends ("" = nothing)
        std::size_t cut;    // for a song image: bytes that arrive
        AAOutcome outcome;
        const char* line;
    } cases[] = {
        {"empty slot", "D1 06 0F 02 00 01 00 08 00 00 00 03", 0, AAOutcome::Empty,
         "携帯電話に4曲目がはいっていません。"},
        {"empty slot after noise", "00 D1 06 0F 0E 00", 0, AAOutcome::Empty,
         "携帯電話に4曲目がはいっていません。"},
        {"silent handset", "", 0, AAOutcome::Failed, "×タイムアウトです"},
        {"slot cut inside the first block", nullptr, 40, AAOutcome::Failed, "×タイムアウトです"},
        {"slot cut inside the second block", nullptr, 250, AAOutcome::Failed, "×タイムアウトです"},
        {"only a partial frame start", "D1 06", 0, AAOutcome::Failed, "×タイムアウトです"},
    };
    for (const auto& c : cases) {
        AAFixture f;
        // A non-null reply is sent raw; an empty one sends nothing at all. A null reply sends a
        // real slot image cut to c.cut bytes, through Slot.
        if (c.reply) {
            if (*c.reply) f.port.ArriveIn(20, HexBytes(c.reply));
        } else {
            Bytes image = Encode(Repeat(u"C中ド ", 60), u"x", 4);
            image.resize(c.cut);
            f.Slot(image, 4);
        }
        EXPECT_EQ(RecvMelodyAA(f.link, 4, f.rec, f.recv), c.outcome) << c.name << "\n" << f.Lines();
        EXPECT_NE(f.Lines().find(c.line), std::string::npos) << c.name << "\n" << f.Lines();
        EXPECT_TRUE(f.rec.gCommBuf.empty()) << c.name << ": never the previous song's bytes";
        EXPECT_EQ(f.recv.imageLen, 0u) << c.name;
    }
}

// The spoiled image is fed by hand, since Slot's splitting trusts the very length fields being
// spoiled here. The first block goes alone; everything after it is one reply to the first request.
TEST(RecvTypeAATest, BlocksThatDoNotHoldTogetherFail) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"second block does not start with D1", [](Bytes& b) { b[210] = 0x00; }},
        {"count beyond the data", [](Bytes& b) { PutPair(b, 22 - 2, 200); }},
        {"first block of length 0",
         [](Bytes& b) {
             // A lone header whose count is 0: a block with no data.
             b.resize(14);
             PutPair(b, 12, 0);
         }},
    };
    for (const auto& c : cases) {
        AAFixture f;
        Bytes image = Encode(Repeat(u"C中ド ", 60), u"", 1);
        c.spoil(image);
        f.request = HexBytes(kAANextBlock);
        f.request[11] = 0;
        // Same size rule as Blocks: 14 plus twice the count, clipped.
        const std::size_t first = std::min<std::size_t>(image.size(), 14 + 2 * GetPair(image, 12));
        f.port.ArriveIn(20, Bytes(image.begin(), image.begin() + static_cast<long>(first)));
        f.later = {Bytes(image.begin() + static_cast<long>(first), image.end())};
        EXPECT_EQ(RecvMelodyAA(f.link, 1, f.rec, f.recv), AAOutcome::Failed) << c.name << "\n" << f.Lines();
        EXPECT_TRUE(f.rec.gCommBuf.empty()) << c.name;
    }
}

// The slot number is written in decimal within the message, for one and two digits alike.
TEST(RecvTypeAATest, EmptySlotLineNamesTheSlot) {
    EXPECT_EQ(ToUtf8(EmptySlotLine(3)), "携帯電話に3曲目がはいっていません。");
    EXPECT_EQ(ToUtf8(EmptySlotLine(12)), "携帯電話に12曲目がはいっていません。");
}

}  // namespace
}  // namespace fonel
