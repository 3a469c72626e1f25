// Token reader and INI parsing throughput.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "melody/NoteReader.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"

using namespace fonel;

// Builds a melody by cycling through the seven pool entries, one per token. Each entry ends in a
// space, so Melody(10000) holds 10000 space-ended tokens, and token 8 is pool[1].
static std::u16string Melody(int tokens) {
    const char16_t* pool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ", u"^ ", u"2中ラ ", u"G. "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 7];
    return t;
}

static void BM_ReadOnpu10000(benchmark::State& state) {
    const std::u16string text = Melody(10000);
    long tokens = 0;
    for (auto _ : state) {
        // A fresh reader for each iteration, so every pass reads the whole text from the start.
        NoteReader r(text);
        while (r.ReadOnpu()) ++tokens;
        benchmark::DoNotOptimize(r.gOnpu);
    }
    // tokens adds up over all iterations, and kIsRate divides it by the elapsed time.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadOnpu10000);

static void BM_IniParse2000Songs(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "fonel-bench-ini";
    fs::create_directories(dir);
    const std::u16string music = Melody(200);
    // The 2000 files are written once, before the timed loop, so only Load and Get are timed.
    for (int i = 0; i < 2000; ++i) {
        IniFile f(dir / ("song" + std::to_string(i) + ".ini"));
        // The name's letter cycles with i % 26, so song27 gets 曲B.
        f.Set(u"曲情報", u"Name", u"曲" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
        f.Set(u"曲情報", u"Music", music);
        f.Set(u"曲情報", u"Tenpo", u"100");
        f.Save();
    }
    for (auto _ : state) {
        size_t n = 0;
        for (int i = 0; i < 2000; ++i) {
            IniFile f(dir / ("song" + std::to_string(i) + ".ini"));
            f.Load();
            n += f.Get(u"曲情報", u"Music").size();
        }
        benchmark::DoNotOptimize(n);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_IniParse2000Songs)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
