// The settings' test scale beside live playback: both play the same note
// value at the same tempo and テンポ基準値 into one recording MIDI output, and
// each note-on is compared with its schedule (the first note-on, then one
// note length and the 1 ms gap per note). Live playback is started with F4
// in the main window and runs on the sequencer's thread; the test scale is
// started with its button in the settings dialog and runs on the dialog's
// timer. Arg 0: an idle machine; arg 1: one busy process per processor
// beside it, in a session of its own (as a build started elsewhere).
//
// As the user runs it: a run started as root gives up root first, since an
// ordinary user gets no real-time scheduling.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "melody/NoteEntryPanel.h"
#include "BusyLoad.h"
#include "NoteOnTimes.h"
#include "shell/Tempo.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Errors {
    double median = 0, p90 = 0, worst = 0;
};

// Each note-on against the first one and a fixed step after it.
Errors Measure(const std::vector<Clock::time_point>& ons, std::size_t notes, double stepMs) {
    std::vector<double> err;
    for (std::size_t k = 0; k < notes && k < ons.size(); ++k) {
        const double at = std::chrono::duration<double, std::milli>(ons[k] - ons[0]).count();
        err.push_back(std::abs(at - static_cast<double>(k) * stepMs));
    }
    std::sort(err.begin(), err.end());
    if (err.empty()) return {};
    return {err[err.size() / 2], err[err.size() * 9 / 10], err.back()};
}

void BM_TestScaleBesideLivePlayback(benchmark::State& state) {
    const bool loaded = state.range(0) != 0;
    const std::size_t notes = 60;
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetShowWizard(false);
    bench::NoteOnTimes out;
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&out); });
    w.Form_Load();
    w.show();
    QApplication::processEvents();

    // Tempo 120 in quarters at the default reference: a sixteenth ("E") is
    // 125 ms, for the test scale and for live playback alike.
    dlgSet* d = w.SettingsDialog();
    d->findChild<QComboBox*>("cmbTenpo")->setCurrentText("120");
    d->findChild<QComboBox*>("cmbOnpu")->setCurrentText("C");
    d->findChild<QComboBox*>("cmbOnpuTest")->setCurrentText("E");
    const double interval = static_cast<double>(fonel::PlayIntervalMs(w.Prefs().gTenpoUnit, w.Prefs().KT));
    const double step = interval + 1;
    std::u16string melody;
    // Two notes more than measured: playback is still on when it is stopped.
    for (std::size_t i = 0; i < notes + 2; ++i) melody += i % 2 ? u"E中レ " : u"E中ド ";
    w.Entry().Txt()->setPlainText(QString::fromStdU16String(melody));
    QApplication::processEvents();

    const int processes = loaded ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 0;
    const pid_t load = bench::StartLoad(processes);
    Errors live, scale;
    for (auto _ : state) {
        // Live playback: F4 from the start of the melody, to its end.
        out.Clear();
        w.Entry().Select(0, 0);
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QKeyEvent f4up(QEvent::KeyRelease, Qt::Key_F4, Qt::NoModifier);
        QApplication::sendEvent(&w, &f4);
        QApplication::sendEvent(&w, &f4up);
        if (!w.Playback().IsPlaying()) {
            state.SkipWithError("F4 did not start playback");
            break;
        }
        while (out.Count() < notes) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::sendEvent(&w, &f4);
        QApplication::sendEvent(&w, &f4up);
        live = Measure(out.ons, notes, step);

        // The test scale: the dialog shown as the toolbar shows it, the
        // button pressed, as many notes, the button again and Cancel.
        out.Clear();
        QTimer::singleShot(0, &w, [&] {
            dlgSet* s = w.SettingsDialog();
            auto* test = s->findChild<QPushButton*>("cmdTest");
            test->click();
            while (out.Count() < notes) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            test->click();
            s->cmdEnd_Click(1);
        });
        w.TopButton("Set")->trigger();
        scale = Measure(out.ons, notes, step);
    }
    bench::StopLoad(load);
    w.SetMidiOut(nullptr);
    w.Box().SetMusicSaved(w.Entry().NoteText());
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["interval_ms"] = interval;
    state.counters["busy_processes"] = processes;
    state.counters["scale_median_err_ms"] = scale.median;
    state.counters["scale_p90_err_ms"] = scale.p90;
    state.counters["scale_worst_err_ms"] = scale.worst;
    state.counters["live_median_err_ms"] = live.median;
    state.counters["live_p90_err_ms"] = live.p90;
    state.counters["live_worst_err_ms"] = live.worst;
}
BENCHMARK(BM_TestScaleBesideLivePlayback)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAsOrdinaryUser(argc, argv); }
