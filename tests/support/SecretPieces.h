#pragma once
// Whether a text shows any piece of a secret: a character of it other than
// printable ASCII (which a message's own words may hold by chance) or that
// character's code, or any run of two characters or more of it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Ustr.h"

namespace fonel::test {

// The pieces looked for: each character that is not printable ASCII (a
// surrogate pair as one) and its code "U+XXXX", then every run of two
// characters or more.
inline std::vector<std::u16string> SecretPieces(std::u16string_view secret) {
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const bool trail = secret[i] >= 0xDC00 && secret[i] < 0xE000 && i > 0 && secret[i - 1] >= 0xD800 &&
                           secret[i - 1] < 0xDC00;
        if (!trail) starts.push_back(i);
    }
    starts.push_back(secret.size());
    std::vector<std::u16string> out;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const std::u16string_view ch = secret.substr(starts[k], starts[k + 1] - starts[k]);
        if (ch.size() == 1 && ch[0] >= 0x20 && ch[0] < 0x7F) continue;
        out.emplace_back(ch);
        // and its code, as a message names a character that cannot be seen
        const char32_t cp = ch.size() == 2
                                ? 0x10000 + ((char32_t(ch[0]) - 0xD800) << 10) + (char32_t(ch[1]) - 0xDC00)
                                : ch[0];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        out.push_back(FromUtf8(code));
    }
    for (std::size_t a = 0; a + 1 < starts.size(); ++a)
        for (std::size_t b = a + 2; b < starts.size(); ++b)
            out.emplace_back(secret.substr(starts[a], starts[b] - starts[a]));
    return out;
}

// The first piece of secret that text shows, in UTF-8; empty when none.
inline std::string SecretPieceIn(std::u16string_view secret, std::u16string_view text) {
    for (const std::u16string& p : SecretPieces(secret))
        if (text.find(p) != std::u16string_view::npos) return ToUtf8(p);
    return {};
}

// The same for the bytes of a file or an output: each piece in UTF-8, and a
// run of two characters or more also in CP932 where it has that form (one
// character's two CP932 bytes may stand anywhere in CP932 text).
inline std::string SecretPieceInBytes(std::u16string_view secret, std::string_view bytes) {
    for (const std::u16string& p : SecretPieces(secret)) {
        if (bytes.find(ToUtf8(p)) != std::string_view::npos) return ToUtf8(p) + " (UTF-8)";
        const bool oneChar = p.size() == 1 || (p.size() == 2 && p[0] >= 0xD800 && p[0] < 0xDC00);
        if (oneChar || !Cp932CanEncode(p)) continue;
        const Bytes b = Cp932Encode(p);
        if (bytes.find(std::string(b.begin(), b.end())) != std::string_view::npos)
            return ToUtf8(p) + " (CP932)";
    }
    return {};
}

}  // namespace fonel::test
