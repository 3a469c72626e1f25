#pragma once
// Helpers for the carrier-format tests: bytes shown as hex frame text, note
// text from UTF-8, and random melodies drawn from a format's lossless domain.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/HexFrame.h"
#include "formats/FormatCommon.h"
#include "platform/Ustr.h"

namespace fonel::test {

inline std::u16string U(std::string_view s) { return FromUtf8(s); }
inline std::string Utf8(std::u16string_view s) { return ToUtf8(s); }
inline std::string Hex(const Bytes& b) { return Utf8(byte2Str(b)); }

// Bytes from..to-1 as hex text.
inline std::string HexRange(const Bytes& b, std::size_t from, std::size_t to) {
    if (to > b.size()) to = b.size();
    if (from >= to) return {};
    return Hex(
        Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to)));
}

inline const char* const kPitches36[36] = {
    "低ド", "低ド#", "低レ", "低レ#", "低ミ", "低フ", "低フ#", "低ソ", "低ソ#", "低ラ", "低ラ#", "低シ",
    "中ド", "中ド#", "中レ", "中レ#", "中ミ", "中フ", "中フ#", "中ソ", "中ソ#", "中ラ", "中ラ#", "中シ",
    "高ド", "高ド#", "高レ", "高レ#", "高ミ", "高フ", "高フ#", "高ソ", "高ソ#", "高ラ", "高ラ#", "高シ"};

// A random melody: notes with lengths from noteLens, each preceded by a rest
// from restLens with probability restChance (a rest length given as its note
// code: "C" writes the rest "H"). Lengths are UTF-8 like "C." or "2".
struct MelodyDomain {
    std::vector<std::string> noteLens;
    std::vector<std::string> restLens;
    double restChance = 0.3;
    int minTokens = 1, maxTokens = 40;
};

inline std::u16string RandomMelody(std::mt19937& rng, const MelodyDomain& d) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::uniform_real_distribution<double> coin(0, 1);
    const int n = std::uniform_int_distribution<int>(d.minTokens, d.maxTokens)(rng);
    std::u16string out;
    for (int i = 0; i < n; ++i) {
        if (!d.restLens.empty() && coin(rng) < d.restChance) {
            const std::u16string len = U(d.restLens[pick(d.restLens.size())]);
            out += RestText(len[0], len.size() > 1);
            out += u' ';
        }
        out += U(d.noteLens[pick(d.noteLens.size())]);
        out += U(kPitches36[pick(36)]);
        out += u' ';
    }
    return out;
}

}  // namespace fonel::test
