// Reading store files: a 1 MB song file of short lines (keys, blank lines,
// text lines) through IniFile, and refusing a 16 MB song file named on the
// command line and lying in the store. The tests check what these cost in
// memory and bytes read; this reports the time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/IniFile.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

void BM_IniManyShortLines(benchmark::State& state) {
    static const char* const kLines[] = {"a=\r\n", "\n", "x\n"};
    const std::string line = kLines[state.range(0)];
    std::string text = "[Song]\r\nName=x\r\n";
    while (text.size() + line.size() <= kMaxStoreFileBytes) text += line;
    const Bytes bytes(text.begin(), text.end());
    for (auto _ : state) {
        IniFile ini;
        ini.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(ini.Get(u"Song", u"Name"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "keys" : state.range(0) == 1 ? "blank lines" : "text lines");
}
BENCHMARK(BM_IniManyShortLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_RefuseOversizedSongFile(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("fonel-bench-big-" + std::to_string(std::random_device{}()));
    SongStore store(root);
    store.EnsureFolders();
    const std::string big = "[Song]\r\n" + std::string(16u << 20, '\n');
    std::ofstream(root / "big.fnl", std::ios::binary) << big;
    std::ofstream(store.LogDir() / "big.ini", std::ios::binary) << big;
    for (auto _ : state) {
        std::u16string err;
        benchmark::DoNotOptimize(CopyCommandFile(store, root / "big.fnl", err));
        IniFile song(store.LogDir() / "big.ini");
        benchmark::DoNotOptimize(song.Load());
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_RefuseOversizedSongFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
