// Handset melody codecs over a 2,000-token melody: encode (each family stops
// at its own limit) and decode, per family; figures in microseconds.
#include <benchmark/benchmark.h>

#include <random>

#include "codecs/CodecTypeE.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"

namespace {

using namespace fonel;

// Token count of the melody, and the count the Type-E and Type-S decoders are told to read.
constexpr int kTokens = 2000;

// Lengths every one of the three families takes, 中 and 高, some rests.
std::u16string MakeMelody() {
    static const char16_t codes[] = u"ABCDE";
    std::mt19937 g(2000);
    std::u16string m;
    for (int i = 0; i < kTokens; ++i) {
        OnpuRecord r;
        const int c = static_cast<int>(g() % 4) + 1;  // B .. E
        r.Len = std::u16string(1, codes[c]);
        // About one token in five becomes a rest of the same length, with no pitch.
        if (g() % 5 == 0) {
            r.Len[0] = RestCodeOf(r.Len[0]);
        } else {
            // p runs from 12 to 35, so the octave p / 12 is 1 or 2 and the step p % 12 is 0 to 11;
            // for example, p = 27 gives octave 2, step 3.
            const int p = 12 + static_cast<int>(g() % 24);
            SetPitch(r, p / 12, p % 12);
        }
        m += TokenText(r);
    }
    return m;
}

// Built once, on the first call, so that melody generation stays outside every timed loop.
const std::u16string& Melody() {
    static const std::u16string m = MakeMelody();
    return m;
}

// Records of all 2,000 tokens, as a receiver would hand them over.
Bytes AllRecords(bool typeS) {
    Bytes b;
    const std::u16string& m = Melody();
    for (std::size_t pos = 0; pos < m.size();) {
        // Each token ends with a space, and end points just past it.
        const std::size_t end = m.find(u' ', pos) + 1;
        const std::u16string tok = m.substr(pos, end - pos);
        const EncodeResult r = typeS ? OnpuToCommTypeS({tok, CommTempo::Whole(120), 1, u""})
                                     : OnpuToCommTypeE({tok, CommTempo::Whole(120), 1, u""});
        // Only the last four bytes of each one-token encoding are kept, as that token's record.
        b.insert(b.end(), r.buf.end() - 4, r.buf.end());
        pos = end;
    }
    return b;
}

// Built anew on each call, so copying the melody counts in each encode timing.
MelodyIn In() { return MelodyIn{Melody(), CommTempo::FromSetting(110, 40), 3, u"ベンチマーク"}; }

void BM_EncodeE(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OnpuToCommTypeE(In()));
}
void BM_EncodeS(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OnpuToCommTypeS(In()));
}
void BM_EncodeO(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OnpuToCommTypeO(In()));
}
void BM_DecodeE(benchmark::State& state) {
    // The records are made before the loop, so only decoding is timed.
    const Bytes rec = AllRecords(false);
    for (auto _ : state) benchmark::DoNotOptimize(CommToOnpuTypeE(rec, kTokens));
}
void BM_DecodeS(benchmark::State& state) {
    const Bytes rec = AllRecords(true);
    for (auto _ : state) benchmark::DoNotOptimize(CommToOnpuTypeS(rec, kTokens));
}
void BM_DecodeO(benchmark::State& state) {
    // The frame holds only what the Type-O encoder fitted before its limit, so decoding reads
    // those steps.
    const Bytes frame = OnpuToCommTypeO(In()).buf;
    for (auto _ : state) benchmark::DoNotOptimize(DecodeTypeO(frame));
}

BENCHMARK(BM_EncodeE)->Name("Encode/Type-E (2000 tokens, stops at 110)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeS)->Name("Encode/Type-S (2000 tokens, stops at 60)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeO)->Name("Encode/Type-O (2000 tokens, stops at 54 steps)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeE)->Name("Decode/Type-E (2000 records)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeS)->Name("Decode/Type-S (2000 records)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeO)->Name("Decode/Type-O (54 steps)")->Unit(benchmark::kMicrosecond);

}  // namespace
// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
