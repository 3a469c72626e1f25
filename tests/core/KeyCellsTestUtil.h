#pragma once
// Key cells for writer tables: "▲×２,０,→" is three cells, each padded with
// U+3000 to five characters; the key text back as the same comma list.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <initializer_list>

#include "keyentry/KeyText.h"
#include "platform/Ustr.h"

namespace fonel::testutil {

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

inline std::string CellList(std::u16string_view keyText) {
    std::string out;
    for (size_t i = 0; i < keyText.size(); i += 5) {
        std::u16string_view cell = keyText.substr(i, 5);
        while (!cell.empty() && cell.back() == u'\u3000') cell.remove_suffix(1);
        if (i) out += ',';
        out += ToUtf8(cell);
    }
    return out;
}

// n copies of a token (with its closing blank).
inline std::string Repeat(std::string_view token, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.append(token).append(" ");
    return out;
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
        EXPECT_EQ(CellList(r.text), c.cells) << c.name << ": " << c.text;
        EXPECT_EQ(r.text.size() % 5, 0u) << c.name;
        EXPECT_EQ(r.HasConversionError(), c.conversionError) << c.name << ": " << c.text;
        EXPECT_FALSE(r.truncated) << c.name;
    }
}

}  // namespace fonel::testutil
