#pragma once
// Shift-JIS (CP932) <-> ISO-2022-JP conversions for mail bodies, header words
// and the carrier formats. "JIS text" is a string of 7-bit characters, each one
// byte of an ISO-2022-JP stream.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Cp932.h"

namespace fonel {

// Shift-JIS pair to JIS pair in place; an out-of-range pair becomes (0, 0).
void SjisToJis(std::uint8_t& lead, std::uint8_t& trail);
inline void SjisToJisByte(std::uint8_t& lead, std::uint8_t& trail) { SjisToJis(lead, trail); }
// The JIS pair of a Shift-JIS pair as two characters (two NULs when invalid).
std::u16string SjisToJisStr(std::uint8_t lead, std::uint8_t trail);

// JIS pair to Shift-JIS pair; false when the pair is invalid.
bool JisToSjisPair(std::uint8_t first, std::uint8_t second, std::uint8_t& lead, std::uint8_t& trail);
// The character of a JIS pair: one NUL for an invalid pair, empty when the
// Shift-JIS code has no character.
std::u16string JisToSjisChr(std::uint8_t first, std::uint8_t second);

// Text to JIS text: ESC "$B" before a double-byte run, ESC "(B" after it. A
// half-width katakana is sent as its full-width form (ISO-2022-JP has none).
std::u16string StrToJis(std::u16string_view text);
inline std::u16string JisEncode(std::u16string_view text) { return StrToJis(text); }
// The same stream as bytes; 36 when the first character is non-ASCII, 40 when
// ASCII, -1 for an empty text (out is then left as it was).
int StrToJisBytes(std::u16string_view text, Bytes& out);
// The characters StrToJis and StrToJisBytes send as a stand-in, each once, in
// order: one CP932 lacks goes as "?", one with a CP932 code but no JIS pair
// (an IBM-extension kanji, the user-defined area, a byte kept from a file)
// as "〓". Everything else goes as its own code, a CP932 look-alike (U+301C
// for U+FF5E) as the code CP932 gives it.
std::u16string JisUnfit(std::u16string_view text);

// JIS text back to text (ESC "$B", ESC "(B", ESC "(J"). Invalid pairs become
// "〓" and NULs are dropped, so the result can name a song.
std::u16string JisToStr(std::u16string_view jis);
// JIS bytes back to text; also obeys SO/SI (half-width katakana).
std::u16string JisBytesToStr(const std::uint8_t* data, size_t size);
inline std::u16string JisBytesToStr(const Bytes& b) { return JisBytesToStr(b.data(), b.size()); }

// A protocol log as people read it: each ISO-2022-JP run (ESC "$B" or
// ESC "$@" up to ESC "(B", ESC "(J" or the end of its line) is shown as its
// characters and its escapes disappear; all other text stays as it is.
std::u16string JisRunsToText(std::u16string_view text);

// First and second byte of a character's Shift-JIS form (0 when there is none).
// A half-width katakana answers for its full-width form, as it is sent.
std::uint8_t SjisByte1(std::u16string_view ch);
std::uint8_t SjisByte2(std::u16string_view ch);
// True when every character's Shift-JIS form is one byte 00-7F (true for "").
bool IsAsciiStr(std::u16string_view text);

// Code units of the character that starts at s[i]: 2 for a surrogate pair.
size_t CharLength(std::u16string_view s, size_t i);
// The first n characters of s, a surrogate pair counting as one.
std::u16string FirstChars(std::u16string_view s, size_t n);

// Half-width katakana (U+FF61-U+FF9F) to full width; a voiced or semi-voiced
// mark joins the kana before it where CP932 has the joined form.
std::u16string HankakuToZenkaku(std::u16string_view text);

}  // namespace fonel
