// Key text of Type-A to Type-S read back into note text, one table per group
// of families. Cells are written without their padding.
#include <gtest/gtest.h>

#include <vector>

#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// The values run in order from A = 2, so each later letter is one more and S is 20. The number is
// what KeyTextToOnpu receives as the family.
enum Family { A = 2, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S };

// One row of a table: the family, the unpadded key cells, the note text the parse must give, and
// how many cells it must report as unknown.
struct Case {
    // Printed after every failed expectation, so a failure names its row.
    const char* name;
    int family;
    std::vector<std::u16string> cells;
    std::u16string want;  // note text, final blank included
    // Defaults to zero, so a row that gives no count asserts that every cell was recognized.
    int unknown = 0;      // cells reported as unknown
};

// Builds the key text by padding each label to five UTF-16 units with ideographic spaces (U+3000)
// and joining the results. For example, "１×２" is three units and gains two spaces, and "音無" gains
// three. A label of five or more units is left as it is. An empty list gives an empty string,
// which is what the "empty" rows feed in.
std::u16string Cells(const std::vector<std::u16string>& labels) {
    std::u16string s;
    // The label is taken by value, so the padding never changes the table.
    for (auto c : labels) {
        while (c.size() < 5) c += u'\u3000';
        s += c;
    }
    return s;
}

// Each row is parsed on its own, so nothing carries over from one case to the next. The EXPECT
// checks go on after a failure, so one bad row still lets every later row run and report.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto r = KeyTextToOnpu(c.family, Cells(c.cells));
        // Every row expects the parse to run, including rows made only of unknown cells.
        EXPECT_TRUE(r.ran) << c.name;
        // Both sides are compared as UTF-8 so a mismatch prints readable kana and kanji.
        EXPECT_EQ(ToUtf8(r.noteText), ToUtf8(c.want)) << c.name;
        EXPECT_EQ(r.UnknownCount(), c.unknown) << c.name;
    }
}

}  // namespace

// In A and B a press count picks the note. For example, the table expects １×２ as D中ド#, １×４ as
// D高ド#, and ３×２ as D高ミ. A count with no row, such as ×１２, gives the plain note. In C a ＃ cell
// closes each note; a second ＃ in a row is a rest, and ９ moves the octave for the notes after it.
// An arrow right after another arrow counts as one unknown cell.
TEST(ParsersTypeAtoC, EdgeCases) {
    RunCases({
        {"A note then two rests", A, {u"１", u"０", u"０"}, u"D中ド I I "},
        {"A arrow between notes", A, {u"１", u"→", u"１"}, u"D中ド D中ド "},
        {"A mi pressed twice is high", A, {u"３×２"}, u"D高ミ "},
        {"A do pressed twice is sharp", A, {u"１×２"}, u"D中ド# "},
        {"A do pressed four times", A, {u"１×４"}, u"D高ド# "},
        {"A mi pressed three times", A, {u"３×３"}, u"D中ミ "},
        {"A two-digit press count", A, {u"１×１２"}, u"D中ド "},
        {"A rest count", A, {u"０×３"}, u"I I I "},
        {"A rest count without times", A, {u"０　３"}, u"I I I "},
        {"A rest count zero", A, {u"１", u"０×０", u"２"}, u"D中ド D中レ "},
        {"A second arrow in a row", A, {u"→", u"→", u"１"}, u"D中ド ", 1},
        {"A arrow as last cell", A, {u"１", u"→"}, u"D中ド "},
        {"A unknown glyph", A, {u"Ｘ"}, u"", 1},
        {"B repeated note", B, {u"１×４"}, u"E中ド E中ド E中ド E中ド "},
        {"B repeated rest", B, {u"＃×２"}, u"J J "},
        {"B high do", B, {u"８"}, u"E高ド "},
        {"B unknown glyph", B, {u"９", u"１"}, u"E中ド ", 1},
        {"C sharp octave length", C, {u"１", u"８", u"９", u"０×２"}, u"C高ド# "},
        {"C half rest and end key", C, {u"０×４", u"＃"}, u"G "},
        {"C end key before a note", C, {u"１", u"＃", u"２", u"＃"}, u"D中ド D中レ "},
        {"C two end keys are a rest", C, {u"１", u"＃", u"＃"}, u"D中ド I "},
        {"C leading rest kept", C, {u"＃", u"１", u"＃"}, u"I D中ド "},
        {"C two leading rests", C, {u"＃", u"＃", u"１", u"＃"}, u"I I D中ド "},
        {"C octave carries", C, {u"１", u"９", u"＃", u"２", u"＃"}, u"D高ド D高レ "},
        {"C octave wraps up", C, {u"３", u"９", u"＃", u"３", u"９", u"＃"}, u"D高ミ D低ミ "},
        {"C octave down", C, {u"３", u"９×２", u"＃", u"３", u"＃"}, u"D低ミ D低ミ "},
        {"C other nine cell", C, {u"１", u"９×３", u"＃"}, u"D中ド "},
        {"C note lengths",
         C,
         {u"１", u"０", u"＃", u"１", u"０×３", u"＃", u"１", u"０×４", u"＃", u"１", u"０×５", u"＃"},
         u"D.中ド C.中ド B中ド E中ド "},
        {"C rest lengths", C, {u"０", u"＃", u"０×３", u"＃", u"０×５", u"＃"}, u"I. H. J "},
        {"C unknown glyph", C, {u"Ｘ", u"＃", u"１"}, u"D中ド ", 1},
    });
}

// D names a note by counting ▲ or ▼ presses. For example, ▲×２ is D中ド, while ▼ alone and ▲×１４ fall
// outside the table and each count one unknown. E is a quarter note unless a ＊ cell follows. F's ８
// repeats the last length as a rest, so a leading ８ has nothing to repeat and counts as unknown.
// In E an unknown cell also takes its length cell with it, so Ｘ ＊ ２ leaves only C中レ.
TEST(ParsersTypeDtoF, EdgeCases) {
    RunCases({
        {"D up twice", D, {u"▲×２", u"＃"}, u"D中ド "},
        {"D down thirteen", D, {u"▼×１３", u"＃"}, u"D高ド "},
        {"D length cell consumed", D, {u"▲×４", u"０", u"＃"}, u"C中レ "},
        {"D quarter rest", D, {u"▲", u"０"}, u"H "},
        {"D eighth rest", D, {u"▲", u"＃"}, u"I "},
        {"D sharp in the name", D, {u"▲×３"}, u"D中ド# "},
        {"D written quarter", D, {u"▲×６", u"０×１", u"＃"}, u"C中ミ "},
        {"D note lengths",
         D,
         {u"▲×２", u"０×２", u"＃", u"▲×２", u"０×３", u"＃", u"▲×２", u"０×４", u"＃"},
         u"C.中ド B中ド E中ド "},
        {"D sixteenth rest", D, {u"▲", u"０×２", u"＃"}, u"J "},
        {"D down once has no name", D, {u"▼", u"＃"}, u"", 1},
        {"D count outside the table", D, {u"▲×１４", u"＃"}, u"", 1},
        {"D unknown glyph", D, {u"Ｘ", u"＃", u"▲×２"}, u"D中ド ", 1},
        {"E quarter by default", E, {u"１"}, u"C中ド "},
        {"E eighth", E, {u"１", u"＊"}, u"D中ド "},
        {"E mi three presses", E, {u"３×３"}, u"C高ミ "},
        {"E half rest", E, {u"０", u"＊×４"}, u"G "},
        {"E quarter rest", E, {u"０"}, u"H "},
        {"E press table", E, {u"１×４", u"１×６", u"７×２", u"１", u"＊×３"}, u"C低ド# C高ド# C低シ A中ド "},
        {"E arrow skipped", E, {u"１", u"→", u"１"}, u"C中ド C中ド "},
        {"E unknown glyph eats its length", E, {u"Ｘ", u"＊", u"２"}, u"C中レ ", 1},
        {"F sharp", F, {u"１×２"}, u"D中ド# "},
        {"F rest count", F, {u"０×３"}, u"I I I "},
        {"F eight repeats length as rest", F, {u"１", u"８"}, u"D中ド I "},
        {"F eight after a rest", F, {u"０", u"８"}, u"I I "},
        {"F eight first has no name", F, {u"８"}, u"", 1},
        {"F press table", F, {u"３×２", u"１×４"}, u"D高ミ D高ド# "},
    });
}

TEST(ParsersTypeGtoJ, EdgeCases) {
    RunCases({
        {"empty", G, {}, u""},
        {"G high do half", G, {u"１×３", u"８×２"}, u"B高ド "},
        {"G whole rest", G, {u"９", u"８×３", u"→"}, u"F "},
        {"G rest count ignored", G, {u"０×３"}, u"I "},
        {"G length cell out of table", G, {u"１", u"８×４"}, u"D中ド "},
        {"G second arrow", G, {u"→", u"→", u"１"}, u"D中ド ", 1},
        {"G low notes", G, {u"６×３", u"７×２", u"５", u"８"}, u"D低ラ D低シ C中ソ "},
        {"H high do repeated", H, {u"８×２"}, u"D高ド D高ド "},
        {"H rest repeated", H, {u"０×３"}, u"I I I "},
        {"H arrow is unknown", H, {u"→"}, u"", 1},
        {"H count zero", H, {u"１", u"１×０", u"２"}, u"D中ド D中レ "},
        {"I la alone is low", I, {u"６"}, u"D低ラ "},
        {"I la three presses", I, {u"６×３"}, u"D中ラ "},
        {"I la one press with times", I, {u"６×１"}, u"D中ラ "},
        {"I rest count", I, {u"０×４"}, u"I I I I "},
        {"I press count is no repeat", I, {u"１×３"}, u"D高ド "},
        {"I rest count zero", I, {u"０×０"}, u""},
        {"I second arrow", I, {u"→", u"→", u"１"}, u"D中ド ", 1},
        {"J sharp key", J, {u"１", u"８"}, u"E中ド# "},
        {"J sharp stays with the key", J, {u"１", u"８", u"１", u"２"}, u"E中ド# E中ド# E中レ "},
        {"J sharp toggles off", J, {u"１", u"８", u"１", u"８"}, u"E中ド# E中ド "},
        {"J sharp and octave", J, {u"１", u"８", u"９"}, u"E高ド# "},
        {"J octave down carries", J, {u"２", u"９×２", u"３"}, u"E低レ E低ミ "},
        {"J octave wraps", J, {u"２", u"９", u"２", u"９"}, u"E高レ E低レ "},
        {"J rest keeps sharps", J, {u"０", u"８", u"１"}, u"J E中ド "},
        {"J repeat", J, {u"１×３"}, u"E中ド E中ド E中ド "},
        {"J count zero", J, {u"１×０"}, u""},
        {"J eight where a note is expected", J, {u"８", u"１"}, u"E中ド ", 1},
    });
}

// K defaults to a sixteenth (E). Each pair of ＃ cells after a closed note adds one J rest, so
// three ＃ give two rests. L defaults to an eighth. In M a ＃ after the key marks a sharp and ＊
// cells pick dot or triplet, as in ３ ＊＊ ８ read as 3低ミ. A leading arrow in M is skipped without
// being counted.
TEST(ParsersTypeKtoM, EdgeCases) {
    RunCases({
        {"empty", K, {}, u""},
        {"K sixteenth", K, {u"１", u"＃"}, u"E中ド "},
        {"K sharp high quarter", K, {u"１", u"８", u"９", u"０×３", u"＃"}, u"C高ド# "},
        {"K low eighth", K, {u"５", u"９×２", u"０", u"＃"}, u"D低ソ "},
        {"K dotted quarter rest", K, {u"０×４", u"＃"}, u"H. "},
        {"K dotted eighth rest", K, {u"０×２", u"＃"}, u"I. "},
        {"K pair of end keys", K, {u"１", u"＃", u"＃", u"２", u"＃"}, u"E中ド J E中レ "},
        {"K three end keys", K, {u"１", u"＃", u"＃", u"＃", u"２", u"＃"}, u"E中ド J J E中レ "},
        {"K leading rest kept", K, {u"＃", u"１", u"＃"}, u"J E中ド "},
        {"K rest swallows a length cell", K, {u"０", u"０×３", u"＃"}, u"I "},
        {"K arrow is unknown", K, {u"→", u"１", u"＃"}, u"E中ド ", 1},
        {"L eighth", L, {u"１", u"＃"}, u"D中ド "},
        {"L sixteenth", L, {u"１", u"０×５", u"＃"}, u"E中ド "},
        {"L dotted eighth rest", L, {u"０", u"＃"}, u"I. "},
        {"L sixteenth rest", L, {u"０×５", u"＃"}, u"J "},
        {"L two leading rests", L, {u"＃", u"＃"}, u"I I "},
        {"L arrow is unknown", L, {u"→"}, u"", 1},
        {"M quarter", M, {u"１", u"４"}, u"C中ド "},
        {"M sharp high dotted", M, {u"２", u"＃", u"＊", u"５"}, u"C.高レ# "},
        {"M low triplet", M, {u"３", u"＊＊", u"８"}, u"3低ミ "},
        {"M half rest", M, {u"０", u"６"}, u"G "},
        {"M rest eight", M, {u"０", u"８"}, u"J "},
        {"M arrow ends a note", M, {u"１", u"→"}, u"E中ド "},
        {"M leading arrow skipped", M, {u"→", u"１", u"２"}, u"D中ド "},
        {"M note at the end", M, {u"１", u"＃"}, u"E中ド# "},
        {"M unknown glyph eats its cells", M, {u"Ｘ", u"＃", u"４", u"２", u"２"}, u"D中レ ", 1},
    });
}

// In N a ９ cell dots the next note, or the held length when an arrow came first. A ９ with nothing
// before it is unknown. ０×６ switches to triplets until a plain ０ goes back to eighths. In O two
// arrows make one J rest and →×３ makes three. P starts in the low octave; a length cell placed
// first moves the following presses to middle.
TEST(ParsersTypeNtoP, EdgeCases) {
    RunCases({
        {"empty", N, {}, u""},
        {"N quarter", N, {u"１", u"０"}, u"C中ド "},
        {"N whole high sharp", N, {u"１×２", u"８", u"０×３"}, u"A高ド# "},
        {"N dotted", N, {u"５", u"９"}, u"D.中ソ "},
        {"N si low", N, {u"７×２"}, u"D低シ "},
        {"N la low", N, {u"６×３"}, u"D低ラ "},
        {"N rest", N, {u"９×２"}, u"I "},
        {"N dotted rest", N, {u"９×２", u"９"}, u"I. "},
        {"N triplet modes", N, {u"３", u"０×６", u"３", u"９", u"４"}, u"3中ミ 2中ミ 3中フ "},
        {"N triplet back to eighth", N, {u"３", u"０×６", u"４", u"０", u"５"}, u"3中ミ D中フ D中ソ "},
        {"N dot on the next note", N, {u"１", u"２", u"９"}, u"D中ド D.中レ "},
        {"N nine of its own on a dotted token", N, {u"１", u"２", u"９", u"９"}, u"D中ド D.中レ "},
        {"N nine of its own dots the length", N, {u"１", u"→", u"９"}, u"D.中ド "},
        {"N nine of its own on nothing", N, {u"９", u"１"}, u"D中ド ", 1},
        {"N length cell rewrites", N, {u"１", u"→", u"０"}, u"D中ド C中ド "},
        {"N dot before length", N, {u"５", u"９", u"０×６"}, u"3.中ソ "},
        {"N long triplet then length", N, {u"１", u"０×６", u"５", u"９", u"０"}, u"3中ド D中ソ "},
        {"N leading length cell", N, {u"０", u"１"}, u"C中ド ", 1},
        {"N unknown glyph", N, {u"音無"}, u"", 1},
        {"O arrow splits presses", O, {u"１", u"→", u"１"}, u"E中ド E中ド "},
        {"O press table", O, {u"１×２", u"３×２", u"１×４"}, u"E中ド# E高ミ E高ド# "},
        {"O two arrows are a rest", O, {u"→", u"→"}, u"J "},
        {"O three arrows", O, {u"→", u"→", u"→"}, u"J J "},
        {"O counted arrow", O, {u"→×３"}, u"J J J "},
        {"O counted arrow zero", O, {u"１", u"→×０", u"２"}, u"E中ド E中レ "},
        {"O single arrow between notes", O, {u"１", u"→", u"２"}, u"E中ド E中レ "},
        {"O unknown glyph", O, {u"音無"}, u"", 1},
        {"P low by default", P, {u"１"}, u"D低ド "},
        {"P length then middle", P, {u"０", u"１×２"}, u"C中ド "},
        {"P half dotted high", P, {u"０×２", u"１×３", u"９"}, u"B.高ド "},
        {"P rest", P, {u"９×２"}, u"I "},
        {"P dotted rest", P, {u"９×２", u"９"}, u"I. "},
        {"P rest eats a sharp cell", P, {u"９×２", u"８"}, u"I "},
        {"P length carries", P, {u"０", u"１", u"２"}, u"C低ド C低レ "},
        {"P three steps", P, {u"０×３", u"１"}, u"E低ド "},
        {"P sharp and dot", P, {u"１", u"８", u"９"}, u"D.低ド# "},
        {"P nine of its own dots the length", P, {u"１", u"→", u"９"}, u"D.低ド "},
        {"P unknown glyph", P, {u"音無"}, u"", 1},
    });
}

// Q reads two-digit cells, such as ０１ for middle do and １５＃ for a high sharp so. In R a ０ cell
// gives the held note its length, and a ０ with nothing held is unknown. In S each entry ends with
// an arrow. A ▲ after a key switches to a length cell, and an entry left open at the end is still
// written out.
TEST(ParsersTypeQtoS, EdgeCases) {
    RunCases({
        {"Q middle do", Q, {u"０１"}, u"D中ド "},
        {"Q high so sharp", Q, {u"１５＃"}, u"D高ソ# "},
        {"Q rest", Q, {u"０×２"}, u"I "},
        {"Q arrow is unknown", Q, {u"→", u"０２"}, u"D中レ ", 1},
        {"R two eighths", R, {u"１", u"２"}, u"D中ド D中レ "},
        {"R half note", R, {u"１", u"０×２"}, u"B中ド "},
        {"R whole and quarter", R, {u"１", u"０×３", u"２", u"０"}, u"A中ド C中レ "},
        {"R quarter rest", R, {u"９", u"０"}, u"H "},
        {"R eighth rest at the end", R, {u"１", u"９"}, u"D中ド I "},
        {"R length with nothing held", R, {u"０"}, u"", 1},
        {"R press table", R, {u"３×２", u"３×３", u"１×４"}, u"D高ミ D中ミ D高ド# "},
        {"R arrow skipped", R, {u"１", u"→", u"２"}, u"D中ド D中レ "},
        {"R other press count", R, {u"１", u"０×５"}, u"D中ド "},
        {"R unknown glyph with a length", R, {u"音無", u"０", u"１"}, u"D中ド ", 1},
        {"S entries", S, {u"１", u"→", u"２×２＃", u"▲", u"８", u"→", u"９", u"→"}, u"C中ド D高レ# H "},
        {"S dotted sixteenth", S, {u"３", u"▲", u"６×２", u"→"}, u"E.中ミ "},
        {"S dotted quarter rest", S, {u"９", u"▲", u"４×２", u"→"}, u"H. "},
        {"S low note is a rest", S, {u"９＃", u"→"}, u"H "},
        {"S second key consumed", S, {u"１", u"２", u"→"}, u"C中ド "},
        {"S entry without its arrow at the end", S, {u"１"}, u"C中ド "},
        {"S length mode at the end", S, {u"１", u"→", u"２", u"▲"}, u"C中ド C中レ "},
        {"S bad length cell", S, {u"１", u"▲", u"３", u"→", u"２", u"→"}, u"C中ド C中レ ", 1},
        {"S unknown glyph", S, {u"Ｘ", u"→", u"１", u"→"}, u"C中ド ", 1},
    });
}
