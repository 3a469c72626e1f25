// Live playback on the sequencer's own thread while the caller's thread is
// busy and never ticks: how far the note-ons stray from the schedule (each
// note one interval after the one before) and how late the thread woke. The
// test checks that the notes come from the sequencer's thread while the
// caller is busy; this reports how close they keep to time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "NoteOnTimes.h"
#include "songstore/LivePlayer.h"
#include "songstore/Sequencer.h"

using namespace fonel;

namespace {

using Time = std::chrono::steady_clock;

void BM_SequencerWhileTheCallerIsBusy(benchmark::State& state) {
    const int notes = 40;
    const double unit = 0.01;  // a sixteenth lasts 10 ms
    std::u16string text;
    for (int i = 0; i < notes; ++i) text += i % 2 ? u"E中ド " : u"E中レ ";
    // Each note is one interval plus the 1 ms end tick after the last.
    const double step = static_cast<double>(LivePlayer::IntervalFor(unit, 15) + 1);
    double worst = 0, late = 0;
    for (auto _ : state) {
        bench::NoteOnTimes out;
        Sequencer seq;
        seq.Start(text, 0, unit, 15, &out, true);
        while (out.Count() < static_cast<size_t>(notes)) {}  // busy, never ticking
        seq.Stop();
        for (int k = 0; k < notes; ++k) {
            const double at = std::chrono::duration<double, std::milli>(out.ons[k] - out.ons[0]).count();
            worst = std::max(worst, std::abs(at - k * step));
        }
        for (std::int64_t us : seq.Lateness()) late = std::max(late, us / 1000.0);
    }
    state.counters["worst_err_ms"] = worst;
    state.counters["worst_wake_ms"] = late;
}
BENCHMARK(BM_SequencerWhileTheCallerIsBusy)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
