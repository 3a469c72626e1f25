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
#include "support/EventWait.h"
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
    size_t NoteOns() {
        std::lock_guard lock(m);
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                                 [](std::uint32_t msg) { return (msg & 0xF0) == 0x90; }));
    }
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

// On its own thread the sequencer plays while the caller's thread is busy (a
// window repainting) and never ticks anything, sends from its own thread,
// and after Stop nothing more is sent but the note-off. (How close the
// notes keep to their schedule meanwhile: bench_sequencer.)
TEST(Sequencer, OwnThreadPlaysWhileTheCallerIsBusy) {
    const int notes = 40;
    const std::u16string text = Melody(notes);
    TimedOut out;
    Sequencer seq;
    std::atomic<int> posted{0};
    seq.onPosition = [&] { ++posted; };
    ASSERT_TRUE(seq.Start(text, 0, 0.01, 15, &out, true));  // a sixteenth lasts 10 ms
    EXPECT_TRUE(seq.OnThread());
    // The caller is busy until the whole melody has sounded.
    const auto giveUp = Time::now() + test::kEventWait;
    while (out.NoteOns() < static_cast<size_t>(notes) && Time::now() < giveUp) {}
    ASSERT_GE(out.NoteOns(), static_cast<size_t>(notes)) << "the melody never sounded";
    seq.Stop();
    EXPECT_FALSE(seq.OnThread());
    EXPECT_FALSE(seq.Playing());
    // Asked before the output's lock is taken: the sequencer sends while it
    // holds its own.
    EXPECT_GE(seq.Lateness().size(), static_cast<size_t>(notes)) << "each note's lateness is kept";
    std::lock_guard lock(out.m);
    // All but Stop's note-off come from the sequencer's thread. Between two
    // notes (the sequencer's own note-off, then its next tick) nothing sounds
    // and Stop sends nothing; on a busy machine Stop can land there.
    const bool stopSent = out.threads.back() == std::this_thread::get_id();
    for (size_t i = 0; i + 1 < out.messages.size(); ++i)
        ASSERT_NE(out.threads[i], std::this_thread::get_id()) << "message " << i;
    ASSERT_GE(out.messages.size(), 2u);
    EXPECT_EQ(out.messages.back() & 0xF0, 0x80u) << "the last note is ended";
    if (stopSent) {
        const std::uint32_t sounding = out.messages[out.messages.size() - 2];
        EXPECT_EQ(sounding & 0xF0, 0x90u) << "Stop sends only to end a sounding note";
        EXPECT_EQ(out.messages.back(), MidiNoteOff(static_cast<int>((sounding >> 8) & 0x7F)));
    }
    EXPECT_GE(posted.load(), notes);
    // The notes come in the melody's order: レ and ド by turns.
    int k = 0;
    for (std::uint32_t m : out.messages) {
        if ((m & 0xF0) != 0x90) continue;
        EXPECT_EQ(m, MidiNoteOn(k % 2 ? 72 : 74)) << "note " << k;
        ++k;
    }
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
