#pragma once
// Base64 and RFC 2047 header words ("=?ISO-2022-JP?B?...?=") for the mail
// writers and readers.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Cp932.h"

namespace fonel {

// One line of Base64, 4 * ceil(n / 3) characters, no line breaks.
std::u16string Base64Encode(const std::uint8_t* data, size_t size);
inline std::u16string Base64Encode(const Bytes& b) { return Base64Encode(b.data(), b.size()); }
// The alphabet character of a 6-bit value; empty for any other value.
std::u16string Base64Char(int value);
// Lenient decoder for attachments: characters outside the alphabet are
// skipped; "=" holds its position with the value 0 and withholds only the
// byte its own position (third or fourth) would complete; decoding goes on
// after it, so blocks written one after another decode in one pass. Element 0
// holds the first byte.
Bytes Base64Decode(std::u16string_view text);

// "=?ISO-2022-JP?B?" + Base64 of the JIS form + "?=".
std::u16string MimeEncodeWord(std::u16string_view text);
// Every word (text between blanks, line ends and angle brackets) that holds a
// non-ASCII character becomes encoded words of at most 74 columns, each
// followed by one blank; such words joined by blanks are encoded together.
// A line's field name ("Subject:") is never encoded.
std::u16string MimeEncodeHeader(std::u16string_view text);
// Folds each CRLF line at blanks so that no line passes 75 characters
// (a surrogate pair counts as one) where a blank allows; every line comes
// back closed by CRLF.
std::u16string FoldHeader(std::u16string_view text);
// The text of an encoded word from the Base64 between its prefix and suffix.
// Decoding stops at the first "=" or character outside the alphabet.
std::u16string MimeDecodeWord(std::u16string_view encoded);

}  // namespace fonel
