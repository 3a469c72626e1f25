#include "platform/Mime.h"

#include "platform/Jis.h"

#include <vector>

namespace fonel {
namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::u16string_view kWordPrefix = u"=?ISO-2022-JP?B?";
constexpr std::u16string_view kWordSuffix = u"?=";
constexpr int kPad = -2;
constexpr int kOther = -1;

int Base64Value(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    if (c == u'=') return kPad;
    return kOther;
}

}  // namespace

std::u16string Base64Char(int v) {
    if (v < 0 || v > 63) return {};
    return std::u16string(1, kAlphabet[v]);
}

std::u16string Base64Encode(const std::uint8_t* d, size_t n) {
    std::u16string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        out.push_back(kAlphabet[d[i] >> 2]);
        out.push_back(kAlphabet[((d[i] & 3) << 4) | (d[i + 1] >> 4)]);
        out.push_back(kAlphabet[((d[i + 1] & 15) << 2) | (d[i + 2] >> 6)]);
        out.push_back(kAlphabet[d[i + 2] & 63]);
    }
    if (n - i == 1) {
        out.push_back(kAlphabet[d[i] >> 2]);
        out.push_back(kAlphabet[(d[i] & 3) << 4]);
        out += u"==";
    } else if (n - i == 2) {
        out.push_back(kAlphabet[d[i] >> 2]);
        out.push_back(kAlphabet[((d[i] & 3) << 4) | (d[i + 1] >> 4)]);
        out.push_back(kAlphabet[(d[i + 1] & 15) << 2]);
        out.push_back(u'=');
    }
    return out;
}

Bytes Base64Decode(std::u16string_view text) {
    Bytes out;
    out.reserve(text.size() * 3 / 4 + 3);
    // A pad stands in its position with the value 0: the second position
    // always completes byte 1, a pad in the third or fourth only withholds
    // the byte that position would complete.
    int v[4] = {0, 0, 0, 0};
    int pos = 0;
    for (char16_t c : text) {
        const int x = Base64Value(c);
        if (x == kOther) continue;  // line breaks, blanks, anything else
        v[pos] = x == kPad ? 0 : x;
        switch (pos) {
            case 1: out.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4))); break;
            case 2:
                if (x != kPad) out.push_back(static_cast<std::uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)));
                break;
            case 3:
                if (x != kPad) out.push_back(static_cast<std::uint8_t>(((v[2] & 3) << 6) | v[3]));
                break;
        }
        pos = (pos + 1) % 4;
    }
    return out;
}

std::u16string MimeEncodeWord(std::u16string_view text) {
    Bytes jis;
    StrToJisBytes(text, jis);
    std::u16string out(kWordPrefix);
    out += Base64Encode(jis);
    out += kWordSuffix;
    return out;
}

namespace {

// What ends a word of a header line: white space, a line end, and the angle
// brackets around an address.
bool EndsWord(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'<' || c == u'>';
}
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Characters, a surrogate pair counting as one.
size_t CountChars(std::u16string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += CharLength(s, i)) ++n;
    return n;
}

}  // namespace

std::u16string MimeEncodeHeader(std::u16string_view text) {
    // Half-width katakana are sent full width; counting them so keeps the
    // word length exact.
    const std::u16string z = HankakuToZenkaku(text);
    const std::u16string_view s(z);
    const size_t n = s.size();

    // A reader decodes an encoded word only where it stands apart from the
    // text around it, so a word that holds a Japanese character is encoded
    // whole ("Taro山田", not "Taro" glued to a word). Words joined by blanks
    // are encoded together: readers drop the white space between two encoded
    // words, so the blank between two Japanese words travels inside one.
    std::vector<bool> coded(n, false);
    size_t lineStart = 0;
    for (size_t i = 0; i < n;) {
        // A line's field name and its colon are never part of a word.
        size_t from = i;
        if (i == lineStart) {
            size_t j = i;
            while (j < n && s[j] > u' ' && s[j] < 0x7F && s[j] != u':') ++j;
            if (j > i && j < n && s[j] == u':') from = j + 1;
        }
        i = from;
        if (i >= n) break;
        if (EndsWord(s[i])) {
            if (s[i] == u'\n') lineStart = i + 1;
            ++i;
            continue;
        }
        size_t e = i;
        bool japanese = false;
        while (e < n && !EndsWord(s[e])) {
            const size_t len = CharLength(s, e);
            if (!japanese && !IsAsciiStr(s.substr(e, len))) japanese = true;
            e += len;
        }
        if (japanese) {
            // Joined to an encoded word before it when only blanks stand between.
            size_t b = i;
            while (b > 0 && IsBlank(s[b - 1])) --b;
            if (b < i && b > 0 && coded[b - 1])
                for (size_t k = b; k < i; ++k) coded[k] = true;
            for (size_t k = i; k < e; ++k) coded[k] = true;
        }
        i = e;
    }

    std::u16string out, word;
    auto close = [&] {
        if (word.empty()) return;
        out += MimeEncodeWord(word);
        out.push_back(u' ');
        word.clear();
    };
    // The word with ch added stays below 75 columns.
    auto fits = [&](std::u16string_view ch) {
        Bytes jis;
        StrToJisBytes(word + std::u16string(ch), jis);
        return 4 * ((jis.size() + 2) / 3) + kWordPrefix.size() + kWordSuffix.size() < 75;
    };
    for (size_t i = 0; i < n;) {
        const size_t len = CharLength(s, i);
        const std::u16string_view ch = s.substr(i, len);
        if (coded[i]) {
            if (!word.empty() && !fits(ch)) close();
            word += ch;
        } else {
            close();
            out += ch;
        }
        i += len;
    }
    close();
    return out;
}

std::u16string FoldHeader(std::u16string_view text) {
    std::u16string out;
    if (text.empty()) return u"\r\n";
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find(u"\r\n", p);
        std::u16string_view line =
            text.substr(p, e == std::u16string_view::npos ? std::u16string_view::npos : e - p);
        p = e == std::u16string_view::npos ? text.size() : e + 2;

        // Lengths count characters: a surrogate pair is one.
        size_t lineLen = 0;
        bool firstTok = true;
        size_t q = 0;
        while (true) {
            size_t b = line.find(u' ', q);
            std::u16string_view tok =
                line.substr(q, b == std::u16string_view::npos ? std::u16string_view::npos : b - q);
            const size_t tokLen = CountChars(tok);
            if (firstTok) {
                out += tok;
                lineLen = tokLen;
                firstTok = false;
            } else if (lineLen + tokLen + 1 > 75) {
                out += u"\r\n ";
                out += tok;
                lineLen = tokLen;  // the leading blank is not counted
            } else {
                out.push_back(u' ');
                out += tok;
                lineLen += tokLen + 1;
            }
            if (b == std::u16string_view::npos) break;
            q = b + 1;
        }
        out += u"\r\n";
    }
    return out;
}

std::u16string MimeDecodeWord(std::u16string_view encoded) {
    Bytes bytes;
    bytes.reserve(encoded.size());
    int v[4] = {0, 0, 0, 0};
    int pos = 0;
    for (char16_t c : encoded) {
        int x = Base64Value(c);
        if (x < 0) break;  // "=" or a character outside the alphabet ends the word
        v[pos] = x;
        if (pos == 1) bytes.push_back(static_cast<std::uint8_t>((v[0] << 2) | (x >> 4)));
        if (pos == 2) bytes.push_back(static_cast<std::uint8_t>(((v[1] & 15) << 4) | (x >> 2)));
        if (pos == 3) bytes.push_back(static_cast<std::uint8_t>(((v[2] & 3) << 6) | x));
        pos = (pos + 1) % 4;
    }
    // Every decoded byte counts, also a word that ends in ASCII.
    return JisBytesToStr(bytes);
}

}  // namespace fonel
