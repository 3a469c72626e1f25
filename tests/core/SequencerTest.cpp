#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "songstore/Sequencer.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

namespace {

using Time = std::chrono::steady_clock;

// Keeps every message with the time and thread it was sent on.
class TimedOut : public MidiOut {
public:
    void ShortMsg(std::uint32_t msg) override {
        std::lock_guard lock(m);
        messages.push_back(msg);
        times.push_back(Time::now());
        threads.push_back(std::this_thread::get_id());
    }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::mutex m;
    std::vector<std::uint32_t> messages;
    std::vector<Time::time_point> times;
    std::vector<std::thread::id> threads;
};

std::u16string Melody(int notes) {
    std::u16string text;
    for (int i = 0; i < notes; ++i) text += i % 2 ? u"E中ド " : u"E中レ ";
    return text;
}

}  // namespace

// Stepped by hand the sequencer sends what the live player sends and queues
// each token read with its place in the text; a click moves it and asks the
// staff cursor to find the token again.
TEST(Sequencer, SteppedPlaysTheTokensAndQueuesTheirPositions) {
    const std::u16string text = u"C中ド ^ D中フ# H ";
    Sequencer seq;
    RecordingMidiOut seqOut, playerOut;
    int posted = 0;
    seq.onPosition = [&] { ++posted; };
    ASSERT_TRUE(seq.Start(text, 0, 0.15, 15, &seqOut, false));
    LivePlayer player;
    player.Start(text, 0, 0.15, 15);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seq.Step(), player.Tick(&playerOut, 0)) << "tick " << i;
    EXPECT_EQ(seqOut.messages, playerOut.messages);

    const std::vector<PlayPosition> got = seq.TakePositions();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(posted, 3);
    const PlayPosition want[] = {{1, 5, true}, {7, 4, false}, {12, 1, false}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].textPos, want[i].textPos) << "token " << i;
        EXPECT_EQ(got[i].charIdx, want[i].charIdx) << "token " << i;
        EXPECT_EQ(got[i].resync, want[i].resync) << "token " << i;
    }
    EXPECT_TRUE(seq.TakePositions().empty());

    seq.Reposition(7, true);
    seq.Step();
    const std::vector<PlayPosition> moved = seq.TakePositions();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].textPos, 7);
    EXPECT_TRUE(moved[0].resync);
    seq.Stop();
    EXPECT_EQ(seqOut.messages.back(), MidiNoteOff(78)) << "stop ends the sounding note";
    EXPECT_FALSE(seq.Playing());
    EXPECT_FALSE(seq.Start(u"", 0, 0.15, 15, &seqOut, false));
}

// On its own thread the sequencer keeps the schedule while the caller's
// thread is busy (a window repainting), sends from its own thread, and after
// Stop nothing more is sent but the note-off.
TEST(Sequencer, OwnThreadKeepsTimeWhileTheCallerIsBusy) {
    const int notes = 40;
    const std::u16string text = Melody(notes);
    const double unit = 0.01;  // a sixteenth lasts 10 ms
    TimedOut out;
    Sequencer seq;
    std::atomic<int> posted{0};
    seq.onPosition = [&] { ++posted; };
    const auto start = Time::now();
    ASSERT_TRUE(seq.Start(text, 0, unit, 15, &out, true));
    EXPECT_TRUE(seq.OnThread());
    // The caller is busy for the whole melody and never ticks anything.
    const auto busyUntil = start + std::chrono::milliseconds(notes * 11 + 150);
    while (Time::now() < busyUntil) {}
    seq.Stop();
    EXPECT_FALSE(seq.OnThread());

    std::vector<Time::time_point> ons;
    {
        std::lock_guard lock(out.m);
        // All but Stop's note-off come from the sequencer's thread.
        for (size_t i = 0; i + 1 < out.messages.size(); ++i) {
            if ((out.messages[i] & 0xF0) == 0x90) ons.push_back(out.times[i]);
            ASSERT_NE(out.threads[i], std::this_thread::get_id()) << "message " << i;
        }
    }
    ASSERT_GE(ons.size(), static_cast<size_t>(notes));
    EXPECT_GE(posted.load(), notes);
    // Each note is one interval (10 ms) plus the 1 ms end tick after the last.
    const long step = LivePlayer::IntervalFor(unit, 15) + 1;
    double worst = 0;
    for (int k = 0; k < notes; ++k) {
        const double at = std::chrono::duration<double, std::milli>(ons[k] - ons[0]).count();
        worst = std::max(worst, std::abs(at - k * step));
    }
    // Generous for a loaded two-core test machine (a player the busy caller
    // had to tick would be off by the whole melody); the benchmark reports
    // the figure.
    EXPECT_LT(worst, 60.0) << "worst note-on error in ms";
    const std::vector<std::int64_t> late = seq.Lateness();
    EXPECT_GE(late.size(), static_cast<size_t>(notes));
}

TEST(Sequencer, StopBeforeTheFirstTickSendsNothing) {
    RecordingMidiOut out;
    Sequencer seq;
    ASSERT_TRUE(seq.Start(Melody(4), 0, 1.0, 15, &out, true));
    seq.Stop();
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(seq.Playing());
}

namespace {

// How the system schedules each thread of this process: whether it runs in
// the real-time class, its timer slack and the time slice it asked for.
struct TaskSchedule {
    bool realTime = false;
    long slackNs = -1;
    std::uint64_t sliceNs = 0;
};
std::vector<TaskSchedule> Tasks() {
    std::vector<TaskSchedule> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
        TaskSchedule t;
        t.realTime = sched_getscheduler(tid) == SCHED_FIFO;
        std::ifstream(e.path() / "timerslack_ns") >> t.slackNs;
        std::uint32_t attr[14] = {};  // the kernel's sched_attr
        if (syscall(SYS_sched_getattr, tid, attr, sizeof attr, 0U) == 0)
            t.sliceNs = attr[6] | (static_cast<std::uint64_t>(attr[7]) << 32);
        out.push_back(t);
    }
    return out;
}
bool Prompt(const TaskSchedule& t) {
    return t.realTime || (t.slackNs == 1 && t.sliceNs > 0 && t.sliceNs <= 1000000);
}

}  // namespace

// A busy machine must not keep a note waiting: the sequencer's thread takes
// the real-time class where that is allowed, and otherwise asks for exact
// timer wake-ups and a short time slice (what an ordinary user may ask for).
TEST(Sequencer, ThreadAsksToWakeUpPromptly) {
    for (const TaskSchedule& t : Tasks()) ASSERT_FALSE(Prompt(t)) << "no thread of the test asks for it";
    TimedOut out;
    Sequencer seq;
    ASSERT_TRUE(seq.Start(Melody(400), 0, 0.125, 15, &out, true));
    bool found = false;
    const auto until = Time::now() + std::chrono::seconds(30);
    while (!found && Time::now() < until) {
        for (const TaskSchedule& t : Tasks()) found = found || Prompt(t);
        std::this_thread::yield();
    }
    seq.Stop();
    EXPECT_TRUE(found);
}
