/*
 * Builds five-character key cells padded with U+3000, and count texts with full-width numbers.
 */
#include "keyentry/PadZenkaku.h"

#include <stdexcept>

#include "platform/Ustr.h"

namespace fonel {

std::u16string PadZenkaku(std::u16string_view s) {
    if (s.size() > static_cast<size_t>(kCellWidth))
        throw std::invalid_argument("key cell longer than five characters");
    std::u16string out(s);
    // For "１×３", which has three characters, two pads are appended.
    out.append(static_cast<size_t>(kCellWidth) - s.size(), kCellPad);
    return out;
}

std::u16string CountText(std::u16string_view glyphs, long n) {
    std::u16string out(glyphs);
    if (n >= 2) {
        out += u'×';
        out += ZenkakuNumber(n);
    }
    return out;
}

}  // namespace fonel
