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
// A character that would not read back as itself is written "?": one CP932
// lacks, and a kept byte that would not read back as the same kept byte (a
// half-width katakana's byte, a lead byte that the byte after it would
// complete into a character). Every other kept byte is written as itself.
Bytes Cp932Encode(std::u16string_view text);
// The characters Cp932Encode writes as "?", each once, in order; a kept lead
// byte comes with the character it would join. Empty when text reads back
// as it is.
std::u16string Cp932Unfit(std::u16string_view text);
// Cp932Unfit(text) is empty.
bool Cp932CanEncode(std::u16string_view text);
// The characters of text (a surrogate pair as one) at the positions given,
// each once, in the order of text.
std::u16string CharactersAt(std::u16string_view text, std::vector<size_t> at);

}  // namespace fonel
