// Type-N and Type-P: tie folding, remainder rests, the length cycle.
#include <gtest/gtest.h>

#include "KeyTextTestUtil.h"
#include "keyentry/WritersTieFold.h"

namespace fonel {
namespace {

using test::CellsOf;
using test::Times;

using Case = test::WriterCase;
// An alias, so the tables below read RunCases(...) as in the other writer tests. Expected cells in
// these tables are separated by commas.
const auto& RunCases = test::RunWriterCases;

TEST(WritersTypeN, Examples) {
    auto N = MakeKeyTextTypeN;
    // Each row gives a name, the writer, the note text and the expected cells. The leading-tie row
    // carries one more field, true.
    RunCases({
        {"empty", N, "", ""},
        {"quarter: one step from the eighth", N, "C中ド ", "１,０"},
        {"same key twice", N, "D中レ D中レ ", "２,→,２"},
        {"high sharp", N, "D高ド# ", "１×２,８"},
        {"low ラ", N, "D低ラ ", "６×３"},
        {"low ド is a rest", N, "D低ド ", "９×２"},
        {"unplayable twice", N, "D高シ D高シ ", "９×２,→,９×２"},
        {"tied quarter folds to a half", N, "C中ド ^ ", "１,０×２"},
        {"sixteenth with two ties: dotted eighth", N, "E中ミ ^ ^ ", "３,９"},
        {"two quarter rests", N, "H H ", "９×２,０,→,９×２"},
        {"triplets", N, "3中ド 2中ド ", "１,０×６,→,１,９"},
        {"sextuplets share a place", N, "6中ド 5中レ ", "１,０×４,２,９"},
        {"leading tie is a rest without length", N, "^ D中ド ", "９×２,１", true},
        {"whole from cycle end to start", N, "A中ド B中レ ", "１,０×３,２,０×６"},
        {"dotted rest", N, "H. ", "９×２,９,０"},
        // The quarter-triplet rest takes the extra "９" as its note does.
        {"quarter-triplet rest", N, "\\ ", "９×２,９,０×６"},
    });
}

TEST(WritersTypeN, TieFolding) {
    auto N = MakeKeyTextTypeN;
    // Each row appends ties to a note with Times, which repeats a token. The note's length grows
    // with each tie, and once it passes what one note can hold, the excess is expected as
    // remainder rests of the lengths the row names give.
    const std::string c = "C中ド ";
    RunCases({
        {"quarter + 4 ties: whole and a quarter rest", N, (c + Times("^", 4)).c_str(),
         "１,０×３,９×２,０×５"},
        {"quarter + 5 ties: whole and two quarter rests", N, (c + Times("^", 5)).c_str(),
         "１,０×３,９×２,０×５,→,９×２"},
        {"quarter + 2 ties: dotted half", N, (c + "^ ^ ").c_str(), "１,９,０×２"},
        {"dotted quarter + 2 ties: dotted half and dotted quarter rest", N, "C.中ド ^ ^ ",
         "１,９,０×２,９×２,９,０×６"},
        {"half + 3 ties: whole and two half rests", N, "B中ソ ^ ^ ^ ", "５,０×３,９×２,０×６,→,９×２"},
        {"eighth + 6 ties: dotted half and an eighth rest", N, ("D中ド " + Times("^", 6)).c_str(),
         "１,９,０×２,９×２,０×５"},
        {"dotted eighth + 6 ties: whole and five sixteenth rests", N, ("D.中ド " + Times("^", 6)).c_str(),
         "１,０×３,９×２,０×２,→,９×２,→,９×２,→,９×２,→,９×２"},
        {"eighth + 8 ties: whole and an eighth rest", N, ("D中ド " + Times("^", 8)).c_str(),
         "１,０×３,９×２,０×４"},
        {"sixteenth + 9 ties: half and two sixteenth rests", N, ("E中ド " + Times("^", 9)).c_str(),
         "１,０×２,９×２,０×３,→,９×２"},
        {"whole + tie: a whole rest", N, "A中ド ^ ", "１,０×３,９×２"},
        {"unplayable tied note: rest and its remainder", N, "C低ド ^ ^ ^ ^ ", "９×２,０×３,→,９×２,０×５"},
        {"tie after a tuplet writes nothing", N, "3中ド ^ ", "１,０×６"},
    });
}

TEST(WritersTypeP, Examples) {
    auto P = MakeKeyTextTypeP;
    // On similar input Type-P expects other cells than Type-N: low ド is playable, a whole is a
    // half plus a half rest, and a leading tie writes nothing.
    RunCases({
        {"empty", P, "", ""},
        {"low ド", P, "D低ド ", "１"},
        {"quarter", P, "C中ド ", "０,１×２"},
        {"unplayable high レ", P, "D高レ ", "９×２"},
        {"eighth triplet", P, "3中ド ", "０×３,１×２,９"},
        {"whole: half and half rest", P, "A中ド ", "０×２,１×２,９×２"},
        {"whole rest", P, "F ", "０×２,９×２,→,９×２"},
        {"quarter + 3 ties: half and a half rest", P, "C中ド ^ ^ ^ ", "０×２,１×２,９×２"},
        {"leading tie writes nothing", P, "^ D中ド ", "１×２"},
        {"high ド and its sharp", P, "D高ド D高ド# ", "１×３,→,１×３,８"},
        {"dotted whole: three plain halves", P, "A.中レ ", "０×２,２×２,９×２,→,９×２"},
        {"whole + tie: four halves", P, "A中レ ^ ", "０×２,２×２,９×２,→,９×２,→,９×２"},
        {"eighth + 6 ties", P, ("D中ド " + Times("^", 6)).c_str(), "０×２,１×２,０×２,９×２,→,９×２,→,９×２"},
        {"dotted eighth + 6 ties: half and 13 sixteenth rests", P, ("D.中ド " + Times("^", 6)).c_str(),
         "０×２,１×２,０,９×２,→,９×２,→,９×２,→,９×２,→,９×２,→,９×２,→,９×２,→,９×２,→,"
         "９×２,→,９×２,→,９×２,→,９×２,→,９×２"},
        {"sixteenth + 2 ties: dotted eighth", P, "E中ド ^ ^ ", "１×２,９"},
        {"rest after note, then same length", P, "C中ド H ", "０,１×２,９×２"},
    });
}

TEST(WritersTieFold, NoLimit) {
    // Both tie-folding writers get 1000 repetitions of a two-note token, 2000 notes in all.
    // Neither may set truncated, and at least one cell per note is expected.
    for (auto w : {MakeKeyTextTypeN, MakeKeyTextTypeP}) {
        KeyTextResult r = w(FromUtf8(Times("D低ラ D中シ", 1000)));
        EXPECT_FALSE(r.truncated);
        EXPECT_GE(r.text.size(), 2000u * 5);
    }
}

}  // namespace
}  // namespace fonel
