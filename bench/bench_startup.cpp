// Start-up to the main window shown: store root, single-instance socket, INI
// path, the window and its load steps (no splash), on an empty store and on
// a store of 2,000 songs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <vector>
#include <unistd.h>

#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/Music.h"
#include <QTreeWidget>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "shell/SettingsStore.h"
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
    // A store that has been on disk a while: the writes above are not left
    // for the start-up's own file syncs to flush.
    ::sync();
}

static void BM_StartupToWindowShown(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Removed while the clock stands, like it was filled.
        auto home = std::make_unique<QTemporaryDir>();
        qputenv("FONEL_HOME", QFile::encodeName(home->path()));
        FillStore(fs::path(QFile::encodeName(home->path()).toStdString()), songs);
        state.ResumeTiming();

        auto st = std::make_unique<FonelStartup>();
        st->SetShowSplash(false);
        bool running = st->Main(QString());
        QCoreApplication::processEvents();  // first layout and paint
        benchmark::DoNotOptimize(running);

        state.PauseTiming();
        if (st->Window()) {
            st->Window()->SetQuitOnUnload(false);
            st->Window()->close();
        }
        st.reset();
        QCoreApplication::processEvents();
        home.reset();
        state.ResumeTiming();
    }
    state.SetLabel(songs ? "2000 songs" : "empty store");
}
BENCHMARK(BM_StartupToWindowShown)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The splash from the start: its first paint, and the main window loaded
// behind it, shown as soon as the splash closes (here by a key pressed at
// its first paint, so the figure is the load itself, not the splash's two
// seconds). Stores of 0, 2,000 and 8,000 songs.
class StartWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start, splashPainted, windowShown;
    bool painted = false, shown = false;
    int rowsAtShow = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow()) return false;
        if (!painted && e->type() == QEvent::Paint && o->objectName() == "frmSplash") {
            painted = true;
            splashPainted = Clock::now();
            QCoreApplication::postEvent(o,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        } else if (!shown && e->type() == QEvent::Show && qobject_cast<frmFonel*>(o)) {
            shown = true;
            windowShown = Clock::now();
            rowsAtShow = static_cast<frmFonel*>(o)->Box().List()->topLevelItemCount();
        }
        return false;
    }
};

static void BM_StartupBehindSplash(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    std::vector<double> splash, shown;
    for (auto _ : state) {
        state.PauseTiming();
        // Removed while the clock stands, like it was filled.
        auto home = std::make_unique<QTemporaryDir>();
        qputenv("FONEL_HOME", QFile::encodeName(home->path()));
        const fs::path root(QFile::encodeName(home->path()).toStdString());
        FillStore(root, songs);
        {
            // Set up already: the first-run wizard does not come.
            fonel::IniFile ini(fonel::IniPathIn(root));
            ini.Set(fonel::kSetSection, fonel::kSetupDoneKey, fonel::kSetupDoneValue);
            ini.Save();
        }
        StartWatch watch;
        qApp->installEventFilter(&watch);
        state.ResumeTiming();

        watch.start = StartWatch::Clock::now();
        auto st = std::make_unique<FonelStartup>();
        st->SetShowSplash(true);
        st->Main(QString());
        QCoreApplication::processEvents();

        state.PauseTiming();
        qApp->removeEventFilter(&watch);
        if (!watch.painted || !watch.shown) {
            state.SkipWithError("no splash or no window");
        } else if (watch.rowsAtShow != songs) {
            state.SkipWithError("the window showed before it was loaded");
        } else {
            using ms = std::chrono::duration<double, std::milli>;
            splash.push_back(ms(watch.splashPainted - watch.start).count());
            shown.push_back(ms(watch.windowShown - watch.start).count());
        }
        if (st->Window()) {
            st->Window()->SetQuitOnUnload(false);
            st->Window()->close();
        }
        st.reset();
        QCoreApplication::processEvents();
        home.reset();
        state.ResumeTiming();
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["songs"] = songs;
    state.counters["splash_ms"] = median(splash);
    state.counters["loaded_ms"] = median(shown);
}
BENCHMARK(BM_StartupBehindSplash)->Arg(0)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
