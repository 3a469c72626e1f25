#pragma once
// Results shared by the melody byte codecs of Type-AA, Type-AB, Type-AC and
// Type-AD, and the small pieces of their byte layouts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codecs/HexFrame.h"

namespace fonel {

// What an encoder hands the cable driver. When ok is false the bytes are empty:
// nothing half-built may reach a port.
struct CableEncoded {
    bool ok = false;
    Bytes gCommBuf;
    long gCommCount = 0;         // in the unit each family states
    bool limitReached = false;   // notes were left out at the handset's limit
    std::u16string message;      // the limit line, or why encoding failed
};

// One note text per part of a multi-part song (part 0 first). A part that
// arrived empty, or held no note, is "". The caller stores part 0 under the
// received title and adds parts 2 and 1 as "-Sub" songs.
struct PartsDecoded {
    std::array<std::u16string, 3> parts;
    bool FirstEmpty() const { return parts[0].empty(); }
    bool AllEmpty() const { return parts[0].empty() && parts[1].empty() && parts[2].empty(); }
};

namespace codec {

// One value as a nibble pair, the high four bits first.
inline void PutPair(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>((v >> 4) & 15));
    b.push_back(static_cast<std::uint8_t>(v & 15));
}
inline void SetPair(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>((v >> 4) & 15);
    b[at + 1] = static_cast<std::uint8_t>(v & 15);
}
// Value of the pair at i (first byte x 16 + second byte, bytes not masked).
inline int PairAt(const Bytes& b, std::size_t i) { return b[i] * 16 + b[i + 1]; }

// The title in CP932. cutInsideChar: cut at exactly maxBytes even inside a
// double-byte character (what Type-AA's 18-byte field does); otherwise the
// last whole character that fits ends it.
Bytes TitleBytes(std::u16string_view title, std::size_t maxBytes, bool cutInsideChar);

// True for a CP932 lead byte as the handsets' title walkers take it.
inline bool IsLeadByte(std::uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// Name and sharp of a semitone 0 (ド) .. 11 (シ).
struct PitchName {
    const char16_t* name;
    bool sharp;
};
extern const PitchName kSemitoneNames[12];

// Appends one token and its blank: length, dot, octave, name, sharp.
void AppendToken(std::u16string& text, char16_t len, bool dot, std::u16string_view oct,
                 std::u16string_view name, bool sharp);

}  // namespace codec

// The write logs' limit lines as the cable window shows them.
inline constexpr char16_t kLimitLineAA[] = u"※携帯電話の制限で256音までしか書き込めませんでした。";
inline constexpr char16_t kLimitLine[] = u"※携帯電話の制限で２５６音までしか書き込めませんでした。";
inline constexpr char16_t kConvertError[] = u"変換エラー！";

}  // namespace fonel
