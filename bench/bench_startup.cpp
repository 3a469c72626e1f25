// Start-up to the main window shown: store root, single-instance socket, INI
// path, the window and its load steps (no splash), on an empty store and on
// a store of 2,000 songs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>

#include "platform/IniFile.h"
#include "shell/AppMain.h"

namespace fs = std::filesystem;

static void FillStore(const fs::path& root, int songs) {
    fs::create_directories(root / "log");
    for (int i = 0; i < songs; ++i) {
        fonel::IniFile ini(root / "log" / ("song" + std::to_string(i) + ".ini"));
        ini.Set(u"曲情報", u"Name", u"曲" + fs::path(std::to_string(i)).u16string());
        ini.Set(u"曲情報", u"Music", u"C中ド D中レ E中ミ F中フ G中ソ ");
        ini.Save();
    }
}

static void BM_StartupToWindowShown(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        qputenv("FONEL_HOME", QFile::encodeName(home.path()));
        FillStore(fs::path(QFile::encodeName(home.path()).toStdString()), songs);
        state.ResumeTiming();

        auto st = std::make_unique<FonelStartup>();
        st->showSplash = false;
        bool running = st->Main(QString());
        QCoreApplication::processEvents();   // first layout and paint
        benchmark::DoNotOptimize(running);

        state.PauseTiming();
        if (st->window) {
            st->window->gQuitOnUnload = false;
            st->window->close();
        }
        st.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(songs ? "2000 songs" : "empty store");
}
BENCHMARK(BM_StartupToWindowShown)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
