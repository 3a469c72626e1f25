/*
 * Checks the hex text codec. str2Byte reads text into a caller's byte vector and reports errors;
 * byte2Str writes two upper-case digits per byte joined by single blanks. The cases fix how many
 * groups str2Byte reads, what the target holds after a failure, its error message, and a round
 * trip over all 256 byte values.
 */
#include <gtest/gtest.h>

#include "codecs/HexFrame.h"
#include "platform/Ustr.h"

using namespace fonel;

TEST(CodecsHex, Str2Byte) {
    struct Case {
        const char* name;
        std::u16string text;
        bool ok;
        Bytes bytes;          // the target after the call
        const char* message;  // for a bad pair
    };
    const Bytes old{0x55, 0x66};
    // str2Byte reads (length + 1) / 3 groups of two characters at every third place, so separators
    // are never looked at. 7 characters give 2 groups and drop a lone trailing digit; 0 or 1
    // character gives none, which fails and leaves the target as it was. On a bad pair the target
    // holds one byte per group: the pairs before it written, the rest zero.
    const Case cases[] = {
        {"empty text keeps the target", u"", false, old, ""},
        {"one character keeps the target", u"A", false, old, ""},
        {"three groups", u"0A 1B 2C", true, {0x0A, 0x1B, 0x2C}, ""},
        {"trailing blank adds nothing", u"0A 1B 2C ", true, {0x0A, 0x1B, 0x2C}, ""},
        {"incomplete group ignored", u"0A 1B 2", true, {0x0A, 0x1B}, ""},
        {"separators not examined",
         u"0A-1B\u3000"
         u"2C",
         true,
         {0x0A, 0x1B, 0x2C},
         ""},
        {"lower case", u"ff 0a", true, {0xFF, 0x0A}, ""},
        {"digit and blank reads as the digit", u"5  0F", true, {0x05, 0x0F}, ""},
        {"bad second group", u"0A ZZ 2C", false, {0x0A, 0x00, 0x00}, "str2Byte 変換エラー &HZZ"},
        {"bad first digit", u" 5", false, {0x00}, "str2Byte 変換エラー &H 5"},
        {"frame start",
         u"D1 06 0F 05 01 00 00 05 00 01 00 00 00 01 00 00",
         true,
         {0xD1, 0x06, 0x0F, 0x05, 0x01, 0, 0, 0x05, 0, 0x01, 0, 0, 0, 0x01, 0, 0},
         ""},
    };
    for (const Case& c : cases) {
        Bytes b = old;
        const HexResult r = str2Byte(c.text, b);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(b, c.bytes) << c.name;
        if (!c.ok && *c.message) { EXPECT_EQ(ToUtf8(r.Message()), c.message) << c.name; }
    }
}

TEST(CodecsHex, Byte2Str) {
    EXPECT_EQ(ToUtf8(byte2Str({0x0A, 0xFF})), "0A FF");
    EXPECT_EQ(ToUtf8(byte2Str({0x07})), "07");
    EXPECT_EQ(byte2Str({}), u"");
    // A bad group makes HexBytes return an empty vector.
    EXPECT_EQ(HexBytes("0A XX"), Bytes{});
}

TEST(CodecsHex, AllByteValuesRoundTrip) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    const std::u16string text = byte2Str(all);
    // 256 groups of two digits plus 255 blanks make 767 characters.
    ASSERT_EQ(text.size(), 256u * 3 - 1);
    Bytes back;
    ASSERT_TRUE(str2Byte(text, back).ok);
    EXPECT_EQ(back, all);
    // Each byte alone is one group with no blank.
    for (int i = 0; i < 256; ++i) {
        Bytes one;
        ASSERT_TRUE(str2Byte(byte2Str({all[i]}), one).ok) << i;
        EXPECT_EQ(one, Bytes{all[i]}) << i;
    }
}
