// Random key text never crashes a parser, always ends, and always reads back
// as note text of the grammar.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

// Checks IsNoteTextOfGrammar directly. Every token must end in a single blank, so a lone blank or
// a missing final blank fails. A rest letter takes no pitch, a dot comes right after the length
// letter, and ミ and シ take no sharp.
TEST(KeyReadGrammar, Checker) {
    struct Case {
        const char* name;
        std::u16string text;
        bool ok;
    };
    const Case cases[] = {
        {"empty", u"", true},
        {"notes and rests", u"C中ド D.高ミ E低ソ# 2中ラ H G. \\ ` ", true},
        {"tie", u"C中ド ^ ", true},
        {"lone blank", u" ", false},
        {"no final blank", u"C中ド", false},
        {"two blanks", u"C中ド  D中レ ", false},
        {"length alone", u"C ", false},
        {"length and octave", u"D中 ", false},
        {"rest with pitch", u"I中ド ", false},
        {"no such length", u"4中ド ", false},
        {"two dots", u"D..中ド ", false},
        {"dot after name", u"D中レ. ", false},
        {"zero name", u"D中0 ", false},
        {"sharp on every name that has one", u"D中ド# D中レ# D中フ# D中ソ# D中ラ# ", true},
        {"mi sharp", u"D中ミ# ", false},
        {"si sharp", u"D.低シ# ", false},
        {"high si sharp after a note", u"C中ド D高シ# ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNoteTextOfGrammar(c.text), c.ok) << c.name;
    // Ties pass by default but fail under TieRule::Refused, which the sweep below uses.
    EXPECT_FALSE(IsNoteTextOfGrammar(u"C中ド ^ ", TieRule::Refused));
}

TEST(KeyReadProperty, RandomKeyTextGivesGrammarText) {
    // Glyphs of the families' vocabularies and some outside them.
    const std::vector<std::u16string> glyphs = {
        u"０",   u"１", u"２",   u"３",     u"４", u"５", u"６",   u"７",         u"８",      u"９",
        u"＃",   u"＊", u"＊＊", u"→",      u"▲",  u"▼",  u"０１", u"１５＃",     u"２×２＃", u"９＃",
        u"音無", u"Ｘ", u"×",    u"\u3000", u"1",  u" ",  u"\n",   u"ＡＳＴＥＬ", u"－",
    };
    // Counts include an empty one, a negative one, non-numbers and 999, the largest count tried.
    const std::vector<std::u16string> counts = {
        u"０",   u"１",     u"２", u"３",   u"４", u"５",     u"６",   u"７", u"１２",
        u"１３", u"９９９", u"3",  u"－２", u"",   u"\u3000", u"ＡＢ", u"×",
    };
    // A fixed seed gives the same texts on every run, so a failure repeats and the printed key
    // text can be rerun.
    std::mt19937 rng(20241212);
    auto pick = [&](const std::vector<std::u16string>& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    for (int family = 2; family <= 20; ++family) {
        for (int run = 0; run < 400; ++run) {
            std::u16string text;
            // Zero to 30 cells, both ends included, so empty key text is also tried.
            const int cells = std::uniform_int_distribution<int>(0, 30)(rng);
            for (int c = 0; c < cells; ++c) {
                std::u16string cell = pick(glyphs);
                // One cell in three gets a count, and one in eight is replaced by two glyphs run
                // together. The result is cut to five characters and padded, so every cell is
                // whole at this point.
                if (rng() % 3 == 0) cell += u"×" + pick(counts);
                if (rng() % 8 == 0) cell = pick(glyphs) + pick(glyphs);  // glyphs run together
                cell = cell.substr(0, 5);
                while (cell.size() < 5) cell += u'\u3000';
                text += cell;
            }
            // One text in four loses 0..4 trailing characters, leaving a short last cell. The min
            // keeps empty text from being cut below zero.
            if (rng() % 4 == 0) text.resize(text.size() - std::min<size_t>(text.size(), rng() % 5));
            const auto r = KeyTextToOnpu(family, text);
            ASSERT_TRUE(r.ran);
            // Ties are refused here, so no parser may write a tie from key text, and all output
            // must still meet the grammar.
            ASSERT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused))
                << "family " << family << " key text \"" << ToUtf8(text) << "\" gave \"" << ToUtf8(r.noteText)
                << "\"";
            // A count repeats a token at most 999 times.
            ASSERT_LE(r.noteText.size(), (text.size() / 5 + 1) * 999 * 8) << family;
            for (const auto& e : r.errors) {
                ASSERT_GE(e.cellIndex, 0) << family;
                // text.size() / 5 is itself allowed, as the index of a short last cell.
                ASSERT_LE(e.cellIndex, static_cast<int>(text.size() / 5)) << family;
            }
        }
    }
    // (What the sweep costs: bench_sweeps.)
}
