/*
 * Fixed lookups from handset press counts and digits to PC key strings. The accessors check bounds
 * and give an empty view for any value outside a table.
 */
#include "keyentry/PcKeys.h"

namespace fonel {

const std::array<std::u16string_view, 21> gPcKeys19{u"",  u"",  u"Z", u"X", u"C", u"V", u"B",
                                                    u"N", u"M", u"<", u">", u"?", u"A", u"S",
                                                    u"D", u"F", u"G", u"H", u"J", u"K", u"L"};

const std::array<std::u16string_view, 10> gPcKeys10{u"/", u"z", u"x", u"c", u"v",
                                                    u"b", u"n", u"m", u",", u"."};

std::u16string_view PcKeyForCount(int n) {
    // For example, n of 3 gives "X". An n of 0, 1 or above 20 gives "" without reading the table.
    return n >= 2 && n <= 20 ? gPcKeys19[static_cast<size_t>(n)] : std::u16string_view{};
}

std::u16string_view PcKeyForDigit(int d) {
    return d >= 0 && d <= 9 ? gPcKeys10[static_cast<size_t>(d)] : std::u16string_view{};
}

}  // namespace fonel
