#pragma once
// Helpers for key-text tests: a key text shown as a comma list of its cells
// with the U+3000 padding trimmed ("１×３,＃,１×４"), so that expectations read
// like the keys a handset user presses.
#include <string>
#include <string_view>

#include "platform/Ustr.h"

namespace fonel::test {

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
            if (ch == u'\u3000') pad = true;
            else if (pad) return false;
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

}  // namespace fonel::test
