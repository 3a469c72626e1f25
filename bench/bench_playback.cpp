// Real-timer accuracy of live playback: 200 notes at tempo 120 played through
// the window's timer loop (single-shot precise QTimer, as the main window
// runs it); note-on times are compared with the schedule the intervals give.
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "shell/Tempo.h"
#include "songstore/LivePlayer.h"

namespace {

class TimedOut : public fonel::MidiOut {
public:
    void ShortMsg(std::uint32_t msg) override {
        if ((msg & 0xF0) == 0x90) ons.push_back(std::chrono::steady_clock::now());
    }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::vector<std::chrono::steady_clock::time_point> ons;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int notes = 200;
    std::u16string text;
    for (int i = 0; i < notes; ++i) text += i % 2 ? u"E中ド " : u"E中レ ";
    const double unit = fonel::CalcTenpoUnit(120, 40);  // 0.125 s per sixteenth
    const int kt = 15;

    fonel::LivePlayer player;
    TimedOut out;
    player.Start(text, 0, unit, kt);
    // Each note: its start tick waits the note's interval, the end tick 1 ms.
    const long noteInterval = fonel::LivePlayer::IntervalFor(unit, kt);

    QTimer timer;
    fonel::SteadyClock clock;
    fonel::DeadlineChain chain;
    chain.Reset(clock.NowMs());
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        player.Tick(&out, 0);
        if (static_cast<int>(out.ons.size()) >= notes && !player.gPlayNoteOn) {
            app.quit();
            return;
        }
        timer.start(static_cast<int>(chain.Next(player.Interval(), clock.NowMs())));
    });
    timer.start(static_cast<int>(chain.Next(player.Interval(), clock.NowMs())));
    app.exec();

    std::vector<double> err;
    for (int k = 0; k < notes; ++k) {
        const double expected = k * (noteInterval + 1.0);
        const double actual =
            std::chrono::duration<double, std::milli>(out.ons[k] - out.ons[0]).count();
        err.push_back(std::abs(actual - expected));
    }
    std::vector<double> sorted = err;
    std::sort(sorted.begin(), sorted.end());
    std::printf("live playback, %d notes at tempo 120 (interval %ld ms + 1 ms)\n", notes,
                noteInterval);
    std::printf("note-on error against the schedule: median %.3f ms, worst %.3f ms\n",
                sorted[sorted.size() / 2], sorted.back());
    return 0;
}
