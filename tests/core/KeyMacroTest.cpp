/*
 * Tests that key text, given as padded cells, becomes PC key macros through MakeKeyMacro and
 * MakeKeyMacro2, picked by family index. PcKeys checks the two lookup tables that map press counts
 * and digits to single PC keys. Most cases come from tables: each case builds its key text with
 * Cells, calls one of the two macro functions as its flag says, and compares the text. A second
 * table covers key text that cannot be typed, checking the cell index and the reason given. The
 * last test feeds key text from MakeKeyText, or from MakeKeyTextTypeW for index 24, into the macro
 * so both ends are checked together.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "keyentry/KeyMacro.h"
#include "keyentry/MakeKeyText.h"
#include "keyentry/WritersLater.h"
#include "keyentry/PadZenkaku.h"
#include "keyentry/PcKeys.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Key text from cells written without their padding.
std::u16string Cells(std::initializer_list<const char16_t*> cells) {
    // The cells are joined in order with no separator, so PadZenkaku's padding alone marks where
    // one cell ends and the next begins.
    std::u16string t;
    for (const char16_t* c : cells) t += PadZenkaku(c);
    return t;
}

}  // namespace

TEST(PcKeys, Tables) {
    // A press count n maps to counts[n - 2]. For example, n = 2 gives 'Z', n = 12 gives 'A' (as in
    // the "D count one" case below), and n = 20 gives 'L', the last of the 19 keys.
    const char16_t* const counts = u"ZXCVBNM<>?ASDFGHJKL";
    for (int n = 2; n <= 20; ++n) EXPECT_EQ(PcKeyForCount(n), std::u16string_view(counts + n - 2, 1)) << n;
    // A count of 1, or any count outside 2..20, has no key and gives the empty string rather than
    // failing.
    EXPECT_EQ(PcKeyForCount(1), u"");
    EXPECT_EQ(PcKeyForCount(21), u"");
    EXPECT_EQ(PcKeyForCount(0), u"");
    // Digit d maps to digits[d]: 0 gives '/', 1 gives 'z' and 9 gives '.'.
    const char16_t* const digits = u"/zxcvbnm,.";
    for (int d = 0; d <= 9; ++d) EXPECT_EQ(PcKeyForDigit(d), std::u16string_view(digits + d, 1)) << d;
    EXPECT_EQ(PcKeyForDigit(10), u"");
    EXPECT_EQ(PcKeyForDigit(-1), u"");
}

TEST(KeyMacro, Examples) {
    // One expected macro per case, for a family index and key text.
    struct Case {
        const char* name;
        int typeIndex;
        bool second;  // MakeKeyMacro2
        std::u16string keyText;
        std::u16string want;
    };
    // Several cases show a count above 20. For Type-J it repeats the key's macro, as the 22 copies
    // below show; for Type-W it adds up over more groups, so ▲×23 gives an L group and then an X
    // group.
    const Case cases[] = {
        {"A keys and skip", 2, false, Cells({u"１", u"２×３", u"→", u"２"}), u"1RR2XQ2R"},
        {"A leading skip", 2, false, Cells({u"→", u"１", u"２×３", u"→", u"２"}), u"1RR2XQ2R"},
        {"A rest count", 2, false, Cells({u"０×２"}), u"0R"},
        {"A no look-ahead after rest", 2, false, Cells({u"０", u"１"}), u"0RR1R"},
        {"A second skip is a key", 2, false, Cells({u"１", u"→", u"→"}), u"1RQ→R"},
        {"D pitch and length", 5, false, Cells({u"▲×５", u"０×３"}), u"[V/X"},
        {"D down alone", 5, false, Cells({u"▼"}), u"]RRR"},
        {"D count one", 5, false, Cells({u"▲×１２", u"０×１"}), u"[A/R"},
        {"D end key", 5, false, Cells({u"▲×２", u"＃", u"▼"}), u"[ZRRE]RRR"},
        {"D trailing end key", 5, false, Cells({u"▲×２", u"０", u"＃"}), u"[Z/RE"},
        {"E length", 6, false, Cells({u"３×２", u"＊×３"}), u"3ZWX"},
        {"E rest alone", 6, false, Cells({u"０"}), u"0RRR"},
        {"E rest looks ahead", 6, false, Cells({u"０×２", u"＊×２"}), u"0RWZ"},
        {"E skip", 6, false, Cells({u"１", u"→", u"１", u"＊"}), u"1RRRQ1RWR"},
        {"G length", 8, false, Cells({u"１", u"８×２"}), u"1R,Z"},
        {"G alone", 8, false, Cells({u"１×３"}), u"1XRR"},
        {"G two-digit count", 8, false, Cells({u"１×１２"}), u"1ARR"},
        {"O skip", 16, false, Cells({u"１", u"→", u"２"}), u"1RQ2R"},
        {"O leading skip", 16, false, Cells({u"→", u"１"}), u"RRQ1R"},
        {"O run of skips", 16, false, Cells({u"１", u"→", u"→", u"２"}), u"1RQRRQ2R"},
        {"O run from three", 16, false, Cells({u"１", u"２", u"→", u"→", u"３"}), u"1RR2RQRRQ3R"},
        {"J key", 11, false, Cells({u"１"}), u"1RRR"},
        {"J repeats", 11, false, Cells({u"１×３"}), u"1RRR1RRR1RRR"},
        {"J eighth", 11, false, Cells({u"１", u"８"}), u"1,RR"},
        {"J eighth and octave", 11, false, Cells({u"１", u"８", u"９"}), u"1,."},
        {"J octave count", 11, false, Cells({u"２", u"９×２"}), u"2R.."},
        {"J rest octave", 11, false, Cells({u"０", u"９"}), u"0R."},
        {"J count above 20 repeats", 11, false, Cells({u"１×２２"}),
         [] {
             // Builds the expected text for 22 presses: "1RRR" once per press, since no single key
             // stands for 22.
             std::u16string s;
             for (int i = 0; i < 22; ++i) s += u"1RRR";
             return s;
         }()},
        {"W up", 24, false, Cells({u"▲"}), u"RR[R"},
        {"W up down", 24, false, Cells({u"▲", u"▼×３"}), u"RR[RRRR]X"},
        {"W cursor", 24, false, Cells({u"▲", u"→"}), u"RR[RQ"},
        {"W length", 24, false, Cells({u"＃"}), u"YR"},
        {"W count one", 24, false, Cells({u"＃×１"}), u"YR"},
        {"W count above 20 adds up", 24, false, Cells({u"▲×２３"}), u"RR[LRRR[X"},
        {"W count of 21", 24, false, Cells({u"▼×２１", u"→"}), u"RR]LRRR]RQ"},
        {"S high with length", 20, false, Cells({u"１×２", u"▲", u"８", u"→"}), u"1ZR@,RQ"},
        {"S high sharp", 20, false, Cells({u"２×２＃", u"→"}), u"2ZERRRQ"},
        {"S sharp", 20, false, Cells({u"２＃", u"→"}), u"2RERRRQ"},
        {"S rest half", 20, false, Cells({u"９", u"▲", u"２", u"→"}), u"9RR@xRQ"},
        {"S dotted quarter", 20, false, Cells({u"３", u"▲", u"４×２", u"→"}), u"3RR@vZQ"},
        {"S two entries", 20, false, Cells({u"１", u"→", u"９", u"▲", u"６", u"→"}), u"1RRRRRQ9RR@nRQ"},
        {"S ends after key", 20, false, Cells({u"１"}), u"1RRRRRQ"},
        {"S ends after mode", 20, false, Cells({u"１", u"▲"}), u"1RR@RRQ"},
        {"E2 high", 6, true, Cells({u"３×２"}), u"EZLLLLLLL"},
        {"E2 rest", 6, true, Cells({u"０"}), u"FLLLLLLLL"},
        {"E2 length skipped", 6, true, Cells({u"＊×２"}), u""},
        {"E2 sequence", 6, true, Cells({u"１×６", u"＊", u"→", u"７×３", u"０×２"}),
         u"QVLLLLLLLUXLLLLLLLFLLLLLLLL"},
        {"no macro for Type-B", 3, false, Cells({u"１"}), u""},
        {"no second macro for Type-B", 3, true, Cells({u"１"}), u""},
        {"no second macro for Type-A", 2, true, Cells({u"１"}), u""},
        {"index 0", 0, false, Cells({u"１"}), u""},
        {"index 41", 41, false, Cells({u"１"}), u""},
    };
    for (const Case& c : cases) {
        KeyMacroResult r =
            c.second ? MakeKeyMacro2(c.typeIndex, c.keyText) : MakeKeyMacro(c.typeIndex, c.keyText);
        // The reason is printed only when a case was wrongly refused, which makes the failing cell
        // easy to find.
        EXPECT_FALSE(r.cannotBeMade) << c.name << ": " << ToUtf8(r.reason);
        // Both sides are compared as UTF-8 so a mismatch prints readable text, including the arrow
        // and bracket keys.
        EXPECT_EQ(ToUtf8(r.text), ToUtf8(c.want)) << c.name;
    }
}

// The same Type-E key text yields one macro from each function, and the two share no characters.
TEST(KeyMacro, Type_E_GivesTwoMacros) {
    const std::u16string t = Cells({u"３×２", u"＊×３"});
    EXPECT_EQ(MakeKeyMacro(6, t).text, u"3ZWX");
    EXPECT_EQ(MakeKeyMacro2(6, t).text, u"EZLLLLLLL");
}

TEST(KeyMacro, EmptyKeyTextGivesEmptyMacro) {
    // These indexes are the families that MakeKeyMacro handles in the Examples table. Empty key
    // text must give empty text and must not be refused.
    for (int i : {2, 5, 6, 8, 11, 16, 20, 24}) {
        EXPECT_EQ(MakeKeyMacro(i, u"").text, u"") << i;
        EXPECT_FALSE(MakeKeyMacro(i, u"").cannotBeMade) << i;
    }
    // Only index 6 has a second macro, so only it is checked here.
    EXPECT_EQ(MakeKeyMacro2(6, u"").text, u"");
}

// A press count above 20 has no PC key. Handsets that take a second group of
// presses as a new entry cannot be typed; the macro says so and gives no text.
TEST(KeyMacro, CannotBeMade) {
    struct Case {
        const char* name;
        int typeIndex;
        bool second;
        std::u16string keyText;
        // The zero-based index of the cell that cannot be typed. For example, "A count" fails on
        // its second cell, ２×２２, which is index 1.
        int cell;
    };
    const Case cases[] = {
        {"A count", 2, false, Cells({u"１", u"２×２２"}), 1},
        {"D pitch count", 5, false, Cells({u"▲×２５"}), 0},
        {"D length count", 5, false, Cells({u"▲×２", u"０×３０"}), 1},
        {"E length count", 6, false, Cells({u"１", u"＊×２１"}), 1},
        {"G count", 8, false, Cells({u"１×２１"}), 0},
        {"O count", 16, false, Cells({u"→", u"１×９９"}), 1},
        {"W unknown glyph", 24, false, Cells({u"▲", u"１"}), 1},
        {"E2 unknown glyph", 6, true, Cells({u"１", u"８"}), 1},
    };
    for (const Case& c : cases) {
        KeyMacroResult r =
            c.second ? MakeKeyMacro2(c.typeIndex, c.keyText) : MakeKeyMacro(c.typeIndex, c.keyText);
        EXPECT_TRUE(r.cannotBeMade) << c.name;
        // A refused macro gives no partial text, whatever came before the bad cell.
        EXPECT_EQ(r.text, u"") << c.name;
        EXPECT_EQ(r.cellIndex, c.cell) << c.name;
        EXPECT_FALSE(r.reason.empty()) << c.name;
    }
}

// The macros of what the writers really write: every family's key text of a
// melody with all lengths, octaves and sharps can be typed.
TEST(KeyMacro, OfWrittenKeyText) {
    // Note text with one blank after each token. It covers length letters with and without dots,
    // all three octaves, sharps, rests and ties (^).
    const std::u16string melody =
        u"A中ド A.中レ B低ミ B.高フ# C中ソ C.低ラ# D高シ D.中ド# E低レ E.高ソ# "
        u"F F. G G. H H. I I. J J. 2中ド 3高レ 5低ミ 6中フ \\ ] _ ` "
        u"C中ド ^ ^ D中ド ^ C中ド C中ド E中ド E中ド D中ド# D中ド# D低フ D高シ ";
    for (int i : {2, 5, 6, 8, 11, 16, 20, 24}) {
        // Type-W (index 24) has its own writer; every other index goes through MakeKeyText.
        const KeyTextResult keys = i == 24 ? MakeKeyTextTypeW(melody) : MakeKeyText(i, melody);
        const KeyMacroResult m = MakeKeyMacro(i, keys.text);
        EXPECT_FALSE(m.cannotBeMade) << i << ": " << ToUtf8(m.reason);
        EXPECT_FALSE(m.text.empty()) << i;
    }
    // The second macro exists only for Type-E, so it is checked once outside the loop.
    EXPECT_FALSE(MakeKeyMacro2(6, MakeKeyText(6, melody).text).text.empty());
}
