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
// For files and file names, which are written back: a byte that is no part
// of a CP932 character (80, A0, FD-FF, a lead byte whose next byte does not
// complete it) reads as a private-use character of its own, U+EF00 + the
// byte, and Cp932Encode writes it back as that byte.
std::u16string Cp932DecodeKeep(const std::uint8_t* data, size_t size);
inline bool IsKeptByte(char16_t c) { return c >= 0xEF80 && c <= 0xEFFF; }
// Characters CP932 cannot hold are written as "?". A kept byte is written as
// itself, unless it would join the byte after it into a character.
Bytes Cp932Encode(std::u16string_view text);
// True when every character of text has a CP932 form.
bool Cp932CanEncode(std::u16string_view text);

}  // namespace fonel
