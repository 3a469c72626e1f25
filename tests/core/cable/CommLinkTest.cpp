#include <gtest/gtest.h>

#include "cable/CommLink.h"
#include "cable/CommSettings.h"
#include "CableTestSupport.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"

namespace fonel {
namespace {

using test::ScriptedSerialPort;

std::string U8(const std::u16string& s) { return ToUtf8(s); }

// A link over a scripted port on a fake clock, timing at a tenth.
struct LinkFixture {
    FakeClock clock;
    ScriptedSerialPort port{clock};
    CommLog log;
    CommTiming timing = CommTiming{}.Scaled(0.1);
    CommLink link{port, clock, log, timing};
    LinkFixture() {
        link.sleep = [this](std::int64_t ms) { clock.Advance(ms); };
        link.OpenPort("/dev/ttyS0", u"600,E,8,1");
        log.LogClr();
    }
    // The log after its heading line.
    std::string Lines() const {
        std::u16string t = log.Text();
        return U8(t.substr(t.find(u"\r\n") + 2));
    }
};

TEST(CommLinkTest, SendByteGoesOutInBlocksOf50) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> blocks;
    } cases[] = {{120, {50, 50, 20}}, {50, {50}}, {51, {50, 1}}, {3, {3}}, {0, {}}};
    for (const auto& c : cases) {
        LinkFixture f;
        Bytes b(c.size);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
        f.link.SendByte(b);
        std::vector<std::size_t> sizes;
        Bytes joined;
        for (const auto& w : f.port.writes) {
            sizes.push_back(w.size());
            joined.insert(joined.end(), w.begin(), w.end());
        }
        EXPECT_EQ(sizes, c.blocks) << c.size << " bytes";
        EXPECT_EQ(joined, b) << c.size << " bytes";
        EXPECT_EQ(f.Lines(), "") << "sending logs nothing";
    }
}

// One table for the waits that end on data.
TEST(CommLinkTest, WaitsOnData) {
    struct Case {
        const char* name;
        const char* pattern;                                // RecvByte pattern, or "" for RecvByte2
        int count;                                          // RecvByte2 count
        std::vector<std::pair<int, const char*>> arrivals;  // ms, bytes
        const char* result;                                 // pattern (or buffer) afterwards
        const char* log;
    } cases[] = {
        {"split reply", "64 01", 0, {{10, "64"}, {20, "01"}}, "64 01", "<64 01 \r\n"},
        {"pattern straddles two reads",
         "6C 0D FF FF",
         0,
         {{10, "00 6C 0D"}, {30, "12 34"}},
         "6C 0D 12 34",
         "<00 6C 0D 12 34 \r\n"},
        {"wildcards filled",
         "6C 0D FF FF",
         0,
         {{10, "00 6C 0D 12 34"}},
         "6C 0D 12 34",
         "<00 6C 0D 12 34 \r\n"},
        // The first 6C fills nothing: the real reply later matches on its own bytes.
        {"failed partial match, then the reply",
         "6C FF 02",
         0,
         {{10, "6C 11 05"}, {20, "6C 22 02"}},
         "6C 22 02",
         "<6C 11 05 6C 22 02 \r\n"},
        {"first byte is literal", "FF 01", 0, {{10, "00 01 FF 01"}}, "FF 01", "<00 01 FF 01 \r\n"},
        {"bytes logged as they came", "0D", 0, {{10, "06 00 01 02 0D"}}, "0D", "<06 00 01 02 0D \r\n"},
        {"counted wait cuts at the count", "", 3, {{10, "64 02 05 07"}}, "64 02 05", "<64 02 05 07 \r\n"},
        {"counted wait over two reads", "", 3, {{10, "64"}, {20, "02 05"}}, "64 02 05", "<64 02 05 \r\n"},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        for (auto& [ms, hex] : c.arrivals) f.port.ArriveAt(ms, HexBytes(hex));
        Bytes got;
        bool ok;
        if (*c.pattern) {
            got = HexBytes(c.pattern);
            ok = f.link.RecvByte(got, HexBytes("A8"), false);
        } else {
            ok = f.link.RecvByte2(got, HexBytes("64 02 07"), c.count, false);
        }
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(U8(byte2Str(got)), c.result) << c.name;
        EXPECT_EQ(f.Lines(), c.log) << c.name;
        EXPECT_TRUE(f.port.writes.empty()) << c.name << ": nothing re-sent";
    }
}

TEST(CommLinkTest, SilenceResendsThreeTimesThenTimesOut) {
    LinkFixture f;
    Bytes pattern = HexBytes("64 01");
    const Bytes request = HexBytes("A8");
    EXPECT_FALSE(f.link.RecvByte(pattern, request, false));
    EXPECT_EQ(f.port.writes, std::vector<Bytes>(3, request));
    EXPECT_EQ(f.clock.now, 4 * f.timing.waitMs) << "gives up after the fourth silence";
    EXPECT_EQ(f.Lines(), "<\r\n<\r\n<\r\n<" + U8(std::u16string(kTimeOutLine)) + "\r\n");
    EXPECT_EQ(U8(byte2Str(pattern)), "64 01") << "the pattern is left as it was";
}

TEST(CommLinkTest, ResendThenReply) {
    LinkFixture f;
    f.port.onWrite = [&](const Bytes&) { f.port.ArriveIn(5, HexBytes("6C 03")); };
    Bytes pattern = HexBytes("6C 03");
    EXPECT_TRUE(f.link.RecvByte(pattern, HexBytes("64 03 97 92 99 95 64 04"), false));
    EXPECT_EQ(f.port.writes.size(), 1u);
    EXPECT_EQ(f.Lines(), "<\r\n<6C 03 \r\n");
}

TEST(CommLinkTest, NoResendFailsAtTheFirstSilenceAndSendsNothing) {
    for (const char* request : {"00", "A8"}) {
        LinkFixture f;
        Bytes pattern = HexBytes("A3");
        EXPECT_FALSE(f.link.RecvByte(pattern, HexBytes(request), true)) << request;
        EXPECT_TRUE(f.port.writes.empty()) << request;
        EXPECT_EQ(f.clock.now, f.timing.waitMs) << request;
        EXPECT_EQ(f.Lines(), "<" + U8(std::u16string(kShortTimeOutLine)) + "\r\n") << request;
    }
}

// A handset that talks without ever sending the pattern: re-sends each time
// the count passes 9, 19, 29 ..., retry-out when it passes 49, whatever the
// size of the chunks.
TEST(CommLinkTest, ChatterResendsAndRetriesOut) {
    struct Case {
        std::size_t chunk;
        std::size_t resends;
        std::size_t bytesTaken;
    } cases[] = {{1, 5, 49}, {7, 5, 49}, {10, 5, 50}, {49, 1, 49}, {60, 1, 60}};
    for (const auto& c : cases) {
        LinkFixture f;
        for (int i = 0; i < 100; ++i) f.port.ArriveAt(10 * (i + 1), Bytes(c.chunk, 0x55));
        Bytes pattern = HexBytes("64 01");
        EXPECT_FALSE(f.link.RecvByte(pattern, HexBytes("A8"), false)) << "chunks of " << c.chunk;
        EXPECT_EQ(f.port.writes.size(), c.resends) << "chunks of " << c.chunk;
        const std::string lines = f.Lines();
        EXPECT_NE(lines.find(U8(std::u16string(kRetryOutLine))), std::string::npos)
            << "chunks of " << c.chunk;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '5') / 2, static_cast<long>(c.bytesTaken))
            << "chunks of " << c.chunk;
    }
}

// A wait that does not re-send is never failed by the re-send threshold:
// noise before the reply, or a reply of any length in pieces of any size,
// is judged by the bytes held; only silence ends the wait.
TEST(CommLinkTest, NoResendWaitsJudgeTheBytesTheyHold) {
    {
        LinkFixture f;
        f.port.ArriveAt(10, Bytes(12, 0x55));
        f.port.ArriveAt(20, HexBytes("64"));
        f.port.ArriveAt(30, HexBytes("01"));
        Bytes pattern = HexBytes("64 01");
        EXPECT_TRUE(f.link.RecvByte(pattern, HexBytes("A8"), true)) << f.Lines();
        EXPECT_TRUE(f.port.writes.empty());
    }
    {
        LinkFixture f;
        f.port.ArriveAt(10, Bytes(12, 0x55));
        Bytes pattern = HexBytes("64 01");
        EXPECT_FALSE(f.link.RecvByte(pattern, HexBytes("A8"), true));
        EXPECT_TRUE(f.port.writes.empty());
        EXPECT_EQ(f.clock.now, 10 + f.timing.waitMs) << "the silence ends it";
        EXPECT_NE(f.Lines().find(U8(std::u16string(kShortTimeOutLine))), std::string::npos);
    }
    // The 33-byte echo of a probe, in pieces of 1 to 7 bytes.
    const Bytes echo = HexBytes(
        "D1 01 0D 08 02 01 00 02 00 03 00 02 00 00 07 08 00 00 09 00 00 05 00 02 00 04 00 08 01 00 02 00 08");
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        LinkFixture f;
        int at = 10;
        for (std::size_t i = 0; i < echo.size(); i += piece, at += 10)
            f.port.ArriveAt(at, Bytes(echo.begin() + static_cast<long>(i),
                                      echo.begin() + static_cast<long>(std::min(echo.size(), i + piece))));
        Bytes pattern = echo;
        EXPECT_TRUE(f.link.RecvByte(pattern, HexBytes("D1 01 0C 08 02 01"), true))
            << "pieces of " << piece << "\n"
            << f.Lines();
        EXPECT_TRUE(f.port.writes.empty()) << "pieces of " << piece;
    }
}

// A wait that re-sends does so for noise only: a reply coming in pieces is
// never cut short by a re-send of its request.
TEST(CommLinkTest, ReplyInPiecesIsNotResent) {
    const Bytes answer = HexBytes("55 6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D 01 02 03 04 05");
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        LinkFixture f;
        int at = 10;
        for (std::size_t i = 0; i < answer.size(); i += piece, at += 10)
            f.port.ArriveAt(at,
                            Bytes(answer.begin() + static_cast<long>(i),
                                  answer.begin() + static_cast<long>(std::min(answer.size(), i + piece))));
        Bytes pattern = HexBytes("6C 0D 00 02 00 07 FF FF 00 00 00 FF FF FF 00 0D FF FF FF FF FF");
        EXPECT_TRUE(f.link.RecvByte(pattern, HexBytes("B3 0D"), false)) << "pieces of " << piece;
        EXPECT_EQ(U8(byte2Str(pattern)), "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D 01 02 03 04 05");
        EXPECT_TRUE(f.port.writes.empty()) << "pieces of " << piece << "\n" << f.Lines();
    }
    // Noise before the reply still counts: nine bytes of it re-send once.
    LinkFixture f;
    f.port.ArriveAt(10, Bytes(9, 0x55));
    f.port.ArriveAt(20, HexBytes("64 01"));
    Bytes pattern = HexBytes("64 01");
    EXPECT_TRUE(f.link.RecvByte(pattern, HexBytes("A8"), false));
    EXPECT_EQ(f.port.writes, std::vector<Bytes>{HexBytes("A8")});
}

// A handset that trickles a byte just before each time-out would keep a wait
// alive for minutes; the overall deadline ends it.
TEST(CommLinkTest, OverallDeadlineEndsATricklingHandset) {
    LinkFixture f;
    for (int i = 1; i <= 100; ++i) f.port.ArriveAt(i * (f.timing.waitMs - 1), HexBytes("55"));
    Bytes buf;
    EXPECT_FALSE(f.link.RecvByte2(buf, HexBytes("00"), 100, true));
    EXPECT_LE(f.clock.now, f.timing.overallMs);
    EXPECT_GE(f.clock.now, f.timing.overallMs - f.timing.waitMs);
    EXPECT_NE(f.Lines().find(U8(std::u16string(kTimeOutLine))), std::string::npos);
}

TEST(CommLinkTest, CancelEndsAWait) {
    LinkFixture f;
    f.link.Cancel();
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(f.link.RecvByte(pattern, HexBytes("A8"), false));
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_NE(f.Lines().find(U8(std::u16string(kCancelLine))), std::string::npos);
}

// The PIN is hidden by the frame that carries it (its "64 03"), found across
// reads, and by its key bytes wherever they stand: a lost or a stray byte
// never shows a digit. Without the mask the bytes show as they came.
TEST(CommLinkTest, CountedWaitHidesThePin) {
    struct Case {
        const char* name;
        std::vector<const char*> reads;
        const char* log;
    } cases[] = {
        {"split frame", {"64 03 91", "92 93 9A 64 04"}, "<64 03 ** ** ** ** 64 04 \r\n"},
        {"header split", {"64", "03 91 92 93 9A 64 04"}, "<64 03 ** ** ** ** 64 04 \r\n"},
        {"a stray byte first", {"00 64 03 97 92 99 95 64"}, "<00 64 03 ** ** ** ** 64 \r\n"},
        {"the header's 64 lost", {"03 97 92 99 95 64 04 00"}, "<03 ** ** ** ** 64 04 00 \r\n"},
        {"the header's 03 lost", {"64 97 92 99 95 64 04 00"}, "<64 ** ** ** ** 64 04 00 \r\n"},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        int at = 10;
        for (const char* r : c.reads) f.port.ArriveAt(at += 10, HexBytes(r));
        f.link.HidePin(true);
        Bytes buf;
        EXPECT_TRUE(f.link.RecvByte2(buf, HexBytes("00"), 8, true)) << c.name;
        EXPECT_EQ(buf.size(), 8u) << c.name << ": the caller still gets the bytes";
        EXPECT_EQ(f.Lines(), c.log) << c.name;
    }
    LinkFixture f;
    f.port.ArriveAt(10, HexBytes("64 03 91 92"));
    Bytes buf;
    EXPECT_TRUE(f.link.RecvByte2(buf, HexBytes("00"), 4, true));
    EXPECT_EQ(f.Lines(), "<64 03 91 92 \r\n");
}

TEST(CommLinkTest, SpeedChangeStaysOnTheOpenPort) {
    LinkFixture f;
    EXPECT_TRUE(f.link.ChangeSpeed(u"9600,E,8,1"));
    EXPECT_EQ(f.port.opened.size(), 1u) << "no close and reopen";
    EXPECT_EQ(f.port.changed, std::vector<SerialSettings>{(SerialSettings{9600, 'E', 8, 1})});
    EXPECT_TRUE(f.link.PortOpen());
    // A text the handsets do not use leaves the port as it is.
    EXPECT_FALSE(f.link.ChangeSpeed(u"19200,E,8,1"));
    EXPECT_FALSE(f.link.ChangeSpeed(u"600,N,8,1"));
    EXPECT_EQ(f.port.changed.size(), 1u);
    EXPECT_EQ(f.link.Settings().baud, 9600);
}

// A stop takes effect between the 50-byte blocks of a long write; a frame of
// one block goes out whole even after a stop (the end frame).
TEST(CommLinkTest, StopTakesEffectBetweenBlocks) {
    LinkFixture f;
    f.port.onWrite = [&](const Bytes&) { f.link.Cancel(); };
    EXPECT_FALSE(f.link.SendByte(Bytes(2000, 0x11)));
    EXPECT_EQ(f.port.writes.size(), 1u);
    EXPECT_NE(f.Lines().find(U8(std::u16string(kCancelLine))), std::string::npos);
    EXPECT_TRUE(f.link.SendByte(HexBytes("1F 07 0D")));
    EXPECT_EQ(f.port.writes.back(), HexBytes("1F 07 0D"));
}

// What the receivers and the driver's pauses use.
TEST(CommLinkTest, ReceiverReadsAndPauses) {
    LinkFixture f;
    f.port.ArriveAt(50, HexBytes("D1 01"));
    EXPECT_TRUE(f.link.ReadChunk(f.timing.tickMs));
    EXPECT_EQ(f.link.gLastChunk, HexBytes("D1 01"));
    EXPECT_FALSE(f.link.gTimeOut);
    EXPECT_EQ(f.clock.now, 50);
    EXPECT_FALSE(f.link.ReadChunk(f.timing.tickMs));
    EXPECT_TRUE(f.link.gTimeOut);
    EXPECT_EQ(f.clock.now, 50 + f.timing.tickMs);

    f.link.Pause(f.timing.pauseMs);
    EXPECT_EQ(f.clock.now, 50 + f.timing.tickMs + f.timing.pauseMs);
    f.link.Cancel();
    f.link.Pause(f.timing.pauseMs);
    EXPECT_EQ(f.clock.now, 50 + f.timing.tickMs + f.timing.pauseMs) << "a cancel ends a pause";
    EXPECT_EQ(f.Lines(), "") << "reads of the receivers log nothing themselves";
}

TEST(CommLogTest, ClearsAtItsSizeAndKeepsBytes) {
    CommLog log;
    log.LogClr();
    const std::u16string head = std::u16string(kCommLogHeading) + u"\r\n";
    EXPECT_EQ(log.Text(), head);
    std::vector<std::pair<bool, std::u16string>> seen;
    log.SetListener([&](bool cleared, const std::u16string& t) { seen.push_back({cleared, t}); });

    log.LogSet(std::u16string(kCommLogLimit - head.size(), u'x'));
    EXPECT_EQ(log.Size(), kCommLogLimit);
    log.LogSet(u"y");  // 30000 characters held: not yet cleared
    EXPECT_EQ(log.Size(), kCommLogLimit + 1);
    log.LogSet(u"0D ");  // 30001 held: cleared to the heading first
    EXPECT_EQ(log.Text(), head + u"0D ");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], std::make_pair(true, head));
    EXPECT_EQ(seen[3], std::make_pair(false, std::u16string(u"0D ")));

    log.LogSet(u"abc", 0);
    EXPECT_EQ(log.Text(), u"abc");
}

}  // namespace
}  // namespace fonel
