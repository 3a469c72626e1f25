// The Type-E and Type-AB receivers on a scripted port: how a stream is cut
// into title, tempo and parts, and what a short or foreign stream gives.
#include <gtest/gtest.h>

#include "CableTestSupport.h"
#include "HandsetData.h"
#include "cable/TransferDriver.h"
#include "cable/TransferE_AB.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"

namespace fonel {
namespace {

using test::ScriptedSerialPort;

struct Rx {
    FakeClock clock;
    ScriptedSerialPort port{clock};
    CommLog log;
    CommLink link{port, clock, log, CommTiming{}.Scaled(0.1)};
    Rx() { link.OpenPort("/dev/ttyS0", u"9600,E,8,1"); }
};

Bytes Pair(int v) { return {static_cast<std::uint8_t>(v >> 4), static_cast<std::uint8_t>(v & 15)}; }

// Header of slot 1, eight bytes, the title, ten bytes, the tempo code, B9,
// then the part bytes as given.
Bytes ABStream(std::string_view title, int tempoCode, std::string_view parts) {
    Bytes s = HexBytes("D1 01 0D 08 02 02 00 01 00 00 00 01 00 02 00 01 00 00");
    auto add = [&](const Bytes& b) { s.insert(s.end(), b.begin(), b.end()); };
    add(Pair(static_cast<int>(title.size())));
    for (char ch : title) add(Pair(static_cast<unsigned char>(ch)));
    add(HexBytes("00 02 00 00 00 02 00 00 00 00"));
    add(Pair(tempoCode));
    add(Pair(0xB9));
    add(HexBytes(parts));
    return s;
}

TEST(TransferReceiveTest, TypeABPartsByTheirMarkers) {
    struct Case {
        const char* name;
        const char* parts;
        std::array<long, 3> len;
        const char* part2;
    };
    const Case cases[] = {
        {"three parts", "0A 01 0F 00 0A 02 0F 01 0A 03 0F 02", {2, 4, 4}, "0F 01 0A 03"},
        {"empty middle", "0A 01 0F 00 0F 01 0A 03 0F 02", {2, 0, 6}, "0F 00 0F 01 0A 03"},
        {"empty last", "0A 01 0F 00 0A 02 0F 01 0F 02", {2, 4, 0}, ""},
        {"last marker missing", "0A 01 0F 00 0A 02 0F 01 0A 03", {2, 4, 4}, "0F 01 0A 03"},
        {"nothing after the tempo", "", {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        Rx rx;
        CommRecord rec;
        rec.gCommPartLen = {9, 9, 9};
        rx.port.ArriveIn(5, ABStream("AB", 0x8A, c.parts));
        ASSERT_TRUE(RecvMelodyAB(rx.link, rec, 1)) << c.name;
        EXPECT_EQ(rec.gCommPartLen, c.len) << c.name;
        EXPECT_EQ(byte2Str(rec.gCommPartBuf[2]), FromUtf8(c.part2)) << c.name;
        EXPECT_EQ(rec.gCommTempo, 120) << c.name;
    }
}

TEST(TransferReceiveTest, TypeABTitleAndTempo) {
    struct Case {
        std::string title;
        int code;
        std::u16string name;
        double tempo;
    };
    const Case cases[] = {
        {"  Song ", 0x98, u"Song", 96}, {"x", 0x99, u"x", 144},
        {"\x83\x5C", 0x9A, u"ソ", 172}, {"y", 0x77, u"y", 0},  // a code outside the table leaves no tempo
        {"", 0x8A, u"", 120},  // no title: the driver names the song after the slot
    };
    for (const Case& c : cases) {
        Rx rx;
        CommRecord rec;
        const Bytes s = ABStream(c.title, c.code, "0A 01 0F 00 0F 01 0F 02");
        // The title arrives in two chunks.
        rx.port.ArriveIn(5, Bytes(s.begin(), s.begin() + 21));
        rx.port.ArriveIn(50, Bytes(s.begin() + 21, s.end()));
        ASSERT_TRUE(RecvMelodyAB(rx.link, rec, 1)) << c.title;
        EXPECT_EQ(rec.gMusicName, c.name) << c.title;
        EXPECT_EQ(rec.gCommTempo, c.tempo) << c.title;
    }
}

// The Type-AB reply header is taken where D1 01 stands and the comparison
// with the rest of the pattern stops at a mismatch: the four length digits
// of the stream stand where the pattern has 00 ss 00 00. A D1 not followed
// by 01 is passed over; a comparison that runs past the bytes held waits
// for the next chunk.
TEST(TransferReceiveTest, TypeABHeaderIsTakenOnItsFirstTwoBytes) {
    Bytes digits = ABStream("Ti", 0x8A, "0A 01 0F 00 0F 01 0F 02");
    const Bytes len = HexBytes("00 00 02 0A");  // a buffer of 44 bytes
    std::copy(len.begin(), len.end(), digits.begin() + 6);
    Bytes otherBytes = digits;
    otherBytes[4] = 0x07;
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"length digits after the header", {digits}},
        {"bytes after D1 01 that differ", {otherBytes}},
        {"noise with a D1 first", {HexBytes("00 D1 55 D1"), digits}},
        {"the header cut after its seventh byte",
         {test::hs::Cat({HexBytes("00 00 00 00 00"), Bytes(digits.begin(), digits.begin() + 7)}),
          Bytes(digits.begin() + 7, digits.end())}},
    };
    for (const Case& c : cases) {
        Rx rx;
        CommRecord rec;
        int at = 5;
        for (const Bytes& b : c.chunks) rx.port.ArriveIn(at += 10, b);
        ASSERT_TRUE(RecvMelodyAB(rx.link, rec, 1)) << c.name << "\n" << ToUtf8(rx.log.Text());
        EXPECT_EQ(rec.gMusicName, u"Ti") << c.name;
        EXPECT_EQ(rec.gCommTempo, 120) << c.name;
        EXPECT_EQ(rec.gCommPartLen, (std::array<long, 3>{2, 0, 4}))
            << c.name << ": the markers head the part after them";
    }
}

TEST(TransferReceiveTest, ShortAndForeignStreamsTimeOut) {
    const Bytes full = ABStream("Title", 0x8A, "0A 01 0F 00 0F 01 0F 02");
    struct Case {
        const char* name;
        bool typeAB;
        Bytes stream;
    };
    const Case cases[] = {
        {"AB nothing", true, {}},
        {"AB no D1 01", true, HexBytes("D1 00 0D 08 02 02 00 01 00 00 00 01 00 02")},
        {"AB cut in the title", true, Bytes(full.begin(), full.begin() + 25)},
        {"AB cut before the parts", true, Bytes(full.begin(), full.begin() + 20 + 10 + 13)},
        {"E header alone", false, HexBytes("D1 01 0D 08 02 02 00 01 00 00 07 08 00")},
        {"E nothing", false, {}},
    };
    for (const Case& c : cases) {
        Rx rx;
        CommRecord rec;
        if (!c.stream.empty()) rx.port.ArriveIn(5, c.stream);
        const bool ok = c.typeAB ? RecvMelodyAB(rx.link, rec, 1) : RecvMelodyE(rx.link, rec, 1);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(rx.log.Text().find(kTimeOutLine), std::u16string::npos) << c.name;
    }
}

TEST(TransferReceiveTest, TypeEStreamAfterNoise) {
    Rx rx;
    CommRecord rec;
    rx.port.ArriveIn(5, HexBytes("00 D1 01 D1 01 0D 08 02 02 00 03 00 00 07"));
    rx.port.ArriveIn(20, HexBytes("08 00 02 03 01 00 04 03 03 00 08"));
    ASSERT_TRUE(RecvMelodyE(rx.link, rec, 3));
    EXPECT_EQ(rec.gCommTempo, 0x78);
    EXPECT_EQ(rec.gCommCount, 2);
    EXPECT_EQ(byte2Str(rec.gCommBuf), u"03 01 00 04 03 03 00 08");
    EXPECT_NE(rx.log.Text().find(u"< 00 D1 01"), std::u16string::npos);
}

TEST(TransferReceiveTest, IdentificationAndSpeeds) {
    EXPECT_EQ(IdentifyHandset(u"6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D 01 03 00 0A 02")->family,
              u"Type-S");
    EXPECT_EQ(IdentifyHandset(u"6C 0D 00 02 00 07 00 05 00 00 00 03 01 08 00 0D 01 02 03 04 05")->model,
              u"D502i");
    EXPECT_FALSE(IdentifyHandset(u"6C 0D 00 02 00 07 00 05 00 00 00 03 01 09 00 0D 01 02 03 04 05"));
    EXPECT_EQ(SpeedSettings(1), u"600,E,8,1");
    EXPECT_EQ(SpeedSettings(5), u"9600,E,8,1");
    EXPECT_EQ(SpeedSettings(0), u"");
    EXPECT_EQ(SpeedSettings(6), u"");
}

}  // namespace
}  // namespace fonel
