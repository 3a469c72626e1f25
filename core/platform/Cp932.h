#pragma once
// CP932 (Windows-31J) text codec. 0x5C stays "\" (a tuplet rest code).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

using Bytes = std::vector<std::uint8_t>;

// Invalid byte sequences decode to U+FFFD and decoding goes on.
std::u16string Cp932Decode(const std::uint8_t* data, size_t size);
inline std::u16string Cp932Decode(const Bytes& b) { return Cp932Decode(b.data(), b.size()); }
// Characters CP932 cannot hold are written as "?".
Bytes Cp932Encode(std::u16string_view text);
// True when every character of text has a CP932 form.
bool Cp932CanEncode(std::u16string_view text);

}  // namespace fonel
