// Key text of Type-T to Type-AM read back into note text: one table of key
// cells per group of families, and one table of what a written melody loses
// on its way through key text and back. Cells are written without padding.
#include <gtest/gtest.h>

#include <vector>

#include "KeyTextTestUtil.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Family numbers start at 21 and run on one by one, so U is 22 and AM is 40. These ints are what
// MakeKeyText and KeyTextToOnpu take, and the loop over families 2 to 40 further down ends at AM.
enum Family { T = 21, U, V, W, X, Y, Z, AA, AB, AC, AD, AE, AF, AG, AH, AI, AJ, AK, AL, AM };

// One row of a reading table. Its cells are read back as the given family, and both the note text
// and the unknown count must match exactly.
struct Case {
    // Printed with every failed expectation so the failing row can be found.
    const char* name;
    // One of the Family values, passed unchanged to KeyTextToOnpu.
    int family;
    const char* cells;  // comma list
    const char* want;   // note text, final blank included
    // Defaults to 0, so only rows that expect unknown cells give a fifth value. An unknown cell
    // can still leave other tokens written, as the W row that ends in D中ド with one unknown shows.
    int unknown = 0;    // cells reported as unknown
};

// Runs every row through the family's reader. EXPECT rather than ASSERT lets one bad row report
// without hiding the rows after it.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // test::Cells builds the key text from the comma list before the family's reader sees it.
        const auto r = KeyTextToOnpu(c.family, test::Cells(c.cells));
        // ran must be set even for the empty text and for rows whose cells are all unknown.
        EXPECT_TRUE(r.ran) << c.name;
        EXPECT_EQ(ToUtf8(r.noteText), c.want) << c.name << ": " << c.cells;
        // Compared exactly, so a reader that starts passing over an unknown cell silently, or
        // counting a known one, fails here.
        EXPECT_EQ(r.UnknownCount(), c.unknown) << c.name << ": " << c.cells;
        // Every output, the empty string included, must also parse as note text with ties refused.
        // No row in these tables expects a ^ token back.
        EXPECT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused)) << c.name;
    }
}

// A melody written as key text and read back.
struct Loss {
    const char* name;
    int family;
    // Note text handed to MakeKeyText for the family.
    const char* written;
    // Note text expected from reading the writer's key text back. It differs from written wherever
    // the round trip changes a token, as when AK's B. comes back as B then H.
    const char* back;
    // Only the two AI dotted-tuplet rows set it. What the writer did write is still read back and
    // compared.
    bool writerError = false;  // the writer reports the length it has no key for
};

// Round-trips each melody. It writes with MakeKeyText, checks the writer's error flag, then reads
// that key text back as the same family and compares.
void RunLosses(const std::vector<Loss>& cases) {
    for (const auto& c : cases) {
        const KeyTextResult w = MakeKeyText(c.family, FromUtf8(c.written));
        // EXPECT, so a flag mismatch does not stop the read-back check below from running.
        EXPECT_EQ(w.HasConversionError(), c.writerError) << c.name;
        // Reads w.text, the writer's own output, so any loss shows as the difference between
        // written and back.
        const auto r = KeyTextToOnpu(c.family, w.text);
        EXPECT_EQ(ToUtf8(r.noteText), c.back)
            << c.name << ": " << c.written << " as " << test::CellsOf(w.text);
        // No reader diagnostic may be recorded. Every difference in these tables must arise while
        // the reader accepts all the writer's cells.
        EXPECT_TRUE(r.errors.empty()) << c.name;
    }
}

}  // namespace

// Reading tables for T to W. T's ▲×２,０ gives C中ド, but ▲×２,０×５ writes no token and counts one
// unknown. A length count past the table, as in ０×１１, instead keeps C and counts nothing.
TEST(ParsersTypeTtoW, EdgeCases) {
    // In U the length carries from cell to cell. In U's １,↑,２ the step up stays in force, so both
    // notes come back as C.
    RunCases({
        {"empty", T, "", ""},
        {"T quarter do", T, "▲×２,０", "C中ド "},
        {"T high si without length cell", T, "▼×２", "D高シ "},
        {"T dotted quarter do#", T, "▲×３,０×２", "C.中ド# "},
        {"T sixteenth rest", T, "０×３", "J "},
        {"T arrow skipped", T, "▲×２,→,▼×２", "D中ド D高シ "},
        {"T direction carries to a cell of no key", T, "▼×２,→,Ｘ×３", "D高シ D中ラ# "},
        {"T pitch cell without count is a rest", T, "▲", "I "},
        {"T pitch count past the table is a rest", T, "▲×１４,０", "H "},
        {"T length count naming no length", T, "▲×２,０×５", "", 1},
        {"T rest length ? is no token", T, "０×０", "", 1},
        {"T length count past the table keeps C", T, "▲×２,０×１１", "C中ド "},
        {"U length step up", U, "１,↑", "C.中ド "},
        {"U length carries", U, "１,↑,２", "C.中ド C.中レ "},
        {"U la pressed once is low", U, "６×１", "C低ラ "},
        {"U bare la and si are low", U, "６,７", "C低ラ C低シ "},
        {"U high and low keys", U, "１×４,６,７×２", "C高ド# C低ラ C中シ "},
        {"U rest at the start", U, "０", "H "},
        {"U rest takes the carried length", U, "１,↓×２,０", "D中ド I "},
        {"U rest of a dotted length", U, "１,↑,０", "C.中ド H. "},
        {"U length ? is no token", U, "１,↓×６", "", 1},
        {"U step off the table", U, "１,↑×９", "", 1},
        {"V note at the start", V, "１", "C中ド "},
        {"V step down to D.", V, "１,▼", "D.中ド "},
        {"V rest step passes D.", V, "９,▼", "I "},
        {"V rest step up passes C. and B.", V, "９,▲×２,＃", "F "},
        {"V separator skipped", V, "１,＃,２", "C中ド C中レ "},
        {"V arrow is a rest", V, "→", "H "},
        {"V high and sharp counts", V, "１×２,３×２,５×３,６×４", "C中ド# C高ミ C高ソ C高ラ# "},
        {"V dotted then eighth rest", V, "１,▲,＃,９,▼,＃", "C.中ド I "},
        {"V length ?", V, "１,▼×５", "", 1},
        {"W up one", W, "▲,→", "D中ド# "},
        {"W up two and a length step", W, "▲×２,＃,→", "D.中レ "},
        {"W six length steps are a quarter rest", W, "＃×６,→", "H "},
        {"W length steps add up", W, "＃×２,＃×４,→", "H "},
        {"W length cycle wraps", W, "＃×７,→,＃×１,→", "E中ド D中ド "},
        {"W last pitch move decides", W, "▲,▲×２,→", "D中レ "},
        {"W pitch below the list writes nothing", W, "▼×８,→,→", "", 2},
        {"W lowest and highest", W, "▼×７,→,▲×３０,→", "D低フ D高シ "},
        {"W cells of no key are passed over", W, "Ｘ,→", "D中ド ", 1},
    });
}

// Round trips for T to W. Each row fixes the exact note text that comes back, so a change to
// either the writer or the reader of these families shows as a changed row. W's whole note A, for
// one, returns as B followed by two H.
TEST(ParsersTypeTtoW, Losses) {
    RunLosses({
        {"T low note is a rest", T, "C低ド ", "H "},
        {"T rest after a note shortens it", T, "C中ド H ", "D中ド I H "},
        {"T repeated pitch shortens the first", T, "C中ド C中ド ", "D中ド I C中ド "},
        {"T tuplets as sixteenths", T, "3中ド ", "E中ド "},
        {"U low do is a rest", U, "C低ド ", "H "},
        {"U dotted whole", U, "A.中ド ", "A中ド G "},
        {"U quarter triplet", U, "2中レ ", "3中レ J "},
        {"U quarter sextuplet", U, "5中レ ", "3中レ "},
        {"V low note is a rest", V, "C低ド ", "H "},
        {"V dotted rest", V, "H. ", "H I "},
        {"W low do is a rest of its length", W, "C低ド ", "H "},
        {"W whole note", W, "A中ド ", "B中ド H H "},
        {"W sixteenth rest as the family writes it", W, "J ", "I "},
    });
}

// Tables for X to Z. In Y's octave row the second note, written with no octave mark, still reads
// 高. Z's key １ alone already gives D, where X's gives C.
TEST(ParsersTypeXtoZ, EdgeCases) {
    RunCases({
        {"empty", X, "", ""},
        {"X do", X, "１", "C中ド "},
        {"X do# eighth", X, "１×２,＊", "D中ド# "},
        {"X high mi", X, "３×３", "C高ミ "},
        {"X re three presses stays 中", X, "２×３", "C中レ "},
        {"X whole high do#", X, "１×６,＃×２", "A高ド# "},
        {"X dotted quarter rest", X, "０,９", "H. "},
        {"X dotted eighth rest", X, "０,９,＃×２", "I. "},
        {"X arrow between notes", X, "５,→,５", "C中ソ C中ソ "},
        {"X length count past the table", X, "１,＃×５", "", 1},
        {"X glyph of no key", X, "Ｘ", "", 1},
        {"Y quarter", Y, "１Ｆ,Ｆ", "C中ド "},
        {"Y octave carries", Y, "１９Ｆ,３Ｆ,１Ｆ,Ｆ", "D高ド C高ド "},
        {"Y two octave steps", Y, "１９９Ｆ,Ｆ", "C低ド "},
        {"Y sharp", Y, "４▲Ｆ,Ｆ", "C中フ# "},
        {"Y triplet rest", Y, "０Ｆ,２Ｆ", "] "},
        {"Y whole", Y, "６Ｆ,１０Ｆ", "A中ラ "},
        {"Y whole rest", Y, "０Ｆ,１０Ｆ", "F "},
        {"Y length cell left out", Y, "１Ｆ,２Ｆ", "3中ド "},
        {"Y high sharp sixteenth", Y, "１９▲Ｆ,１Ｆ", "E高ド# "},
        {"Z do", Z, "１", "D中ド "},
        {"Z length step down carries", Z, "１,▼,２", "C中ド C中レ "},
        {"Z sharp dot octave length", Z, "１＃９,８,▲×２", "E.高ド# "},
        {"Z whole rest", Z, "＊,▼×３", "F "},
        {"Z arrow then rest", Z, "→,＊", "I "},
        {"Z octave down four", Z, "１,８×４", "D低ド "},
        {"Z no move from 低", Z, "１,８×４,１,８×４", "D低ド D低ド "},
        {"Z tuplets", Z, "１,▲,２,▲×２", "3中ド 6中レ "},
        {"Z length index off the table", Z, "１,▲×４", "", 1},
    });
    // A pitch cell of Type-X never gives the low octave.
    for (char16_t key = u'１'; key <= u'７'; ++key)
        for (char16_t n = u'１'; n <= u'９'; ++n) {
            // Each cell is built by hand as five UTF-16 units: key, ×, count and two ideographic
            // spaces, the width the final test treats as a cell. The full-width digits are
            // consecutive code points, so the loops cover keys １ to ７ with counts １ to ９, 63 cells
            // in all.
            const std::u16string cell = {key, u'×', n, u'\u3000', u'\u3000'};
            const auto r = KeyTextToOnpu(X, cell);
            // Only the absence of 低 is checked, so a count that reads as a rest, or as nothing,
            // still passes.
            EXPECT_EQ(r.noteText.find(u'低'), std::u16string::npos) << ToUtf8(cell);
        }
}

// Round trips for X to Z. Lengths a family lacks come back as others: for X and Z a 2 note returns
// as D., while Y's 5 note gains a trailing J.
TEST(ParsersTypeXtoZ, Losses) {
    RunLosses({
        {"X low note is a rest", X, "C低ド ", "H "},
        {"X dotted whole", X, "A.中ド ", "A中ド G "},
        {"X quarter triplet", X, "2中ド ", "D.中ド "},
        {"Y sextuplet", Y, "5中ド ", "3中ド J "},
        {"Y dotted sixteenth", Y, "E.中ド ", "E中ド "},
        {"Z quarter triplet", Z, "2中ド ", "D.中ド "},
        {"Z quarter sextuplet", Z, "5中ド ", "3中ド "},
    });
}

// Tables for AA to AC. AA's press count picks octave and sharp: １ is 中ド, １×２ 中ド#, １×５ 低ド, and a
// fourth press on ３ gives 高フ. AC's ８ sets a sharp that later notes keep, and ８×２ toggles it only
// once.
TEST(ParsersTypeAAtoAC, EdgeCases) {
    RunCases({
        {"empty", AA, "", ""},
        {"AA do", AA, "１", "C中ド "},
        {"AA do#", AA, "１×２", "C中ド# "},
        {"AA high mi", AA, "３×２", "C高ミ "},
        {"AA low mi", AA, "３×３", "C低ミ "},
        {"AA low do", AA, "１×５", "C低ド "},
        {"AA low do# whole", AA, "１×６,＊×３", "A低ド# "},
        {"AA dotted quarter", AA, "２,９", "C.中レ "},
        {"AA dotted eighth rest", AA, "０,９×２", "I. "},
        {"AA eighth rest", AA, "０,＊", "I "},
        {"AA mi pressed four times is sharp: fa", AA, "３×４", "C高フ "},
        {"AA length count past the table", AA, "１,＊×５", "", 1},
        {"AB dotted eighth", AB, "１,＊", "D.中ド "},
        {"AB eighth", AB, "１,＊×２", "D中ド "},
        {"AB low mi", AB, "３×２", "C低ミ "},
        {"AB low so", AB, "５×３", "C低ソ "},
        {"AB low so#", AB, "５×４", "C低ソ# "},
        {"AB dotted quarter high so#", AB, "５×６,＊×７", "C.高ソ# "},
        {"AB dotted half rest", AB, "０,＊×５", "G. "},
        {"AA arrow between notes", AA, "２,→,２", "C中レ C中レ "},
        {"AB arrow between notes", AB, "２,→,２", "C中レ C中レ "},
        {"AC do", AC, "１", "E中ド "},
        {"AC three presses", AC, "１×３", "C中ド "},
        {"AC sharp mark kept and cleared", AC, "１×３,８,１×３,１×３,８", "C中ド# C中ド# C中ド "},
        {"AC sharp and octave", AC, "２,８,９", "E高レ# "},
        {"AC octave down four", AC, "２,９×４", "E低レ "},
        {"AC sixteenth rest", AC, "０", "J "},
        {"AC whole rest", AC, "０×５", "F "},
        {"AC eight with a count toggles once", AC, "６,８,６,８×２", "E中ラ# E中ラ "},
        {"AC sharp follows the key into another octave", AC, "１,８,１,９", "E中ド# E高ド# "},
        {"AC glyph of no key", AC, "Ｘ", "", 1},
        {"AC press count past the table", AC, "１×６", "", 1},
    });
}

// Round trips for AA to AC. A dotted whole A. comes back as A then G, and AB's tied quarter comes
// back as the note then an H.
TEST(ParsersTypeAAtoAC, Losses) {
    RunLosses({
        {"AA dotted whole", AA, "A.中ド ", "A中ド G "},
        {"AA sixteenth triplet", AA, "3中ド ", "E中ド "},
        {"AB quarter triplet", AB, "2中ド ", "D.中ド "},
        {"AB tied quarter", AB, "C中ミ ^ ", "C中ミ H "},
        {"AC dotted quarter", AC, "C.高ラ ", "C高ラ I "},
        {"AC dotted whole", AC, "A.中ソ ", "A中ソ G "},
    });
}

// Tables for AD to AF. AE's first note is C, and later notes keep a length changed by arrow steps.
// Stepping past the length list writes no token, and a rest at that length counts a second
// unknown.
TEST(ParsersTypeADtoAF, EdgeCases) {
    RunCases({
        {"empty", AD, "", ""},
        {"AD arrow between notes", AD, "１,→,１", "D中ド D中ド "},
        {"AD rest", AD, "０", "I "},
        {"AD sharp and length cells", AD, "２×２,文字,８×２", "C高レ# "},
        {"AD low whole", AD, "１×３,９×２", "A低ド "},
        {"AD length count past the table", AD, "１,８×５", "", 1},
        {"AE first note is a quarter", AE, "１", "C中ド "},
        {"AE length ? is no token", AE, "１,↑×５", "", 1},
        {"AE rest at ? is no token", AE, "１,↑×５,９", "", 2},
        {"AE state carries", AE, "１,↓×２,２", "D中ド D中レ "},
        {"AE glyph of no key", AE, "Ｘ", "", 1},
        {"AF quarter-less pitch is an eighth", AF, "▲×２", "D中ド "},
        {"AF start without clear reads the same", AF, "クリア,▲×２", "D中ド "},
        {"AF repeat mark is no rest", AF, "クリア,▲×２,＃,１×３,▲×２,＃", "D中ド D中ド "},
        {"AF length ?", AF, "▲×２,１×２", "", 1},
        {"AF rest lengths", AF, "３,＃,３×３,＃,１×２", "I H J "},
        {"AF low and high", AF, "２×３,３×２,＃,▼×２", "C低ド# D高シ "},
        {"AF pitch key without count is a rest", AF, "▲", "H "},
    });
}

// Round trips for AD to AF. AD writes 3, 5 and 6 notes back as E, and the rests ], _ and ` back as
// J.
TEST(ParsersTypeADtoAF, Losses) {
    RunLosses({
        {"AD dotted whole", AD, "A.中ド ", "A中ド G "},
        {"AD dotted whole rest", AD, "F. ", "F G "},
        {"AD tie", AD, "C中ド ^ ", "C中ド H "},
        {"AD tied dotted sixteenth repeats the note", AD, "E.中ド ^ ", "E中ド E中ド "},
        {"AD dotted sixteenth", AD, "E.中ド ", "E中ド "},
        {"AD dotted sixteenth rest", AD, "J. ", "J "},
        {"AD quarter triplet", AD, "2中ド ", "D.中ド "},
        {"AD quarter triplet rest", AD, "\\ ", "I. "},
        {"AD sixteenth tuplets", AD, "3中ド 5中レ 6中ミ ", "E中ド E中レ E中ミ "},
        {"AD tuplet rests", AD, "] _ ` ", "J J J "},
        {"AE low note is a rest", AE, "C低ド ", "H "},
        {"AE quarter sextuplet", AE, "5中ド ", "3中ド "},
        {"AE eighth sextuplet", AE, "6中ド ", "E中ド "},
        {"AE sextuplet rests", AE, "_ ` ", "] J "},
        {"AE dotted whole", AE, "A.中ド ", "A中ド G "},
        {"AF quarter triplet", AF, "2中ド ", "D.中ド "},
        {"AF quarter triplet rest", AF, "\\ ", "I J "},
        {"AF sixteenth tuplets", AF, "3中ド 5中レ 6中ミ ", "E中ド E中レ E中ミ "},
        {"AF dotted whole", AF, "A.中ド ", "A中ド G "},
    });
}

// Tables for AG to AJ. AH writes one token per press, so １×４ is four E notes and a zero count
// writes nothing. AG's length selection past the cycle keeps the quarter, though a rest chosen
// there counts as unknown.
TEST(ParsersTypeAGtoAJ, EdgeCases) {
    RunCases({
        {"empty", AG, "", ""},
        {"AG eighths without length cells", AG, "１,２", "D中ド D中レ "},
        {"AG rest", AG, "８", "I "},
        {"AG low mi# quarter is fa, then the quarter stays", AG, "３×３,＃,＊×２,２", "C低フ C中レ "},
        {"AG selection past the cycle", AG, "１,＊×５", "C中ド "},
        {"AG rest on a selection past the cycle", AG, "１,＊×５,８", "C中ド ", 1},
        {"AH repeated sixteenths", AH, "１×４", "E中ド E中ド E中ド E中ド "},
        {"AH repeated rests", AH, "＃×２", "J J "},
        {"AH sharp cell", AH, "＊８", "E高ド# "},
        {"AH zero is high mi", AH, "０", "E高ミ "},
        {"AH count zero writes nothing", AH, "１×０,２", "E中レ "},
        {"AH glyph of no key", AH, "Ｘ", "", 1},
        {"AI octave steps", AI, "＊＊３,▼６,＊＃１,▼４", "B低ミ C中ド# "},
        {"AI length cell without digit", AI, "１,Ｘ", "B中ド "},
        {"AI key cell at the end", AI, "１", "B中ド "},
        {"AI rest", AI, "０,▼２", "I "},
        {"AJ low re# dotted quarter", AJ, "２＃,９９９,＊×５,ＡＳＴＥＬ", "C.低レ# "},
        {"AJ rest", AJ, "０,＊,ＡＳＴＥＬ", "J "},
        {"AJ quarter triplet", AJ, "１,９,＊×１０", "2高ド "},
        {"AJ place past the list", AJ, "１,９,＊×１１", "E高ド "},
        {"AJ text ends inside an item", AJ, "１,９,＊,ＡＳＴＥＬ,２,９９", "E高ド "},
    });
}

// Type-AJ stops at a conversion error. The tokens already read stay in the note text, message
// holds the error text, and the last diagnostic is a ConversionError. The loop after the table
// checks that every other family from 2 to 40 leaves message empty for the same text.
TEST(ParsersTypeAGtoAJ, ConversionErrorKeepsTokensRead) {
    // Like Case but with no family or unknown count: all rows are read as AJ and unknown cells are
    // not counted.
    struct ErrCase {
        const char* name;
        const char* cells;
        const char* want;
    };
    // The first row keeps E高ド from its first item before the error. The other two rows expect
    // nothing kept.
    const ErrCase cases[] = {
        {"pitch cell followed by a length cell", "１,９,＊,ＡＳＴＥＬ,２,＊,ＡＳＴＥＬ,３,９,＊", "E高ド "},
        {"rest without its length cell", "０,１", ""},
        {"octave cell without its length cell", "１,９９,９", ""},
    };
    for (const auto& c : cases) {
        const auto r = KeyTextToOnpu(AJ, test::Cells(c.cells));
        EXPECT_EQ(ToUtf8(r.noteText), c.want) << c.name;
        // Compared as UTF-8, so the message must match exactly, punctuation included.
        EXPECT_EQ(ToUtf8(r.message), "変換エラー！") << c.name;
        // ASSERT rather than EXPECT: errors.back() on an empty vector is undefined, so the row
        // stops here if no diagnostic was recorded.
        ASSERT_FALSE(r.errors.empty()) << c.name;
        EXPECT_EQ(r.errors.back().kind, KeyReadDiag::ConversionError) << c.name;
    }
    // Only Type-AJ stops with a message.
    for (int f = 2; f <= 40; ++f)
        if (f != AJ) { EXPECT_TRUE(KeyTextToOnpu(f, test::Cells("１,０,Ｘ")).message.empty()) << f; }
}

// Round trips for AG to AJ. AH comes back only as E tokens: a quarter or a tie returns as four of
// them, and a repeated key gains a J after its first note. The AI dotted-tuplet rows are the only
// ones where the writer reports an error, yet what it wrote reads back with no reader diagnostic.
TEST(ParsersTypeAGtoAJ, Losses) {
    RunLosses({
        {"AG tie", AG, "C中ド ^ ", "C中ド H "},
        {"AG dotted whole", AG, "A.中ド ", "A中ド G "},
        {"AG dotted whole rest", AG, "F. ", "F G "},
        {"AG quarter triplet", AG, "2中ド ", "D中ド J "},
        {"AG quarter triplet rest", AG, "\\ ", "I J "},
        {"AG quarter sextuplet", AG, "5中ド ", "3中ド "},
        {"AG eighth sextuplet", AG, "6中ド ", "E中ド "},
        {"AG tuplet rests", AG, "_ ` ", "] J "},
        {"AG dotted sixteenth rest", AG, "J. ", "J "},
        // The writer clears the dot of a dotted sixteenth: it comes back a sixteenth.
        {"AG dotted sixteenth", AG, "E.中ド ", "E中ド "},
        {"AH quarter as sixteenths", AH, "C中ド ", "E中ド E中ド E中ド E中ド "},
        {"AH tie as sixteenths", AH, "D中レ ^ ", "E中レ E中レ E中レ E中レ "},
        {"AH same key again", AH, "D中ド D中ド ", "E中ド J E中ド E中ド "},
        {"AH two single sixteenths", AH, "E中ド E中ド ", "E中ド E中ド "},
        {"AH below the keys", AH, "E低ド D高フ ", "J J J "},
        {"AI tie", AI, "C中ド ^ ", "C中ド H "},
        {"AI dotted sixteenth", AI, "E.中ド ", "E中ド "},
        {"AI quarter sextuplet", AI, "5中ド ", "3中ド J "},
        {"AI eighth sextuplet", AI, "6中ド ", "E中ド "},
        {"AI sextuplet rests", AI, "_ ` ", "\\ J "},
        {"AI dotted tuplet", AI, "2.中ド ", "B中ド ", true},
        {"AI dotted tuplet rest", AI, "\\. ", "G ", true},
        {"AJ tie", AJ, "C中ド ^ ", "C中ド H "},
        {"AJ dotted whole", AJ, "A.中ド ", "A中ド G "},
        {"AJ quarter sextuplet", AJ, "5中ド ", "3中ド J "},
    });
}

// Tables for AK to AM. The worked AK row turns seven cells into four tokens, C中ド C中ド# B低ミ F. A
// length cell with no key cell before it counts as unknown.
TEST(ParsersTypeAKtoAM, EdgeCases) {
    RunCases({
        {"empty", AK, "", ""},
        {"arrow before the first key", AK, "→,１", "C中ド "},
        {"AK quarter", AK, "１", "C中ド "},
        {"AK quarter rest", AK, "０", "H "},
        {"AL quarter rest", AL, "０", "H "},
        {"AM quarter rest", AM, "０", "H "},
        {"AK high so# sixteenth", AK, "５×６,＃×２", "E高ソ# "},
        {"AM high mi half", AM, "３×３,９", "B高ミ "},
        {"AL low mi", AL, "３×５", "C低ミ "},
        {"AL low do#", AL, "１×１０", "C低ド# "},
        {"AL high so#", AL, "５×４", "C高ソ# "},
        {"AL dotted quarter", AL, "１,９", "C.中ド "},
        {"AL dotted eighth", AL, "２,＊,９", "D.中レ "},
        {"AL dotted rest", AL, "０,＃,９", "G. "},
        {"AK press count never repeats", AK, "１×３", "C低ド "},
        {"AK worked example", AK, "１,→,１×２,３×２,＊,０,＊×２", "C中ド C中ド# B低ミ F "},
        {"AM length keys", AM, "１,８,２,９×２", "D中ド A中レ "},
        {"AK length count past the table", AK, "１,＊×３", "", 1},
        {"AK length cell without its key cell", AK, "＊", "", 1},
    });
}

// Round trips for AK to AM. AL keeps a dotted half that AK splits into B and H. Ties come back as
// a following rest, except a tied dotted sixteenth, which AL repeats as two E notes.
TEST(ParsersTypeAKtoAM, Losses) {
    RunLosses({
        {"AK dotted half", AK, "B.中ド ", "B中ド H "},
        {"AL dotted half kept", AL, "B.中ド ", "B.中ド "},
        {"AL dotted whole", AL, "A.中ド ", "A中ド G "},
        {"AM dotted rest", AM, "G. ", "G H "},
        {"AK dotted sixteenth", AK, "E.中ド ", "E中ド "},
        {"AK tuplets as sixteenths", AK, "3中ド 5中レ 6中ミ ", "E中ド E中レ E中ミ "},
        {"AK quarter triplet", AK, "2中ド ", "D中ド J "},
        {"AL quarter triplet", AL, "2中ド ", "D.中ド "},
        {"AK tuplet rests", AK, "] _ ` \\ ", "J J J I J "},
        {"AL quarter triplet rest", AL, "\\ ", "I. "},
        {"AK tie", AK, "C中ド ^ ", "C中ド H "},
        {"AK tied tuplet", AK, "3中ド ^ ", "E中ド J "},
        {"AL tied dotted eighth", AL, "D.中ド ^ ", "D.中ド I. "},
        {"AL tied dotted sixteenth repeats the note", AL, "E.中ド ^ ", "E中ド E中ド "},
    });
}

// Framing of the key text rather than any one family: trailing and repeated separators, half-width
// counts, and counts left blank.
TEST(ParsersTypeTtoAM, FrameEdgeCases) {
    // A blank count reads as 1. AK's ５,＃× gives D中ソ, one step short of the E that ＃×2 gives, and
    // W's ▲×,→ matches its ▲,→ row.
    RunCases({
        {"separator as the last cell", T, "▲×２,→", "D中ド "},
        {"second separator in a row is read as a cell", X, "→,→,１", "C中ド ", 1},
        {"half-width count", AK, "５,＃×2", "E中ソ "},
        {"count of blanks only reads as 1", AK, "５,＃×", "D中ソ "},
        {"count of blanks only in a press count", W, "▲×,→", "D中ド# "},
    });
    // A text whose length is no multiple of five: the last cell is short.
    const std::u16string shortLast = u"１\u3000\u3000\u3000\u3000＃";
    // Four ideographic spaces pad １ to a full five-unit cell, leaving ＃ as a one-unit last cell.
    // It gives the same D as the ５,＃× row above.
    EXPECT_EQ(ToUtf8(KeyTextToOnpu(AK, shortLast).noteText), "D中ド ");
    // The same short last cell holding ９ gives AL's dot, matching its １,９ row's C.中ド.
    EXPECT_EQ(ToUtf8(KeyTextToOnpu(AL, u"１\u3000\u3000\u3000\u3000９").noteText), "C.中ド ");
}
