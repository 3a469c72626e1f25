#include "songstore/Sequencer.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace fonel {

namespace {
using SteadyTime = std::chrono::steady_clock;
// The thread sleeps until this much before a deadline and then waits the rest
// out awake, since a sleeping thread may wake a little late.
constexpr auto kSpinBefore = std::chrono::microseconds(200);

// The kernel's sched_attr (its first version, 48 bytes).
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0, deadline = 0, period = 0;
};

// A busy machine can keep a waking thread waiting longer than a note may be
// late. Run on the sequencer's thread: it takes the real-time class where
// the system allows it (root, a real-time limit). An ordinary user gets no
// such class; the thread then asks for exact timer wake-ups and a short
// time slice, with which the scheduler (Linux 6.12 and later) lets a thread
// that wakes up run at once instead of after the running one's slice.
// Neither gives the thread more of the processor.
void AskForPromptWakeUps() {
    sched_param p{};
    p.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0) return;
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    SchedAttr a;
    a.runtime = 100 * 1000;  // ns: the shortest slice the scheduler takes
    ::syscall(SYS_sched_setattr, 0, &a, 0U);
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

Sequencer::Sequencer() {
    player_.reader.onPlayPosition = [this](NoteReader& r) {
        positions_.push_back({r.gTextPos, r.gOnpuCharIdx, r.gStaffCurResync});
        r.gStaffCurResync = false;
    };
}

// The output may be gone by now: the thread ends, nothing more is sent.
Sequencer::~Sequencer() { Join(); }

void Sequencer::Join() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool Sequencer::Start(std::u16string text, int caret, double tenpoUnit, int kt, MidiOut* out, bool onThread) {
    Join();
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    out_ = out;
    positions_.clear();
    lateness_.clear();
    if (!player_.Start(text_, caret, tenpoUnit, kt)) return false;
    if (onThread) {
        stop_ = false;
        // The melody is timed from the start asked for, not from whenever
        // the new thread first runs.
        const auto started = SteadyTime::now();
        thread_ = std::thread([this, started] {
            AskForPromptWakeUps();
            Run(started);
        });
    }
    return true;
}

void Sequencer::Stop() {
    Join();
    std::lock_guard lock(mutex_);
    player_.Stop(out_);
}

bool Sequencer::Playing() const {
    std::lock_guard lock(mutex_);
    return player_.Playing();
}

long Sequencer::TickLocked() {
    const std::size_t before = positions_.size();
    const long iv = player_.Tick(out_, 0);
    if (positions_.size() != before && onPosition) onPosition();
    return iv;
}

long Sequencer::Step() {
    std::lock_guard lock(mutex_);
    return TickLocked();
}

long Sequencer::Idle(int caret) {
    std::lock_guard lock(mutex_);
    if (player_.Playing()) return player_.Interval();
    return player_.Tick(out_, caret);
}

void Sequencer::Reposition(int textPos, bool resync) {
    std::lock_guard lock(mutex_);
    player_.reader.gTextPos = textPos;
    if (resync) player_.reader.gStaffCurResync = true;
}

void Sequencer::Send(std::uint32_t msg) {
    std::lock_guard lock(mutex_);
    if (out_) out_->ShortMsg(msg);
}

void Sequencer::SetOutput(MidiOut* out) {
    std::lock_guard lock(mutex_);
    out_ = out;
}

std::vector<PlayPosition> Sequencer::TakePositions() {
    std::lock_guard lock(mutex_);
    std::vector<PlayPosition> out;
    out.swap(positions_);
    return out;
}

long Sequencer::Interval() const {
    std::lock_guard lock(mutex_);
    return player_.Interval();
}

std::vector<std::int64_t> Sequencer::Lateness() const {
    std::lock_guard lock(mutex_);
    return lateness_;
}

void Sequencer::Run(std::chrono::steady_clock::time_point started) {
    // Deadlines are absolute, each one interval after the previous, so the
    // wake-up latency of one tick does not move the rest of the melody.
    std::unique_lock lock(mutex_);
    auto deadline = started + std::chrono::milliseconds(player_.Interval());
    while (!stop_) {
        const auto early = deadline - kSpinBefore;
        if (wake_.wait_until(lock, early, [this] { return stop_; })) break;
        // Awake to the deadline: giving the processor away here could let
        // the note wait for another thread's time slice.
        lock.unlock();
        while (SteadyTime::now() < deadline) Pause();
        lock.lock();
        if (stop_) break;
        const auto now = SteadyTime::now();
        const bool wasOn = player_.gPlayNoteOn;
        const long iv = TickLocked();
        if (!wasOn && player_.gPlayNoteOn) {
            if (lateness_.size() >= kLatenessKept) lateness_.erase(lateness_.begin());
            lateness_.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(now - deadline).count());
        }
        deadline += std::chrono::milliseconds(iv);
        // After a stall of more than a second the chain starts again from now.
        if (deadline < now - std::chrono::seconds(1)) deadline = now + std::chrono::milliseconds(iv);
    }
}

}  // namespace fonel
