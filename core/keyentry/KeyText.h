#pragma once
// Key text: the key presses of one handset family as a run of five-character
// cells. Writers turn note text into key text and report what went wrong.
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

struct KeyTextDiag {
    enum Kind { Truncated, ConversionError };
    Kind kind = ConversionError;
    int tokenIndex = -1;    // 0-based token of the note text, -1 when not tied to one
    std::u16string detail;  // short reason for the log / tests
};

struct KeyTextResult {
    std::u16string text;          // whole cells, five characters each
    bool truncated = false;       // the family's limit stopped the writer
    bool countedRepeats = false;  // the writer read runs of equal tokens as one
    std::vector<KeyTextDiag> errors;
    bool HasConversionError() const {
        for (const auto& e : errors)
            if (e.kind == KeyTextDiag::ConversionError) return true;
        return false;
    }
};

// Writer of one family: note text in, key text out.
using KeyTextWriter = KeyTextResult (*)(std::u16string_view noteText);

}  // namespace fonel
