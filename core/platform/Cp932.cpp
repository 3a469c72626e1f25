#include "platform/Cp932.h"

#include <iconv.h>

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

static Bytes EncodeImpl(std::u16string_view text, bool* lossless) {
    Bytes out;
    out.reserve(text.size() * 2);
    std::vector<size_t> keptLeads;  // where a kept lead byte was written
    Converter& c = Encoder();
    std::lock_guard<std::mutex> lock(c.m);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t inLeft = text.size() * 2;
    char buf[1024];
    if (lossless) *lossless = true;
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof(buf);
        size_t r = iconv(c.cd, &in, &inLeft, &o, &oLeft);
        out.insert(out.end(), buf, buf + (sizeof(buf) - oLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            size_t skip = 2;
            char16_t u = 0;
            if (inLeft >= 2)
                u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                          (static_cast<unsigned char>(in[1]) << 8));
            if (IsKeptByte(u)) {
                const auto b = static_cast<std::uint8_t>(u - 0xEF00);
                if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) keptLeads.push_back(out.size());
                out.push_back(b);
            } else {
                out.push_back('?');
                if (lossless) *lossless = false;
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
    for (size_t at : keptLeads) {
        if (at + 1 < out.size() && IsPair(out[at], out[at + 1])) {
            out[at] = '?';
            if (lossless) *lossless = false;
        }
    }
    return out;
}

Bytes Cp932Encode(std::u16string_view text) { return EncodeImpl(text, nullptr); }

bool Cp932CanEncode(std::u16string_view text) {
    bool ok = true;
    EncodeImpl(text, &ok);
    return ok;
}

}  // namespace fonel
