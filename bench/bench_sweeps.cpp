// The randomized sweeps of the key-text readers: random key text through the
// parsers of all 39 families, and random melodies written as key text,
// damaged and read back. The tests check that every result is note text of
// the grammar; this reports what a sweep costs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

std::u16string Pick(const std::vector<std::u16string>& v, std::mt19937& rng) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

// Cells of the families' glyphs and some others, with counts, run together
// and cut off.
std::u16string RandomKeyText(std::mt19937& rng) {
    static const std::vector<std::u16string> glyphs = {
        u"０", u"１", u"２", u"３", u"４", u"５", u"６",   u"７", u"８",         u"９",     u"＃",
        u"＊", u"→",  u"▲",  u"▼",  u"Ｘ", u"×",  u"音無", u"－", u"ＡＳＴＥＬ", u"\u3000", u"\n"};
    static const std::vector<std::u16string> counts = {u"２", u"３", u"１２", u"９９９", u"", u"ＡＢ"};
    std::u16string text;
    const int cells = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int c = 0; c < cells; ++c) {
        std::u16string cell = Pick(glyphs, rng);
        if (rng() % 3 == 0) cell += u"×" + Pick(counts, rng);
        if (rng() % 8 == 0) cell = Pick(glyphs, rng) + Pick(glyphs, rng);
        cell = cell.substr(0, 5);
        while (cell.size() < 5) cell += u'\u3000';
        text += cell;
    }
    if (rng() % 4 == 0) text.resize(text.size() - std::min<size_t>(text.size(), rng() % 5));
    return text;
}

std::u16string RandomMelody(std::mt19937& rng) {
    static const std::vector<std::u16string> lens = {u"A", u"B", u"C", u"D", u"E", u"2", u"3"};
    static const std::vector<std::u16string> octs = {u"低", u"中", u"高"};
    static const std::vector<std::u16string> names = {u"ド", u"レ", u"ミ", u"フ", u"ソ", u"ラ", u"シ"};
    std::u16string s;
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i)
        s += rng() % 4 == 0 ? u"H " : Pick(lens, rng) + Pick(octs, rng) + Pick(names, rng) + u" ";
    return s;
}

void BM_RandomKeyTextSweep(benchmark::State& state) {
    std::mt19937 rng(424242);
    for (auto _ : state) {
        for (int family = 2; family <= 40; ++family)
            for (int run = 0; run < 300; ++run)
                benchmark::DoNotOptimize(KeyTextToOnpu(family, RandomKeyText(rng)));
    }
    state.counters["texts"] = 39 * 300;
}
BENCHMARK(BM_RandomKeyTextSweep)->Unit(benchmark::kMillisecond);

void BM_WrittenDamagedAndReadSweep(benchmark::State& state) {
    std::mt19937 rng(3107);
    for (auto _ : state) {
        for (int family = 2; family <= 40; ++family) {
            for (int run = 0; run < 60; ++run) {
                std::u16string text = MakeKeyText(family, RandomMelody(rng)).text;
                benchmark::DoNotOptimize(KeyTextToOnpu(family, text));
                for (int d = 0; d < 2 && !text.empty(); ++d) {
                    text.erase(rng() % text.size(), 1 + rng() % 5);
                    benchmark::DoNotOptimize(KeyTextToOnpu(family, text));
                }
            }
        }
    }
    state.counters["melodies"] = 39 * 60;
}
BENCHMARK(BM_WrittenDamagedAndReadSweep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
