// A family's key text shown in the main window (the view combo switched to
// the family: the key text made and put into pnl) and the key text read back
// into the melody (KeyTextToOnpu: txt and the staff rebuilt), each on the
// shown window, for melodies of 2,000 and 8,000 tokens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <string>

#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

// Type-J, a family that holds 256 notes: the key text stops there, so the
// figure grows with the melody only where the writer reads all of it.
constexpr int kFamily = 11;

std::u16string Melody(int tokens) {
    // Notes every family can key in.
    const char16_t* pool[] = {u"C中ド ", u"D中ミ ", u"E中ソ ", u"H ",     u"D中ラ ",
                              u"I ",     u"C高ド ", u"C中シ ", u"D中レ ", u"E中ミ "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 10];
    return t;
}

struct Window {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmFonel> w;
    explicit Window(int tokens) {
        ctx = fonel::test::MakeContext(home.path(), prompt);
        w = std::make_unique<frmFonel>(*ctx);
        w->resize(640, 472);
        w->show();
        w->Entry().Txt()->setPlainText(QString::fromStdU16String(Melody(tokens)));
        w->Entry().RefreshMusic();
        QApplication::processEvents();
    }
};

void Report(benchmark::State& state, int tokens) { state.counters["tokens"] = tokens; }

void BM_FamilyKeyTextShown(benchmark::State& state) {
    const int tokens = static_cast<int>(state.range(0));
    Window win(tokens);
    frmFonel& w = *win.w;
    for (auto _ : state) {
        state.PauseTiming();
        w.KeyView().Combo()->setCurrentIndex(0);
        QApplication::processEvents();
        state.ResumeTiming();
        w.KeyView().Combo()->setCurrentIndex(kFamily);
        QApplication::processEvents();
    }
    if (w.KeyView().Panel()->toPlainText().isEmpty()) state.SkipWithError("no key text shown");
    state.counters["key_chars"] = static_cast<double>(w.KeyView().Panel()->toPlainText().size());
    Report(state, tokens);
}
BENCHMARK(BM_FamilyKeyTextShown)->Arg(2000)->Arg(8000)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_KeyTextReadBack(benchmark::State& state) {
    const int tokens = static_cast<int>(state.range(0));
    Window win(tokens);
    frmFonel& w = *win.w;
    w.KeyView().Combo()->setCurrentIndex(kFamily);
    QApplication::processEvents();
    const QString keys = w.KeyView().Panel()->toPlainText();
    for (auto _ : state) {
        w.KeyView().KeyTextToOnpu(kFamily);
        QApplication::processEvents();
        state.PauseTiming();
        w.EditArea()->setCurrentWidget(w.KeyView().Panel());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const auto back = w.Entry().NoteText().count(QLatin1Char(' '));
    if (back < 100) state.SkipWithError("nothing read back");
    state.counters["read_tokens"] = static_cast<double>(back);
    Report(state, tokens);
}
BENCHMARK(BM_KeyTextReadBack)->Arg(2000)->Arg(8000)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
