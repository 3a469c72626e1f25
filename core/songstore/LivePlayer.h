#pragma once
// Live playback of the note text: each token takes two ticks, its start
// (note-on, or note-off for a rest, then the wait of its length) and its end
// (note-off, then 1 ms). The window runs a timer with the interval Tick() returns.
#include <string>

#include "melody/NoteReader.h"
#include "platform/MidiOut.h"

namespace fonel {

class LivePlayer {
public:
    // Playing text must outlive the playback.
    // Starts at the caret (0-based), skipping tie tokens; false when the text is empty.
    bool Start(std::u16string_view text, int caret, double tenpoUnit, int kt);
    // Stops; the sounding note is switched off at once.
    void Stop(MidiOut* out);
    // One timer tick. caret is the note-text caret (used while idle).
    // Returns the next timer interval in ms.
    long Tick(MidiOut* out, int caret);

    bool Playing() const { return reader.gPlaying; }
    long Interval() const { return interval_; }
    // Interval in ms for d seconds at reference value kt (PlayIntervalMs).
    static long IntervalFor(double seconds, int kt);
    // Duration of a token in sixteenths: the note part and the rest part.
    static void Durations(const OnpuRecord& r, double& note, double& rest);

    NoteReader reader;
    bool gPlayNoteOn = false;
    int gPlayNoteNo = 0;
    double gTenpoUnit = 0.15;
    int gKT = 15;

private:
    long interval_ = 500;
};

}  // namespace fonel
