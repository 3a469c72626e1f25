#pragma once
// PC keys that a key macro types for handset keys. Fixed at start-up and
// never changed, so they are plain constants here.
#include <array>
#include <string_view>

namespace fonel {

// Element n (2..20): the PC key for a handset key pressed n times.
// Elements 0 and 1 are empty: a count outside 2..20 has no key.
extern const std::array<std::u16string_view, 21> gPcKeys19;
// Element d (0..9): the PC key for the handset digit d.
extern const std::array<std::u16string_view, 10> gPcKeys10;

// The key for a press count, or "" when the count has none (outside 2..20).
std::u16string_view PcKeyForCount(int n);
// The key for a digit 0..9, or "" for anything else.
std::u16string_view PcKeyForDigit(int d);

}  // namespace fonel
