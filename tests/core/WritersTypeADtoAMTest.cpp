/*
 * Checks the key-text writers of families AD to AM. Tables of named cases run a writer on note
 * text and compare the result, rendered by Show as blank-separated cells without their U+3000
 * fill, against the expected cells. RunCases also requires whole 5-unit cells, no conversion error
 * and no truncation. EveryFamily holds all families to shared rules: empty text, a note text using
 * every form, repeatability and the entry limit. The last test expects input with no key to be
 * reported, with the cells written before it kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "keyentry/KeyText.h"
#include "keyentry/WriterTypeS.h"
#include "keyentry/WritersTypeADtoAM.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Cells without their U+3000 fill, separated by blanks, as the tables show them.
std::string Show(const std::u16string& keyText) {
    std::u16string out;
    for (size_t i = 0; i < keyText.size(); i += 5) {
        std::u16string cell = keyText.substr(i, 5);
        while (!cell.empty() && cell.back() == u'\u3000') cell.pop_back();
        if (!out.empty()) out += u' ';
        out += cell;
    }
    return ToUtf8(out);
}

// One row of a table. writer is any function of the KeyTextWriter type, so a single table can mix
// families.
struct Case {
    const char* name;
    KeyTextWriter writer;
    std::u16string noteText;
    const char* cells;  // UTF-8, cells separated by blanks
};

void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        KeyTextResult r = c->writer(c->noteText);
        // Every writer output must be a whole number of 5-unit cells; a remainder would mean a
        // cell was cut.
        EXPECT_EQ(r.text.size() % 5, 0u) << c->name;
        EXPECT_EQ(Show(r.text), c->cells) << c->name;
        // These tables hold only input the writers fully accept, so a diagnostic or a cut-off
        // result fails the row.
        EXPECT_FALSE(r.HasConversionError()) << c->name;
        EXPECT_FALSE(r.truncated) << c->name;
    }
}

// Builds the long tie runs for the AH count rows; for example, Repeat(u"^ ", 3) gives three ties.
std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

}  // namespace

// AD, AE and AF share this table. Every AF row, empty text included, expects the クリア cell first.
TEST(WritersTypeADtoAF, Cells) {
    const Case cases[] = {
        {"AD worked example", MakeKeyTextTypeAD, u"D中ド D中ド C高レ# I ", "１ → １ ２×２ 文字 ８×２ ０"},
        {"AD empty", MakeKeyTextTypeAD, u"", ""},
        {"AD tied quarter", MakeKeyTextTypeAD, u"C中ド ^ ", "１ ８×２ ０ ８×２"},
        {"AD cursor on eighths", MakeKeyTextTypeAD, u"D中ド D中ド ", "１ → １"},
        {"AD no cursor before a quarter", MakeKeyTextTypeAD, u"D中ド C中ド ", "１ １ ８×２"},
        {"AD low and high", MakeKeyTextTypeAD, u"D低ソ D高ソ ", "５×３ → ５×２"},
        {"AD cursor between eighth rests", MakeKeyTextTypeAD, u"I I H H ", "０ → ０ ０ ８×２ ０ ８×２"},
        {"AD lengths", MakeKeyTextTypeAD, u"D.中ド C.中レ B中ミ E中フ A中ソ B.中ラ ",
         "１ ８ ２ ８×３ ３ ８×４ ４ ９ ５ ９×２ ６ ９×３"},
        {"AD dotted whole", MakeKeyTextTypeAD, u"A.中ド ", "１ ９×２ ０ ８×４"},
        {"AD dotted sixteenth tied", MakeKeyTextTypeAD, u"E.中ド ^ ", "１ ９ １ ９"},
        {"AD tuplets", MakeKeyTextTypeAD, u"2中ド 3中レ \\ ] ", "１ ８ ２ ９ ０ ８ ０ ９"},
        // The tie of a quarter triplet is a rest of the dotted eighth it became.
        {"AD tied quarter triplet", MakeKeyTextTypeAD, u"2中ド ^ ", "１ ８ ０ ８"},
        {"AE steps", MakeKeyTextTypeAE, u"D中ド C中ド E低ソ ", "１ ↓×２ → １ ↑×２ → ９ ↓×５ →"},
        {"AE empty", MakeKeyTextTypeAE, u"", ""},
        {"AE dotted sixteenth", MakeKeyTextTypeAE, u"E.中ド ", "１ ↓×５ →"},
        {"AE presses", MakeKeyTextTypeAE, u"C中ド# C高ド C高ミ C高ド# C高ミ# ",
         "１×２ → １×３ → ３×２ → １×４ → ９ →"},
        {"AE rest and dotted whole", MakeKeyTextTypeAE, u"H A.中ド ", "９ → １ ↑×４ → ９ ↓×２ →"},
        {"AE tuplets kept", MakeKeyTextTypeAE, u"2中ド 3中ド 5中ド ", "１ ↓×３ → １ ↓ → １ →"},
        {"AE tuplet rests", MakeKeyTextTypeAE, u"\\ _ ` ", "９ ↓×３ → ９ ↓ → ９ ↓ →"},
        {"AF worked example", MakeKeyTextTypeAF, u"D中ド D中ド C高レ# I ",
         "クリア ▲×２ ＃ １×３ ▲×２ ＃ ▼×１０ ３×２ ＃ １×３ ３ ＃"},
        {"AF empty", MakeKeyTextTypeAF, u"", "クリア"},
        {"AF rest after a note", MakeKeyTextTypeAF, u"D中ド I ", "クリア ▲×２ ＃ １×３ ３ ＃"},
        {"AF octave keys", MakeKeyTextTypeAF, u"D低ド D中シ D高シ D高ド ",
         "クリア ２×２ ＃ ▲×１３ ＃ ▼×２ ＃ ▼×１３ ＃"},
        {"AF lengths", MakeKeyTextTypeAF, u"D.中ド C中レ C.中ミ B中フ B.中ソ A中ラ E中シ ",
         "クリア ▲×２ ３ ＃ ▲×４ ３×２ ＃ ▲×６ ３×３ ＃ ▲×７ ３×４ ＃ ▲×９ ３×５ ＃ "
         "▲×１１ ３×６ ＃ ▲×１３ １ ＃"},
        {"AF rest lengths", MakeKeyTextTypeAF, u"I. H H. G G. F J ",
         "クリア ３×２ ＃ ３×３ ＃ ３×４ ＃ ３×５ ＃ ３×６ ＃ ３×７ ＃ １×２ ＃"},
        {"AF rests carry the note before", MakeKeyTextTypeAF, u"D中ド I H ",
         "クリア ▲×２ ＃ １×３ ３ ＃ １×３ ３×３ ＃"},
        {"AF tied quarter triplet", MakeKeyTextTypeAF, u"2中ド ^ ", "クリア ▲×２ ３ ＃ ３×２ ＃"},
        {"AF quarter-triplet rest", MakeKeyTextTypeAF, u"\\ ", "クリア ３ ＃ １×２ ＃"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Worked numbers for the AH split rows: a whole note plus 62 tied wholes is 63 × 16 = 1008
// sixteenths, expected as ９９９ and ９. A rest plus 63 ties is 64 × 16 = 1024, expected as ９９９ and
// ２５.
TEST(WritersTypeAGAH, Cells) {
    const Case cases[] = {
        {"AG example 1", MakeKeyTextTypeAG, u"C中ド D高ド# F B低ミ ",
         "１ ＊×２ → １×２ ＃ ０×２ ８ ０×３ ３×３ ＊×７"},
        {"AG example 2", MakeKeyTextTypeAG, u"C中ド C中ド D中レ# D中レ# E低ソ A.高ミ ",
         "１ ＊×２ → １ ２ ＃ ０×２ → ２ ＃ ５×３ ０ ３×２ ０×２ ８ ＊×７"},
        {"AG empty", MakeKeyTextTypeAG, u"", ""},
        {"AG same digit other octave", MakeKeyTextTypeAG, u"D中ド D高ド ", "１ → １×２"},
        {"AG cursor between rests", MakeKeyTextTypeAG, u"I I ", "８ → ８"},
        {"AG tied quarter", MakeKeyTextTypeAG, u"C中ド ^ ", "１ ＊×２ ８"},
        // A dotted sixteenth is entered as a sixteenth: the cycle has no place for it.
        {"AG dotted sixteenth", MakeKeyTextTypeAG, u"C中ド E.中レ C中ミ ", "１ ＊×２ ２ ０×３ ３ ＊×３"},
        {"AG tuplets", MakeKeyTextTypeAG, u"2中ド 5中レ 6中ミ ", "１ ８ ０ ２ ０ ３ ＊"},
        {"AH example 1", MakeKeyTextTypeAH, u"C中ド D高ド# F B低ミ ", "１×４ ＊８ ＊８ ＃×１６ ＃×８"},
        {"AH example 2", MakeKeyTextTypeAH, u"C中ド C中ド D中レ# D中レ# E低ソ A.高ミ ",
         "１×３ ＃ １×４ ＊２ ＃ ＊２ ＊２ ＃ ０×２４"},
        {"AH empty", MakeKeyTextTypeAH, u"", ""},
        {"AH low as rest", MakeKeyTextTypeAH, u"B低ミ ", "＃×８"},
        {"AH high fa as rest", MakeKeyTextTypeAH, u"B高フ# ", "＃×８"},
        {"AH two quarters", MakeKeyTextTypeAH, u"C中ド C中ド ", "１×３ ＃ １×４"},
        {"AH two sixteenths", MakeKeyTextTypeAH, u"E中ド E中ド ", "１ １"},
        {"AH sixteenth then quarter", MakeKeyTextTypeAH, u"E中ド C中ド ", "１ ＃ １×３"},
        {"AH sharp sixteenth then quarter", MakeKeyTextTypeAH, u"E中ド# C中ド# ", "＊１ ＃ ＊１ ＊１ ＊１"},
        {"AH three sharp sixteenths", MakeKeyTextTypeAH, u"E中ド# E中ド# E中ド# ", "＊１ ＊１ ＊１"},
        {"AH sharp eighth then sixteenth", MakeKeyTextTypeAH, u"D中ド# E中ド# ", "＊１ ＃ ＊１"},
        {"AH eighth then one sixteenth", MakeKeyTextTypeAH, u"D中ド E中ド ", "１ ＃ １"},
        {"AH tied quarter", MakeKeyTextTypeAH, u"C中ド ^ ", "１×８"},
        {"AH quarter triplet", MakeKeyTextTypeAH, u"2中ド ", "１×３"},
        {"AH rests side by side", MakeKeyTextTypeAH, u"H I ", "＃×４ ＃×２"},
        // Counts of 1,000 or more: cells of the same key whose counts add up.
        {"AH 1008 sixteenths", MakeKeyTextTypeAH, u"A中ド " + Repeat(u"^ ", 62), "１×９９９ １×９"},
        {"AH 1000 sixteenths", MakeKeyTextTypeAH, u"E中レ " + Repeat(u"^ ", 999), "２×９９９ ２"},
        {"AH split then same key", MakeKeyTextTypeAH, u"A中ド " + Repeat(u"^ ", 62) + u"C中ド ",
         "１×９９９ １×８ ＃ １×４"},
        {"AH long rest", MakeKeyTextTypeAH, u"F " + Repeat(u"^ ", 63), "＃×９９９ ＃×２５"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// AI writes each item as a key cell followed by a ▼ length cell. AJ follows each item with a ＡＳＴＥＬ
// cell. Both keep the octave reached by earlier notes across rests.
TEST(WritersTypeAIAJ, Cells) {
    const Case cases[] = {
        {"AI example 1", MakeKeyTextTypeAI, u"C中ド D高ド# F B低ミ ", "１ ▼４ ＊＃１ ▼２ ０ ▼０ ＊３ ▼６"},
        {"AI example 2", MakeKeyTextTypeAI, u"A.中ソ 5低ミ ^ E.中レ ",
         "５ ▼０ ０ ▼６ ＊＊３ ▼８ ０ ▼１ ０ ▼１ ０ ▼１ ＊２ ▼１"},
        {"AJ example 1", MakeKeyTextTypeAJ, u"C中ド D高ド# F B低ミ ",
         "１ ９９ ＊×４ ＡＳＴＥＬ １＃ ９ ＊×２ ＡＳＴＥＬ ０ ＊×８ ＡＳＴＥＬ ３ ９９９ ＊×６ ＡＳＴＥＬ"},
        {"AJ example 2", MakeKeyTextTypeAJ, u"A.中ソ 5低ミ ^ E.中レ ",
         "５ ９９ ＊×８ ＡＳＴＥＬ ０ ＊×６ ＡＳＴＥＬ ３ ９９９ ＊×９ ＡＳＴＥＬ ０ ＊ ＡＳＴＥＬ "
         "０ ＊ ＡＳＴＥＬ ０ ＊ ＡＳＴＥＬ ２ ９９ ＊ ＡＳＴＥＬ"},
        {"AI empty", MakeKeyTextTypeAI, u"", ""},
        {"AJ empty", MakeKeyTextTypeAJ, u"", ""},
        {"AI first note in middle", MakeKeyTextTypeAI, u"C中ド ", "１ ▼４"},
        {"AI high after low", MakeKeyTextTypeAI, u"C低ド C高ド ", "＊＊１ ▼４ ＊＊１ ▼４"},
        {"AI low after high", MakeKeyTextTypeAI, u"C高ド C低ド ", "＊１ ▼４ ＊１ ▼４"},
        {"AI tied quarter", MakeKeyTextTypeAI, u"C中ド ^ ", "１ ▼４ ０ ▼４"},
        {"AI rest keeps the octave", MakeKeyTextTypeAI, u"C高ド H C高レ ", "＊１ ▼４ ０ ▼４ ２ ▼４"},
        // Rests before the first note leave the handset in the middle octave.
        {"AI leading rest", MakeKeyTextTypeAI, u"H C高ド ", "０ ▼４ ＊１ ▼４"},
        {"AJ octave cell every note", MakeKeyTextTypeAJ, u"C中ド C中ド ",
         "１ ９９ ＊×４ ＡＳＴＥＬ １ ９９ ＊×４ ＡＳＴＥＬ"},
        {"AJ sixteenths", MakeKeyTextTypeAJ, u"E中ド J ", "１ ９９ ＊ ＡＳＴＥＬ ０ ＊ ＡＳＴＥＬ"},
        {"AJ quarter triplet", MakeKeyTextTypeAJ, u"2中ド ", "１ ９９ ＊×１０ ＡＳＴＥＬ"},
        {"AI quarter-sextuplet rest", MakeKeyTextTypeAI, u"_ ", "０ ▼９"},
        {"AJ quarter-sextuplet rest", MakeKeyTextTypeAJ, u"_ ", "０ ＊×１０ ＡＳＴＥＬ"},
        {"AI dotted lengths", MakeKeyTextTypeAI, u"D.中ド C.中ド B.中ド ", "１ ▼３ １ ▼５ １ ▼７"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// AK, AL and AM share one worked example. They differ in press counts and in the key used for
// lengths: ＊ in AK, ＃ in AL and ９ in AM.
TEST(WritersTypeAKtoAM, Cells) {
    const Case cases[] = {
        {"AK worked example", MakeKeyTextTypeAK, u"C中ド C中ド# B低ミ F ", "１ → １×２ ３×２ ＊ ０ ＊×２"},
        {"AL worked example", MakeKeyTextTypeAL, u"C中ド C中ド# B低ミ F ", "１ → １×２ ３×５ ＃ ０ ＃×２"},
        {"AM worked example", MakeKeyTextTypeAM, u"C中ド C中ド# B低ミ F ", "１ → １×２ ３×２ ９ ０ ９×２"},
        {"AK empty", MakeKeyTextTypeAK, u"", ""},
        {"AL empty", MakeKeyTextTypeAL, u"", ""},
        {"AM empty", MakeKeyTextTypeAM, u"", ""},
        {"AK same key other octave", MakeKeyTextTypeAK, u"C中ド C高ド# ", "１ → １×６"},
        {"AK cursor between rests", MakeKeyTextTypeAK, u"H H ", "０ → ０"},
        {"AK tied quarter", MakeKeyTextTypeAK, u"C中ド ^ ", "１ ０"},
        {"AK twice tied quarter", MakeKeyTextTypeAK, u"C中ド ^ ^ ", "１ ０ → ０"},
        {"AK presses", MakeKeyTextTypeAK, u"C低ド C高レ C低ミ C高シ C低フ# C高ソ# ",
         "１×３ ２×５ ３×２ ７×３ ４×４ ５×６"},
        {"AL presses", MakeKeyTextTypeAL, u"C低ド C高レ C低ミ C高シ C低フ# C高ソ# ",
         "１×９ ２×３ ３×５ ７×２ ４×１０ ５×４"},
        {"AK lengths", MakeKeyTextTypeAK, u"A中ド B中レ D中ミ E中フ ", "１ ＊×２ ２ ＊ ３ ＃ ４ ＃×２"},
        {"AK dotted half", MakeKeyTextTypeAK, u"B.中ド ", "１ ＊ ０"},
        {"AM quarter triplet", MakeKeyTextTypeAM, u"2中ド ", "１ ８ ０ ８×２"},
        {"AL tied dotted sixteenth", MakeKeyTextTypeAL, u"E.中ド ^ ", "１ ＊×２ → １ ＊×２"},
        {"AL dotted half", MakeKeyTextTypeAL, u"B.中ド ", "１ ＃ ９"},
        {"AL dotted quarter", MakeKeyTextTypeAL, u"C.中ド ", "１ ９"},
        {"AL quarter triplet", MakeKeyTextTypeAL, u"2中ド ", "１ ＊ ９"},
        {"AL tied dotted half", MakeKeyTextTypeAL, u"B.中ド ^ ", "１ ＃ ９ ０ ＃ ９"},
        {"AL dotted whole", MakeKeyTextTypeAL, u"A.中ド ", "１ ＃×２ ０ ＃"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// What every family of these writers keeps to.
namespace {
// Per-family settings for the shared rules: the writer, its entry limit, the cells expected for
// empty text, and a token written as several items together with the cells expected for it.
struct Family {
    const char* name;
    KeyTextWriter writer;
    // Number of entries the family writes before it stops. EveryFamily tests it with limit − 1
    // eighths followed by the long token.
    int limit;
    const char* emptyCells;
    std::u16string longToken;  // several items
    const char* longCells;     // its cells after eighths ending on 中ド
};
// AI and AJ use a tied whole as the long token instead of a dotted whole. AF's long cells have no
// クリア because they are read after the prefix's text.
const Family kFamilies[] = {
    {"Type-S", MakeKeyTextTypeS, 60, "", u"A.中ミ ", "３ ▲ ２ → ９ ▲ ２ → ９ ▲ ２ →"},
    {"Type-AD", MakeKeyTextTypeAD, 256, "", u"A.中ミ ", "３ ９×２ ０ ８×４"},
    {"Type-AE", MakeKeyTextTypeAE, 128, "", u"A.中ミ ", "３ ↑×６ → ９ ↓×２ →"},
    {"Type-AF", MakeKeyTextTypeAF, 256, "クリア", u"A.中ミ ", "▲×６ ３×６ ＃ ３×５ ＃"},
    {"Type-AG", MakeKeyTextTypeAG, 128, "", u"A.中ミ ", "３ ０×３ ８ ＊×７"},
    {"Type-AH", MakeKeyTextTypeAH, 200, "", u"A.中ミ ", "３×２４"},
    {"Type-AI", MakeKeyTextTypeAI, 64, "", u"A中ミ ^ ", "３ ▼０ ０ ▼０"},
    {"Type-AJ", MakeKeyTextTypeAJ, 64, "", u"A中ミ ^ ", "３ ９９ ＊×８ ＡＳＴＥＬ ０ ＊×８ ＡＳＴＥＬ"},
    {"Type-AK", MakeKeyTextTypeAK, 256, "", u"A.中ミ ", "３ ＊×２ ０ ＊"},
    {"Type-AL", MakeKeyTextTypeAL, 256, "", u"A.中ミ ", "３ ＃×２ ０ ＃"},
    {"Type-AM", MakeKeyTextTypeAM, 256, "", u"A.中ミ ", "３ ９×２ ０ ９"},
};

// A melody with every length code, dot, octave, sharp, tie and tuplet.
const std::u16string kEverything =
    u"A中ド A.中レ B低ミ B.高フ# C中ソ C.低ラ# D高シ D.中ド# E低レ E.高ソ# "
    u"F F. G G. H H. I I. J J. 2中ド 3高レ 5低ミ 6中フ \\ ] _ ` "
    u"C中ド ^ ^ D中ド ^ 2中レ ^ \\ ^ H ^ C中ド C中ド E中ド E中ド D中ド# D中ド# ";
}  // namespace

// Each family goes through the checks in turn, and SCOPED_TRACE tags any failure with the family's
// name.
TEST(WritersLater, EveryFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // Empty text.
        KeyTextResult empty = f.writer(u"");
        EXPECT_EQ(Show(empty.text), f.emptyCells);
        EXPECT_FALSE(empty.truncated);
        EXPECT_TRUE(empty.errors.empty());

        // Whole cells, no conversion error on note text of the grammar, and the
        // same text again gives the same key text.
        KeyTextResult a = f.writer(kEverything), b = f.writer(kEverything);
        // kEverything must come out as whole cells, be non-empty and give identical text on a
        // second run.
        EXPECT_EQ(a.text.size() % 5, 0u);
        EXPECT_FALSE(a.text.empty());
        // On failure, the first diagnostic's detail is printed to show which part of the text was
        // rejected.
        EXPECT_FALSE(a.HasConversionError()) << (a.errors.empty() ? "" : ToUtf8(a.errors[0].detail));
        EXPECT_EQ(a.text, b.text);
        // Walks the text cell by cell. A cell's first unit must not be fill, so no cell is blank,
        // and no cell may hold a full-width minus sign.
        for (size_t i = 0; i < a.text.size(); i += 5) {
            std::u16string_view cell(a.text.data() + i, 5);
            EXPECT_NE(cell.front(), u'\u3000') << "empty cell at " << i / 5;
            EXPECT_EQ(cell.find(u'－'), std::u16string_view::npos) << "negative count at " << i / 5;
        }

        // The limit is tested before each token: with one item short of it, a
        // token of several items is still written whole; the next is not.
        std::u16string prefix;
        // Alternating D中ド and D中レ keeps neighbours on different keys. For Type-S, limit 60 gives
        // 59 eighths with i running from 0 to 58, and the even last index puts D中ド at the end.
        // Every limit in kFamilies is even, so each prefix ends on 中ド.
        for (int i = 0; i < f.limit - 1; ++i) prefix += i % 2 == 0 ? u"D中ド " : u"D中レ ";
        const KeyTextResult before = f.writer(prefix);
        const KeyTextResult whole = f.writer(prefix + f.longToken);
        const KeyTextResult cut = f.writer(prefix + f.longToken + u"D中ソ D中ラ ");
        EXPECT_FALSE(before.truncated);
        EXPECT_FALSE(whole.truncated);
        // whole must begin with exactly the prefix's text, so the long token's cells can be taken
        // from what follows and compared with longCells.
        ASSERT_EQ(whole.text.substr(0, before.text.size()), before.text);
        EXPECT_EQ(Show(whole.text.substr(before.text.size())), f.longCells);
        // The two notes after the long token lie past the limit. cut must equal whole and set
        // truncated, without any conversion error.
        EXPECT_EQ(cut.text, whole.text);
        EXPECT_TRUE(cut.truncated);
        EXPECT_FALSE(cut.HasConversionError());
    }
}

// Length codes outside the grammar, a dotted tuplet and a pitch the families
// have no key for are reported, never written as a broken cell.
TEST(WritersLater, ReportsWhatHasNoKey) {
    // One bad-input row. cells are what is still written around the reported token, and token is
    // the tokenIndex expected on the first diagnostic.
    struct Bad {
        const char* name;
        KeyTextWriter writer;
        std::u16string noteText;
        const char* cells;
        int token;  // token index of the first diagnostic
    };
    // Writing can go on past a reported token: AH and Type-S skip the note with length code 4 or K
    // and still write the C中レ after it.
    const Bad cases[] = {
        {"AI dotted tuplet never ▼－１", MakeKeyTextTypeAI, u"2.中ド ", "１", 0},
        {"AJ dotted tuplet", MakeKeyTextTypeAJ, u"2.中ド ", "１ ９９ ＡＳＴＥＬ", 0},
        {"AG dotted tuplet keeps the selection", MakeKeyTextTypeAG, u"C中ド 2.中レ C中ミ ", "１ ＊×２ ２ ３",
         1},
        {"AD dotted tuplet", MakeKeyTextTypeAD, u"2.中ド ", "１", 0},
        {"AE dotted tuplet", MakeKeyTextTypeAE, u"2.中ド ", "１ →", 0},
        {"AF no mi sharp", MakeKeyTextTypeAF, u"D中ミ# ", "クリア", 0},
        {"AK length code K", MakeKeyTextTypeAK, u"K中ド ", "", 0},
        {"AH length code 4", MakeKeyTextTypeAH, u"4中ド C中レ ", "２×４", 0},
        {"S length code K", MakeKeyTextTypeS, u"K中ド C中レ ", "２ →", 0},
        {"AI unknown name", MakeKeyTextTypeAI, u"C中ド C中X ", "１ ▼４", 1},
    };
    for (const Bad& c : cases) {
        KeyTextResult r = c.writer(c.noteText);
        EXPECT_TRUE(r.HasConversionError()) << c.name;
        EXPECT_EQ(Show(r.text), c.cells) << c.name;
        // When errors is empty, the check compares -2, which equals no expected token index in the
        // table, so the row fails.
        EXPECT_EQ(r.errors.empty() ? -2 : r.errors[0].tokenIndex, c.token) << c.name;
    }
}
