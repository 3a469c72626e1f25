/*
 * Checks IchouOnpuText, which shifts the pitches of a UTF-16 note text in place by a signed step.
 * The table expects each pitch to move by one semitone. Rests, ties, length codes, tuplet codes
 * and notes that would pass the top or bottom of the range stay as they are. The second test
 * expects a step up followed by a step down to restore the text.
 */
#include <gtest/gtest.h>

#include "melody/Transpose.h"
#include "platform/Ustr.h"

using namespace fonel;

TEST(Transpose, Table) {
    struct Case {
        const char* text;
        int step;
        const char* expect;
    } cases[] = {
        {"C中ミ ", 1, "C中フ "},
        {"C中シ ", 1, "C高ド "},
        {"C中ラ# D中レ ", 1, "C中シ D中レ# "},
        {"C中ド ", -1, "C低シ "},
        {"D.中フ ", -1, "D.中ミ "},
        {"E中ソ H C中ド ", -1, "E中フ# H C低シ "},
        {"C高シ C中ド ", 1, "C高シ C中ド# "},
        {"C低ド C中レ ", -1, "C低ド C中ド# "},
        {"3中ド ^ H ", 1, "3中ド# ^ H "},
        {"2低ミ# ^ ^ I. 6高ソ ", 1, "2低ミ# ^ ^ I. 6高ソ# "},  // ミ# is no pitch: left alone
        {"C中ド# ^ ^ D中ミ ", -1, "C中ド ^ ^ D中レ# "},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        std::u16string t = FromUtf8(c.text);
        // t is edited in place, and the UTF-8 round trip lets the expected text be written as
        // plain literals.
        IchouOnpuText(t, c.step);
        EXPECT_EQ(ToUtf8(t), c.expect) << c.text << " step " << c.step;
    }
}

TEST(Transpose, UpThenDownRestores) {
    std::u16string t = FromUtf8("C中ド D.中レ# ^ E低ミ H 3高ソ F. B中ラ# ");
    const std::u16string orig = t;
    IchouOnpuText(t, 1);
    IchouOnpuText(t, -1);
    EXPECT_EQ(ToUtf8(t), ToUtf8(orig));
}
