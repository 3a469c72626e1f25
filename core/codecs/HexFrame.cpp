/*
 * Turns hex frame text into bytes and back, reading each byte from the characters at positions 3i
 * and 3i + 1.
 */
#include "codecs/HexFrame.h"

namespace fonel {

namespace {
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}
}  // namespace

std::u16string HexResult::Message() const { return u"str2Byte 変換エラー &H" + badPair; }

HexResult str2Byte(std::u16string_view hexText, Bytes& bytes) {
    HexResult r;
    // "D1 06 0F" has 8 characters and gives (8 + 1) / 3 = 3 bytes. The character between pairs is
    // never examined, and the last pair read always lies inside the text.
    const std::size_t n = (hexText.size() + 1) / 3;
    if (n == 0) return r;
    bytes.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = hexText[3 * i], b = hexText[3 * i + 1];
        const int hi = HexDigit(a);
        // A lone digit followed by a blank reads as that digit, as "&H5 " would.
        const int lo = (b == u' ') ? -2 : HexDigit(b);
        if (hi < 0 || lo == -1) {
            r.badPair = std::u16string{a, b};
            return r;
        }
        // "5 " gives 0x05 and "5A" gives 0x5A.
        bytes[i] = static_cast<std::uint8_t>(lo == -2 ? hi : hi * 16 + lo);
    }
    r.ok = true;
    return r;
}

Bytes HexBytes(std::string_view hexText) {
    std::u16string t(hexText.begin(), hexText.end());
    Bytes b;
    // A bad text gives empty bytes rather than the partly converted ones.
    if (!str2Byte(t, b).ok) b.clear();
    return b;
}

std::u16string byte2Str(const Bytes& bytes) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += u' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

}  // namespace fonel
