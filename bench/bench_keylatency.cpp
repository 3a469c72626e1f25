// Time from a key event reaching the main window to its preview note-on
// reaching the synthesizer, over 1,000 keys. The synthesizer runs offline
// here (no audio device is needed); the audio output would add its period.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/MidiDevices.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_KeyToNoteOn(benchmark::State& state) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    auto synth = fonel::FluidSynthOut::CreateOffline(fonel::FluidSynthOut::SoundFontPath());
    if (!synth) {
        state.SkipWithError("no SoundFont");
        return;
    }
    Clock::time_point delivered;
    synth->onDelivered = [&](std::uint32_t m) {
        if ((m & 0xF0) == 0x90) delivered = Clock::now();
    };
    std::vector<double> us;
    for (auto _ : state) {
        frmFonel w(*ctx);
        w.gMidiOut = synth.get();
        w.gSettings.InpuOn = 1;
        const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7};
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 1000; ++i) {
            const Qt::Key k = keys[i % 7];
            QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(QChar('1' + i % 7)));
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(QChar('1' + i % 7)));
            const Clock::time_point t0 = Clock::now();
            QApplication::sendEvent(w.txt, &down);
            us.push_back(std::chrono::duration<double, std::micro>(delivered - t0).count());
            QApplication::sendEvent(w.txt, &up);
            synth->Render(l.data(), r.data(), 64);
        }
        w.gMidiOut = nullptr;
    }
    std::sort(us.begin(), us.end());
    state.counters["keys"] = static_cast<double>(us.size());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["worst_us"] = us.back();
    // What the audio output adds: two periods of 64 frames at 44.1 kHz.
    state.counters["audio_period_ms"] = 1000.0 * 64 * 2 / 44100;
}
BENCHMARK(BM_KeyToNoteOn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
