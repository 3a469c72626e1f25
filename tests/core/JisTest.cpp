#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/Cp932.h"
#include "platform/Jis.h"

using namespace fonel;

namespace {

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

std::u16string U(const Bytes& b) { return std::u16string(b.begin(), b.end()); }

std::string Hex(std::u16string_view s) {
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}
std::string Hex(const Bytes& b) { return Hex(U(b)); }

// iconv from one code to another; false when the input has no form there.
bool Iconv(const char* to, const char* from, const Bytes& in, Bytes& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* ip = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
    size_t il = in.size();
    char buf[64];
    char* op = buf;
    size_t ol = sizeof buf;
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.assign(buf, op);
    return ok;
}

const std::u16string A = u"あ";
const Bytes kAJis = B({0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42});

}  // namespace

TEST(Jis, PairArithmetic) {
    struct Case {
        int lead, trail, j1, j2;
    };
    const Case cases[] = {
        {0x82, 0xA0, 0x24, 0x22},                      // あ
        {0x81, 0x40, 0x21, 0x21},                      // ideographic space
        {0x81, 0x9E, 0x21, 0x7E},                      // last cell of row 1
        {0x81, 0x9F, 0x22, 0x21},                      // first cell of row 2
        {0x88, 0x9F, 0x30, 0x21},                      // 亜
        {0xEA, 0xA4, 0x74, 0x26},                      // last JIS X 0208 character
        {0xEF, 0xFC, 0x7E, 0x7E}, {0xF0, 0x40, 0, 0},  // user-defined area
        {0x80, 0x40, 0, 0},       {0x82, 0x7F, 0, 0}, {0x82, 0x3F, 0, 0}, {0x82, 0xFD, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t l = c.lead, t = c.trail;
        SjisToJis(l, t);
        EXPECT_EQ(l, c.j1) << std::hex << c.lead << " " << c.trail;
        EXPECT_EQ(t, c.j2) << std::hex << c.lead << " " << c.trail;
        EXPECT_EQ(SjisToJisStr(c.lead, c.trail), (std::u16string{char16_t(c.j1), char16_t(c.j2)}));
    }
}

TEST(Jis, JisToSjisChr) {
    struct Case {
        int j1, j2;
        std::u16string want;
    };
    const Case cases[] = {
        {0x24, 0x22, u"あ"},
        {0x21, 0x21, u"\u3000"},
        {0x30, 0x21, u"亜"},
        {0x7F, 0x21, std::u16string(1, u'\0')},
        {0x20, 0x21, std::u16string(1, u'\0')},
        {0x1F, 0x21, std::u16string(1, u'\0')},
        {0x21, 0x7F, std::u16string(1, u'\0')},
        // cell 0 (the 7-bit blank) of an even row names no character
        {0x22, 0x20, std::u16string(1, u'\0')},
        {0x29, 0x21, u""},  // row 9: no character in the code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(JisToSjisChr(c.j1, c.j2), c.want) << std::hex << c.j1 << " " << c.j2;
}

TEST(Jis, TextToJis) {
    struct Case {
        const char* name;
        std::u16string text;
        Bytes want;
        int kind;
    };
    const Case cases[] = {
        {"one kana", A, kAJis, 36},
        {"ascii", u"a", B({0x61}), 40},
        {"escape closes before ascii", u"a" + A + u"b",
         B({0x61, 0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x62}), 40},
        {"line ends kept", u"\r\n" + A + u"\r\n",
         B({0x0D, 0x0A, 0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x0D, 0x0A}), 40},
        {"yen sign code stays", u"\\", B({0x5C}), 40},
        {"ソ", u"ソ", B({0x1B, 0x24, 0x42, 0x25, 0x3D, 0x1B, 0x28, 0x42}), 36},
        // No JIS X 0208 code: "〓" (22 2E) stands in, never a NUL, and the
        // rest of the text is kept.
        {"user-defined area", u"\uE000", B({0x1B, 0x24, 0x42, 0x22, 0x2E, 0x1B, 0x28, 0x42}), 36},
        {"IBM extension 髙 in 髙橋 (FB FC)", u"髙橋",
         B({0x1B, 0x24, 0x42, 0x22, 0x2E, 0x36, 0x36, 0x1B, 0x28, 0x42}), 36},
        {"山﨑 (FA B1)", u"山﨑a", B({0x1B, 0x24, 0x42, 0x3B, 0x33, 0x22, 0x2E, 0x1B, 0x28, 0x42, 0x61}), 36},
        {"琦 and ⅰ (FB 67, FA 40)", u"琦ⅰ", B({0x1B, 0x24, 0x42, 0x22, 0x2E, 0x22, 0x2E, 0x1B, 0x28, 0x42}),
         36},
        // NEC row 13 has a pair, as handsets read it: kept.
        {"① (87 40)", u"①", B({0x1B, 0x24, 0x42, 0x2D, 0x21, 0x1B, 0x28, 0x42}), 36},
        // no JIS form: the code page's substitute, an ASCII "?"
        {"emoji", u"a\U0001F600", B({0x61, 0x3F}), 40},
        {"é", u"é", B({0x3F}), 40},
        // half-width katakana travel as their full-width forms
        {"half-width", u"ｱ", B({0x1B, 0x24, 0x42, 0x25, 0x22, 0x1B, 0x28, 0x42}), 36},
        {"half-width voiced", u"ｶﾞﾊﾟｳﾞ",
         B({0x1B, 0x24, 0x42, 0x25, 0x2C, 0x25, 0x51, 0x25, 0x74, 0x1B, 0x28, 0x42}), 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToJis(c.text), U(c.want)) << c.name;
        EXPECT_EQ(JisEncode(c.text), U(c.want)) << c.name;
        Bytes out = B({9});
        EXPECT_EQ(StrToJisBytes(c.text, out), c.kind) << c.name;
        EXPECT_EQ(Hex(out), Hex(c.want)) << c.name;
    }
    Bytes keep = B({1, 2});
    EXPECT_EQ(StrToJisBytes(u"", keep), -1);
    EXPECT_EQ(keep, B({1, 2}));
    EXPECT_EQ(StrToJis(u""), u"");
    EXPECT_EQ(StrToJis(u"Hello, World\r\n"), u"Hello, World\r\n");
}

TEST(Jis, JisBackToText) {
    struct Case {
        const char* name;
        Bytes in;
        std::u16string bytesWant, textWant;
    };
    const Case cases[] = {
        {"kana", kAJis, A, A},
        {"SO/SI only in bytes", B({0x0E, 0x31, 0x0F, 0x41}), u"ｱA",
         u"\x0E"
         u"1\x0F"
         u"A"},
        {"ESC (J only in text", B({0x1B, 0x28, 0x4A, 0x41}), u"\x1B(JA", u"A"},
        {"switch back at the very end", B({0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}), A, A},
        {"one char", B({0x41}), u"A", u"A"},
        {"two chars", B({0x1B, 0x24}), u"\x1B$", u"\x1B$"},
        {"mixed", B({0x61, 0x1B, 0x24, 0x42, 0x24, 0x22, 0x24, 0x24, 0x1B, 0x28, 0x42, 0x62}), u"aあいb",
         u"aあいb"},
        // an escape while a first byte is pending drops that byte
        {"pending byte dropped", B({0x1B, 0x24, 0x42, 0x24, 0x1B, 0x28, 0x42, 0x41}), u"A", u"A"},
        // an invalid pair and a NUL never come out as NUL
        {"invalid pair", B({0x1B, 0x24, 0x42, 0x7F, 0x21, 0x1B, 0x28, 0x42}), u"〓", u"〓"},
        {"nul dropped", B({0x41, 0x00, 0x42}), u"AB", u"AB"},
        {"katakana table ends", B({0x0E, 0x20, 0x21, 0x5F, 0x60, 0x0F}), u" ｡ﾟ", u"\x0E !_`\x0F"},
        {"8-bit half-width", B({0xB1}), u"ｱ", u"\u00B1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JisBytesToStr(c.in), c.bytesWant) << c.name << ": " << Hex(JisBytesToStr(c.in));
        EXPECT_EQ(JisToStr(U(c.in)), c.textWant) << c.name << ": " << Hex(JisToStr(U(c.in)));
    }
    // text that is not JIS inside a double-byte run
    EXPECT_EQ(JisToStr(u"\x1B$Bあ\""), u"〓");
}

// The protocol log shows the JIS runs of mail text as characters.
TEST(Jis, RunsOfALogAsText) {
    struct Case {
        const char* name;
        std::u16string in, want;
    };
    const Case cases[] = {
        {"a JIS line", u"> \x1B$B$3$s$K$A$O\x1B(B\r\n", u"> こんにちは\r\n"},
        {"ASCII around a run", u"< MSG=\x1B$B%F%9%H\x1B(B***]]3415\r\n", u"< MSG=テスト***]]3415\r\n"},
        {"ESC $@ and ESC (J", u"\x1B$@$\"\x1B(Jx", u"あx"},
        {"a run left open ends at the line end", u"\x1B$B$\"$\r\nabc", u"あ〓\r\nabc"},
        {"an invalid pair", u"\x1B$B\x22\x20\x1B(B", u"〓\x20"},
        {"〓 itself", u"\x1B$B\x22\x2E\x1B(B", u"〓"},
        {"other escapes and plain text stay", u"a\x1B[0mb =?ISO-2022-JP?B?GyRC?=",
         u"a\x1B[0mb =?ISO-2022-JP?B?GyRC?="},
        {"an escape at the very end", u"x\x1B$", u"x\x1B$"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JisRunsToText(c.in), c.want) << c.name << ": " << Hex(JisRunsToText(c.in));
    // What the encoder writes reads back, line ends and all.
    const std::u16string text = u"山田 太郎\r\n髙橋の歌 ｶﾞ\r\n";
    EXPECT_EQ(JisRunsToText(StrToJis(text)), u"山田 太郎\r\n〓橋の歌 ガ\r\n");
}

// Received mail is outside data: any text shows without a NUL, never longer
// than it came, and with the ASCII outside its runs untouched.
TEST(Jis, RunsOfALogFromNoise) {
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const std::u16string pool(u"\x1B\x1B$$(BJ@!\"~\x7F\x20\r\n\x00\x0E\x0Fあ", 19);
    for (int round = 0; round < 3000; ++round) {
        std::u16string t;
        const int n = static_cast<int>(next() % 40);
        for (int i = 0; i < n; ++i)
            t.push_back(next() % 3 ? pool[next() % pool.size()]
                                   : static_cast<char16_t>(0x21 + next() % 0x5E));
        const std::u16string shown = JisRunsToText(t);
        ASSERT_LE(shown.size(), t.size()) << Hex(t);
        if (t.find(u'\x1B') == std::u16string::npos) { ASSERT_EQ(shown, t) << Hex(t); }
        if (shown.find(u'\0') != std::u16string::npos) {
            ASSERT_NE(t.find(u'\0'), std::u16string::npos) << "a NUL only where one came";
        }
    }
}

TEST(Jis, SingleBytesAndAsciiTest) {
    struct Case {
        std::u16string ch;
        int b1, b2;
        bool ascii;
    };
    const Case cases[] = {
        {u"あ", 0x82, 0xA0, false}, {u"ソ", 0x83, 0x5C, false}, {u"a", 0x61, 0, true},
        {u"\\", 0x5C, 0, true},     {u"ｱ", 0x83, 0x41, false},  // as it is sent: full width
        {u"é", 0x3F, 0, true},      {u"", 0, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SjisByte1(c.ch), c.b1) << Hex(c.ch);
        EXPECT_EQ(SjisByte2(c.ch), c.b2) << Hex(c.ch);
        EXPECT_EQ(IsAsciiStr(c.ch), c.ascii) << Hex(c.ch);
    }
    EXPECT_TRUE(IsAsciiStr(u"Subject: x\r\n"));
    EXPECT_FALSE(IsAsciiStr(u"abcあ"));
}

TEST(Jis, HankakuToZenkaku) {
    EXPECT_EQ(HankakuToZenkaku(u"ｶﾞｷﾞﾊﾞﾊﾟﾎﾟｳﾞﾞﾟｦﾞｰ｡"), u"ガギバパポヴ゛゜ヲ゛ー。");
    EXPECT_EQ(HankakuToZenkaku(u"abcあ"), u"abcあ");
    // every half-width katakana has a full-width form in the code page
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        std::u16string z = HankakuToZenkaku(std::u16string(1, c));
        ASSERT_EQ(z.size(), 1u);
        EXPECT_TRUE(Cp932CanEncode(z)) << std::hex << int(c);
        EXPECT_EQ(Cp932Encode(z).size(), 2u) << std::hex << int(c);
    }
}

// Every Shift-JIS pair in the double-byte ranges maps to a JIS pair and back.
TEST(Jis, PairArithmeticIsABijection) {
    int count = 0;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::uint8_t j1 = lead, j2 = trail;
            SjisToJis(j1, j2);
            ASSERT_TRUE(j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E)
                << std::hex << lead << " " << trail;
            std::uint8_t l, t;
            ASSERT_TRUE(JisToSjisPair(j1, j2, l, t));
            ASSERT_EQ(l, lead);
            ASSERT_EQ(t, trail);
            ++count;
        }
    }
    EXPECT_EQ(count, 47 * 188);
}

// Every JIS X 0208 character of rows 1-84 agrees with iconv both ways.
TEST(Jis, CrossCheckWithIconv) {
    int valid = 0;
    for (int lead = 0x81; lead <= 0xEA; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const Bytes sjis = B({lead, trail});
            Bytes iso;
            if (!Iconv("ISO-2022-JP", "SHIFT_JIS", sjis, iso)) continue;
            ++valid;
            const std::string where = Hex(sjis);
            std::uint8_t j1 = lead, j2 = trail;
            SjisToJis(j1, j2);
            ASSERT_EQ(Hex(iso), Hex(B({0x1B, 0x24, 0x42, j1, j2, 0x1B, 0x28, 0x42}))) << where;
            // back: the character the pair names is the one CP932 has there
            std::u16string ch = JisToSjisChr(j1, j2);
            ASSERT_EQ(ch.size(), 1u) << where;
            ASSERT_EQ(Hex(Cp932Encode(ch)), where);
            ASSERT_EQ(JisBytesToStr(iso), ch) << where;
            ASSERT_EQ(JisToStr(U(iso)), ch) << where;
            ASSERT_EQ(Hex(StrToJis(ch)), Hex(iso)) << where;
        }
    }
    // JIS X 0208: 6879 characters
    EXPECT_EQ(valid, 6879);
}

// Random texts of the code page's characters come back from their JIS form;
// random bytes decode without a NUL and without running past their end.
TEST(Jis, RandomRoundTripsAndNoise) {
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    // the characters of JIS X 0208 rows 1-84 and ASCII
    std::u16string pool;
    for (char16_t c = 0x20; c < 0x7F; ++c) pool.push_back(c);
    for (int j1 = 0x21; j1 <= 0x74; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            std::u16string c = JisToSjisChr(j1, j2);
            if (c.size() == 1 && c[0] != 0) pool += c;
        }
    for (int round = 0; round < 2000; ++round) {
        std::u16string t;
        int len = next() % 12;
        for (int i = 0; i < len; ++i) t.push_back(pool[next() % pool.size()]);
        std::u16string jis = StrToJis(t);
        for (char16_t c : jis) ASSERT_LT(c, 0x80) << round;
        Bytes b;
        StrToJisBytes(t, b);
        ASSERT_EQ(JisToStr(jis), t) << round;
        ASSERT_EQ(JisBytesToStr(b), t) << round;
    }
    for (int round = 0; round < 2000; ++round) {
        Bytes b;
        int len = next() % 16;
        for (int i = 0; i < len; ++i) {
            int r = next() % 8;
            b.push_back(r == 0 ? 0x1B : r == 1 ? 0x0E : static_cast<std::uint8_t>(next()));
        }
        std::u16string a = JisBytesToStr(b), s = JisToStr(std::u16string(b.begin(), b.end()));
        ASSERT_EQ(a.find(u'\0'), std::u16string::npos) << round;
        ASSERT_EQ(s.find(u'\0'), std::u16string::npos) << round;
    }
}
