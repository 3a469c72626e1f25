#include "platform/Cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace fonel {
namespace {

// iconv handles are not thread-safe; one pair per direction behind a lock.
struct Converter {
    iconv_t cd;
    std::mutex m;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

Converter& Decoder() {
    static Converter c("UTF-16LE", "CP932");
    return c;
}
Converter& Encoder() {
    static Converter c("CP932", "UTF-16LE");
    return c;
}

}  // namespace

namespace {

std::u16string DecodeImpl(const std::uint8_t* data, size_t size, bool keep) {
    std::u16string out;
    out.reserve(size);
    Converter& c = Decoder();
    std::lock_guard<std::mutex> lock(c.m);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data));
    size_t inLeft = size;
    char16_t buf[512];
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof(buf);
        size_t r = iconv(c.cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, (sizeof(buf) - oLeft) / 2);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte and go on. Bytes 00-7F always
            // decode, so a byte skipped is 80 or above.
            const auto b = static_cast<unsigned char>(*in);
            out.push_back(keep ? static_cast<char16_t>(0xEF00 + b) : u'\uFFFD');
            ++in;
            --inLeft;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Two bytes CP932 reads as one character.
bool IsPair(std::uint8_t lead, std::uint8_t trail) {
    const std::uint8_t two[] = {lead, trail};
    const std::u16string s = DecodeImpl(two, 2, true);
    return s.size() == 1 && !IsKeptByte(s[0]);
}

}  // namespace

std::u16string Cp932Decode(const std::uint8_t* data, size_t size) { return DecodeImpl(data, size, false); }

std::u16string Cp932DecodeKeep(const std::uint8_t* data, size_t size) { return DecodeImpl(data, size, true); }

// Writes text as CP932. A character that would not read back as itself is
// written "?": one CP932 lacks, a kept byte of a half-width katakana (it
// would read back as the katakana), a kept lead byte that the next byte
// would complete into a character. unfit, when given, gets the position in
// text of each such character and, for a lead byte, of the character after
// it.
static Bytes EncodeImpl(std::u16string_view text, std::vector<size_t>* unfit) {
    Bytes out;
    out.reserve(text.size() * 2);
    // Where a kept lead byte was written, and where it stands in text.
    std::vector<std::pair<size_t, size_t>> keptLeads;
    Converter& c = Encoder();
    std::lock_guard<std::mutex> lock(c.m);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    const char* const start = reinterpret_cast<const char*>(text.data());
    char* in = const_cast<char*>(start);
    size_t inLeft = text.size() * 2;
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof(buf);
        size_t r = iconv(c.cd, &in, &inLeft, &o, &oLeft);
        out.insert(out.end(), buf, buf + (sizeof(buf) - oLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            const size_t at = static_cast<size_t>(in - start) / 2;
            size_t skip = 2;
            char16_t u = 0;
            if (inLeft >= 2)
                u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                          (static_cast<unsigned char>(in[1]) << 8));
            const auto b = static_cast<std::uint8_t>(u - 0xEF00);
            if (IsKeptByte(u) && !(b >= 0xA1 && b <= 0xDF)) {
                if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
                    keptLeads.emplace_back(out.size(), at);
                out.push_back(b);
            } else {
                out.push_back('?');
                if (unfit) unfit->push_back(at);
                // a surrogate pair is one character
                if (inLeft >= 4 && u >= 0xD800 && u < 0xDC00) skip = 4;
            }
            if (skip > inLeft) skip = inLeft;
            in += skip;
            inLeft -= skip;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A kept lead byte that the next byte would complete into a character
    // cannot be written as itself: it would not read back.
    for (const auto& [pos, at] : keptLeads) {
        if (pos + 1 < out.size() && IsPair(out[pos], out[pos + 1])) {
            out[pos] = '?';
            if (unfit) {
                unfit->push_back(at);
                unfit->push_back(at + 1);
            }
        }
    }
    return out;
}

Bytes Cp932Encode(std::u16string_view text) { return EncodeImpl(text, nullptr); }

std::u16string CharactersAt(std::u16string_view text, std::vector<size_t> at) {
    std::sort(at.begin(), at.end());
    std::u16string out;
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t i = at[k];
        if (i >= text.size() || (k > 0 && at[k - 1] == i)) continue;
        const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        const std::u16string_view ch = text.substr(i, pair ? 2 : 1);
        if (out.find(ch) == std::u16string::npos) out += ch;
    }
    return out;
}

std::u16string Cp932Unfit(std::u16string_view text) {
    std::vector<size_t> at;
    EncodeImpl(text, &at);
    return CharactersAt(text, std::move(at));
}

bool Cp932CanEncode(std::u16string_view text) {
    std::vector<size_t> at;
    EncodeImpl(text, &at);
    return at.empty();
}

}  // namespace fonel
