// The link layer over a real pseudo-terminal through the QSerialPort adapter,
// with the simulated handset on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "../../core/cable/HandsetData.h"
#include "PtyHandset.h"
#include "TransferRig.h"
#include "cable/CommLink.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using test::PtyHandset;
using Step = PtyHandset::Step;

// The adapter, noting each block it is given and when.
class BlockPort : public SerialPortQt {
public:
    bool Write(const std::vector<std::uint8_t>& bytes) override {
        std::lock_guard lock(mutex);
        blocks.emplace_back(std::chrono::steady_clock::now(), bytes.size());
        return SerialPortQt::Write(bytes);
    }
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> blocks;
};

struct PtyLink {
    PtyHandset handset;
    BlockPort port;
    SteadyClock clock;
    CommLog log;
    CommTiming timing;
    std::unique_ptr<CommLink> link;
    explicit PtyLink(CommTiming t = test::PtyTiming()) : timing(t) {
        handset.asked = [this] { return port.Asked(); };
        link = std::make_unique<CommLink>(port, clock, log, timing);
    }
    std::string Faults() const {
        std::string s;
        for (auto& f : handset.Faults()) s += f + "\n";
        return s;
    }
};

Step S(std::string name, Bytes expect, std::vector<Bytes> replies, int baud) {
    Step s;
    s.name = std::move(name);
    s.expect = std::move(expect);
    s.replies = std::move(replies);
    s.baud = baud;
    return s;
}

TEST(CablePtyTest, SendGoesOutAsBlocksAt600EvenRaw) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    Bytes frame(120);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    t.handset.Script({S("120 bytes", frame, {}, 600)});
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1")) << t.port.LastError().toStdString();
    EXPECT_EQ(t.port.Asked(), (SerialSettings{600, 'E', 8, 1}));
    ASSERT_TRUE(t.link->SendByte(frame));
    ASSERT_TRUE(t.handset.WaitSteps(1));
    std::lock_guard lock(t.port.mutex);
    std::vector<std::size_t> sizes;
    for (const auto& [at, size] : t.port.blocks) sizes.push_back(size);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    // Each block takes its line time (11 bits a byte at 600 baud) before
    // the next one starts; a slow machine only makes it longer.
    for (std::size_t i = 1; i < t.port.blocks.size(); ++i)
        EXPECT_GE(t.port.blocks[i].first - t.port.blocks[i - 1].first,
                  std::chrono::milliseconds(50 * 11 * 1000 / 600))
            << "block " << i;
    EXPECT_EQ(t.handset.Received(), frame);
    EXPECT_EQ(t.Faults(), "");
}

// The driver's opening moves: the identification answer comes after noise
// in random pieces, then a speed change to 9600 on the open port and a
// counted wait; the handset checks the line as each frame comes in.
TEST(CablePtyTest, PatternWaitSpeedChangeAndCountedWait) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    const Bytes query = HexBytes("B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08");
    t.handset.Script({
        S("identification", query,
          {HexBytes("00 55 6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D 01 02 03 04 05")}, 600),
        S("speed", HexBytes("64 02 07"), {HexBytes("64 02 05 07")}, 600),
        S("at 9600", HexBytes("64 0E 02"), {HexBytes("6C 0E 02")}, 9600),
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
    EXPECT_EQ(t.port.Asked(), (SerialSettings{9600, 'E', 8, 1}));

    const Bytes ack = HexBytes("64 0E 02");
    t.link->SendByte(ack);
    Bytes reply = HexBytes("6C 0E 02");
    ASSERT_TRUE(t.link->RecvByte(reply, ack, false));
    EXPECT_TRUE(t.handset.WaitSteps(3));
    EXPECT_EQ(t.Faults(), "");
    EXPECT_TRUE(t.log.Text().find(u"<\r\n") == std::u16string::npos) << "nothing re-sent";
}

// A speed change keeps the port open: what the handset sends around it is
// all there afterwards. Closing lets the last frame out, then gives the
// device back the settings it had before (a fresh pty: cooked, 38400).
TEST(CablePtyTest, SpeedChangeOnTheOpenPortAndCloseRestoresTheLine) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    Step end = S("end frame", HexBytes("1F 07 0D"), {}, 9600);
    end.checkLine = false;  // the port closes right after it
    t.handset.Script({end});
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    t.handset.Send(HexBytes("03 64 02"));  // 03 would interrupt a cooked line
    ASSERT_TRUE(t.link->ChangeSpeed(u"9600,E,8,1"));
    t.handset.Send(HexBytes("05 0A"));
    Bytes five;
    ASSERT_TRUE(t.link->RecvByte2(five, HexBytes("00"), 5, true)) << ToUtf8(t.log.Text());
    EXPECT_EQ(five, HexBytes("03 64 02 05 0A"));
    ASSERT_TRUE(t.link->SendByte(HexBytes("1F 07 0D")));
    t.link->ClosePort();
    EXPECT_TRUE(t.handset.WaitSteps(1));
    termios tio{};
    const int fd = ::open(t.handset.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    EXPECT_TRUE(tio.c_lflag & ICANON);
    EXPECT_EQ(t.Faults(), "");
}

// A handset still waiting to send, for its user or for the line to reach
// its speed, takes the end frame of a program that has ended the transfer
// meanwhile and closed the port, which gives the line its own speed back: a
// wait for the speed would never end. It sends nothing more.
TEST(CablePtyTest, AWaitingHandsetTakesTheEndFrame) {
    struct Case {
        const char* name;
        bool keyed;  // sent of the handset's own accord (the PIN keyed), else a reply
    };
    for (const Case& c : {Case{"reply", false}, Case{"keyed", true}}) {
        SCOPED_TRACE(c.name);
        PtyLink t;
        ASSERT_TRUE(t.handset.ok());
        std::atomic<bool> event{false};
        const Bytes request = HexBytes("D1 01 0C 08 02 02 00 01"), end = HexBytes("1F 07 0D");
        Step ask = S("request", request, {}, 9600);
        if (c.keyed) {
            ask.then = {HexBytes("64 02 05")};
            ask.thenUntil = [&] { return event.load(); };
        } else {
            ask.replies = {HexBytes("D1 01 0D 08 02 02 00 01 00 00")};
            ask.until = [&] { return event.load(); };
        }
        Step stop = S("end frame", end, {}, 9600);
        stop.checkLine = false;  // the port closes right after it
        stop.ends = true;
        t.handset.Script({ask, stop});
        t.handset.Start();
        ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"9600,E,8,1"));
        ASSERT_TRUE(t.link->SendByte(request));
        // The request is in before the line changes.
        QDeadlineTimer in(test::kLiveMs);
        while (t.handset.Received().size() < request.size() && !in.hasExpired()) QThread::msleep(2);
        ASSERT_EQ(t.handset.Received(), request);
        ASSERT_TRUE(t.link->SendByte(end));
        t.link->ClosePort();
        event = true;
        EXPECT_TRUE(t.handset.WaitEndsWith(end)) << ToUtf8(byte2Str(t.handset.Received()));
        EXPECT_EQ(t.handset.StepsDone(), 1) << "the end frame taken, nothing sent";
        t.handset.Stop();
        EXPECT_EQ(t.Faults(), "");
    }
}

// A test of the silence itself, and the first wait: short waits.
TEST(CablePtyTest, SilentHandsetGetsThreeResendsThenTheWaitFails) {
    PtyLink t(test::Quick());
    ASSERT_TRUE(t.handset.ok());
    const Bytes request = HexBytes("A8");
    t.handset.Script({S("first", request, {}, 600), S("re-send 1", request, {}, 600),
                      S("re-send 2", request, {}, 600), S("re-send 3", request, {}, 600)});
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    t.link->SendByte(request);
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(t.link->RecvByte(pattern, request, false));
    EXPECT_TRUE(t.handset.WaitSteps(4));
    EXPECT_EQ(t.handset.Received(), Bytes(4, 0xA8));
    EXPECT_NE(t.log.Text().find(kTimeOutLine), std::u16string::npos);
    EXPECT_EQ(t.Faults(), "");
}

// The handset answers every request: only the noise, never a silence, can
// end the wait.
TEST(CablePtyTest, NoiseWithoutThePatternRetriesOut) {
    PtyLink t;
    ASSERT_TRUE(t.handset.ok());
    const Bytes request = HexBytes("A8");
    // The handset answers every request with twelve bytes of noise.
    std::vector<Step> steps;
    for (int i = 0; i < 10; ++i) steps.push_back(S("noise", request, {Bytes(12, 0x33)}, 600));
    t.handset.Script(steps);
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    t.link->SendByte(request);
    Bytes pattern = HexBytes("64 01");
    EXPECT_FALSE(t.link->RecvByte(pattern, request, false));
    EXPECT_NE(t.log.Text().find(kRetryOutLine), std::u16string::npos) << ToUtf8(t.log.Text());
    EXPECT_EQ(t.Faults(), "");
}

// A cable pulled mid-wait (the master side goes away): the wait ends,
// though its time-outs would take minutes. The port is opened, used and
// closed on the thread that waits on it, as in a transfer: a serial port
// belongs to the thread it was opened on.
TEST(CablePtyTest, VanishedPortEndsTheWait) {
    auto handset = std::make_unique<PtyHandset>();
    ASSERT_TRUE(handset->ok());
    handset->Script({S("A8", HexBytes("A8"), {}, 600)});
    handset->Start();
    CommLog log;
    const std::string device = handset->SlavePath();
    std::mutex mutex;
    CommLink* waiting = nullptr;  // while the thread's link exists
    bool opened = false, matched = true, openAfter = true;
    std::unique_ptr<QThread> waiter(QThread::create([&] {
        SerialPortQt port;
        SteadyClock clock;
        CommTiming slow;
        slow.waitMs = 600000;
        slow.overallMs = 1200000;
        CommLink link(port, clock, log, slow);
        const bool ok = link.OpenPort(device, u"600,E,8,1");
        {
            std::lock_guard lock(mutex);
            opened = ok;
            if (ok) waiting = &link;
        }
        if (!ok) return;
        link.SendByte(HexBytes("A8"));
        Bytes pattern = HexBytes("64 01");
        const bool r = link.RecvByte(pattern, HexBytes("A8"), false);
        std::lock_guard lock(mutex);
        waiting = nullptr;
        matched = r;
        openAfter = link.PortOpen();
    }));
    waiter->start();
    // The thread is always waited for, also when the frame never came.
    EXPECT_TRUE(handset->WaitSteps(1)) << "the request reached the handset";
    handset.reset();
    const bool ended = waiter->wait(QDeadlineTimer(test::kLiveMs));
    if (!ended) {
        std::lock_guard lock(mutex);
        if (waiting) waiting->Cancel();
    }
    waiter->wait();
    EXPECT_TRUE(ended) << "the wait sat on the vanished port";
    std::lock_guard lock(mutex);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(matched);
    EXPECT_FALSE(openAfter);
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
    EXPECT_FALSE(link.ChangeSpeed(u"9600,E,8,1"));
    Bytes b;
    EXPECT_FALSE(link.RecvByte2(b, HexBytes("A8"), 3, false)) << "a closed port fails at once";
}

}  // namespace
}  // namespace fonel
