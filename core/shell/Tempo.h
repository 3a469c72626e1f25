#pragma once
// The tempo unit: seconds per sixteenth note, and the real-time timer interval.
#include <optional>

namespace fonel {

// Seconds per sixteenth for tempo T counted in a note value whose item data
// is D (ten times its length in sixteenths).
double CalcTenpoUnit(int tempo, int noteData);
// Quarter notes per minute as stored with a song: 60 / unit / 4, computed
// from T and D so that 52 stays exactly 52.
double StoredTempo(int tempo, int noteData);
// Round to nearest, halves to even.
long RoundEven(double v);
// R(R(seconds x 1000) / (1 + 1 / (21 - K))). K = 21 has no interval.
std::optional<long> RealTimeInterval(double seconds, int K);

}  // namespace fonel
