// The link layer over a real pseudo-terminal through the QSerialPort adapter,
// with the simulated handset on the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "PtyHandset.h"
#include "cable/CommLink.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using test::PtyHandset;

struct PtyLink {
    PtyHandset handset;
    SerialPortQt port;
    SteadyClock clock;
    CommLog log;
    CommTiming timing;
    std::unique_ptr<CommLink> link;
    explicit PtyLink(CommTiming t = {}) : timing(t) {
        handset.asked = [this] { return port.Asked(); };
        link = std::make_unique<CommLink>(port, clock, log, timing);
    }
    std::string Faults() const {
        std::string s;
        for (auto& f : handset.Faults()) s += f + "\n";
        return s;
    }
};

TEST(CablePtyTest, SendGoesOutAsBlocksAt600EvenRaw) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    Bytes frame(120);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    t.handset.Script({{"120 bytes", frame, {}, 0, 0, 600}});
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1")) << t.port.LastError().toStdString();
    EXPECT_EQ(t.port.Asked(), (SerialSettings{600, 'E', 8, 1}));
    ASSERT_TRUE(t.link->SendByte(frame));
    ASSERT_TRUE(t.handset.WaitSteps(1, 5000));
    std::vector<std::size_t> sizes;
    for (auto& r : t.handset.Reads()) sizes.push_back(r.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_EQ(t.handset.Received(), frame);
    EXPECT_EQ(t.Faults(), "");
}

// The driver's opening moves at real proportions: the identification answer
// comes in pieces after noise, then a speed change to 9600 and a counted wait.
TEST(CablePtyTest, PatternWaitSpeedChangeAndCountedWait) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    const Bytes query = HexBytes("B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08");
    t.handset.Script({
        {"identification",
         query,
         {HexBytes("00 55 6C 0D 00 02"), HexBytes("00 07 00 05 00 00 00 03 00 0A"),
          HexBytes("00 0D 01 02 03 04 05")},
         20,
         30,
         600},
        {"speed", HexBytes("64 02 07"), {HexBytes("64 02 05 07")}, 0, 0, 600},
        {"at 9600", HexBytes("64 0E 02"), {HexBytes("6C 0E"), HexBytes("02")}, 0, 30, 9600},
    });
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));

    t.link->SendByte(query);
    Bytes pattern = HexBytes("6C 0D 00 02 00 07 FF FF 00 00 00 FF FF FF 00 0D FF FF FF FF FF");
    ASSERT_TRUE(t.link->RecvByte(pattern, query, false)) << ToUtf8(t.log.Text());
    EXPECT_EQ(ToUtf8(byte2Str(pattern)), "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D 01 02 03 04 05");

    const Bytes speed = HexBytes("64 02 07");
    t.link->SendByte(speed);
    Bytes three;
    ASSERT_TRUE(t.link->RecvByte2(three, speed, 3, false));
    EXPECT_EQ(ToUtf8(byte2Str(three)), "64 02 05");
    ASSERT_TRUE(t.link->ChangeSpeed(u"9600,E,8,1"));

    const Bytes ack = HexBytes("64 0E 02");
    t.link->SendByte(ack);
    Bytes reply = HexBytes("6C 0E 02");
    ASSERT_TRUE(t.link->RecvByte(reply, ack, false));
    EXPECT_TRUE(t.handset.WaitSteps(3, 2000));
    EXPECT_EQ(t.Faults(), "");
    EXPECT_EQ(t.link->gTimeOut, false);
}

TEST(CablePtyTest, SilentHandsetGetsThreeResendsThenTheWaitFails) {
    PtyLink t(CommTiming{}.Scaled(0.02));
    ASSERT_TRUE(t.handset.ok());
    const Bytes request = HexBytes("A8");
    t.handset.Script({{"first", request, {}},
                      {"re-send 1", request, {}},
                      {"re-send 2", request, {}},
                      {"re-send 3", request, {}}});
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    t.link->SendByte(request);
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(t.link->RecvByte(pattern, request, false));
    EXPECT_TRUE(t.handset.WaitSteps(4, 2000));
    EXPECT_EQ(t.handset.Received(), Bytes(4, 0xA8));
    EXPECT_NE(t.log.Text().find(kTimeOutLine), std::u16string::npos);
    EXPECT_EQ(t.Faults(), "");
}

TEST(CablePtyTest, NoiseWithoutThePatternRetriesOut) {
    PtyLink t(CommTiming{}.Scaled(0.05));
    ASSERT_TRUE(t.handset.ok());
    const Bytes request = HexBytes("A8");
    // The handset answers every request with twelve bytes of noise.
    std::vector<PtyHandset::Step> steps;
    for (int i = 0; i < 10; ++i) steps.push_back({"noise", request, {Bytes(12, 0x33)}, 0, 0, 600});
    t.handset.Script(steps);
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    t.link->SendByte(request);
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(t.link->RecvByte(pattern, request, false));
    EXPECT_NE(t.log.Text().find(kRetryOutLine), std::u16string::npos) << ToUtf8(t.log.Text());
    EXPECT_EQ(t.Faults(), "");
}

// A cable pulled mid-wait (the master side goes away): the wait ends at once
// instead of spinning on a dead port or sitting out its time-outs.
TEST(CablePtyTest, VanishedPortEndsTheWait) {
    auto handset = std::make_unique<PtyHandset>();
    ASSERT_TRUE(handset->ok());
    SerialPortQt port;
    SteadyClock clock;
    CommLog log;
    CommLink link(port, clock, log);
    ASSERT_TRUE(link.OpenPort(handset->SlavePath(), u"600,E,8,1"));
    std::thread pull([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        handset.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(link.RecvByte(pattern, HexBytes("A8"), false));
    pull.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_FALSE(link.PortOpen());
    EXPECT_NE(log.Text().find(kTimeOutLine), std::u16string::npos);
}

TEST(CablePtyTest, PortThatCannotOpen) {
    SerialPortQt port;
    SteadyClock clock;
    CommLog log;
    CommLink link(port, clock, log);
    EXPECT_FALSE(link.OpenPort("/nonexistent/ttyS99", u"600,E,8,1"));
    EXPECT_FALSE(link.OpenPort("", u"600,E,8,1"));
    EXPECT_FALSE(link.PortOpen());
    Bytes b;
    EXPECT_FALSE(link.RecvByte2(b, HexBytes("A8"), 3, false)) << "a closed port fails at once";
}

}  // namespace
}  // namespace fonel
