#include "shell/Tempo.h"

#include <cmath>

namespace fonel {

double CalcTenpoUnit(int tempo, int noteData) {
    if (tempo <= 0 || noteData <= 0) return 0;
    return (60.0 / tempo) / (noteData / 10.0);
}

double StoredTempo(int tempo, int noteData) { return tempo * static_cast<double>(noteData) / 40.0; }

long RoundEven(double v) { return static_cast<long>(std::nearbyint(v)); }

std::optional<long> RealTimeInterval(double seconds, int K) {
    if (K == 21) return std::nullopt;
    double ms = static_cast<double>(RoundEven(seconds * 1000.0));
    return RoundEven(ms / (1.0 + 1.0 / (21.0 - K)));
}

}  // namespace fonel
