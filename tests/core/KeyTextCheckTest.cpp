// The key-text writers and parsers where they are easy to get wrong, one
// table each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyTextTestUtil.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Letters name family indexes; each unlisted one follows the one before it. For example, C is 4, K
// is 12, S is 20, Y is 26 and AD is 31.
enum Family {
    B = 3,
    C,
    H = 9,
    J = 11,
    K,
    L,
    M,
    N,
    P = 17,
    Q,
    R,
    S,
    U = 22,
    X = 25,
    Y,
    Z,
    AA,
    AB,
    AC,
    AD,
    AG = 34,
    AH,
    AI,
    AJ,
    AK,
    AM = 40
};

struct ReadCase {
    const char* name;
    int family;
    // A comma-separated list that test::Cells turns into padded key text.
    const char* cells;  // comma list
    const char* want;   // note text, final blank included
};

void RunReadCases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        const auto r = KeyTextToOnpu(c.family, test::Cells(c.cells));
        EXPECT_EQ(ToUtf8(r.noteText), c.want) << c.name << ": " << c.cells;
        // Read-back text must meet the grammar with ties refused and have no unknown cells, not
        // just match the expected string.
        EXPECT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused)) << c.name;
        EXPECT_EQ(r.UnknownCount(), 0) << c.name;
    }
}

// A melody written as key text: the cells, and what reading them back gives.
struct WriteCase {
    const char* name;
    int family;
    std::string melody;
    std::string cells;
    // When back is left empty, the melody must read back unchanged.
    std::string back;  // empty: the melody itself
};

void RunWriteCases(const std::vector<WriteCase>& cases) {
    for (const auto& c : cases) {
        // Each case writes the melody, checks the cells with no conversion error or cut, then
        // reads them back with no errors.
        const KeyTextResult w = MakeKeyText(c.family, FromUtf8(c.melody));
        EXPECT_EQ(test::CellsOf(w.text), c.cells) << c.name;
        EXPECT_FALSE(w.HasConversionError()) << c.name;
        EXPECT_FALSE(w.truncated) << c.name;
        const auto r = KeyTextToOnpu(c.family, w.text);
        EXPECT_EQ(ToUtf8(r.noteText), c.back.empty() ? c.melody : c.back) << c.name;
        EXPECT_TRUE(r.errors.empty()) << c.name;
    }
}

}  // namespace

// A key table that sharpens ミ or シ gives the pitch the sharp names.
TEST(KeyTextCheck, ParsersSpellMiAndShiSharpAsThePitchNamed) {
    // The read-back shows each family's own length letter and default octave. "C si sharp is the
    // do above" gives D高ド, while AA keeps high シ and AB's low シ sharp becomes middle ド.
    RunReadCases({
        {"C", C, "３,８", "D中フ "},
        {"C si sharp is the do above", C, "７,８", "D高ド "},
        {"J", J, "３,８", "E中フ "},
        {"K", K, "３,８", "E中フ "},
        {"L", L, "３,８", "D中フ "},
        {"M", M, "３,＃", "E中フ "},
        {"N", N, "３,８", "D中フ "},
        {"P low", P, "３,８", "D低フ "},
        {"Q", Q, "０３＃", "D中フ "},
        {"S", S, "３＃,→", "C中フ "},
        {"U high", U, "３×４", "C高フ "},
        {"X high", X, "３×４", "C高フ "},
        {"Y", Y, "３▲Ｆ,Ｆ", "C中フ "},
        {"Z", Z, "３＃", "D中フ "},
        {"AA high", AA, "３×４", "C高フ "},
        {"AA high si sharp stays high si", AA, "７×４", "C高シ "},
        {"AB low", AB, "３×４", "C低フ "},
        {"AB low si sharp is the middle do", AB, "７×４", "C中ド "},
        {"AC", AC, "３,８", "E中フ "},
        {"AD", AD, "３,文字", "D中フ "},
        {"AG edge case of its family", AG, "３×３,＃,＊×２,２", "C低フ C中レ "},
        {"AH", AH, "＊３", "E中フ "},
        {"AI", AI, "＃３,▼４", "C中フ "},
        {"AJ high", AJ, "３＃,９,＊", "E高フ "},
        {"AK low", AK, "３×４", "C低フ "},
        {"AM low", AM, "３×４", "C低フ "},
    });
}

TEST(KeyTextCheck, TypeAHWritesADottedTupletRest) {
    // The written cells do not read back as the melody: the tuplet notes come back as four plain
    // tokens each and the dotted rest as J, as each back string shows.
    RunWriteCases({
        {"between two notes", AH, "C中ド ]. C中レ ", "１×４,＃,２×４",
         "E中ド E中ド E中ド E中ド J E中レ E中レ E中レ E中レ "},
        {"between two notes on one key", AH, "D中ド ]. D中ド ", "１×２,＃,１×２",
         "E中ド E中ド J E中ド E中ド "},
        {"a dotted quarter triplet rest", AH, "\\. ", "＃×３", "J J J "},
    });
}

TEST(KeyTextCheck, PressCountsPastACellAreSplit) {
    // A tied note of 1,008 presses: 63 wholes of sixteenths, 126 wholes of eighths.
    auto tied = [](const char* note, int ties) {
        std::string s = std::string(note) + " ";
        for (int i = 0; i < ties; ++i) s += "^ ";
        return s;
    };
    const auto& T = test::Times;
    // For B, 63 tokens of 16 presses make 1008 = 999 + 9. For H, 126 tokens of 8 presses also make
    // 1008. In "J separator taken from the last cell", 125 × 16 = 2000 presses become 999 + 999 +
    // 1 notes and a 0 separator, so 1999 notes read back.
    RunWriteCases({
        {"B", B, tied("A中ド", 62), "１×９９９,１×９", T("E中ド", 1008)},
        {"B between notes", B, "C中レ " + tied("A中ド", 62) + "C中ド ", "２×４,１×９９９,１×８,＃,１×４",
         T("E中レ", 4) + T("E中ド", 1007) + "J " + T("E中ド", 4)},
        {"B rest", B, tied("F", 62), "＃×９９９,＃×９", T("J", 1008)},
        {"H", H, tied("A中ド", 125), "１×９９９,１×９", T("D中ド", 1008)},
        {"J between notes", J, "C中レ " + tied("A中ド", 62) + "C中ド ", "２×４,１×９９９,１×８,０,１×４",
         T("E中レ", 4) + T("E中ド", 1007) + "J " + T("E中ド", 4)},
        {"J after a sharp cell", J, tied("A中ド#", 62), "１,８,１×９９９,１×８", T("E中ド#", 1008)},
        {"J separator taken from the last cell", J, tied("A中ド", 124) + "C中ド ",
         "１×９９９,１×９９９,１,０,１×４", T("E中ド", 1999) + "J " + T("E中ド", 4)},
    });
}

TEST(KeyTextCheck, ADroppedNoteLeavesNoCell) {
    struct Case {
        const char* name;
        int family;
        const char* melody;
        const char* cells;
        const char* back;
    };
    const Case cases[] = {
        // Type-AC has no length presses for a dotted tuplet: its sharp and
        // octave cells would otherwise act on the note before it.
        {"AC sharp and octave of a dotted tuplet", AC, "D中シ 2.高ド# ", "７×２", "D中シ "},
        {"AC the next note keeps its sharp cell", AC, "D中シ 2.高ド# E中ド# ", "７×２,１,８",
         "D中シ E中ド# "},
        {"AC the next note keeps its octave move", AC, "D中シ 2.高ド D高ド ", "７×２,１×２,９",
         "D中シ D高ド "},
        // No cursor cell stands before nothing.
        {"AC cursor of a dropped rest", AC, "I ]. I ", "０×２,→,０×２", "I I "},
        {"AC cursor of a dropped note", AC, "D中ド 3.中ド E中ド ", "１×２,→,１", "D中ド E中ド "},
        // Type-Y has no length number for it: an entry cell alone would take
        // the next entry as its length.
        {"Y entry of a dotted tuplet", Y, "D中ド 2.中レ D中ミ ", "１Ｆ,３Ｆ,３Ｆ,３Ｆ", "D中ド D中ミ "},
        {"Y entry of a dotted tuplet rest", Y, "D中ド ]. D中ミ ", "１Ｆ,３Ｆ,３Ｆ,３Ｆ", "D中ド D中ミ "},
        {"Y octave of a dropped note is not moved", Y, "D中ド 2.高レ D中ミ ", "１Ｆ,３Ｆ,３Ｆ,３Ｆ",
         "D中ド D中ミ "},
    };
    for (const auto& c : cases) {
        const KeyTextResult w = MakeKeyText(c.family, FromUtf8(c.melody));
        EXPECT_EQ(test::CellsOf(w.text), c.cells) << c.name;
        // The writer must report the dropped note even though its cells are gone and the rest
        // reads back cleanly.
        EXPECT_TRUE(w.HasConversionError()) << c.name << ": the dropped note is reported";
        EXPECT_EQ(ToUtf8(KeyTextToOnpu(c.family, w.text).noteText), c.back) << c.name;
    }
}

TEST(KeyTextCheck, TypeRLowNoteAfterTheSameNameTakesTheCursor) {
    // After a note of the same name, a low note needs a cursor cell (→) before it. It reads back
    // as the rest I, while a different name or two low notes need no cursor.
    RunWriteCases({
        {"eighths", R, "D中ソ D低ソ ", "５,→,９", "D中ソ I "},
        {"quarter after a high note", R, "C高ソ C低ソ ", "５×３,０,→,９,０", "C高ソ H "},
        {"another name needs none", R, "D中ソ D低ラ ", "５,９", "D中ソ I "},
        {"two low notes are two rests", R, "D低ソ D低ソ ", "９,→,９", "I I "},
    });
}
