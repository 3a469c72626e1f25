// Start-up as the user sees it: the program itself is launched (the clock
// starts before the process exists, so loading its libraries and making the
// QApplication count) on an X server of the benchmark's own, with a store of
// 0, 2,000, 8,000 and 20,000 songs. A second connection to the server sees
// the splash's first drawing, clicks its frame (which closes it, so the
// figure is the load and not the splash's two seconds), and sees the main
// window's first drawing ("shown"). The window may be drawn while its songs
// are still being listed, its list empty for a moment: the drawing after
// which the window draws nothing more for a while (a text caret's blink
// aside) is the window drawn loaded ("loaded"). The program's resident
// memory is read when the window has drawn loaded.
//
// The first start of a store is reported apart from the later ones: a start
// may keep what it learnt about the store for the next one.
//
// Beside it, the floor: a Qt program that only shows one window of the
// splash's size, launched the same way (its first drawing is the least any
// Qt program takes here to show a window), started before each start of the
// program; the program's figures are reported also as ratios to it ("_x").
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "BenchStore.h"
#include "XServer.h"

namespace {

using bench::Clock;
namespace fs = std::filesystem;

bench::Xvfb* gX = nullptr;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The window has drawn what its load gave once it has drawn nothing more
// for this long.
constexpr auto kQuiet = std::chrono::milliseconds(250);

struct Launch {
    double splashMs = -1, mappedMs = -1, shownMs = -1, loadedMs = -1;
    long rssKb = -1;
    std::string error;
};

// One start of the program on the store, until its main window has drawn;
// for the floor program, until its one window has drawn.
Launch StartOnce(const std::string& program, const fs::path& root, const fs::path& runtime,
                 bool floor = false) {
    Launch r;
    bench::XWatch watch(gX->Display());
    if (!watch.Ok()) {
        r.error = "no DAMAGE or XTEST on the X server";
        return r;
    }
    std::vector<std::string> env;
    auto replaced = [](const std::string& v) {
        for (const char* k : {"DISPLAY=", "FONEL_HOME=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR="})
            if (v.rfind(k, 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.push_back("DISPLAY=" + gX->Display());
    env.push_back("FONEL_HOME=" + root.string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};

    // What the program says on its error output (no sound device here) would
    // bury the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point t0 = Clock::now();
    const int spawned = posix_spawn(&pid, prog.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        r.error = "the program did not start";
        return r;
    }
    Window splash = 0, main = 0;
    const auto deadline = t0 + std::chrono::seconds(60);
    Clock::time_point lastDrawn;
    while (r.loadedMs < 0) {
        const bool shown = r.shownMs >= 0;
        const bench::XSeen s = watch.Next(shown ? std::min(deadline, lastDrawn + kQuiet) : deadline);
        if (s.kind == bench::XSeen::kNothing) {
            if (shown && Clock::now() < deadline) {
                r.loadedMs = Ms(lastDrawn - t0);
                r.rssKb = RssKb(pid);
            } else {
                r.error = "no splash or no main window within a minute";
            }
            break;
        }
        if (floor) {
            if (s.kind == bench::XSeen::kDrawn && s.window) {
                r.splashMs = r.shownMs = r.loadedMs = Ms(s.at - t0);
                r.rssKb = RssKb(pid);
            }
            continue;
        }
        if (s.kind == bench::XSeen::kMapped) {
            if (watch.Title(s.window) == "Fonel Ver 1.6Z") {
                main = s.window;
                r.mappedMs = Ms(s.at - t0);
            } else if (!splash && !main) {
                splash = s.window;
            }
        } else if (s.kind == bench::XSeen::kDrawn) {
            if (splash && s.window == splash && r.splashMs < 0) {
                r.splashMs = Ms(s.at - t0);
                // A click on the splash's frame (left of its labels) closes it.
                if (auto rect = watch.Rect(splash)) watch.Click(rect->x + 9, rect->y + rect->height / 2);
            } else if (main && s.window == main && s.area.width > 3) {  // a caret's blink is thinner
                if (r.shownMs < 0) r.shownMs = Ms(s.at - t0);
                lastDrawn = s.at;
            }
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::map<int, double> gRssMb;

double Ratio(double x, double floor) { return x > 0 && floor > 0 ? x / floor : -1; }

// Each start of the program follows a start of the floor program, so both
// see the machine as busy as it is at that moment.
void BM_Launch(benchmark::State& state) {
    if (gX->Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = bench::FreshStoreRoot("startup");
    const fs::path runtime = root.string() + "-run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    bench::FillStore(root, songs);
    const fs::path floorRoot = bench::FreshStoreRoot("floor");
    std::vector<double> splash, shown, loaded, mapped, rss, floorShown, floorRss;
    double firstShown = -1, firstLoaded = -1, firstSplash = -1, firstFloor = -1;
    int run = 0;
    for (auto _ : state) {
        const Launch f = StartOnce(FONEL_QT_FLOOR, floorRoot, runtime, true);
        const Launch l = f.error.empty() ? StartOnce(FONEL_BINARY, root, runtime) : f;
        if (!l.error.empty()) {
            state.SkipWithError(l.error.c_str());
            break;
        }
        state.SetIterationTime(l.loadedMs / 1000);
        if (run++ == 0) {
            firstShown = l.shownMs;
            firstLoaded = l.loadedMs;
            firstSplash = l.splashMs;
            firstFloor = f.shownMs;
            continue;
        }
        splash.push_back(l.splashMs);
        shown.push_back(l.shownMs);
        loaded.push_back(l.loadedMs);
        mapped.push_back(l.mappedMs);
        rss.push_back(l.rssKb / 1024.0);
        floorShown.push_back(f.shownMs);
        floorRss.push_back(f.rssKb / 1024.0);
    }
    bench::RemoveStore(root);
    bench::RemoveStore(floorRoot);
    std::error_code ec;
    fs::remove_all(runtime, ec);
    gRssMb[songs] = Median(rss);
    const double floor = Median(floorShown);
    state.counters["songs"] = songs;
    state.counters["first_splash_ms"] = firstSplash;
    state.counters["first_shown_ms"] = firstShown;
    state.counters["first_shown_x"] = Ratio(firstShown, firstFloor);
    state.counters["first_loaded_ms"] = firstLoaded;
    state.counters["first_loaded_x"] = Ratio(firstLoaded, firstFloor);
    state.counters["splash_ms"] = Median(splash);
    state.counters["splash_x"] = Ratio(Median(splash), floor);
    state.counters["shown_ms"] = Median(shown);
    state.counters["shown_x"] = Ratio(Median(shown), floor);
    state.counters["loaded_ms"] = Median(loaded);
    state.counters["loaded_x"] = Ratio(Median(loaded), floor);
    state.counters["floor_ms"] = floor;
    state.counters["rss_mb"] = Median(rss);
    state.counters["floor_rss_mb"] = Median(floorRss);
    if (songs > 0 && gRssMb.count(0))
        state.counters["kb_per_song"] = (gRssMb[songs] - gRssMb[0]) * 1024.0 / songs;
}

BENCHMARK(BM_Launch)->Arg(0)->Arg(2000)->Arg(8000)->Arg(20000)->Iterations(7)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::Xvfb x;
    gX = &x;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
