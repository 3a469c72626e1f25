// Alpha5 melodies: title, tempo byte, length and pitch bytes, separators.
#include <gtest/gtest.h>

#include "FormatsTestUtil.h"
#include "formats/Alpha5.h"
#include "platform/Mime.h"

using namespace fonel;
using namespace fonel::test;

// Each case must encode to exactly these bytes with no warning. The expected bytes read as E1 F0,
// the title's Shift-JIS bytes, FD F1, one tempo byte, then a length byte and a pitch byte for each
// note or rest, and FF to close.
TEST(FormatsAlpha5, Writer) {
    struct Case {
        const char* name;
        const char* title;
        double tempo;
        const char* text;
        const char* bytes;
    };
    // The tempo cases agree with a tempo byte of tempo / 2 + 66, rounded half to even: 100 gives
    // 116 (74), 101 gives 116.5 and so 116, 103 gives 117.5 and so 118 (76), and 378 gives 255
    // (FF).
    const std::vector<Case> cases = {
        {"worked example", "AB", 100, "C中ド ", "E1 F0 41 42 FD F1 74 C4 33 FF"},
        {"a kanji title character takes its Shift-JIS pair", "二", 100, "", "E1 F0 93 F1 FD F1 74 FF"},
        {"a half-width kana is sent as its full-width pair", "ｱ", 100, "", "E1 F0 83 41 FD F1 74 FF"},
        // The title is made full width as a whole, as the mail's subject is.
        {"a half-width voiced mark joins its kana: ｳﾞｧ is ヴァ", "ｳﾞｧ", 100, "",
         "E1 F0 83 94 83 40 FD F1 74 FF"},
        {"ｶﾞ and ﾊﾟ join too", "ｶﾞﾊﾟ", 100, "", "E1 F0 83 4B 83 70 FD F1 74 FF"},
        {"a character outside the BMP is one ?",
         "\xF0\xA0\xAE\xB7"
         "A",
         100, "", "E1 F0 3F 41 FD F1 74 FF"},
        {"an IBM-extension kanji keeps its Shift-JIS pair", "髙", 100, "", "E1 F0 FB FC FD F1 74 FF"},
        {"every length the format has", "", 100,
         "A中ド B.中ド B中ド C.中ド C中ド D.中ド D中ド 3中ド 6中ド E中ド ",
         "E1 F0 FD F1 74 C0 33 C1 33 C2 33 C3 33 C4 33 C5 33 C6 33 C7 33 C8 33 C9 33 FF"},
        {"pitches: 低ド 27, 中ド# 34, 高ド 3F, 高シ 4A; rests 00", "", 100, "E低ド E中ド# E高ド E高シ J ` ",
         "E1 F0 FD F1 74 C9 27 C9 34 C9 3F C9 4A C9 00 C8 00 FF"},
        {"a tie is not carried", "", 100, "C中ド ^ ", "E1 F0 FD F1 74 C4 33 FF"},
        {"tempo 101 rounds the half to even: 116", "", 101, "", "E1 F0 FD F1 74 FF"},
        {"tempo 103 rounds the half to even: 118", "", 103, "", "E1 F0 FD F1 76 FF"},
        {"tempo 378 is the last that fits", "", 378, "", "E1 F0 FD F1 FF FF"},
    };
    for (const auto& c : cases) {
        const auto r = EncodeAlpha5(U(c.text), c.tempo, U(c.title));
        EXPECT_TRUE(r.ok) << c.name;
        // Exact cases raise no warning at all; nearest lengths and clamped tempos are covered by
        // the next test.
        EXPECT_TRUE(r.warnings.empty()) << c.name;
        EXPECT_EQ(Hex(r.bytes), c.bytes) << c.name;
    }
}

// Lengths without a byte of their own go to the nearest one the format has.
TEST(FormatsAlpha5, NearestLengths) {
    // lenByte is the hex of the note's length byte; warns says whether the move to a nearby length
    // must be reported.
    struct Case {
        const char* text;
        const char* lenByte;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"2中ド ", "C5", true},  // 32 ticks: D. (36) is nearer than E
        // "5" lasts as long as "3" (16 ticks): C7 keeps the time, where C9
        // (a sixteenth, 12 ticks) would shorten every such note.
        {"5中ド ", "C7", false},
        {"A.中ド ", "C0", true},   // a dotted whole note stays a whole note
        {"E.中ド ", "C7", true},   // 18 ticks: 3 (16)
        {"2.中ド ", "C4", false},  // a dotted tuplet of the same length as C
    };
    for (const auto& c : cases) {
        const auto r = EncodeAlpha5(U(c.text), 100, u"");
        // With an empty title the header is E1 F0 FD F1 and the tempo, so the length byte is at
        // offset 5.
        EXPECT_EQ(HexRange(r.bytes, 5, 6), c.lenByte) << c.text;
        EXPECT_EQ(r.HasWarning(FormatWarning::NearestLength), c.warns) << c.text;
    }
    // 400 is past 378, the last tempo whose byte fits, so the byte at offset 4 is held at FF and a
    // warning is raised.
    const auto fast = EncodeAlpha5(u"", 400, u"");
    EXPECT_TRUE(fast.HasWarning(FormatWarning::TempoClamped));
    EXPECT_EQ(HexRange(fast.bytes, 4, 5), "FF");
}

// 0xA1 stands where a token would start at offset 254 or 255 modulo 256.
TEST(FormatsAlpha5, SeparatorsInALongMelody) {
    std::u16string melody;
    // Each note encodes to one length byte and one pitch byte, so the notes alone take 800 bytes.
    for (int i = 0; i < 400; ++i) melody += i % 2 ? U("D中レ ") : U("D中ド ");
    const auto r = EncodeAlpha5(melody, 100, u"AB");
    std::vector<std::size_t> at;
    // Scanning starts past the seven header bytes. Tokens then start at odd offsets 7, 9, …, so
    // the first separator lands at 255; after it tokens start at even offsets, giving 510 (254
    // modulo 256) and then 767 (255 modulo 256).
    for (std::size_t i = 7; i < r.bytes.size(); ++i)
        if (r.bytes[i] == 0xA1) at.push_back(i);
    EXPECT_EQ(at, (std::vector<std::size_t>{255, 510, 767}));
    // Seven header bytes, 800 note bytes, three separators and the closing FF.
    EXPECT_EQ(r.bytes.size(), 7 + 800 + 3 + 1u);
    EXPECT_EQ(DecodeAlpha5Bytes(r.bytes).text, melody);
}

TEST(FormatsAlpha5, Reader) {
    struct Case {
        const char* name;
        const char* bytes;
        // tempo is empty when no FD F1 followed by a tempo byte is found.
        std::optional<int> tempo;
        const char* text;
    };
    // The odd byte 75 reads as 102 and 74 as 100, that is (byte − 66) × 2.
    const std::vector<Case> cases = {
        {"worked example", "E1 F0 41 42 FD F1 74 C4 33 FF", 100, "C中ド "},
        {"title kanji with F1 as second byte (二 回 寄) leaves tempo and notes in place",
         "E1 F0 93 F1 89 F1 8A F1 FD F1 74 C4 33 FF", 100, "C中ド "},
        {"no FD F1: nothing", "E1 F0 41 42 F1 74 C4 33 FF", std::nullopt, ""},
        {"odd tempo byte", "E1 F0 FD F1 75 C4 33 FF", 102, "C中ド "},
        {"separators are skipped", "E1 F0 FD F1 74 C4 33 A1 C6 35 A1 FF", 100, "C中ド D中レ "},
        {"further length bytes in a row are skipped", "E1 F0 FD F1 74 C4 C6 C8 33 FF", 100, "C中ド "},
        {"C9 reads as E, CA as 6", "E1 F0 FD F1 74 C9 33 CA 33 FF", 100, "E中ド 6中ド "},
        {"rests with their dot and tuplet codes", "E1 F0 FD F1 74 C1 00 C7 00 C8 00 FF", 100, "G. ] ` "},
        {"pitches outside the table give nothing", "E1 F0 FD F1 74 C4 26 C4 4B C4 33 FF", 100, "C中ド "},
        {"a pair before any length gives nothing", "E1 F0 FD F1 74 33 33 C4 35 FF", 100, "C中レ "},
        {"a length byte then the end", "E1 F0 FD F1 74 C4 33 C4", 100, "C中ド "},
        {"FF in place of a pitch ends", "E1 F0 FD F1 74 C4 FF C4 33", 100, ""},
        {"FD F1 at the very end: no tempo", "E1 F0 FD F1", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto m = DecodeAlpha5Bytes(HexBytes(c.bytes));
        EXPECT_EQ(m.tempo, c.tempo) << c.name;
        EXPECT_EQ(Utf8(m.text), c.text) << c.name;
        // Whatever the bytes held, the decoded text must still parse as note text.
        EXPECT_TRUE(IsFormatNoteText(m.text)) << c.name;
    }
    // 93 F1 is the pair the writer gives 二, so the title comes back as that character.
    EXPECT_EQ(DecodeAlpha5Bytes(HexBytes("E1 F0 93 F1 FD F1 74 FF")).title, u"二");
}

TEST(FormatsAlpha5, Base64) {
    const auto r = EncodeAlpha5(U("C中ド D.高ラ# "), 120, U("曲"));
    // DecodeAlpha5 takes the Base64 text, not the bytes; 120 is even, so its tempo byte 126 reads
    // back as 120 exactly.
    const auto m = DecodeAlpha5(Base64Encode(r.bytes));
    EXPECT_EQ(Utf8(m.text), "C中ド D.高ラ# ");
    EXPECT_EQ(m.tempo, 120);
    // Empty text and text outside the Base64 alphabet both fail with the same message.
    for (const char16_t* text : {u"", u"@@@@"}) {
        const auto bad = DecodeAlpha5(text);
        EXPECT_FALSE(bad.ok);
        EXPECT_EQ(bad.message, kBase64DecodeFailed);
    }
}
