/*
 * Turns song names into file-name-safe text that fits kMaxSongNameBytes of UTF-8, and builds the
 * Japanese messages shown when a name is too long or cannot be stored in CP932. It maps look-alike
 * characters to the forms CP932 writes, and converts file names between bytes and UTF-16: UTF-8
 * first, else CP932 with the characters IsKeptByte marks, shown as <XX>. SafeFileChars is the
 * first step of every name function here, and CutToBytes and Utf8Bytes do their byte counting. The
 * rest are small parsers and formatters for header columns, music text and sorting.
 */
#include "songstore/SongFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Cp932.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

// A lone surrogate (0xD800 to 0xDFFF) counts as 3 bytes here, as does any other unit of 0x800 and
// above.
size_t Utf8Len(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The first whole characters of s that fit in maxBytes of UTF-8.
std::u16string CutToBytes(std::u16string_view s, size_t maxBytes) {
    // Example: "aé漢" with maxBytes 4 takes 'a' (1 byte) and 'é' (3 bytes so far), then stops at
    // '漢' (6 > 4), giving "aé".
    size_t bytes = 0, i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        // Only a high surrogate followed by a low one is a pair, 4 bytes long and never split; an
        // unpaired unit is counted on its own.
        const bool pair =
            c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
        const size_t n = pair ? 4 : Utf8Len(c);
        if (bytes + n > maxBytes) break;
        bytes += n;
        i += pair ? 2 : 1;
    }
    return std::u16string(s.substr(0, i));
}

size_t Utf8Bytes(std::u16string_view s) {
    size_t bytes = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            bytes += 4;
            ++i;
        } else {
            bytes += Utf8Len(c);
        }
    }
    return bytes;
}

// An empty string is not "only dots".
bool OnlyDots(std::u16string_view s) {
    return !s.empty() && s.find_first_not_of(u'.') == std::u16string::npos;
}

}  // namespace

// Keeps surrogate pairs, turns lone surrogates into U+FFFD and control characters into blanks, and
// shifts the characters that paths reserve to their full-width forms.
std::u16string SafeFileChars(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            out += c;
            out += s[++i];
            continue;
        }
        if (c >= 0xD800 && c < 0xE000) {
            out += u'\uFFFD';
        } else if (c < 0x20 || c == 0x7F) {
            out += u' ';
        } else {
            switch (c) {
                case u':':
                case u'<':
                case u'>':
                case u'\\':
                case u'/':
                case u'*':
                case u'?':
                // Adding 0xFEE0 gives the full-width form, e.g. ':' U+003A becomes U+FF1A.
                case u'|': c = static_cast<char16_t>(c + 0xFEE0); break;
                default: break;
            }
            out += c;
        }
    }
    // A name of only dots, such as "." or "..", cannot be a plain file name, so every dot becomes
    // the full-width dot.
    if (OnlyDots(out))
        for (auto& c : out) c = u'．';
    return out;
}

std::u16string ToSafeFileName(std::u16string_view s) {
    std::u16string out = CutToBytes(SafeFileChars(s), kMaxSongNameBytes);
    // The cut may leave only dots; their full-width forms are longer.
    if (OnlyDots(out)) out = CutToBytes(SafeFileChars(out), kMaxSongNameBytes);
    return out;
}

std::u16string FinalSongName(std::u16string_view s, bool* cut) {
    // Control characters become blanks first, so that they go with the
    // blanks around the name; a cut may leave a blank at the end, or only
    // dots (made full-width again).
    const std::u16string whole = TrimBlanks(SafeFileChars(s));
    // whole is trimmed before any cut, so the final result can only be shorter than whole when the
    // byte limit cut it.
    const std::u16string out = ToSafeFileName(TrimBlanks(ToSafeFileName(whole)));
    // Compares UTF-16 lengths; dots turned full-width keep the length, so only a cut sets *cut.
    if (cut) *cut = out.size() < whole.size();
    return out;
}

std::u16string PartSongName(std::u16string_view base, int part, bool* cut) {
    bool baseCut = false;
    const std::u16string whole = FinalSongName(base, &baseCut);
    // The suffix is ASCII, so its size() is also its UTF-8 byte count.
    const std::u16string suffix = u"-Sub" + FromUtf8(std::to_string(part));
    std::u16string b = whole;
    if (Utf8Bytes(whole) + suffix.size() > kMaxSongNameBytes) {
        b = CutToBytes(whole, kMaxSongNameBytes - suffix.size());
        // "Name-Sub1" cut before its own "-Sub1" would be named as its part.
        if (EqualsNoCase(b + suffix, whole)) b = CutToBytes(b, Utf8Bytes(b) - 1);
        b = TrimBlanks(b);
        baseCut = true;
    }
    if (cut) *cut = baseCut;
    return b + suffix;
}

// k below 2 gives the plain name, so the first of several songs keeps it: "Song" with k = 3 gives
// "Song(3)".
std::u16string NumberedSongName(std::u16string_view name, int k) {
    const std::u16string whole = FinalSongName(name);
    if (k < 2 || whole.empty()) return whole;
    const std::u16string number = u"(" + FromUtf8(std::to_string(k)) + u")";
    // The base is cut so that the name and the number together stay within kMaxSongNameBytes.
    return CutToBytes(whole, kMaxSongNameBytes - number.size()) + number;
}

std::u16string NamesCutText(const std::vector<std::u16string>& names) {
    std::u16string t = u"次の曲は、曲名が長すぎるため短くして登録しました：";
    // Names are joined with "、", and each one goes through ShownName so that kept bytes are
    // visible.
    for (std::size_t i = 0; i < names.size(); ++i) t += (i ? u"、" : u"") + ShownName(names[i]);
    return t;
}

// The name fits when the cut keeps every one of its UTF-16 units.
bool SongNameFits(std::u16string_view name) {
    const std::u16string safe = SafeFileChars(name);
    return CutToBytes(safe, kMaxSongNameBytes).size() == safe.size();
}

std::u16string SongNameTooLongText(std::u16string_view name, std::u16string_view turned) {
    // The message text states the limit as 234 bytes, and this assertion keeps the text and the
    // constant in step.
    static_assert(kMaxSongNameBytes == 234);
    const std::u16string safe = SafeFileChars(name);
    // How many characters of each width: the count, as it was made.
    int width[5] = {};
    // width is indexed by UTF-8 byte count, with index 0 unused; SafeFileChars has already
    // replaced lone surrogates with U+FFFD, which is 3 bytes.
    for (size_t i = 0; i < safe.size(); ++i) {
        const char16_t c = safe[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < safe.size() && safe[i + 1] >= 0xDC00 &&
            safe[i + 1] < 0xE000) {
            ++width[4];
            ++i;
        } else {
            ++width[Utf8Len(c)];
        }
    }
    static constexpr const char16_t* kinds[5] = {
        u"", u"1バイトの文字（半角の英数字・記号）", u"2バイトの文字（é など）",
        u"3バイトの文字（かな・漢字・全角の文字・半角カナ）", u"4バイトの文字（絵文字など）"};
    std::u16string counted;
    for (int w = 1; w <= 4; ++w)
        if (width[w])
            counted += (counted.empty() ? u"" : u"、") + std::u16string(kinds[w]) +
                       FromUtf8(std::to_string(width[w])) + u"字";
    std::u16string t = u"曲名が長すぎます（" + FromUtf8(std::to_string(Utf8Bytes(safe))) +
                       u"バイト）。234バイトまでにして下さい。\n数え方：" + counted + u"。";
    // turned holds the original characters; each is shown beside the CP932 form it was counted in.
    if (!turned.empty()) {
        std::u16string forms;
        for (const char16_t c : turned)
            forms += u"「" + std::u16string(1, c) + u"」は「" + std::u16string(1, Cp932FormOf(c)) + u"」";
        t += u"\n" + forms + u"として保存されるため、その形で数えています。";
    }
    return t;
}

namespace {

struct LookAlike {
    char16_t given, form;
};
// What CP932 makes of each: iconv writes the first as the bytes of the
// second. ¥ and ‾ would be written "\" and "~", other characters, so they
// take their full-width forms, which CP932 holds. Sorted by given.
constexpr LookAlike kLookAlikes[] = {
    {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00A5', u'\uFFE5'},
    {u'\u00AC', u'\uFFE2'}, {u'\u2014', u'\u2015'}, {u'\u2016', u'\u2225'},
    {u'\u203E', u'\uFFE3'}, {u'\u2212', u'\uFF0D'}, {u'\u301C', u'\uFF5E'},
};

}  // namespace

char16_t Cp932FormOf(char16_t c) {
    // Characters outside the span of kLookAlikes' first and last entries are returned at once,
    // without the scan.
    if (c < 0xA2 || c > 0x301C) return c;
    for (const LookAlike& l : kLookAlikes)
        if (l.given == c) return l.form;
    return c;
}

std::u16string Cp932Form(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = Cp932FormOf(c);
    return out;
}

bool HasLookAlike(std::u16string_view name) {
    return std::any_of(name.begin(), name.end(), [](char16_t c) { return Cp932FormOf(c) != c; });
}

// Look-alikes are replaced only when the song section is CP932-encoded; turned records each
// replaced original once, in order of first use.
SongNameAnswer SongNameIn(std::u16string_view given, const IniFile& file) {
    SongNameAnswer a;
    const std::u16string safe = SafeFileChars(given);
    a.name = safe;
    if (file.EncodingOf(kSongSection) == TextEncoding::Cp932) {
        for (char16_t& c : a.name) {
            const char16_t r = Cp932FormOf(c);
            if (r == c) continue;
            if (a.turned.find(c) == std::u16string::npos) a.turned += c;
            c = r;
        }
    }
    // unfit holds whatever the file reports it cannot hold, checked on the already-replaced name.
    a.unfit = file.Unfit(kSongSection, a.name);
    a.tooLong = !SongNameFits(a.name);
    return a;
}

std::u16string SongNameAnswer::Why() const {
    if (!unfit.empty()) return Cp932UnfitMessage(u"曲名", unfit);
    if (tooLong) return SongNameTooLongText(name, turned);
    return {};
}

// Unlike Why, this ignores length; it only tells whether the file can hold the name as given.
std::u16string SongNameAnswer::WhyNotHeld() const {
    if (!unfit.empty()) return Cp932UnfitMessage(u"曲名", unfit);
    // Every character is held, in a form of the file's own.
    if (!turned.empty())
        return u"曲のファイルには、曲名を「" + ShownName(name) + u"」としてしか保存できません。";
    return {};
}

std::u16string SongNameAsked(std::u16string_view name) {
    return name.empty() ? std::u16string(u"編集中の曲") : ShownName(name);
}

// The const overload calls the writable one, which only returns a reference, so nothing is changed
// through it.
const std::u16string& SongRow::Column(int c) const { return const_cast<SongRow*>(this)->Column(c); }

// Any column number without a case of its own, including out-of-range ones, gives the song name.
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

// Fifteen significant digits with no trailing zeros: 120 gives "120" and 120.5 gives "120.5".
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

// 2 gives "Type-A", 27 "Type-Z", 28 "Type-AA" and 40 "Type-AM"; outside 2..40 the result is empty.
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

// Accepts an optional sign, digits and an optional fraction, and rounds with nearbyint: "-3.7"
// gives -4, and ".5" is accepted. An integer part above 1e15 fails, and so does text with trailing
// characters.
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

// Empty stored text stays empty; otherwise one blank is added at the end unless one is already
// there.
std::u16string MusicFromStored(std::u16string_view stored) {
    std::u16string m(stored);
    if (!m.empty() && m.back() != u' ') m += u' ';
    return m;
}

// Unlike MusicFromStored, empty note text becomes a single blank.
std::u16string MusicToStored(std::u16string_view noteText) {
    std::u16string m(noteText);
    if (m.empty() || m.back() != u' ') m += u' ';
    return m;
}

// CRLF becomes one blank; every other control character, NEL, and the Unicode line and paragraph
// separators each become one blank.
std::u16string OneLine(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == 0x85) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

SongHeader OneLine(const SongHeader& h) {
    return {OneLine(h.Kashu), OneLine(h.From),  OneLine(h.Date), OneLine(h.Jan),
            OneLine(h.Body),  OneLine(h.Tenpo), OneLine(h.Neiro)};
}

// No sign is accepted, and a second '.' fails as an unexpected character. "120.50" gives 120.5,
// while zero, a bare ".", or a value above 1e6 give nothing.
std::optional<double> ParseTempo(std::u16string_view text) {
    const std::u16string t = TrimBlanks(text);
    double v = 0, scale = 0;
    bool digits = false;
    for (char16_t c : t) {
        if (c == u'.' && scale == 0) {
            scale = 1;
        } else if (c >= u'0' && c <= u'9') {
            if (scale == 0) {
                v = v * 10 + (c - u'0');
            } else {
                scale /= 10;
                v += (c - u'0') * scale;
            }
            digits = true;
            if (v > 1e6) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || v <= 0) return std::nullopt;
    return v;
}

// Bytes that are valid UTF-8 are read as UTF-8; any other bytes are read as CP932, keeping
// undecodable bytes as characters.
std::u16string DecodeFileName(std::string_view bytes) {
    if (IsUtf8(bytes)) return FromUtf8(bytes);
    return Cp932DecodeKeep(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// CP932 bytes are used only when the name holds kept-byte characters and the CP932 bytes decode
// back to exactly this name; otherwise UTF-8 is used.
std::string FileNameBytes(std::u16string_view name) {
    if (std::any_of(name.begin(), name.end(), IsKeptByte)) {
        const Bytes b = Cp932Encode(name);
        std::string cp(b.begin(), b.end());
        if (DecodeFileName(cp) == name) return cp;
    }
    return ToUtf8(name);
}

// Gives the CP932 reading only when the base is valid UTF-8, that reading differs from the UTF-8
// reading, and it equals the file's Name value.
std::optional<std::u16string> Cp932NameOf(std::string_view base, std::u16string_view nameValue) {
    if (nameValue.empty() || !IsUtf8(base)) return std::nullopt;
    std::u16string cp = Cp932DecodeKeep(reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
    if (cp != nameValue || cp == FromUtf8(base)) return std::nullopt;
    return cp;
}

// Each kept-byte character is written as the two hex digits of c − 0xEF00 in angle brackets, e.g.
// U+EF81 as "<81>".
std::u16string ShownName(std::u16string_view name) {
    if (std::none_of(name.begin(), name.end(), IsKeptByte)) return std::u16string(name);
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (const char16_t c : name) {
        if (!IsKeptByte(c)) {
            out += c;
            continue;
        }
        const unsigned b = c - 0xEF00u;
        out += u'<';
        out += hex[b >> 4];
        out += hex[b & 15];
        out += u'>';
    }
    return out;
}

// Control characters become their Control Pictures symbols, e.g. tab 0x09 becomes U+2409 and DEL
// becomes U+2421.
std::u16string QuotedText(std::u16string_view text) {
    std::u16string t = ShownName(text);
    for (char16_t& c : t)
        if (c < 0x20)
            c = static_cast<char16_t>(0x2400 + c);
        else if (c == 0x7F)
            c = u'\u2421';
    return t;
}

// After a character, "（U+XXXX）" is appended when another name of the same length has a different
// character at that position with the same CP932 form, so that names which would look alike can be
// told apart.
std::vector<std::u16string> ShownApart(const std::vector<std::u16string_view>& names) {
    std::vector<std::u16string> out;
    for (const std::u16string_view n : names) {
        std::u16string shown;
        for (std::size_t i = 0; i < n.size(); ++i) {
            const char16_t c = n[i];
            shown += ShownName(std::u16string_view(&c, 1));
            const bool apart = std::any_of(names.begin(), names.end(), [&](std::u16string_view m) {
                return m.size() == n.size() && m[i] != c && Cp932FormOf(m[i]) == Cp932FormOf(c);
            });
            if (!apart) continue;
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            shown += u"（" + FromUtf8(code) + u"）";
        }
        out.push_back(std::move(shown));
    }
    return out;
}

std::u16string ShownPath(const std::filesystem::path& p) {
    const std::string& bytes = p.native();
    std::u16string out;
    for (std::size_t at = 0;;) {
        // For the last component slash is npos, so slash - at is huge and substr takes the rest.
        const std::size_t slash = bytes.find('/', at);
        out += ShownName(DecodeFileName(std::string_view(bytes).substr(at, slash - at)));
        if (slash == std::string::npos) return out;
        out += u'/';
        at = slash + 1;
    }
}

std::u16string Cp932UnfitMessage(std::u16string_view field, std::u16string_view chars) {
    // A character of no glyph (a byte kept from the file) is named as the
    // music box shows it.
    return std::u16string(field) + u"に保存できない文字があります：" + ShownName(chars);
}

// Only ASCII letters are folded. Ties are broken by length, then by exact code units, so "ABC"
// sorts before "abc" and the result is 0 only for identical text.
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
