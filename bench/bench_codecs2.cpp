// Type-AA, AB, AC and AD codecs over three 2,000-token parts: encode (each
// family stops at its own limit; Type-AA is one part, so it encodes the three
// one after the other) and decode all 6,000 tokens' bytes, which the decoders
// read without a limit; figures in microseconds.
#include <benchmark/benchmark.h>

#include <random>

#include "codecs/TypeAA.h"
#include "codecs/TypeAB.h"
#include "codecs/TypeAC.h"
#include "codecs/TypeAD.h"

namespace {

using namespace fonel;

constexpr int kTokens = 2000;
constexpr int kChunk = 10;  // tokens per encoder call: within every family's limit

// The eight lengths all four families hold, every octave, some rests.
std::vector<std::u16string> MakeTokens(unsigned seed) {
    static const struct {
        char16_t code;
        const char16_t* dot;
    } lens[] = {{u'A', u""}, {u'B', u"."}, {u'B', u""}, {u'C', u"."},
                {u'C', u""}, {u'D', u"."}, {u'D', u""}, {u'E', u""}};
    std::mt19937 g(seed);
    std::vector<std::u16string> t;
    for (int i = 0; i < kTokens; ++i) {
        OnpuRecord r;
        const auto& l = lens[g() % 8];
        r.Len = std::u16string(1, l.code);
        r.Dot = l.dot;
        if (g() % 5 == 0)
            r.Len[0] = RestCodeOf(r.Len[0]);
        else
            SetPitch(r, static_cast<int>(g() % 3), static_cast<int>(g() % 12));
        t.push_back(TokenText(r));
    }
    return t;
}

struct Data {
    std::vector<std::vector<std::u16string>> tokens;
    std::vector<std::u16string> parts;  // three note texts of 2,000 tokens
    Bytes aaRecords;                    // Type-AA records of all three parts
    std::array<Bytes, 3> ab, ac, ad;    // each part's received bytes, all tokens
};

std::u16string Join(const std::vector<std::u16string>& t, std::size_t from, std::size_t n) {
    std::u16string s;
    for (std::size_t i = from; i < from + n && i < t.size(); ++i) s += t[i];
    return s;
}

const Data& D() {
    static const Data d = [] {
        Data d;
        for (unsigned p = 0; p < 3; ++p) {
            d.tokens.push_back(MakeTokens(2000 + p));
            d.parts.push_back(Join(d.tokens[p], 0, kTokens));
        }
        for (std::size_t p = 0; p < 3; ++p) {
            for (std::size_t from = 0; from < kTokens; from += kChunk) {
                const std::vector<std::u16string> chunk{Join(d.tokens[p], from, kChunk)};
                // Type-AA: one block holds a chunk; its records follow the 26-byte head.
                const EncodeResult aa = OnpuToCommTypeAA({chunk[0], CommTempo::Whole(120), 1, u""});
                d.aaRecords.insert(d.aaRecords.end(), aa.buf.begin() + 26, aa.buf.end());
                // Type-AB: the events between the 28-byte head and the end markers.
                const EncodeResult ab = OnpuToCommTypeAB(chunk, CommTempo::Whole(120), 1, u"");
                d.ab[p].insert(d.ab[p].end(), ab.buf.begin() + 28, ab.buf.end() - 6);
                // Type-AC: part 1's used records (a chunk stays within 256).
                const EncodeResult ac = OnpuToCommTypeAC(chunk, CommTempo::Whole(120), 1, u"");
                const std::size_t used =
                    static_cast<std::size_t>(GetPair(ac.buf, 91) + 256 * GetPair(ac.buf, 93));
                d.ac[p].insert(d.ac[p].end(), ac.buf.begin() + 111,
                               ac.buf.begin() + 111 + static_cast<long>(4 * used));
                // Type-AD: part 0's events after the 20-byte head.
                const EncodeResult ad = OnpuToCommTypeAD(chunk, 1, u"");
                d.ad[p].insert(d.ad[p].end(), ad.buf.begin() + 20, ad.buf.end() - 20);
            }
        }
        return d;
    }();
    return d;
}

PartViews Views(const std::array<Bytes, 3>& b) { return {ByteView(b[0]), ByteView(b[1]), ByteView(b[2])}; }

void BM_EncodeAA(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& p : D().parts)
            benchmark::DoNotOptimize(
                OnpuToCommTypeAA({p, CommTempo::FromSetting(110, 40), 3, u"ベンチマーク"}));
}
void BM_DecodeAA(benchmark::State& state) {
    long n = 0;
    for (auto _ : state) {
        const DecodeResult r = CommToOnpuTypeAA(D().aaRecords);
        n = r.count;
        benchmark::DoNotOptimize(r);
    }
    state.counters["tokens"] = static_cast<double>(n);
}
void BM_EncodeAB(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OnpuToCommTypeAB(D().parts, CommTempo::FromSetting(110, 40), 3, u"ベンチマーク"));
}
void BM_DecodeAB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CommToOnpuTypeAB(Views(D().ab)));
}
void BM_EncodeAC(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OnpuToCommTypeAC(D().parts, CommTempo::FromSetting(110, 40), 3, u"ベンチマーク"));
}
void BM_DecodeAC(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CommToOnpuTypeAC(Views(D().ac)));
}
void BM_EncodeAD(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OnpuToCommTypeAD(D().parts, 3, u"ベンチマーク"));
}
void BM_DecodeAD(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CommToOnpuTypeAD(Views(D().ad)));
}

BENCHMARK(BM_EncodeAA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeAB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeAC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeAD)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAD)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
