#pragma once
// Helpers for key-text tests: a key text shown as a comma list of its cells
// with the U+3000 padding trimmed ("１×３,＃,１×４"), so that expectations read
// like the keys a handset user presses.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <initializer_list>

#include "keyentry/KeyText.h"
#include "platform/Ustr.h"

namespace fonel::test {

// "▲×２,０,→": three cells, each padded with U+3000 to five characters.
inline std::u16string Cells(std::string_view commaList) {
    std::u16string out;
    const std::u16string s = FromUtf8(commaList);
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find(u',', start);
        if (end == std::u16string::npos) end = s.size();
        std::u16string cell = s.substr(start, end - start);
        if (cell.size() < 5) cell.append(5 - cell.size(), u'\u3000');
        out += cell;
        start = end + 1;
    }
    return out;
}

inline std::string CellsOf(std::u16string_view keyText) {
    std::string out;
    size_t i = 0;
    for (; i + 5 <= keyText.size(); i += 5) {
        std::u16string_view c = keyText.substr(i, 5);
        while (!c.empty() && c.back() == u'\u3000') c.remove_suffix(1);
        if (i) out += ',';
        out += ToUtf8(c);
    }
    if (i < keyText.size()) out += "<partial:" + ToUtf8(keyText.substr(i)) + ">";
    return out;
}

// Every cell is exactly five characters: labels, then only U+3000 padding.
inline bool WholeCells(std::u16string_view text) {
    if (text.size() % 5 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 5) {
        std::u16string_view c = text.substr(i, 5);
        if (c[0] == u'\u3000') return false;
        bool pad = false;
        for (char16_t ch : c) {
            if (ch == u'\u3000')
                pad = true;
            else if (pad)
                return false;
        }
    }
    return true;
}

// n copies of a token, each closed by its blank.
inline std::string Times(std::string_view token, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.append(token).append(" ");
    return out;
}

// A deterministic melody of n tokens in valid note text: every length, dots
// (not on tuplets), all three octaves, sharps where they exist, rests and ties.
inline std::string MakeMelody(int n, unsigned seed = 1) {
    static const char* lens[] = {"A", "B", "C", "D", "E", "A.", "B.", "C.", "D.", "E.",
                                 "2", "3", "5", "6", "C", "D",  "D",  "E",  "C",  "D"};
    static const char* rests[] = {"F", "G", "H", "I", "J", "F.", "G.", "H.", "I.", "J.", "\\", "]", "_", "`"};
    static const char* octs[] = {"低", "中", "高"};
    static const char* names[] = {"ド", "レ", "ミ", "フ", "ソ", "ラ", "シ"};
    unsigned x = seed;
    auto next = [&x](unsigned m) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % m;
    };
    std::string s;
    int written = 0;
    bool afterNote = false;
    while (written < n) {
        const unsigned kind = next(20);
        if (kind == 0 && afterNote) {
            s += "^ ";
        } else if (kind <= 3) {
            s += std::string(rests[next(14)]) + " ";
            afterNote = false;
        } else {
            const unsigned name = next(7);
            s += std::string(lens[next(20)]) + octs[next(3)] + names[name];
            if (name != 2 && name != 6 && next(4) == 0) s += "#";
            s += " ";
            afterNote = true;
        }
        ++written;
    }
    return s;
}

// One row of a writer table: the note text and the cells it must give.
struct WriterCase {
    const char* name;
    KeyTextResult (*writer)(std::u16string_view);
    const char* text;
    const char* cells;
    bool conversionError = false;
};

inline void RunWriterCases(std::initializer_list<WriterCase> cases) {
    for (const WriterCase& c : cases) {
        KeyTextResult r = c.writer(FromUtf8(c.text));
        EXPECT_EQ(CellsOf(r.text), c.cells) << c.name << ": " << c.text;
        EXPECT_EQ(r.text.size() % 5, 0u) << c.name;
        EXPECT_EQ(r.HasConversionError(), c.conversionError) << c.name << ": " << c.text;
        EXPECT_FALSE(r.truncated) << c.name;
    }
}

}  // namespace fonel::test
