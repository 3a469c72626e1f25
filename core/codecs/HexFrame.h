#pragma once
// Hex frame text ("D1 06 0F"): two hex digits a byte, one separator between
// bytes. Every fixed serial frame, reply pattern and melody header is kept in
// this form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

using Bytes = std::vector<std::uint8_t>;

struct HexResult {
    bool ok = false;
    // The pair that did not read as hex (for "str2Byte 変換エラー &H" + pair).
    std::u16string badPair;
    std::u16string Message() const;
};

// Fills bytes with (len + 1) / 3 bytes. A text of fewer than two characters
// fails and leaves bytes as they were; a bad pair stops there with the bytes
// before it converted and the rest 0.
HexResult str2Byte(std::u16string_view hexText, Bytes& bytes);
// Convenience for fixed frames written in the code: the bytes, or empty on a
// bad text.
Bytes HexBytes(std::string_view hexText);

// Upper-case digits, one blank between bytes, none after the last.
std::u16string byte2Str(const Bytes& bytes);

}  // namespace fonel
