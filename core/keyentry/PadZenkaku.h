#pragma once
// Key cells: five characters, right-padded with U+3000.
#include <string>
#include <string_view>

namespace fonel {

inline constexpr int kCellWidth = 5;
inline constexpr char16_t kCellPad = u'\u3000';

// s followed by U+3000 up to five characters. Throws std::invalid_argument
// when s is longer than a cell: a caller must never cut or overflow a cell.
std::u16string PadZenkaku(std::u16string_view s);

// Glyphs and a press count as a cell text: n of 2 or more adds "×" and n in
// full-width digits ("１" + 3 gives "１×３"); n below 2 gives the glyphs alone.
std::u16string CountText(std::u16string_view glyphs, long n);

}  // namespace fonel
