// Live playback timing through the play command: the main window holds a
// melody of 2,000 or 8,000 tokens in the staff view, F4 plays its last 200
// notes on the sequencer's thread while the window follows each token and
// repaints without pause on its own thread. Each note-on is compared with
// the schedule the intervals give, counted from the moment F4 was pressed
// (unshifted: a start that comes late shows in every note).
//
// As the user runs it: an ordinary user gets no real-time scheduling, so a
// run started as root gives up root first (and says whether the sequencer
// could have had real-time priority), and the machine is loaded: one busy
// process per processor runs beside the playback, in a session of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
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
#include "BusyLoad.h"
#include "NoteOnTimes.h"
#include "shell/Tempo.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/PlaybackPart.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    bench::NoteOnTimes out;
    w.SetMidiOut(&out);
    // Tempo 120 in quarters, the default reference: a sixteenth is 125 ms.
    const double unit = fonel::CalcTenpoUnit(120, 40);
    w.Prefs().gTenpoUnit = unit;
    w.Prefs().KT = 15;
    w.Prefs().Cur5 = false;
    // The melody ends in the notes played: sixteenths, alternately 中ド and 中レ.
    std::u16string text = Melody(tokens - notes);
    const int caret = static_cast<int>(text.size());
    for (int i = 0; i < notes; ++i) text += i % 2 ? u"E中レ " : u"E中ド ";
    w.Entry().Txt()->setPlainText(QString::fromStdU16String(text));
    w.Entry().RefreshMusic();
    w.KeyView().Combo()->setCurrentIndex(1);
    QApplication::processEvents();

    // The schedule, from the intervals alone: the first token is read one
    // unit after the start; then each note lasts its interval and its end 1 ms.
    const double first = static_cast<double>(fonel::PlayIntervalMs(unit, 15));
    const double step = static_cast<double>(fonel::PlayIntervalMs(unit, 15) + 1);

    double worst = 0, median = 0, start = 0;
    long repaints = 0;
    // The load: other programs keeping every processor busy at the ordinary
    // priority, in a session of their own (as a build started elsewhere).
    const int loaders = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const pid_t load = bench::StartLoad(loaders);
    for (auto _ : state) {
        {
            std::lock_guard lock(out.m);
            out.Clear();
        }
        w.Entry().Select(caret, 0);
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QKeyEvent f4up(QEvent::KeyRelease, Qt::Key_F4, Qt::NoModifier);
        const Clock::time_point t0 = Clock::now();
        QApplication::sendEvent(&w, &f4);
        QApplication::sendEvent(&w, &f4up);
        if (!w.Playback().IsPlaying()) {
            state.SkipWithError("F4 did not start playback");
            break;
        }
        while (out.Count() < static_cast<std::size_t>(notes)) {
            w.repaint();
            w.Entry().Staff()->Redraw();
            QApplication::processEvents();
            ++repaints;
        }
        QApplication::sendEvent(&w, &f4);
        QApplication::sendEvent(&w, &f4up);
        std::vector<double> err;
        for (int k = 0; k < notes; ++k) {
            const double at =
                std::chrono::duration<double, std::milli>(out.ons[static_cast<size_t>(k)] - t0).count();
            const double due = first + k * step;
            if (k == 0) start = at - due;
            err.push_back(std::abs(at - due));
        }
        std::sort(err.begin(), err.end());
        worst = std::max(worst, err.back());
        median = err[err.size() / 2];
    }
    bench::StopLoad(load);
    w.SetMidiOut(nullptr);
    state.counters["tokens"] = tokens;
    state.counters["notes"] = notes;
    state.counters["busy_processes"] = loaders;
    state.counters["realtime"] = RealTimeAllowed() ? 1 : 0;
    state.counters["interval_ms"] = step - 1;
    state.counters["first_note_late_ms"] = start;
    state.counters["median_err_ms"] = median;
    state.counters["worst_err_ms"] = worst;
    state.counters["repaints"] = static_cast<double>(repaints);
}
BENCHMARK(BM_PlaybackWhileRepainting)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAsOrdinaryUser(argc, argv); }
