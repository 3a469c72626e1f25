#pragma once
// The tempo unit: seconds per sixteenth note, and the real-time timer interval.

namespace fonel {

// Seconds per sixteenth for tempo T counted in a note value whose item data
// is D (ten times its length in sixteenths).
double CalcTenpoUnit(int tempo, int noteData);
// Quarter notes per minute as stored with a song: 60 / unit / 4, computed
// from T and D so that 52 stays exactly 52.
double StoredTempo(int tempo, int noteData);
// Round to nearest, halves to even.
long RoundEven(double v);
// What a timer that plays in real time waits, in ms (at least 1), for
// seconds of music at the tempo reference value K (テンポ基準値, 0..20; a
// value outside is taken at the nearest end). Live playback, the note
// preview and the test scale all wait this long, so the value a user tunes
// with the test scale is what playback plays.
long PlayIntervalMs(double seconds, int K);

}  // namespace fonel
