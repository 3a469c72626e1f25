// Music box fill over 2,000 song files: the folder scan alone, and LvwSet in
// the main window (rows, sort and loading the first song); adding, saving
// and deleting a song with 2,000 and 8,000 songs listed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <map>
#include <chrono>
#include <algorithm>

#include "platform/Ustr.h"
#include "songstore/MusicBox.h"

#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

constexpr int kSongs = 2000;

const fs::path& StoreWith2000Songs() {
    static fs::path root = [] {
        fs::path r =
            fs::temp_directory_path() / ("fonel-bench-songs-" + std::to_string(std::random_device{}()));
        SongStore store(r);
        store.EnsureFolders();
        std::u16string music;
        for (int i = 0; i < 200; ++i) music += (i % 2) ? u"C中ド " : u"D.高ミ# ";
        const std::array<bool, 39> none{};
        for (int i = 0; i < kSongs; ++i) {
            SongHeader h{u"歌手", u"ふぉね", u"2026/12/12 10:05", u"J-POP", u"コメント", u"100", u"7"};
            store.SaveSong(u"曲" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                               std::u16string(1, static_cast<char16_t>(u'0' + (i / 26) % 10)) + u"-" +
                               std::u16string(1, static_cast<char16_t>(u'a' + i / 260)),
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
    w.Box().LoadDialogs();
    for (auto _ : state) {
        w.Box().List()->clear();
        w.Box().NameLabel()->clear();
        w.Box().LvwSet();
        if (w.Box().List()->topLevelItemCount() != kSongs) state.SkipWithError("wrong row count");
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
        w.SetShowSplash(false);
        w.SetLoadStep("OpenMidi", [] {});
        w.Form_Load();
        QApplication::processEvents();
        if (!w.isVisible() || w.Box().List()->topLevelItemCount() != kSongs)
            state.SkipWithError("window not shown with the songs");
        state.PauseTiming();
        w.SetAppEnding(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupWith2000)->Unit(benchmark::kMillisecond);

// Adding, saving and deleting one song in the shown main window, with a
// store of range(0) songs listed in the music box: each step timed alone.
const fs::path& StoreWith(int songs) {
    static std::map<int, fs::path> roots;
    auto it = roots.find(songs);
    if (it != roots.end()) return it->second;
    fs::path r = fs::temp_directory_path() /
                 ("fonel-bench-flow-" + std::to_string(songs) + "-" + std::to_string(std::random_device{}()));
    SongStore store(r);
    store.EnsureFolders();
    const std::array<bool, 39> none{};
    SongHeader h{u"歌手", u"ふぉね", u"2026/12/12 10:05", u"J-POP", u"", u"100", u"7"};
    for (int i = 0; i < songs; ++i)
        store.SaveSong(u"曲" + FromUtf8(std::to_string(100000 + i)), u"1", h, u"C中ド D中レ ", none, {});
    return roots[songs] = r;
}

void BM_AddSaveDelete(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreWith(songs);
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(root.string()), prompt);
    frmFonel w(*ctx);
    w.Box().LoadDialogs();
    w.resize(640, 472);
    w.show();
    w.Box().LvwSet();
    QApplication::processEvents();
    if (w.Box().List()->topLevelItemCount() != songs) state.SkipWithError("wrong row count");
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a) {
        return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    std::vector<double> add, save, del;
    int n = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("新曲%1").arg(n++);
        w.Box().NameLabel()->setText(name);
        auto t0 = Clock::now();
        w.Box().Songs().AddM();
        QApplication::processEvents();
        add.push_back(ms(t0));
        w.Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ E中ミ "));
        t0 = Clock::now();
        w.Box().Songs().SaveM();
        QApplication::processEvents();
        save.push_back(ms(t0));
        t0 = Clock::now();
        w.Box().Songs().DelM();
        QApplication::processEvents();
        del.push_back(ms(t0));
        state.SetIterationTime((add.back() + save.back() + del.back()) / 1000);
    }
    if (w.Box().List()->topLevelItemCount() != songs || !prompt.asked.empty())
        state.SkipWithError("the flows did not add and delete quietly");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["songs"] = songs;
    state.counters["add_ms"] = median(add);
    state.counters["save_ms"] = median(save);
    state.counters["delete_ms"] = median(del);
}
BENCHMARK(BM_AddSaveDelete)
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    for (int n : {2000, 8000}) fs::remove_all(StoreWith(n), ec);
    return 0;
}
