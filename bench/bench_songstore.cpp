// Music box fill over 2,000 song files: the folder scan alone, and LvwSet in
// the main window (rows, sort and loading the first song).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

constexpr int kSongs = 2000;

const fs::path& StoreWith2000Songs() {
    static fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("fonel-bench-songs-" + std::to_string(std::random_device{}()));
        SongStore store(r);
        store.EnsureFolders();
        std::u16string music;
        for (int i = 0; i < 200; ++i) music += (i % 2) ? u"C中ド " : u"D.高ミ# ";
        const std::array<bool, 39> none{};
        for (int i = 0; i < kSongs; ++i) {
            SongHeader h{u"歌手", u"ふぉね", u"2026/12/12 10:05", u"J-POP", u"コメント", u"100", u"7"};
            store.SaveSong(u"曲" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                               std::u16string(1, static_cast<char16_t>(u'0' + (i / 26) % 10)) +
                               u"-" + std::u16string(1, static_cast<char16_t>(u'a' + i / 260)),
                           u"1", h, music, none, {});
        }
        return r;
    }();
    return root;
}

void BM_ScanRows2000(benchmark::State& state) {
    SongStore store(StoreWith2000Songs());
    for (auto _ : state) {
        auto rows = store.ScanRows();
        benchmark::DoNotOptimize(rows);
        if (rows.size() != static_cast<size_t>(kSongs)) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ScanRows2000)->Unit(benchmark::kMillisecond);

void BM_LvwSet2000(benchmark::State& state) {
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(StoreWith2000Songs().string()), prompt);
    frmFonel w(*ctx);
    w.SongStoreLoadDialogs();
    for (auto _ : state) {
        w.lvwMusicBox->clear();
        w.gCurMusicItem = nullptr;
        w.lblM->clear();
        w.LvwSet();
        if (w.lvwMusicBox->topLevelItemCount() != kSongs) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_LvwSet2000)->Unit(benchmark::kMillisecond);

// Start-up with the store: a new main window through its load steps until it
// is shown with the music box filled (no splash, no MIDI device).
void BM_StartupWith2000(benchmark::State& state) {
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(StoreWith2000Songs().string()), prompt);
    for (auto _ : state) {
        frmFonel w(*ctx);
        w.gShowSplash = false;
        w.SetLoadStep("OpenMidi", [] {});
        w.Form_Load();
        QApplication::processEvents();
        if (!w.isVisible() || w.lvwMusicBox->topLevelItemCount() != kSongs)
            state.SkipWithError("window not shown with the songs");
        state.PauseTiming();
        w.gAppEnding = true;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupWith2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    StoreWith2000Songs();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(StoreWith2000Songs(), ec);
    return 0;
}
