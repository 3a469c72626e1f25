// Keys in the main window, on an X server of the benchmark's own (Xvfb):
//  - BM_OneKeyThroughX: a key typed through XTest as a keyboard would, from
//    the key event to the window's drawing done by the server (seen through
//    DAMAGE on a second connection): the window system's route, the edit,
//    the layout, the paint and its flush;
//  - BM_OneKey: the same keys sent straight to the widget, until the window
//    has repainted;
//  - BM_KeyToNoteOn: from a key event reaching the main window to its
//    preview note-on reaching the synthesizer, over 1,000 keys (offline
//    synthesizer; the audio output would add its period).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdlib>
#include <string>

#include "platform/MidiDevices.h"
#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

#include <atomic>
#include <thread>

#include <QStyleHints>
#include <QTimer>

// Xlib's macros (None, Bool, Status ...) come after every Qt header.
#include "XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_KeyToNoteOn(benchmark::State& state) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    auto synth = fonel::FluidSynthOut::CreateOffline(fonel::FluidSynthOut::SoundFontPath());
    if (!synth) {
        state.SkipWithError("no SoundFont");
        return;
    }
    Clock::time_point delivered;
    synth->SetOnDelivered([&](std::uint32_t m) {
        if ((m & 0xF0) == 0x90) delivered = Clock::now();
    });
    std::vector<double> us;
    for (auto _ : state) {
        frmFonel w(*ctx);
        w.SetMidiOut(synth.get());
        w.Prefs().InpuOn = 1;
        const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7};
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 1000; ++i) {
            const Qt::Key k = keys[i % 7];
            QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, QString(QChar('1' + i % 7)));
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, QString(QChar('1' + i % 7)));
            const Clock::time_point t0 = Clock::now();
            QApplication::sendEvent(w.Entry().Txt(), &down);
            us.push_back(std::chrono::duration<double, std::micro>(delivered - t0).count());
            QApplication::sendEvent(w.Entry().Txt(), &up);
            synth->Render(l.data(), r.data(), 64);
        }
        w.SetMidiOut(nullptr);
    }
    std::sort(us.begin(), us.end());
    state.counters["keys"] = static_cast<double>(us.size());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["worst_us"] = us.back();
    // What the audio output adds: two periods of 64 frames at 44.1 kHz.
    state.counters["audio_period_ms"] = 1000.0 * 64 * 2 / 44100;
}
BENCHMARK(BM_KeyToNoteOn)->Iterations(1)->Unit(benchmark::kMillisecond);

std::u16string Melody(int tokens) {
    const char16_t* pool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ",     u"^ ",
                              u"2中ラ ", u"G. ",     u"B高フ# ", u"6中シ ", u"A低レ "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 10];
    return t;
}

// Shows the window with a melody of tokens tokens, the caret in its middle,
// and gives the focus to the view the keys go to (the staff view or the
// note text), which it returns.
QWidget* ShowForKeys(frmFonel& w, int tokens, bool staff) {
    w.resize(640, 472);
    w.show();
    w.Entry().Txt()->setPlainText(QString::fromStdU16String(Melody(tokens)));
    w.Entry().RefreshMusic();
    if (staff) {
        w.KeyView().Combo()->setCurrentIndex(1);
        w.KeyView().cmb_Click();
    }
    w.Entry().FindOnpuPos(tokens / 2);
    QWidget* target = staff ? static_cast<QWidget*>(w.Entry().Staff()) : w.Entry().Txt();
    target->setFocus();
    return target;
}

// The figures of a key benchmark: the keys' times in ms, after checking
// that the keys (a note and a Backspace in turn) left the melody's length.
void Report(benchmark::State& state, frmFonel& w, int tokens, bool staff, std::vector<double>& ms) {
    const int now = static_cast<int>(w.Entry().NoteText().count(QLatin1Char(' ')));
    if (std::abs(now - tokens) > 1) state.SkipWithError("the keys did not edit the melody");
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["tokens"] = tokens;
    state.counters["keys"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["worst_ms"] = ms.back();
    state.SetLabel(staff ? "staff view" : "note text");
}

// One key in the shown window, from the press to the screen brought up to
// date: a note key and a Backspace in turn, with the caret in the middle of
// a melody of range(0) tokens; range(1) 0 the note text, 1 the staff view.
void BM_OneKey(benchmark::State& state) {
    QTemporaryDir home;
    const int tokens = static_cast<int>(state.range(0));
    const bool staff = state.range(1) != 0;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.Prefs().InpuOn = 0;
    QWidget* target = ShowForKeys(w, tokens, staff);
    QApplication::processEvents();
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        const bool del = i++ % 2;
        const Qt::Key k = del ? Qt::Key_Backspace : Qt::Key_3;
        const QString ch = del ? QString() : QStringLiteral("3");
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, ch);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, ch);
        const Clock::time_point t0 = Clock::now();
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();  // layout and paint
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
    }
    Report(state, w, tokens, staff, ms);
}
BENCHMARK(BM_OneKey)
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bench::Xvfb* gX = nullptr;

// Types `keys` keys through the X server into window win, a note key and a
// Backspace in turn, and times each from the key press sent to the first
// drawing the server has done inside area (screen coordinates).
std::vector<double> TypeThroughX(QWidget& window, const QRect& area, int keys, std::string& error) {
    const Window win = static_cast<Window>(window.winId());
    std::vector<double> ms;
    std::atomic<bool> done{false};
    std::thread typist([&] {
        bench::XWatch x(gX->Display());
        if (!x.Ok()) {
            error = "no DAMAGE or XTEST on the X server";
            done = true;
            return;
        }
        x.Focus(win);
        // Drawing that was still on its way is let pass first.
        auto settle = [&] {
            while (x.Next(bench::Clock::now() + std::chrono::milliseconds(60)).kind !=
                   bench::XSeen::kNothing) {}
        };
        settle();
        for (int i = 0; i < keys && error.empty(); ++i) {
            const KeySym k = i % 2 ? XK_BackSpace : XK_3;
            const auto t0 = bench::Clock::now();
            x.Key(k, true);
            x.Key(k, false);
            while (true) {
                const bench::XSeen s = x.Next(t0 + std::chrono::seconds(10));
                if (s.kind == bench::XSeen::kNothing) {
                    error = "the key drew nothing";
                    break;
                }
                const QRect drawn(s.area.x, s.area.y, s.area.width, s.area.height);
                if (s.kind == bench::XSeen::kDrawn && drawn.intersects(area)) {
                    ms.push_back(std::chrono::duration<double, std::milli>(s.at - t0).count());
                    break;
                }
            }
            settle();
        }
        done = true;
    });
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(5);
    loop.exec();
    typist.join();
    return ms;
}

// Keys typed through the X server: a note key and a Backspace in turn, with
// the caret in the middle of a melody of range(0) tokens; range(1) 0 the note
// text, 1 the staff view. The clock runs from the key press sent to the
// first drawing the server has done inside the edited view. The plain
// reference, typed in the same run: the same keys into a Qt line edit in a
// window of the same size.
void BM_OneKeyThroughX(benchmark::State& state) {
    if (!gX || gX->Display().empty()) {
        state.SkipWithError("no X server (Xvfb) for this benchmark");
        return;
    }
    QTemporaryDir home;
    const int tokens = static_cast<int>(state.range(0));
    const bool staff = state.range(1) != 0;
    const int keys = 200;
    std::string error;
    std::vector<double> plain;
    {
        QWidget window;
        window.resize(640, 472);
        window.move(0, 0);
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 620, 30);
        window.show();
        edit->setFocus();
        for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        plain = TypeThroughX(window, QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()), keys, error);
    }
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.Prefs().InpuOn = 0;
    w.move(0, 0);
    QWidget* target = ShowForKeys(w, tokens, staff);
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<double> ms;
    for (auto _ : state) {
        if (error.empty())
            ms = TypeThroughX(w, QRect(target->mapToGlobal(QPoint(0, 0)), target->size()), keys, error);
        state.SetIterationTime(1);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Report(state, w, tokens, staff, ms);
    std::sort(plain.begin(), plain.end());
    if (!plain.empty() && !ms.empty()) {
        state.counters["plain_median_ms"] = plain[plain.size() / 2];
        state.counters["ratio_to_plain"] = ms[ms.size() / 2] / plain[plain.size() / 2];
    }
}
BENCHMARK(BM_OneKeyThroughX)
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The whole run is on the benchmark's own X server, so the window system
    // is the real one; without Xvfb it runs offscreen and the X figure is skipped.
    bench::Xvfb x;
    if (!x.Display().empty()) {
        gX = &x;
        qputenv("DISPLAY", QByteArray::fromStdString(x.Display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // No caret blinking: every drawing in the view is the key's.
    QApplication::styleHints()->setCursorFlashTime(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
