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
    // 0-based token of the note text, -1 when not tied to one. Truncated: the
    // first token that is not, or not whole, in the key text.
    int tokenIndex = -1;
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
    // Notes and rests of noteText that the limit kept out of the key text (a
    // tie counts with its note); 0 when nothing was cut.
    int LeftOutNotes(std::u16string_view noteText) const {
        for (const auto& e : errors) {
            if (e.kind != KeyTextDiag::Truncated || e.tokenIndex < 0) continue;
            // Token k lies between blank k - 1 and blank k.
            int n = 0, token = 0;
            size_t start = 0;
            for (size_t i = 0; i <= noteText.size(); ++i) {
                if (i < noteText.size() && noteText[i] != u' ') continue;
                if (i > start && token >= e.tokenIndex && noteText[start] != u'^') ++n;
                ++token;
                start = i + 1;
            }
            return n;
        }
        return 0;
    }
};

// Writer of one family: note text in, key text out.
using KeyTextWriter = KeyTextResult (*)(std::u16string_view noteText);

}  // namespace fonel
