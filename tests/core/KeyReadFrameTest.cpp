/*
 * Tests the reading frame behind KeyTextToOnpu. It covers the text helpers for trimming, narrowing
 * and reading numbers, and KeyCellReader, which reads five-character cells and keeps three raw
 * cells of look-ahead. It also covers KeyReadRun's output helpers and the edge cases every family
 * parser must share. The reader tests call GetKeyCell in sequence and check the cell index, read
 * position and look-ahead slots after each call. The last tests call KeyTextToOnpu over family
 * indexes 2..20 and check that the note text always ends in one blank with no doubled blanks.
 */
#include <gtest/gtest.h>

#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {
// Pads each label to a five-character cell.
std::u16string Cells(std::initializer_list<std::u16string_view> labels) {
    // Each label is padded to five characters with U+3000; a label already five or more long is
    // kept as it is.
    std::u16string s;
    for (auto l : labels) {
        std::u16string c(l);
        while (c.size() < 5) c += u'\u3000';
        s += c;
    }
    return s;
}
}  // namespace

TEST(KeyReadFrame, TextOperations) {
    // ASCII blanks and U+3000 are both trimmed from either end, so a cell of blanks only becomes
    // empty.
    EXPECT_EQ(KeyTrimmed(u"\u3000 ９×２\u3000 "), u"９×２");
    EXPECT_EQ(KeyTrimmed(u"\u3000\u3000"), u"");
    EXPECT_EQ(KeyNarrowed(u"１２Ａ＃"), u"12A#");
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<int> want;
    };
    // A number must fill the whole trimmed text: "２▲" is refused outright, not read as 2. Values
    // past the "over 16 bits" limit (40000 here) give nullopt.
    const Case cases[] = {
        {"full-width", u"１２", 12},
        {"half-width", u"12", 12},
        {"padded", u"１３\u3000", 13},
        {"blanks around", u" ３ ", 3},
        {"zero", u"０", 0},
        {"negative", u"－２", -2},
        {"empty", u"", std::nullopt},
        {"blanks only", u"\u3000\u3000", std::nullopt},
        {"no number", u"▲", std::nullopt},
        {"digits then glyph", u"２▲", std::nullopt},
        {"over 16 bits", u"40000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyIntValue(c.text), c.want) << c.name;
}

TEST(KeyReadFrame, GetKeyCellLookAhead) {
    // Four whole cells and a short fifth one.
    const std::u16string text = Cells({u"１", u"０×１２", u"＃", u"▲"}) + u"９×";
    KeyCellReader r(text);
    ASSERT_TRUE(r.GetKeyCell());
    EXPECT_EQ(r.CellIndex(), 0);
    EXPECT_EQ(r.Glyph(), u'１');
    EXPECT_EQ(r.gKeyCell[1], u"\u3000");
    // gTextPos counts from 1: after cell 0 (positions 1..5) the next read starts at 6. Empty text
    // leaves it at 1.
    EXPECT_EQ(r.gTextPos, 6);
    // The look-ahead slots hold the next three cells raw, padding included and untrimmed.
    EXPECT_EQ(r.gKeyCellNext[0], u"０×１２\u3000");
    EXPECT_EQ(r.gKeyCellNext[1], u"＃\u3000\u3000\u3000\u3000");
    EXPECT_EQ(r.gKeyCellNext[2], u"▲\u3000\u3000\u3000\u3000");
    EXPECT_TRUE(r.NextIs(1, u"＃"));
    // NextRawCount reads the count after × in a look-ahead cell without consuming it: "０×１２" gives
    // 12.
    EXPECT_EQ(r.NextRawCount(0), 12);

    ASSERT_TRUE(r.GetKeyCell());
    EXPECT_TRUE(r.HasTimes());
    EXPECT_EQ(r.RawCount(), 12);
    // Each read shifts the look-ahead by one, so the third slot now holds the two-character tail.
    EXPECT_EQ(r.gKeyCellNext[2], u"９×");  // shorter at the end

    // ConsumeNext drops the ＃ cell unread, so the next GetKeyCell lands on ▲. CellIndex is 3
    // because it counts cells in the text, not reads.
    r.ConsumeNext();  // the "＃" cell
    ASSERT_TRUE(r.GetKeyCell());
    EXPECT_EQ(r.Glyph(), u'▲');
    EXPECT_EQ(r.CellIndex(), 3);
    EXPECT_EQ(r.gKeyCellNext[0], u"９×");
    EXPECT_TRUE(r.NextEmpty(1));

    // A short last cell is still read. It has × but nothing after it, so its count slot is empty
    // and RawCount is nullopt.
    ASSERT_TRUE(r.GetKeyCell());  // the short last cell
    EXPECT_EQ(r.Glyph(), u'９');
    EXPECT_TRUE(r.HasTimes());
    EXPECT_EQ(r.gKeyCell[2], u"");
    EXPECT_EQ(r.RawCount(), std::nullopt);
    EXPECT_TRUE(r.NextEmpty(0));
    EXPECT_FALSE(r.GetKeyCell());
    // A failed read keeps the last cell's state, so callers can still inspect it.
    EXPECT_EQ(r.Glyph(), u'９');  // a failed read changes nothing
}

TEST(KeyReadFrame, EmptyTextReadsNoCell) {
    KeyCellReader r(u"");
    EXPECT_FALSE(r.GetKeyCell());
    EXPECT_EQ(r.gTextPos, 1);
}

TEST(KeyReadFrame, RunOutputHelpers) {
    // Appended tokens are joined with single blanks. Appending the empty string, or repeating a
    // token zero times, adds nothing at all.
    KeyReadRun r(Cells({u"１", u"Ｘ"}));
    ASSERT_TRUE(r.GetKeyCell());
    r.gOnpu = {u"D", u"中", u"ド", u"#", u""};
    r.Append(r.NoteToken());
    r.AppendRepeated(u"I", 2);
    r.AppendRepeated(u"I", 0);  // a count of zero appends nothing, not even a blank
    r.Append(u"");
    EXPECT_EQ(r.gTxtOut, u"D中ド# I I");
    // Only one dot is added to the last token; a second call leaves it as it is.
    r.DotLastToken();
    r.DotLastToken();  // already dotted
    EXPECT_EQ(r.gTxtOut, u"D中ド# I I.");

    ASSERT_TRUE(r.GetKeyCell());
    // A note with no name yields no token. Instead it records an UnknownCell error holding the
    // cell index and the raw padded cell.
    r.gOnpu = {u"D", u"中", u"", u"", u""};  // no name: dropped and reported
    EXPECT_EQ(r.NoteToken(), u"");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].kind, KeyReadDiag::UnknownCell);
    EXPECT_EQ(r.errors[0].cellIndex, 1);
    EXPECT_EQ(r.errors[0].cell, u"Ｘ\u3000\u3000\u3000\u3000");
}

TEST(KeyReadFrame, IndexOutsideTheFamiliesRunsNothing) {
    // Indexes outside the parsed families leave ran false and give no note text.
    for (int idx : {-1, 0, 1, 41, 1000}) {
        auto r = KeyTextToOnpu(idx, Cells({u"１"}));
        EXPECT_FALSE(r.ran) << idx;
        EXPECT_EQ(r.noteText, u"") << idx;
    }
}

TEST(KeyReadFrame, EveryParserReadsEmptyTextAsEmptyMelody) {
    // An empty melody is the empty note text, not a lone blank.
    for (int idx = 2; idx <= 20; ++idx) {
        auto r = KeyTextToOnpu(idx, u"");
        EXPECT_TRUE(r.ran) << idx;
        EXPECT_EQ(r.noteText, u"") << idx;
        EXPECT_TRUE(r.errors.empty()) << idx;
    }
}

TEST(KeyReadFrame, SkeletonEdgeCases) {
    struct Case {
        const char* name;
        int family;
        std::u16string keyText;
        std::u16string want;
        int conversionErrors = 0;
    };
    const Case cases[] = {
        {"short last cell", 3, Cells({u"１"}) + u"２", u"E中ド E中レ "},
        {"short look-ahead cell", 12, Cells({u"１"}) + u"０×", u"D中ド ", 1},
        {"separator as last cell", 2, Cells({u"１", u"→"}), u"D中ド "},
        {"count of zero appends nothing", 3, Cells({u"１", u"２×０", u"３"}), u"E中ド E中ミ "},
        {"half-width count", 3, Cells({u"１×3"}), u"E中ド E中ド E中ド "},
        {"full-width two digits", 3, Cells({u"＃×１２"}), u"J J J J J J J J J J J J "},
        {"times and blanks only", 3, Cells({u"１×"}), u"E中ド ", 1},
        {"times and no number", 3, Cells({u"１×ＡＢ"}), u"E中ド ", 1},
        {"line break is part of a cell", 3, u"１\n\u3000\u3000\u3000２\u3000\u3000\u3000\u3000",
         u"E中ド E中レ "},
    };
    for (const auto& c : cases) {
        auto r = KeyTextToOnpu(c.family, c.keyText);
        EXPECT_EQ(ToUtf8(r.noteText), ToUtf8(c.want)) << c.name;
        int conv = 0;
        for (const auto& e : r.errors) conv += e.kind == KeyReadDiag::ConversionError;
        EXPECT_EQ(conv, c.conversionErrors) << c.name;
        // Whatever the family, the note text is never empty here, ends in exactly one blank and
        // never holds two blanks together.
        ASSERT_FALSE(r.noteText.empty()) << c.name;
        EXPECT_EQ(r.noteText.back(), u' ') << c.name;
        EXPECT_EQ(r.noteText.find(u"  "), std::u16string::npos) << c.name;
    }
}

TEST(KeyReadFrame, LongKeyTextReadsPastSixteenBitPositions) {
    // 8000 cells: more than a 16-bit read position could count.
    std::u16string text;
    // 8000 cells make 40000 characters. Each "１" reads as "E中ド " in family 3, which is 4 UTF-16
    // units, so 32000 units are expected.
    for (int i = 0; i < 8000; ++i) text += Cells({u"１"});
    auto r = KeyTextToOnpu(3, text);
    EXPECT_EQ(r.noteText.size(), 8000u * 4);
}
