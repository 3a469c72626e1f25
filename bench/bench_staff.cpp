// Staff view: rebuilding it from a 2,000-token melody (RefreshMusic), the full
// layout, and one repaint of the visible part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "melody/Music.h"
#include "melody/NoteEditor.h"
#include "melody/StaffLayout.h"
#include "shell/frmFonel.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

using namespace fonel;

namespace {
std::u16string Melody(int tokens) {
    const char16_t* pool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ",     u"^ ",
                              u"2中ラ ", u"G. ",     u"B高フ# ", u"6中シ ", u"A低レ "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 10];
    return t;
}
}  // namespace

static void BM_LayoutStaff2000(benchmark::State& state) {
    MusicModel m;
    NoteEditor ed(m);
    ed.text = Melody(2000);
    ed.RefreshMusic();
    const StaffGeometry g{9000, 255};
    for (auto _ : state) benchmark::DoNotOptimize(LayoutStaff(m.Notes(), 2000, g));
    state.counters["notes"] = static_cast<double>(m.Count());
}
BENCHMARK(BM_LayoutStaff2000)->Unit(benchmark::kMillisecond);

static void BM_RefreshMusicCore2000(benchmark::State& state) {
    MusicModel m;
    NoteEditor ed(m);
    ed.text = Melody(2000);
    for (auto _ : state) {
        ed.RefreshMusic();
        benchmark::DoNotOptimize(m.Count());
    }
}
BENCHMARK(BM_RefreshMusicCore2000)->Unit(benchmark::kMillisecond);

// The window's RefreshMusic: text from txt, staff rebuilt, layout, scroll, caret.
static void BM_RefreshMusicWindow2000(benchmark::State& state) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.resize(640, 472);
    w.show();
    w.EditArea()->setCurrentWidget(w.Entry().Staff());
    w.Entry().SetNoteText(QString::fromStdU16String(Melody(2000)));
    QApplication::processEvents();
    for (auto _ : state) {
        w.Entry().RefreshMusic();
        benchmark::DoNotOptimize(w.Entry().Staff()->Count());
    }
}
BENCHMARK(BM_RefreshMusicWindow2000)->Unit(benchmark::kMillisecond);

// One repaint of the staff view with 2,000 notes laid out, cursor at the end.
static void BM_Redraw2000(benchmark::State& state) {
    Music m;
    m.resize(640, 200);
    MusicModel& model = m.Model();
    NoteEditor ed(model);
    ed.text = Melody(2000);
    ed.RefreshMusic();
    model.CurPos = static_cast<int>(model.Count());
    m.show();
    m.Refresh();
    QImage img(m.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        m.Redraw();
        m.render(&img);
    }
}
BENCHMARK(BM_Redraw2000)->Unit(benchmark::kMillisecond);

namespace {
// Per key, what the staff view does after the editor changed its notes: a
// note in at the cursor (then out again at the next key), the redraw of
// what moved, and the paint. Milliseconds of each of `keys` keys.
std::vector<double> StaffKeys(int notes, int keys) {
    Music m;
    m.resize(640, 300);
    MusicModel& model = m.Model();
    NoteEditor ed(model);
    ed.text = Melody(notes);
    ed.RefreshMusic();
    model.CurPos = static_cast<int>(model.Count() / 2);
    m.show();
    m.Refresh();
    QApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (i % 2 == 0) {
            model.Ins(u"中ミ", u"C");
        } else {
            model.Remove(model.CurPos);
            --model.CurPos;
        }
        m.Redraw();
        QApplication::processEvents();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}
}  // namespace

// A key at range(0) notes against the same key on a melody of 40 notes,
// measured in turn in the same run: the ratio shows what the melody's
// length adds to a key (1: nothing).
static void BM_StaffKey(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    std::vector<double> longer, shorter;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            for (double v : StaffKeys(40, 200)) shorter.push_back(v);
            for (double v : StaffKeys(notes, 200)) longer.push_back(v);
        }
    }
    std::sort(longer.begin(), longer.end());
    std::sort(shorter.begin(), shorter.end());
    const double median = longer[longer.size() / 2], ref = shorter[shorter.size() / 2];
    state.counters["notes"] = notes;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = longer[longer.size() * 99 / 100];
    state.counters["at_40_notes_median_ms"] = ref;
    state.counters["ratio_to_40_notes"] = median / ref;
}
BENCHMARK(BM_StaffKey)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
