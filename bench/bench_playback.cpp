// Live playback timing: 200 notes at tempo 120 played by the sequencer on
// its own thread while the main window, holding a melody of 2,000 or 8,000
// tokens in the staff view, repaints without pause on its own thread. The
// note-on times are compared with the schedule the intervals give.
//
// As the user runs it: an ordinary user gets no real-time scheduling, so a
// run started as root gives up root first (and says whether the sequencer
// could have had real-time priority), and the machine is loaded: one busy
// process per processor runs beside the playback, in a session of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "melody/Music.h"
#include "shell/Tempo.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/Sequencer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimedOut : public fonel::MidiOut {
public:
    void ShortMsg(std::uint32_t msg) override {
        if ((msg & 0xF0) != 0x90) return;
        std::lock_guard lock(m);
        ons.push_back(Clock::now());
    }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::size_t Count() {
        std::lock_guard lock(m);
        return ons.size();
    }
    std::mutex m;
    std::vector<Clock::time_point> ons;
};

std::u16string Melody(int tokens) {
    const char16_t* pool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ",     u"^ ",
                              u"2中ラ ", u"G. ",     u"B高フ# ", u"6中シ ", u"A低レ "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 10];
    return t;
}

// Whether a thread of this process may take the real-time class.
bool RealTimeAllowed() {
    bool allowed = false;
    std::thread probe([&] {
        sched_param p{};
        p.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    return allowed;
}

void BM_PlaybackWhileRepainting(benchmark::State& state) {
    const int tokens = static_cast<int>(state.range(0));
    const int notes = 200;
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.resize(640, 472);
    w.show();
    w.Entry().Txt()->setPlainText(QString::fromStdU16String(Melody(tokens)));
    w.Entry().RefreshMusic();
    w.KeyView().Combo()->setCurrentIndex(1);
    QApplication::processEvents();

    std::u16string played;
    for (int i = 0; i < notes; ++i) played += i % 2 ? u"E中ド " : u"E中レ ";
    const double unit = fonel::CalcTenpoUnit(120, 40);  // 0.125 s per sixteenth
    const long step = fonel::LivePlayer::IntervalFor(unit, 15) + 1;

    double worst = 0, median = 0;
    long repaints = 0;
    double late = 0;
    std::vector<double> wakes;  // how late each note-on was against its deadline
    // The load: other programs keeping every processor busy at the ordinary
    // priority, in a session of their own (as a build started elsewhere).
    const int loaders = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const pid_t load = ::fork();
    if (load == 0) {
        ::setsid();
        for (int i = 0; i < loaders; ++i)
            if (::fork() == 0) {
                volatile unsigned long x = 0;
                for (;;) x = x + 1;
            }
        // The leader reaps its busy children when they are killed.
        while (::wait(nullptr) > 0) {}
        ::_exit(0);
    }
    for (auto _ : state) {
        TimedOut out;
        fonel::Sequencer seq;
        // The window follows each token, as it does while playing.
        seq.onPosition = [&w] {
            QMetaObject::invokeMethod(
                &w,
                [&w] {
                    w.Entry().Staff()->setCurPos(
                        (w.Entry().Staff()->CurPos() + 1) %
                        static_cast<int>(std::max<long>(1, w.Entry().Staff()->Count())));
                    w.Entry().Staff()->RefreshCur();
                },
                Qt::QueuedConnection);
        };
        seq.Start(played, 0, unit, 15, &out, true);
        while (out.Count() < static_cast<std::size_t>(notes)) {
            w.repaint();
            w.Entry().Staff()->Redraw();
            QApplication::processEvents();
            ++repaints;
        }
        seq.Stop();
        for (std::int64_t us : seq.Lateness()) {
            late = std::max(late, us / 1000.0);
            wakes.push_back(us / 1000.0);
        }
        // Against the schedule k x step, placed where most notes fall (the
        // median offset), so one late first note does not shift the rest.
        std::vector<double> off;
        for (int k = 0; k < notes; ++k)
            off.push_back(std::chrono::duration<double, std::milli>(out.ons[k] - out.ons[0]).count() -
                          k * static_cast<double>(step));
        std::vector<double> sorted = off;
        std::sort(sorted.begin(), sorted.end());
        const double mid = sorted[sorted.size() / 2];
        std::vector<double> err;
        for (double o : off) err.push_back(std::abs(o - mid));
        std::sort(err.begin(), err.end());
        worst = std::max(worst, err.back());
        median = err[err.size() / 2];
    }
    if (load > 0) {
        ::kill(-load, SIGKILL);
        ::waitpid(load, nullptr, 0);
    }
    state.counters["tokens"] = tokens;
    state.counters["notes"] = notes;
    state.counters["busy_processes"] = loaders;
    state.counters["realtime"] = RealTimeAllowed() ? 1 : 0;
    state.counters["interval_ms"] = static_cast<double>(step - 1);
    state.counters["median_err_ms"] = median;
    state.counters["worst_err_ms"] = worst;
    state.counters["worst_wake_ms"] = late;
    std::sort(wakes.begin(), wakes.end());
    if (!wakes.empty()) {
        state.counters["median_wake_ms"] = wakes[wakes.size() / 2];
        state.counters["p99_wake_ms"] = wakes[wakes.size() * 99 / 100];
    }
    state.counters["repaints"] = static_cast<double>(repaints);
}
BENCHMARK(BM_PlaybackWhileRepainting)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An ordinary user: root gives up its rights (nobody) before anything runs.
    if (::geteuid() == 0) {
        const gid_t nogroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) {
            fprintf(stderr, "cannot run as an ordinary user\n");
            return 1;
        }
        qputenv("HOME", "/tmp");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
