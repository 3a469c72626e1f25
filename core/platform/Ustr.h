#pragma once
// UTF-16 text helpers. Core text is std::u16string so that positions count
// as the note text and key text do (one unit per character).
#include <string>
#include <string_view>

namespace fonel {

std::u16string FromUtf8(std::string_view s);
// Appends a code point as one UTF-16 unit or a surrogate pair.
void AppendCodePoint(std::u16string& out, char32_t cp);
std::string ToUtf8(std::u16string_view s);
// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);

// 1-based Mid as the positions of the note text count; out of range gives "".
std::u16string Mid(std::u16string_view s, long start1, long len = -1);

// Full-width digits (０..９) of a number, as key-text counts are written.
std::u16string ZenkakuNumber(long n);
// Trim U+0020, tab and U+3000 on both sides.
std::u16string TrimBlanks(std::u16string_view s);

}  // namespace fonel
