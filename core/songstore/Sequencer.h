#pragma once
// Live playback on its own thread: the sequencer owns the token reader and
// its clock and sends to the MIDI output there, so a busy window never makes
// a note late. The window only follows the positions it queues.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "songstore/LivePlayer.h"

namespace fonel {

// A token the reader has just started: where it is in the note text and
// whether the staff cursor must be found again first.
struct PlayPosition {
    int textPos = 0;  // 1-based start of the token
    int charIdx = 0;  // its length in characters, without the blank
    bool resync = false;
};

class Sequencer {
public:
    Sequencer();
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // Starts at the caret (0-based) with the text copied; false when empty.
    // onThread: ticks run on the sequencer's thread against its own clock;
    // otherwise the caller steps with Step() (tests, a window without threads).
    bool Start(std::u16string text, int caret, double tenpoUnit, int kt, MidiOut* out, bool onThread = true);
    // Joins the thread, then switches the sounding note off.
    void Stop();
    bool Playing() const;
    bool OnThread() const { return thread_.joinable(); }

    // One tick by hand; returns the next interval in ms.
    long Step();
    // A tick while nothing plays (the window's idle timer): the read position
    // follows the caret and a note left on is switched off.
    long Idle(int caret);
    // A click in the text or on the staff moves the read position.
    void Reposition(int textPos, bool resync);
    // A message to the output in turn with the sequencer's own.
    void Send(std::uint32_t msg);
    void SetOutput(MidiOut* out);

    // The positions read since the last call, oldest first.
    std::vector<PlayPosition> TakePositions();
    // Runs on the sequencer's thread after a position is queued: the window
    // posts itself a call to TakePositions. Set before Start.
    std::function<void()> onPosition;

    long Interval() const;
    // Notes started on the thread and how late each was against its
    // deadline, in microseconds (the newest kLatenessKept).
    std::vector<std::int64_t> Lateness() const;
    static constexpr std::size_t kLatenessKept = 4096;

private:
    void Run(std::chrono::steady_clock::time_point started);
    void Join();
    long TickLocked();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    LivePlayer player_;
    std::u16string text_;
    MidiOut* out_ = nullptr;
    std::vector<PlayPosition> positions_;
    std::vector<std::int64_t> lateness_;
};

}  // namespace fonel
