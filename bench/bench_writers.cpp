// Key-text writers over a 2,000-token melody: one benchmark per family index
// that the dispatcher handles; the figure is microseconds per writer run.
#include <benchmark/benchmark.h>

#include "../tests/core/KeyTextTestUtil.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "platform/Ustr.h"

namespace {

// Built and converted on the first call only, so no timed run pays for making the melody, and
// every registered benchmark reads the same one.
const std::u16string& Melody() {
    static const std::u16string m = fonel::FromUtf8(fonel::test::MakeMelody(2000, 7));
    return m;
}

void BM_Writer(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    size_t cells = 0;
    for (auto _ : state) {
        fonel::KeyTextResult r = fonel::MakeKeyText(index, Melody());
        // The writer's text is counted as cells of five UTF-16 units; each run overwrites the
        // count, so only the last run's count reaches the counter.
        cells = r.text.size() / 5;
        benchmark::DoNotOptimize(r);
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.SetLabel(fonel::ToUtf8(fonel::HandsetTypeName(index)));
}

// Registration runs during static initialisation, before the main of BENCHMARK_MAIN reads the
// flags. A family index without a writer gets no benchmark, and each name carries its handset
// type.
const bool registered = [] {
    for (int i = fonel::kFirstFamilyIndex; i <= fonel::kLastFamilyIndex; ++i) {
        if (!fonel::HasKeyTextWriter(i)) continue;
        benchmark::RegisterBenchmark(("MakeKeyText/" + fonel::ToUtf8(fonel::HandsetTypeName(i))).c_str(),
                                     BM_Writer)
            ->Arg(i)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
