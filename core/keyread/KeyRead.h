#pragma once
// Key text back to note text. Parsers report cells they could not read.
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

struct KeyReadDiag {
    enum Kind { UnknownCell, ConversionError };
    Kind kind = UnknownCell;
    int cellIndex = -1;   // 0-based cell of the key text
    std::u16string cell;  // the cell as read
};

struct KeyReadResult {
    std::u16string noteText;  // tokens each closed by one blank
    std::vector<KeyReadDiag> errors;
    bool ran = false;        // a parser ran; false for an index outside the families
    std::u16string message;  // a message for the user when a parser stopped early ("変換エラー！")
    int UnknownCount() const {
        int n = 0;
        for (const auto& e : errors) n += e.kind == KeyReadDiag::UnknownCell;
        return n;
    }
};

using KeyTextParser = KeyReadResult (*)(std::u16string_view keyText);

}  // namespace fonel
