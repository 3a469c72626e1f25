#pragma once
// What each reading of INI bytes finds, worked out apart from IniFile: the
// section each line starts when read as CP932 and when read as UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"

namespace fonel::fuzz {

struct HeaderLine {
    bool header = false;         // the first byte other than a blank is "["
    std::u16string cp932, utf8;  // the section's name in each reading
};

inline std::u16string TrimBlanksAscii(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return std::u16string(s.substr(b, e - b));
}

// UTF-8 byte-order marks in front of bytes.
inline size_t MarksOf(const Bytes& b) {
    size_t marks = 0;
    while (b.size() - marks >= 3 && b[marks] == 0xEF && b[marks + 1] == 0xBB && b[marks + 2] == 0xBF)
        marks += 3;
    return marks;
}

// One entry a line (lines end at CR LF, CR or LF), after the marks.
inline std::vector<HeaderLine> HeaderLines(const Bytes& b) {
    std::vector<HeaderLine> out;
    size_t pos = MarksOf(b);
    while (pos < b.size()) {
        size_t end = pos;
        while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
        HeaderLine h;
        size_t i = pos;
        while (i < end && (b[i] == ' ' || b[i] == '\t')) ++i;
        if (i < end && b[i] == '[') {
            h.header = true;
            // CP932: "]" may be a second byte, so the line is read first.
            const std::u16string line = TrimBlanksAscii(Cp932DecodeKeep(b.data() + pos, end - pos));
            const size_t close = line.find(u']');
            h.cp932 = TrimBlanksAscii(
                line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            // UTF-8: "]" is never part of a character; a name holding a byte
            // of no character is none of the program's.
            size_t j = i + 1;
            while (j < end && b[j] != ']') ++j;
            const std::string_view name(reinterpret_cast<const char*>(b.data()) + i + 1, j - i - 1);
            h.utf8 = IsUtf8(name) ? TrimBlanksAscii(FromUtf8(name)) : u"\uFFFF";
        }
        out.push_back(std::move(h));
        if (end < b.size() && b[end] == '\r') ++end;
        if (end < b.size() && b[end] == '\n') ++end;
        pos = end;
    }
    return out;
}

inline bool IsProgramSectionName(std::u16string_view name) {
    for (std::u16string_view known : kProgramSections)
        if (EqualsNoCase(name, known)) return true;
    return false;
}

// What the two readings find of the program's sections.
struct Readings {
    bool wellFormed = false;  // the bytes after the marks are well-formed UTF-8
    bool cp932 = false, utf8 = false, anySection = false;
};

inline Readings ReadingsOf(const Bytes& b) {
    Readings r;
    const size_t marks = MarksOf(b);
    r.wellFormed =
        IsUtf8(std::string_view(reinterpret_cast<const char*>(b.data()) + marks, b.size() - marks));
    for (const HeaderLine& h : HeaderLines(b)) {
        r.anySection = r.anySection || h.header;
        r.cp932 = r.cp932 || (h.header && IsProgramSectionName(h.cp932));
        r.utf8 = r.utf8 || (h.header && IsProgramSectionName(h.utf8));
    }
    return r;
}

// UTF-16 as every reader refuses it: after the UTF-8 marks and any line
// ends (whose style a save changes), a UTF-16 mark, or a first character of
// ASCII in either byte order ("[" then a zero; a zero byte alone at the end
// is one before a line end, which a save adds).
inline bool LooksUtf16(const Bytes& b) {
    size_t m = MarksOf(b);
    while (m < b.size() && (b[m] == '\r' || b[m] == '\n')) ++m;
    if (b.size() - m == 1) return b[m] == 0;
    if (b.size() - m < 2) return false;
    const std::uint8_t x = b[m], y = b[m + 1];
    return (x == 0xFF && y == 0xFE) || (x == 0xFE && y == 0xFF) || (x != 0 && x < 0x80 && y == 0) ||
           (x == 0 && y != 0 && y < 0x80);
}

// Fonel.ini read section by section, when both readings find the program's
// sections: the reading of the first such header, and whether one section
// is found by both readings (in one header line, or in two).
struct BySection {
    std::optional<TextEncoding> first;
    bool twice = false;
};

inline BySection BySectionOf(const Bytes& b) {
    BySection r;
    std::vector<std::u16string> cp932, utf8;
    for (const HeaderLine& h : HeaderLines(b)) {
        if (!h.header) continue;
        const bool c = IsProgramSectionName(h.cp932), u = IsProgramSectionName(h.utf8);
        if (c && u) r.twice = true;
        if (c) cp932.push_back(h.cp932);
        if (u) utf8.push_back(h.utf8);
        if (!r.first && (c || u)) r.first = c ? TextEncoding::Cp932 : TextEncoding::Utf8;
    }
    for (const auto& x : cp932)
        for (const auto& y : utf8) r.twice = r.twice || EqualsNoCase(x, y);
    return r;
}

// Lines that start the section name in either reading.
inline int HeadersOf(const Bytes& b, std::u16string_view name) {
    int n = 0;
    for (const HeaderLine& h : HeaderLines(b))
        if (h.header && (EqualsNoCase(h.cp932, name) || EqualsNoCase(h.utf8, name))) ++n;
    return n;
}

}  // namespace fonel::fuzz
