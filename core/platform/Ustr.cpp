/*
 * Converts between UTF-8 and the UTF-16 text the core uses, checks UTF-8 strictly, and offers
 * 1-based substrings, full-width numbers and blank trimming. FromUtf8 never fails: it emits each
 * decoded code point through AppendCodePoint, which splits values above U+FFFF into surrogate
 * pairs. IsUtf8 is the strict test, for bytes whose encoding is in doubt.
 */
#include "platform/Ustr.h"

namespace fonel {

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A byte that does not start a sequence with enough bytes left becomes U+FFFD and consumes
        // one byte. Continuation bytes are masked, not checked: 0xC3 0xA9 gives (0x03 << 6) | 0x29
        // = U+00E9.
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        AppendCodePoint(out, cp);
    }
    return out;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    // For U+1F600: 0x1F600 - 0x10000 = 0xF600, high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 =
    // 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

bool IsUtf8(std::string_view b) {
    size_t i = 0;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        size_t n = 0;
        // 0x80..0xC1 and 0xF5..0xFF never start a sequence. This rules out stray continuation
        // bytes and overlong two-byte forms.
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // True when fewer than n continuation bytes remain.
        if (i + n >= b.size() && n > 0) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
        if (n >= 2) {
            const auto d = static_cast<unsigned char>(b[i + 1]);
            // Limits on the second byte: after E0 at least A0 (no overlong three-byte form), after
            // ED below A0 (no surrogates), after F0 at least 90 (no overlong four-byte form),
            // after F4 below 90 (nothing past U+10FFFF).
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
                (c == 0xF4 && d >= 0x90))
                return false;
        }
        i += n + 1;
    }
    return true;
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Only a high surrogate directly followed by a low one is combined; any other surrogate
        // unit is written as a three-byte sequence of its own value.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Mid(std::u16string_view s, long start1, long len) {
    // Below 1 or past the end gives empty. A negative len runs to the end, and substr cuts a len
    // that overshoots, so Mid(u"abcd", 2, 2) is "bc" and Mid(u"abcd", 3, 9) is "cd".
    if (start1 < 1 || static_cast<size_t>(start1) > s.size()) return {};
    size_t from = static_cast<size_t>(start1 - 1);
    size_t n = len < 0 ? s.size() - from : static_cast<size_t>(len);
    return std::u16string(s.substr(from, n));
}

// The do-while makes 0 give "０"; -12 gives "－１２".
std::u16string ZenkakuNumber(long n) {
    std::u16string out;
    if (n < 0) {
        out.push_back(u'－');
        n = -n;
    }
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'０' + n % 10));
        n /= 10;
    } while (n > 0);
    return out + digits;
}

std::u16string TrimBlanks(std::u16string_view s) {
    // U+3000 is the ideographic (full-width) space.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

}  // namespace fonel
