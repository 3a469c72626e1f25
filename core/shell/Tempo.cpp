#include "shell/Tempo.h"

#include <algorithm>
#include <cmath>

#include "shell/SettingsStore.h"

namespace fonel {

double CalcTenpoUnit(int tempo, int noteData) {
    if (tempo <= 0 || noteData <= 0) return 0;
    return (60.0 / tempo) / (noteData / 10.0);
}

double StoredTempo(int tempo, int noteData) { return tempo * static_cast<double>(noteData) / 40.0; }

long RoundEven(double v) { return static_cast<long>(std::nearbyint(v)); }

long PlayIntervalMs(double seconds, int K) {
    K = std::clamp(K, 0, kMaxKT);
    // The reference divisor 1 + 1 / (21 - K) = (22 - K) / (21 - K) is taken
    // relative to its value at the default 15 (7/6): at 15 a note lasts its
    // nominal length, so a song plays at its own tempo, as the chord
    // preview's MIDI file does; a larger value plays faster (20: 7/12 of the
    // length), a smaller one a little slower (0: 49/44). In whole numbers a
    // half stays exact for the rounding.
    const long ms = RoundEven(seconds * 1000.0);
    const long num = ms * 7 * (21 - K);
    const long den = 6L * (22 - K);
    return std::max(1L, RoundEven(static_cast<double>(num) / static_cast<double>(den)));
}

}  // namespace fonel
