#include "songstore/SongFile.h"

#include <cmath>
#include <cstdio>

#include "platform/Ustr.h"

namespace fonel {

namespace {

// Room for ".ini" and the temporary suffix of an atomic write within the
// 255-byte file names of Linux file systems.
constexpr size_t kMaxNameBytes = 240;

size_t Utf8Len(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

std::u16string ToSafeFileName(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t bytes = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        std::u16string piece;
        char32_t cp = c;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            piece = {c, s[i + 1]};
            cp = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            piece = u"\uFFFD";
            cp = 0xFFFD;
        } else if (c < 0x20 || c == 0x7F) {
            piece = u" ";
            cp = u' ';
        } else {
            switch (c) {
            case u':': case u'<': case u'>': case u'\\': case u'/': case u'*': case u'?': case u'|':
                c = static_cast<char16_t>(c + 0xFEE0);
                break;
            default:
                break;
            }
            piece = std::u16string(1, c);
            cp = c;
        }
        size_t n = Utf8Len(cp);
        if (bytes + n > kMaxNameBytes) break;
        bytes += n;
        out += piece;
    }
    if (!out.empty() && out.find_first_not_of(u'.') == std::u16string::npos)
        for (auto& c : out) c = u'．';
    return out;
}

const std::u16string& SongRow::Column(int c) const {
    return const_cast<SongRow*>(this)->Column(c);
}

std::u16string& SongRow::Column(int c) {
    switch (c) {
    case kColKashu: return Header.Kashu;
    case kColFrom: return Header.From;
    case kColDate: return Header.Date;
    case kColJan: return Header.Jan;
    case kColBody: return Header.Body;
    case kColTenpo: return Header.Tenpo;
    case kColNeiro: return Header.Neiro;
    default: return Name;
    }
}

std::u16string TempoText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return FromUtf8(buf);
}

std::u16string DateText(int year, int month, int day, int hour, int minute) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
    return FromUtf8(buf);
}

std::u16string FamilyShortName(int typeIndex) {
    if (typeIndex < 2 || typeIndex > 40) return u"";
    int k = typeIndex - 2;  // 0 .. 38
    std::u16string s = u"Type-";
    if (k < 26) {
        s += static_cast<char16_t>(u'A' + k);
    } else {
        s += u'A';
        s += static_cast<char16_t>(u'A' + (k - 26));
    }
    return s;
}

bool ParseNumber(std::u16string_view text, long& value) {
    std::u16string t = TrimBlanks(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[i] == u'+' || t[i] == u'-') neg = t[i++] == u'-';
    double v = 0;
    bool digits = false;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        v = v * 10 + (t[i++] - u'0');
        digits = true;
        if (v > 1e15) return false;
    }
    if (i < t.size() && t[i] == u'.') {
        double scale = 0.1;
        for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, scale /= 10) {
            v += (t[i] - u'0') * scale;
            digits = true;
        }
    }
    if (!digits || i != t.size()) return false;
    value = static_cast<long>(std::nearbyint(neg ? -v : v));
    return true;
}

std::u16string MusicFromStored(std::u16string_view stored) {
    std::u16string m(stored);
    if (!m.empty() && m.back() != u' ') m += u' ';
    return m;
}

std::u16string MusicToStored(std::u16string_view noteText) {
    std::u16string m(noteText);
    if (m.empty() || m.back() != u' ') m += u' ';
    return m;
}

int CompareSongText(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace fonel
