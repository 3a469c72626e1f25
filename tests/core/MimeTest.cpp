/*
 * Checks the Base64 and MIME encoded-word helpers against fixed vectors, a lenient decoder, header
 * encoding, header folding and seeded random round trips. Header text goes through
 * MimeEncodeHeader, which wraps each word holding non-ASCII text in one or more ISO-2022-JP B
 * words of at most 74 columns, each followed by a blank. FoldHeader then breaks lines past 75
 * columns. A local reader, modelled on RFC 2047 readers that drop white space between encoded
 * words, checks that blanks inside Japanese text survive that reading.
 */
#include <gtest/gtest.h>

#include "platform/Jis.h"
#include "platform/Mime.h"

using namespace fonel;

namespace {

// Copies each char into one byte; only ASCII input is used here.
Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Widens each char to one UTF-16 unit, which keeps ASCII text unchanged.
std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }
// Narrows text for failure messages: non-ASCII units print as '#', so the messages stay on one
// line and readable.
std::string N(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '#');
    return out;
}

const std::u16string kA = u"あ";
const std::u16string kAWord = u"=?ISO-2022-JP?B?GyRCJCIbKEI=?=";

// Wraps the out-parameter form of StrToJisBytes so that it can be used inside an expression.
Bytes StrToJisBytesOf(std::u16string_view t) {
    Bytes b;
    StrToJisBytes(t, b);
    return b;
}

// Builds long inputs; Repeat(u"漢", 18) is the longest run that still fits one encoded word.
std::u16string Repeat(std::u16string_view s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(Ascii(c.in)), U(c.out)) << c.in;
        EXPECT_EQ(Base64Decode(U(c.out)), Ascii(c.in)) << c.out;
        // MimeDecodeWord also returns these ASCII texts unchanged, so plain ASCII bytes pass
        // through its ISO-2022-JP reading as themselves.
        EXPECT_EQ(MimeDecodeWord(U(c.out)), U(c.in)) << c.out;
    }
    const Bytes all = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
    // 58 bytes make ceil(58 / 3) = 20 groups of 4, which is 80 characters; the encoder adds no
    // line break even past 76.
    EXPECT_EQ(Base64Encode(Bytes(58, 0)).size(), 80u);  // one line, no breaks
    // 0xFB 0xFF is 111110 111111 1111(00), that is 62, 63 and 60, which gives '+', '/' and '8',
    // followed by one pad.
    EXPECT_EQ(Base64Encode(Bytes{0xFB, 0xFF}), u"+/8=");
    EXPECT_EQ(Base64Char(0), u"A");
    EXPECT_EQ(Base64Char(63), u"/");
    // Values outside 0..63 give an empty string rather than a character.
    EXPECT_EQ(Base64Char(64), u"");
    EXPECT_EQ(Base64Char(-1), u"");
}

TEST(Base64, LenientDecoder) {
    struct Case {
        const char* name;
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"line break between groups", "QUJD\r\nREVG", "ABCDEF"},
        {"line break inside a group", "QU\r\nJD", "ABC"},
        {"blocks one after another", "QQ==QkM=", "ABC"},
        {"text after the pad", "QUI=QUJD", "ABABC"},
        {"ends inside a group", "QUJ", "AB"},
        {"junk skipped", " Q*U-J\tD!", "ABC"},
        {"empty", "", ""},
        {"only line breaks", "\r\n\r\n", ""},
    };
    // Unlike MimeDecodeWord, Base64Decode skips junk and line breaks and keeps going after a pad.
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(U(c.in)), Ascii(c.want)) << c.name;

    // A pad counts as a position of value 0: the second position always
    // completes byte 1; a pad in the third or fourth withholds only its own byte.
    struct PadCase {
        const char* in;
        Bytes want;
    };
    // Traced for "Q=JD" with Q=16, '='=0, J=9, D=3: 16<<2|0 = 0x40, then (0&15)<<4|9>>2 = 0x02,
    // then (9&3)<<6|3 = 0x43. "QQ=A" yields 0x41 and then a 0x00 from A, because only the third
    // position is withheld.
    const PadCase pads[] = {
        {"Q=JD", {0x40, 0x02, 0x43}},
        {"=QJD", {0x01, 0x02, 0x43}},
        {"==JD", {0x00, 0x02, 0x43}},
        {"QQ=A", {0x41, 0x00}},
        {"====", {0x00}},
        {"QQ==", {0x41}},
        {"Q=\r\nJD", {0x40, 0x02, 0x43}},
        {"QUJDQ=JD", {0x41, 0x42, 0x43, 0x40, 0x02, 0x43}},
    };
    for (const PadCase& c : pads) EXPECT_EQ(Base64Decode(U(c.in)), c.want) << c.in;
}

TEST(Mime, EncodedWords) {
    EXPECT_EQ(MimeEncodeWord(kA), kAWord);
    EXPECT_EQ(MimeDecodeWord(u"GyRCJCIbKEI="), kA);
    EXPECT_EQ(MimeDecodeWord(u""), u"");
    // decoding stops at "=" and at characters outside the alphabet
    EXPECT_EQ(MimeDecodeWord(u"QUJD=REVG"), u"ABC");
    EXPECT_EQ(MimeDecodeWord(u"QUJDあREVG"), u"ABC");
    // "/" is 63
    EXPECT_EQ(MimeDecodeWord(u"Pz8/"), u"???");
    EXPECT_EQ(Base64Decode(u"//8="), (Bytes{0xFF, 0xFF}));
    // every decoded byte counts, also when the word ends in ASCII or is short
    EXPECT_EQ(MimeDecodeWord(Base64Encode(StrToJisBytesOf(u"あab"))), u"あab");
    EXPECT_EQ(MimeDecodeWord(u"QQ=="), u"A");
    // round trip of words as the header encoder writes them
    for (std::u16string t : {kA, std::u16string(u"着信メロディ"), Repeat(u"漢", 18)}) {
        std::u16string w = MimeEncodeWord(t);
        ASSERT_EQ(w.substr(0, 16), u"=?ISO-2022-JP?B?");
        ASSERT_EQ(w.substr(w.size() - 2), u"?=");
        EXPECT_EQ(MimeDecodeWord(w.substr(16, w.size() - 18)), t);
    }
}

TEST(Mime, HeaderEncoding) {
    struct Case {
        const char* name;
        std::u16string in, want;
    };
    // Every encoded word in the expected text ends with one blank, which is why a blank that
    // follows a word in the input appears doubled.
    const Case cases[] = {
        {"subject", u"Subject: " + kA + u"\r\n", u"Subject: " + kAWord + u" \r\n"},
        {"between words", u"Hello " + kA + u" World", u"Hello " + kAWord + u"  World"},
        // A word is encoded whole: a reader decodes a word only where it
        // stands apart from the text before and after it.
        {"letters before", u"abc" + kA, MimeEncodeWord(u"abc" + kA) + u" "},
        {"letters after", kA + u"abc", MimeEncodeWord(kA + u"abc") + u" "},
        {"From line, letters and kanji", u"From: Taro山田<me@example.test>\r\n",
         u"From: " + MimeEncodeWord(u"Taro山田") + u" <me@example.test>\r\n"},
        {"only the word that holds the kanji", u"Subject: Re: abc山田 def\r\n",
         u"Subject: Re: " + MimeEncodeWord(u"abc山田") + u"  def\r\n"},
        {"field name stays", u"Subject:abc山田\r\n", u"Subject:" + MimeEncodeWord(u"abc山田") + u" \r\n"},
        {"words joined by a blank", u"山田 Taro太郎", MimeEncodeWord(u"山田 Taro太郎") + u" "},
        {"ascii unchanged", u"From: a@b\r\nTo: c@d\r\n", u"From: a@b\r\nTo: c@d\r\n"},
        {"jis body unchanged", u"\r\n\x1B$B$\"\x1B(B\r\n", u"\r\n\x1B$B$\"\x1B(B\r\n"},
        {"empty", u"", u""},
        {"half-width sent full width", u"ｱ", MimeEncodeWord(u"ア") + u" "},
        // Readers drop the white space between two encoded words: a blank
        // between two Japanese words goes inside the word.
        {"blank between Japanese words", u"山田 太郎", MimeEncodeWord(u"山田 太郎") + u" "},
        {"in a From line", u"From: 山田 太郎<me@example.test>\r\n",
         u"From: " + MimeEncodeWord(u"山田 太郎") + u" <me@example.test>\r\n"},
        {"two blanks and a tab", u"漢  字\t語", MimeEncodeWord(u"漢  字\t語") + u" "},
        {"blank before ASCII stays outside", u"山田 Taro", MimeEncodeWord(u"山田") + u"  Taro"},
        {"blank after ASCII stays outside", u"Taro 山田", u"Taro " + MimeEncodeWord(u"山田") + u" "},
        {"a full word: the blank opens the next", Repeat(u"漢", 18) + u" 字",
         MimeEncodeWord(Repeat(u"漢", 18)) + u" " + MimeEncodeWord(u" 字") + u" "},
    };
    // On failure the actual output is printed through N, with non-ASCII units shown as '#'.
    for (const Case& c : cases)
        EXPECT_EQ(MimeEncodeHeader(c.in), c.want) << c.name << ": " << N(MimeEncodeHeader(c.in));

    // 18 characters fit one word of 74; the 19th opens a second word
    std::u16string w18 = MimeEncodeHeader(Repeat(u"漢", 18));
    EXPECT_EQ(w18.size(), 75u);  // the word and its blank
    EXPECT_EQ(w18, MimeEncodeWord(Repeat(u"漢", 18)) + u" ");
    std::u16string w19 = MimeEncodeHeader(Repeat(u"漢", 19));
    EXPECT_EQ(w19, MimeEncodeWord(Repeat(u"漢", 18)) + u" " + MimeEncodeWord(u"漢") + u" ");
    // Pure kanji input yields only words, each ended by a blank, so every find must succeed and
    // each word must stay within 74 columns. The word count is ceil(n / 18); for example n = 19
    // gives (19 + 17) / 18 = 2.
    for (int n = 1; n <= 60; ++n) {
        std::u16string h = MimeEncodeHeader(Repeat(u"漢", n));
        size_t p = 0, words = 0;
        while (p < h.size()) {
            size_t e = h.find(u' ', p);
            ASSERT_NE(e, std::u16string::npos);
            EXPECT_LE(e - p, 74u) << n;
            p = e + 1;
            ++words;
        }
        EXPECT_EQ(words, static_cast<size_t>((n + 17) / 18)) << n;
    }
}

namespace {

// An RFC 2047 reader: each word decoded, the white space between two words
// dropped, all other text kept.
std::u16string ReadAsRfc2047(std::u16string_view h) {
    std::u16string out, gap;
    bool afterWord = false;
    size_t p = 0;
    // Text before the first word is always kept because afterWord starts false; a gap made only of
    // blanks or tabs is dropped only between two words.
    while (p < h.size()) {
        const size_t w = h.find(u"=?ISO-2022-JP?B?", p);
        const std::u16string_view plain = h.substr(p, w == std::u16string_view::npos ? h.npos : w - p);
        if (w == std::u16string_view::npos) {
            out += plain;
            break;
        }
        const bool onlyBlanks = plain.find_first_not_of(u" \t") == std::u16string_view::npos;
        // An empty gap also counts as only blanks here, so adjacent words join directly.
        if (!(afterWord && onlyBlanks)) out += plain;
        const size_t e = h.find(u"?=", w + 16);
        // A word with no closing "?=" is kept as raw text from its start, so a malformed header is
        // shown rather than lost.
        if (e == std::u16string_view::npos) return out + std::u16string(h.substr(w));
        out += MimeDecodeWord(h.substr(w + 16, e - w - 16));
        afterWord = true;
        p = e + 2;
    }
    return out;
}

}  // namespace

// Japanese words separated by blanks read back whole, blanks and all, by a
// reader that drops the white space between encoded words; no word passes
// 74 columns.
TEST(Mime, BlanksSurviveRfc2047Readers) {
    // The fixed seed makes every run produce the same texts; each draw takes 16 bits, bits 8 to
    // 23, of a linear congruential state.
    std::uint32_t seed = 4242;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    // The pool includes half-width katakana and a voiced mark, so the expected text passes through
    // HankakuToZenkaku.
    const std::u16string kana = u"漢字かなカナ、。ｱﾞ〓";
    for (int round = 0; round < 500; ++round) {
        std::u16string t;
        const int words = 1 + static_cast<int>(next() % 8);
        for (int w = 0; w < words; ++w) {
            // Between words the text gets one to three blanks, each gap a space with a chance of 3
            // in 4 and otherwise a tab.
            if (w) t += std::u16string(1 + next() % 3, next() % 4 ? u' ' : u'\t');
            const int n = 1 + static_cast<int>(next() % 25);
            for (int i = 0; i < n; ++i) t.push_back(kana[next() % kana.size()]);
        }
        const std::u16string h = MimeEncodeHeader(u"Subject: " + t);
        // The trailing blank is the one that follows the last encoded word.
        ASSERT_EQ(ReadAsRfc2047(h), u"Subject: " + HankakuToZenkaku(t) + u" ") << round;
        // Each search restarts 2 past the previous "=?", so each word is measured once, from "=?"
        // to its closing "?=".
        for (size_t w = h.find(u"=?ISO"); w != std::u16string::npos; w = h.find(u"=?ISO", w + 2))
            ASSERT_LE(h.find(u"?=", w + 16) + 2 - w, 74u) << round;
    }
}

TEST(Mime, Folding) {
    // 69 letters, a blank and n more characters make a line of 70 + n: n = 5 gives 75 and stays, n
    // = 6 gives 76 and folds.
    const std::u16string l69 = Repeat(u"a", 69), t10 = Repeat(u"b", 10);
    struct Case {
        const char* name;
        std::u16string in, want;
    };
    const Case cases[] = {
        {"80 columns", l69 + u" " + t10 + u"\r\n", l69 + u"\r\n " + t10 + u"\r\n"},
        {"75 columns stay", l69 + u" " + Repeat(u"b", 5) + u"\r\n", l69 + u" bbbbb\r\n"},
        {"76 columns fold", l69 + u" " + Repeat(u"b", 6) + u"\r\n", l69 + u"\r\n bbbbbb\r\n"},
        {"no blanks", Repeat(u"x", 100) + u"\r\n", Repeat(u"x", 100) + u"\r\n"},
        {"empty", u"", u"\r\n"},
        {"last line closed", u"To: a\r\nX: b", u"To: a\r\nX: b\r\n"},
        {"double blank", u"a  b\r\n", u"a  b\r\n"},
        // characters are counted, not UTF-16 units: five astral characters are five
        {"astral characters count once", l69 + u" " + Repeat(u"\U0001F3B5", 5) + u"\r\n",
         l69 + u" " + Repeat(u"\U0001F3B5", 5) + u"\r\n"},
        {"astral characters fold at the sixth", l69 + u" " + Repeat(u"\U0001F3B5", 6) + u"\r\n",
         l69 + u"\r\n " + Repeat(u"\U0001F3B5", 6) + u"\r\n"},
        // the continuation's own blank is not counted
        {"three lines", l69 + u" " + l69 + u" " + t10 + u"\r\n",
         l69 + u"\r\n " + l69 + u"\r\n " + t10 + u"\r\n"},
    };
    // A fold replaces the blank with CRLF followed by one blank; a line with no blank cannot be
    // folded and stays long.
    for (const Case& c : cases) EXPECT_EQ(FoldHeader(c.in), c.want) << c.name;

    // the sending order: encoded words, then folding at 75
    std::u16string h = FoldHeader(MimeEncodeHeader(u"Subject: " + Repeat(u"漢", 40) + u"\r\n"));
    size_t p = 0;
    while (p < h.size()) {
        size_t e = h.find(u"\r\n", p);
        ASSERT_NE(e, std::u16string::npos);
        // The leading blank of a continuation line is not counted toward its 75 columns.
        size_t len = e - p - (h[p] == u' ' ? 1 : 0);
        EXPECT_LE(len, 75u) << N(h);
        p = e + 2;
    }
}

// Random data survive Base64 with line breaks anywhere, and random header
// texts survive the encoded words.
TEST(Mime, RandomRoundTrips) {
    std::uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int round = 0; round < 500; ++round) {
        Bytes b;
        int len = next() % 70;
        for (int i = 0; i < len; ++i) b.push_back(static_cast<std::uint8_t>(next()));
        std::u16string text = Base64Encode(b), broken;
        for (char16_t c : text) {
            // A line break is inserted before about one character in ten, including inside Base64
            // groups.
            if (next() % 10 == 0) broken += u"\r\n";
            broken.push_back(c);
        }
        ASSERT_EQ(Base64Decode(broken), b) << round;
    }
    const std::u16string pool = u"ab 漢字かなカナ、。ｱｲ";
    for (int round = 0; round < 500; ++round) {
        std::u16string t;
        int len = next() % 50;
        for (int i = 0; i < len; ++i) t.push_back(pool[next() % pool.size()]);
        std::u16string h = MimeEncodeHeader(t);
        // decode the words back and drop the blank each one brought
        std::u16string back;
        size_t p = 0;
        while (p < h.size()) {
            // Everything outside the encoded words is copied through, so ASCII letters and the
            // blanks between them must come back as written.
            size_t w = h.find(u"=?ISO-2022-JP?B?", p);
            if (w == std::u16string::npos) {
                back += h.substr(p);
                break;
            }
            back += h.substr(p, w - p);
            size_t e = h.find(u"?=", w + 16);
            ASSERT_NE(e, std::u16string::npos);
            ASSERT_LE(e + 2 - w, 74u);
            back += MimeDecodeWord(h.substr(w + 16, e - w - 16));
            // Each word must be followed by exactly one blank, which is skipped by stepping 3 past
            // "?=" instead of 2.
            ASSERT_EQ(h[e + 2], u' ');
            p = e + 3;
        }
        ASSERT_EQ(back, HankakuToZenkaku(t)) << round;
    }
}
