// Key-text writers Type-A .. Type-R (without N and P): the worked examples and
// edge cases, one table per group of families, compared cell by cell.
#include <gtest/gtest.h>

#include "KeyTextTestUtil.h"
#include "keyentry/WritersAtoR.h"

namespace fonel {
namespace {

using test::CellsOf;
using test::Times;

// One table row. conversionError and truncated default to false, so a row names them only when the
// writer is expected to flag the input or stop early.
struct Case {
    const char* name;
    KeyTextResult (*writer)(std::u16string_view);
    std::string text;
    const char* cells;
    bool conversionError = false;
    bool truncated = false;
};

// Compares cells as CellsOf renders them, separated by commas, and also requires whole cells and
// the row's exact error and truncation flags.
void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        KeyTextResult r = c.writer(FromUtf8(c.text));
        EXPECT_EQ(CellsOf(r.text), c.cells) << c.name << ": " << c.text;
        EXPECT_TRUE(test::WholeCells(r.text)) << c.name;
        EXPECT_EQ(r.HasConversionError(), c.conversionError) << c.name << ": " << c.text;
        EXPECT_EQ(r.truncated, c.truncated) << c.name;
    }
}

// n eighth notes of the middle octave, no two neighbours of the same name,
// starting at name index first.
std::string Eighths(int n, int first = 1, const char* len = "D") {
    static const char* names[] = {"ド", "レ", "ミ", "フ", "ソ", "ラ", "シ"};
    std::string s;
    // The name index cycles mod 7, so neighbours always differ in name. For example, Eighths(3)
    // gives "D中レ D中ミ D中フ ", and with len "E" the notes become sixteenths.
    for (int i = 0; i < n; ++i) s += std::string(len) + "中" + names[(first + i) % 7] + " ";
    return s;
}

int CellCount(KeyTextResult (*w)(std::u16string_view), const std::string& text) {
    // Number of 5-unit cells the writer w produces for text.
    return static_cast<int>(w(FromUtf8(text)).text.size() / 5);
}

// Type-A rows: low notes become rests, and each tie or rest adds ０ cells. A leading tie writes
// nothing but is flagged as a conversion error.
TEST(WritersTypeA, Examples) {
    auto A = MakeKeyTextTypeA;
    RunCases({
        {"empty", A, "", ""},
        {"quarter is key and rest", A, "C中ド ", "１,０"},
        {"same key again", A, "D中ド D中ド ", "１,→,１"},
        {"low note is a rest", A, "D低ド ", "０"},
        {"high ミ", A, "D高ミ ", "３×２"},
        {"high sharp", A, "D高ド# ", "１×４"},
        {"middle sharp", A, "D中ラ# ", "６×２"},
        {"high シ", A, "D高シ ", "７×２"},
        {"sharp on ミ takes the sharp suffix", A, "D中ミ# D高ミ# ", "３×２,→,３×４"},
        {"name only is compared", A, "D高ド D中ド D中ド# ", "１×３,→,１,→,１×２"},
        {"tied twice", A, "D中レ ^ ^ ", "２,０,０"},
        {"rest between same names", A, "C中ド C中ド ", "１,０,１,０"},
        {"rests", A, "H. J ", "０,０,０,０"},
        {"tuplets are one step", A, "2中ド \\ 3中レ ", "１,０,２"},
        {"dotted whole", A, "A.中ソ ", "５,０,０,０,０,０,０,０,０,０,０,０"},
        {"leading tie is no length", A, "^ D中ド ", "１", true},
    });
}

TEST(WritersTypeA, Limit) {
    auto A = MakeKeyTextTypeA;
    // The limit is tested before a note: the 30th cell lets a whole note in.
    EXPECT_EQ(CellCount(A, Eighths(29) + "A中ド "), 37);
    // With 30 eighths the limit is reached, so the whole and the next note are dropped. The cells
    // equal those of the 30 eighths alone, which by themselves are not truncated.
    KeyTextResult r = A(FromUtf8(Eighths(30) + "A中ド D中レ "));
    EXPECT_EQ(r.text.size() / 5, 30u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(CellsOf(A(FromUtf8(Eighths(30))).text), CellsOf(r.text));
    EXPECT_FALSE(A(FromUtf8(Eighths(30))).truncated);
    // "→" cells do not count: 40 equal eighths give 30 keys and 29 arrows.
    EXPECT_EQ(CellCount(A, Times("D中ド", 40)), 59);
}

// Type-B writes each note as presses on one key. Neighbours on the same key are separated by a ＃
// cell that takes a press from the earlier or the later note, as the row names say. When neither
// has a press to give, the cells stand side by side.
TEST(WritersMerging, TypeB) {
    auto B = MakeKeyTextTypeB;
    RunCases({
        {"empty", B, "", ""},
        {"earlier note gives a press", B, "C中ド C中ド ", "１×３,＃,１×４"},
        {"neither can give", B, "E中レ E中レ ", "２,２"},
        {"later note gives a press", B, "E中ミ C中ミ ", "３,＃,３×３"},
        {"high ド", B, "C高ド ", "８×４"},
        {"high レ is a rest", B, "C高レ ", "＃×４"},
        {"low is a rest", B, "C低ソ ", "＃×４"},
        {"sharp takes its natural", B, "D中ド# ", "１×２"},
        {"rests never merge", B, "C中ド F F ", "１×４,＃×１６,＃×１６"},
        {"rest after rest", B, "H H ", "＃×４,＃×４"},
        {"dotted whole", B, "A.中ラ ", "６×２４"},
        {"tied", B, "C中ド ^ ", "１×８"},
        {"tuplet", B, "2中ド ", "１×３"},
        {"same key three times", B, "D中ド D中ド D中ド ", "１,＃,１,＃,１×２"},
    });
}

// Type-H writes one step per eighth; a sixteenth is still one step, and a quarter is ×２.
TEST(WritersMerging, TypeH) {
    auto H = MakeKeyTextTypeH;
    RunCases({
        {"quarter", H, "C中ド ", "１×２"},
        {"two eighths", H, "D中ド D中ド ", "１,１"},
        {"two quarters", H, "C中ド C中ド ", "１,０,１×２"},
        {"rest", H, "G ", "０×４"},
        {"sixteenth is one step", H, "E中レ ", "２"},
    });
}

// Type-J writes extra cells after the key for a sharp and for each octave step. The sharp state is
// kept per key, and the octave is kept across rests.
TEST(WritersMerging, TypeJ) {
    auto J = MakeKeyTextTypeJ;
    RunCases({
        {"empty", J, "", ""},
        {"sharp prefix", J, "C中ド# ", "１,８,１×３"},
        {"octave step", J, "D高レ ", "２,９,２"},
        {"two quarters", J, "C中ド C中ド ", "１×３,０,１×４"},
        {"two octave steps", J, "D高ド D中ド ", "１,９,１,１,９×２,１"},
        {"low from middle", J, "E低ミ ", "３,９×２"},
        {"sharp state per key", J, "E中ド# E中レ E中ド# ", "１,８,２,１"},
        {"sharp off again", J, "E中ド# E中ド ", "１,８,１,８"},
        // After a note with prefix cells the later note gives the press.
        {"merge after prefix", J, "C中ド# C中ド# ", "１,８,１×３,０,１×３"},
        {"merge after a bare prefix", J, "E中ド# E中ド# ", "１,８,１"},
        {"rest keeps the octave", J, "D高ド H D高ド ", "１,９,１,０×４,１×２"},
        // Before the first note the handset is on 中, leading rests or not.
        {"leading rest, then high", J, "J E高ド ", "０,１,９"},
        {"leading rests, then low", J, "J I E低ミ ", "０,０×２,３,９×２"},
    });
}

TEST(WritersMerging, LimitsCountNotes) {
    struct L {
        const char* name;
        KeyTextResult (*w)(std::u16string_view);
        int limit;
    } limits[] = {{"B", MakeKeyTextTypeB, 50}, {"H", MakeKeyTextTypeH, 30}, {"J", MakeKeyTextTypeJ, 256}};
    // Eighths(limit + 1) gives one cell per note for B, H and J, so exactly limit cells are
    // expected. limit notes alone must not set truncated.
    for (const L& l : limits) {
        KeyTextResult r = l.w(FromUtf8(Eighths(l.limit + 1)));
        EXPECT_EQ(static_cast<int>(r.text.size() / 5), l.limit) << l.name;
        EXPECT_TRUE(r.truncated) << l.name;
        EXPECT_FALSE(l.w(FromUtf8(Eighths(l.limit))).truncated) << l.name;
    }
}

TEST(WritersMerging, CountPastACellIsSplit) {
    // 24 presses times 42 is 1008: four digits do not fit a cell.
    std::string text = "A.中ド " + Times("^", 41);
    KeyTextResult r = MakeKeyTextTypeB(FromUtf8(text));
    EXPECT_FALSE(r.HasConversionError());
    EXPECT_TRUE(test::WholeCells(r.text));
    // 999 + 9 = 1008: the split keeps both the total and the key, with no ＃ between the two cells.
    EXPECT_EQ(CellsOf(r.text), "１×９９９,１×９");
}

TEST(WritersLengthKey, Examples) {
    auto C = MakeKeyTextTypeC;
    auto K = MakeKeyTextTypeK;
    auto L = MakeKeyTextTypeL;
    auto D = MakeKeyTextTypeD;
    auto G = MakeKeyTextTypeG;
    auto M = MakeKeyTextTypeM;
    // In C, K, L and D every pass ends with a ＃ cell and in G with →, while M's rows have no
    // closing cell.
    RunCases({
        {"C eighth", C, "D中ド ", "１,＃"},
        {"C sharp quarter", C, "C中レ# ", "２,８,０×２,＃"},
        {"C one step from high to low", C, "D高ミ D低ミ ", "３,９,＃,３,９,＃"},
        {"C two steps", C, "D高ド D中ド ", "１,９,＃,１,９×２,＃"},
        {"C rest keeps the octave", C, "D高ド I D高ド ", "１,９,＃,＃,１,＃"},
        {"C leading rest, then low", C, "I C低ド ", "＃,１,９×２,０×２,＃"},
        {"C leading rests, then high", C, "H J D高ソ ", "０×２,＃,０×５,＃,５,９,＃"},
        {"C whole is a half and a half rest", C, "A中ド ", "１,０×４,＃,０×４,＃"},
        // The split dotted half keeps a plain quarter rest.
        {"C dotted half", C, "B.中ド ", "１,０×４,＃,０×２,＃"},
        {"C dotted quarter", C, "C.中ド ", "１,０×３,＃"},
        {"C sixteenth", C, "E中ド ", "１,０×５,＃"},
        {"C triplet", C, "2中ド ", "１,０,＃"},
        {"C tied quarter", C, "C中ド ^ ", "１,０×２,＃,０×２,＃"},
        {"K sixteenth", K, "E中ド ", "１,＃"},
        {"K eighth", K, "D中ド ", "１,０,＃"},
        {"K octaves are absolute", K, "D高ド D高ド D低レ ", "１,９,０,＃,１,９,０,＃,２,９×２,０,＃"},
        {"K half rest is two quarters", K, "G ", "０×３,＃,０×３,＃"},
        {"L high twice", L, "D高ド D高ド ", "１,９,＃,１,９,＃"},
        {"L quarter", L, "C中ド ", "１,０×２,＃"},
        {"D quarter ミ", D, "C中ミ ", "▲×６,０×１,＃"},
        {"D high ド", D, "D高ド ", "▼×１３,＃"},
        {"D eighth rest", D, "I ", "▲,＃"},
        {"D low counts upward", D, "D低シ ", "▲×１３,＃"},
        {"D dotted quarter", D, "C.中ド ", "▲×２,０×２,＃"},
        {"D dotted eighth", D, "D.中ド ", "▲×２,＃,▲,０×２,＃"},
        {"D whole rest", D, "F ", "▲,０,＃,▲,０,＃,▲,０,＃,▲,０,＃"},
        {"D sharp on ミ has no pitch", D, "D中ミ# ", "", true},
        {"G low ド is a rest", G, "C低ド ", "９,８,→"},
        {"G whole", G, "A中ソ ", "５,８×３,→"},
        {"G high sharp", G, "D高ド# ", "１×４,→"},
        {"G low ラ", G, "D低ラ ", "６×３,→"},
        {"G dotted quarter", G, "C.中ド ", "１,８,→,９,→"},
        {"M high sharp dotted", M, "C.高ラ# ", "６,＃,＊,５"},
        {"M whole rest", M, "F ", "０,０"},
        {"M low", M, "E低ド ", "１,＊＊,１"},
        {"M triplets", M, "3中ド 2中レ ] ", "１,８,２,９,０,８"},
        {"M sextuplets map", M, "6中ド 5中レ ", "１,１,２,８"},
        {"M dotted whole is whole and half rest", M, "A.中ド ", "１,０,０,６"},
        {"M tied quarter", M, "C中ド ^ ", "１,４,０,４"},
    });
}

TEST(WritersLengthKey, LimitCountsPasses) {
    // Each note is four cells but one pass: 200 of them fit Type-C.
    KeyTextResult r = MakeKeyTextTypeC(FromUtf8(Times("C中レ#", 201)));
    // The 201st note is cut, leaving 200 × 4 = 800 cells.
    EXPECT_EQ(r.text.size() / 5, 800u);
    EXPECT_TRUE(r.truncated);
    struct L {
        const char* name;
        KeyTextResult (*w)(std::u16string_view);
        int limit, cellsPerNote;
    } limits[] = {{"D", MakeKeyTextTypeD, 32, 2},
                  {"G", MakeKeyTextTypeG, 32, 2},
                  {"K", MakeKeyTextTypeK, 64, 3},
                  {"L", MakeKeyTextTypeL, 64, 2},
                  {"M", MakeKeyTextTypeM, 64, 2}};
    for (const L& l : limits) {
        KeyTextResult x = l.w(FromUtf8(Eighths(l.limit + 1)));
        // For example, K writes three cells per eighth, so 65 eighths leave 64 × 3 = 192 cells.
        EXPECT_EQ(static_cast<int>(x.text.size() / 5), l.limit * l.cellsPerNote) << l.name;
        EXPECT_TRUE(x.truncated) << l.name;
    }
}

TEST(WritersInTypeAManner, Examples) {
    auto E = MakeKeyTextTypeE;
    auto F = MakeKeyTextTypeF;
    auto I = MakeKeyTextTypeI;
    auto O = MakeKeyTextTypeO;
    auto Q = MakeKeyTextTypeQ;
    RunCases({
        {"E quarter", E, "C中ド ", "１"},
        {"E high ミ", E, "D高ミ ", "３×３,＊"},
        {"E whole rest", E, "F ", "０,＊×３"},
        {"E low sharp then low", E, "D低ド# D低ド ", "１×４,＊,→,１×３,＊"},
        {"E high sharp", E, "E高ソ# ", "５×６,＊×２"},
        {"E rests in a row", E, "I I ", "０,＊,→,０,＊"},
        {"E dotted half", E, "B.中ド ", "１,＊×４,０"},
        {"E triplet", E, "2中レ ", "２,＊,０,＊×２"},
        {"F quarter", F, "C中レ ", "２,８"},
        {"F low is middle", F, "D低ソ ", "５"},
        {"F high", F, "C高ソ ", "５×３,８"},
        {"F rest", F, "H ", "０,８"},
        {"F no arrow", F, "D中ド D中ド ", "１,１"},
        {"Q middle ド", Q, "D中ド ", "０１"},
        {"Q low is a rest", Q, "D低ド ", "０×２"},
        {"Q half rest", Q, "G ", "０×２,０×２,０×２,０×２"},
        {"Q high sharp", Q, "D高ソ# ", "１５＃"},
        {"Q quarter", Q, "C中ミ ", "０３,０×２"},
        {"I quarter", I, "C中ド ", "１,→,１"},
        {"I eighth and half rest", I, "D中ド G ", "１,０×４"},
        {"I out of range", I, "D高ソ ", "０×１"},
        {"I middle ラ", I, "D中ラ ", "６×３"},
        {"I low sharp", I, "D低ラ# ", "６×２"},
        {"I previous gives a step", I, "C中ド C中ド ", "１,→,０×１,１,→,１"},
        {"I this gives a step", I, "D中ド C中ド ", "１,０×１,１"},
        {"I eighths on one key", I, "D中ド D中ド ", "１,→,１"},
        {"O two sixteenths", O, "E中ド E中ド ", "１,→,１"},
        {"O eighth", O, "D中レ ", "２,→,２"},
        {"O low and rest", O, "E低ド J ", "→,→"},
        {"O high ミ", O, "E高ミ ", "３×２"},
        // Equal steps in a row are one sound: one step becomes silence.
        {"O earlier note gives a step", O, "D中ド C中ド ", "１,→,→,１,→,１,→,１,→,１"},
        {"O one-step note keeps its step", O, "E中ド C中ド ", "１,→,→,１,→,１,→,１"},
        {"O other pitch is not touched", O, "D中ド C中ド# ", "１,→,１,→,１×２,→,１×２,→,１×２,→,１×２"},
    });
}

TEST(WritersInTypeAManner, Limits) {
    struct L {
        const char* name;
        KeyTextResult (*w)(std::u16string_view);
        int limit;
        const char* len;
    } limits[] = {{"E", MakeKeyTextTypeE, 128, "C"},
                  {"F", MakeKeyTextTypeF, 128, "D"},
                  {"I", MakeKeyTextTypeI, 96, "D"},
                  {"Q", MakeKeyTextTypeQ, 50, "D"},
                  {"O", MakeKeyTextTypeO, 54, "E"}};
    for (const L& l : limits) {
        KeyTextResult x = l.w(FromUtf8(Eighths(l.limit + 1, 1, l.len)));
        EXPECT_EQ(static_cast<int>(x.text.size() / 5), l.limit) << l.name;
        EXPECT_TRUE(x.truncated) << l.name;
        EXPECT_FALSE(l.w(FromUtf8(Eighths(l.limit, 1, l.len))).truncated) << l.name;
    }
    // Type-O: a long note started below the limit stops at 55 steps.
    std::string text = Eighths(53, 1, "E") + "A中ド ";
    KeyTextResult o = MakeKeyTextTypeO(FromUtf8(text));
    EXPECT_TRUE(o.truncated);
    EXPECT_EQ(CellsOf(o.text), CellsOf(MakeKeyTextTypeO(FromUtf8(Eighths(53, 1, "E"))).text) + ",１,→,１");
}

// Type-R rows: a tie or a low note becomes the rest key ９, a sixteenth is written as an eighth,
// and → separates equal keys and bare tie rests.
TEST(WritersTypeR, Examples) {
    auto R = MakeKeyTextTypeR;
    RunCases({
        {"empty", R, "", ""},
        {"eighth", R, "D中ド ", "１"},
        {"quarter", R, "C中ド ", "１,０"},
        {"high sharp whole", R, "A高ミ# ", "３×４,０×３"},
        {"low eighth is a rest", R, "D低ソ ", "９"},
        {"low quarter tied", R, "C低ソ ^ ", "９,０,９,０"},
        {"tie is an eighth rest", R, "D中ド ^ ", "１,９"},
        {"same key", R, "D中レ D中レ ", "２,→,２"},
        {"two rests", R, "I I ", "９,→,９"},
        {"sixteenth is an eighth", R, "E高シ ", "７×２"},
        {"dotted quarter", R, "C.中ド ", "１,０,９"},
        {"half rest", R, "G ", "９,０×２"},
        // Bare rest keys of ties are kept apart by "→".
        {"two ties", R, "D中ド ^ ^ ", "１,９,→,９"},
        {"low dotted quarter", R, "C.低ソ ", "９,０,→,９"},
        {"dotted quarter tied", R, "C.中ド ^ ", "１,０,９,→,９,０"},
    });
}

TEST(WritersTypeR, Limit) {
    auto R = MakeKeyTextTypeR;
    KeyTextResult r = R(FromUtf8(Eighths(37)));
    // Eighths(37) with distinct names gives one cell each; 36 are written and the 37th is cut.
    EXPECT_EQ(r.text.size() / 5, 36u);
    EXPECT_TRUE(r.truncated);
    // Tie rests and "→" cells are not counted.
    EXPECT_EQ(CellCount(R, Times("D中ド ^", 37)), 72);
    // Of 37 equal eighths, 36 keys are written with an → between each pair, 35 arrows in all.
    EXPECT_EQ(CellCount(R, Times("D中ド", 37)), 36 + 35);
}

}  // namespace
}  // namespace fonel
