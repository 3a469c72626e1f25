// Key-text writers Type-T .. Type-AC: the worked examples and edge cases, one
// table per family group, compared cell by cell.
#include <gtest/gtest.h>

#include "KeyTextTestUtil.h"
#include "keyentry/WritersLater.h"

namespace fonel {
namespace {

using test::CellsOf;
using test::Times;

using Case = test::WriterCase;
// Each Case row holds a name, the writer, the melody text with a space after every code, and the
// expected cells. A fifth field set to true appears only on rows whose input has no key, place or
// later length in that family.
const auto& RunCases = test::RunWriterCases;

// Expected output is written as comma-separated cells, each a key optionally followed by ×count,
// compared with the writer's text cell by cell.
TEST(WritersTypeT, Examples) {
    auto T = MakeKeyTextTypeT;
    // The rows show a quarter after a note of the same pitch picking up extra cells (repeated,
    // tied, half then same pitch), while a change of octave does not. Low notes come out as the
    // rest of their length.
    RunCases({
        {"empty", T, "", ""},
        {"quarter", T, "C中ド ", "▲×２,０,→"},
        {"high half", T, "B高ド ", "▼×１３,０×３,→"},
        {"quarter rest", T, "H ", "０×２,→"},
        {"eighth, no length cell", T, "D中シ ", "▲×１３,→"},
        {"sixteenth", T, "E高シ ", "▼×２,０×４,→"},
        {"dotted quarter", T, "C.中ミ ", "▲×６,０×２,→"},
        {"repeated quarter", T, "C中ド C中ド ", "▲×２,→,０,→,▲×２,０,→"},
        {"repeat ignores the sharp", T, "D中ド D中ド# ", "▲×２,０×４,→,０×３,→,▲×３,→"},
        {"tied quarter", T, "C中ド ^ ", "▲×２,→,０,→,▲×２,０,→"},
        {"dotted whole", T, "A.中ソ ", "▲×９,０×２,→,０,→,０×２,→,０×２,→,０×２,→,０×２,→"},
        {"quarter triplet has no length key", T, "2中ド ", "▲×２,→", true},
        {"low quarter is a quarter rest", T, "C低ド ", "０×２,→"},
        {"rest after a quarter shortens it", T, "C中ド H ", "▲×２,→,０,→,０×２,→"},
        {"half then same pitch", T, "B中レ D中レ ", "▲×４,０×２,→,０,→,▲×４,→"},
        {"octave differs: no shortening", T, "C中ド C高ド ", "▲×２,０,→,▼×１３,０,→"},
        {"sixteenth rest", T, "J ", "０×３,→"},
        {"dotted eighth: the rest part shortens it", T, "D.中ド ", "▲×２,０×４,→,０×３,→,０×３,→"},
        {"tuplet rest", T, "\\ ", "０,→,０×３,→"},
        // A low note is entered as the rest of its length, fitted as that rest.
        {"low whole", T, "A低ド ", "０×２,→,０×２,→,０×２,→,０×２,→"},
        {"low dotted quarter", T, "C.低ド ", "０×２,→,０,→"},
        {"low quarter triplet", T, "2低ド ", "０,→,０×３,→"},
        // No key for a sharp on ミ: reported, entered as a rest, never ▲×－１.
        {"pitch the column lacks", T, "E中ミ# ", "０×３,→", true},
    });
}

// The event limit is tested two ways: the plain cut, and a long note that starts below the limit
// and runs past it.
TEST(WritersTypeT, LimitOf256Events) {
    // 300 quarter notes of alternating pitch: 256 events, three cells each.
    KeyTextResult r = MakeKeyTextTypeT(FromUtf8(Times("C中ド C中レ", 150)));
    // Times repeats the pair 150 times, giving 300 quarters. Only 256 are written, each three
    // cells of five UTF-16 units, so the text is 3840 units long.
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.text.size(), 256u * 3 * 5);
    // A note begun at 255 events is written whole: five events, 260 in all.
    const std::string head = Times("D中ド D中レ", 127) + "D中ド ";
    KeyTextResult whole = MakeKeyTextTypeT(FromUtf8(head + "A.中ミ "));
    KeyTextResult cut = MakeKeyTextTypeT(FromUtf8(head + "A.中ミ D中ソ "));
    // The dotted whole takes five events and ends at 260, yet no truncation is reported; only a
    // later note that cannot start sets the flag, and it adds nothing to the text.
    EXPECT_FALSE(whole.truncated);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, whole.text);
    // The last 13 cells of five units each are the dotted whole on ミ, laid out like the dotted
    // whole row in the examples.
    EXPECT_EQ(CellsOf(whole.text.substr(whole.text.size() - 13 * 5)),
              "▲×６,０×２,→,０,→,０×２,→,０×２,→,０×２,→,０×２,→");
}

}  // namespace
}  // namespace fonel

namespace fonel {
namespace {

TEST(WritersTypeUVZ, Examples) {
    auto U = MakeKeyTextTypeU;
    auto V = MakeKeyTextTypeV;
    auto Z = MakeKeyTextTypeZ;
    // The Z rows show an octave state carried from note to note. A rest leaves it as it was, and a
    // rest at the start leaves it at 中.
    RunCases({
        {"U empty", U, "", ""},
        {"U repeated key, same length", U, "C中ド C中ド ", "１,→,１"},
        {"U eighth from the quarter start", U, "D中ド ", "１,↓×２"},
        {"U dotted whole: whole and half rest", U, "A.中ド ", "１,↑×４,０,↓×２"},
        {"U high and low keys", U, "C高ド# C低ラ C中シ ", "１×４,６,７×２"},
        {"U out of range is the rest key", U, "C高シ C低ド ", "０,→,０"},
        {"U rest after rest", U, "H H ", "０,→,０"},
        {"U quarter triplet", U, "2中レ ", "２,↓×３,０,↓×２"},
        {"U quarter sextuplet as an eighth triplet", U, "5中レ ", "２,↓×３"},
        {"U high ラ# is out of range", U, "C高ラ# ", "０"},
        {"U eighth sextuplet has no place", U, "6中レ ", "２", true},
        {"V empty", V, "", ""},
        {"V dotted quarter then eighth rest", V, "C.中ド I ", "１,▲,＃,９,▼,＃"},
        {"V low note is the rest key", V, "C低ド ", "９,＃"},
        {"V rest walk upward skips dotted places", V, "F ", "９,▲×２,＃"},
        {"V note step counts every place", V, "A中ド ", "１,▲×４,＃"},
        {"V high sharp", V, "C高ラ# ", "６×４,＃"},
        {"Z empty", Z, "", ""},
        {"Z octave move, length unchanged", Z, "C中ド C高ド ", "１,▼,→,１,８"},
        {"Z sharp and dot with the key", Z, "D.中ド# ", "１＃９"},
        {"Z octave 中 to 低 and back", Z, "D低レ D中レ ", "２,８×４,→,２,８"},
        {"Z rest keeps the octave", Z, "D高ミ I D高ミ ", "３,８,＊,３"},
        {"Z rest first keeps 中", Z, "I D中ミ ", "＊,３"},
        {"Z rests in a row", Z, "I I ", "＊,→,＊"},
        {"Z tuplets", Z, "3中ド 6中レ ", "１,▲,２,▲×２"},
        {"Z name without a key", Z, "D中x D中x ", "", true},
    });
}

TEST(WritersTypeUVZ, LimitsAndNone) {
    // Type-U truncates at 98 notes (49 pairs) but not at 96. Type-V truncates at 129 notes but not
    // at 128.
    EXPECT_TRUE(MakeKeyTextTypeU(FromUtf8(Times("C中ド C中レ", 49))).truncated);
    EXPECT_FALSE(MakeKeyTextTypeU(FromUtf8(Times("C中ド C中レ", 48))).truncated);
    EXPECT_TRUE(MakeKeyTextTypeV(FromUtf8(Times("C中ド", 129))).truncated);
    EXPECT_FALSE(MakeKeyTextTypeV(FromUtf8(Times("C中ド", 128))).truncated);
    // Type-Z shows no limit at 1000 notes. Its text is one leading cell plus one cell per note,
    // 1001 cells of five units.
    KeyTextResult z = MakeKeyTextTypeZ(FromUtf8(Times("C中ド C中レ", 500)));
    EXPECT_FALSE(z.truncated);
    EXPECT_EQ(z.text.size(), (1 + 1000) * 5u);  // the first step, then a key per note
}

}  // namespace
}  // namespace fonel

namespace fonel {
namespace {

TEST(WritersTypeW, Examples) {
    auto W = MakeKeyTextTypeW;
    // In Type-W a step that would go backward wraps around with its own count, and rests are built
    // from quarter rests of the cycle. The sixteenth, triplet and quarter-triplet rests all come
    // out as ＃×５.
    RunCases({
        {"empty", W, "", ""},
        {"quarter twice", W, "C中ド C中ド ", "＃×２,→,→"},
        {"pitch steps up", W, "D高シ ", "▲×２３,→"},
        {"sixteenth", W, "E中ド ", "＃×７,→"},
        {"backward step wraps, with its count", W, "E中ド D中ド ", "＃×７,→,＃×１,→"},
        {"low note becomes a rest", W, "C低ド ", "＃×２,＃×４,→"},
        {"quarter rest", W, "H ", "＃×６,→"},
        {"dotted whole rest: six quarter rests", W, "F. ", "＃×６,→,→,→,→,→,→"},
        {"whole rest", W, "F ", "＃×６,→,→,→,→"},
        {"pitch steps down", W, "D低フ D低フ# ", "▼×７,→,▲,→"},
        {"dotted half", W, "B.中レ ", "＃×４,▲×２,→,＃×２,→"},
        // The half rest of a whole note is two quarter rests of the cycle.
        {"whole note", W, "A中ド ", "＃×４,→,＃×２,→,→"},
        {"dotted whole", W, "A.中ド ", "＃×４,→,＃×２,→,→,→,→"},
        {"low half: two quarter rests", W, "B低ド ", "＃×４,＃×２,→,→"},
        {"low dotted quarter", W, "C.低ド ", "＃×３,＃×３,→,＃×７,→"},
        {"sixteenth rest as the family writes it", W, "J ", "＃×５,→"},
        {"triplet rest as a sixteenth rest", W, "] ", "＃×５,→"},
        {"quarter-triplet rest", W, "\\ ", "＃×５,→"},
        {"tied eighth triplet has no later length", W, "3中ド ^ ", "＃×７,→,→", true},
    });
}

TEST(WritersTypeW, LimitOf256Events) {
    // Type-W cuts at 257 notes but not at 256.
    EXPECT_TRUE(MakeKeyTextTypeW(FromUtf8(Times("D中ド", 257))).truncated);
    EXPECT_FALSE(MakeKeyTextTypeW(FromUtf8(Times("D中ド", 256))).truncated);
    // A whole note begun at 255 events is written whole (three events).
    const std::string head = Times("D中ド", 255);
    EXPECT_EQ(MakeKeyTextTypeW(FromUtf8(head + "A中レ D中ミ ")).text,
              MakeKeyTextTypeW(FromUtf8(head + "A中レ ")).text);
}

}  // namespace
}  // namespace fonel

namespace fonel {
namespace {

TEST(WritersTypeXAAAB, Examples) {
    auto X = MakeKeyTextTypeX;
    auto AA = MakeKeyTextTypeAA;
    auto AB = MakeKeyTextTypeAB;
    // The ド rows pin where 高 and 低 fall on the press count. X and AB put them on opposite sides of
    // AA.
    RunCases({
        {"X empty", X, "", ""},
        {"X repeated key", X, "C中ド C中ド ", "１,→,１"},
        {"X dotted half high", X, "B.高レ ", "２×５,９,＃"},
        {"X low note is the rest key", X, "C低ド ", "０"},
        {"X dotted whole", X, "A.中ド ", "１,＃×２,０,＃"},
        {"X sixteenth", X, "E中ド ", "１,＊×２"},
        {"X dotted eighth", X, "D.中ソ# ", "５×２,９,＃×２"},
        {"X rests in a row", X, "H I ", "０,→,０,＊"},
        {"X quarter triplet", X, "2中ド ", "１,９,＃×２"},
        {"AA empty", AA, "", ""},
        {"AA dotted eighth low", AA, "D.低ミ ", "３×３,９×２"},
        {"AA whole and half", AA, "A中ド B高ド ", "１,＊×３,→,１×３,＊×４"},
        {"AA dotted half", AA, "B.低ラ# ", "６×６,９×３"},
        // ド is pressed like the other keys: 低 on the fifth and sixth press.
        {"AA low ド and ド#", AA, "C低ド C低ド# ", "１×５,→,１×６"},
        {"AA high ド and ド#", AA, "C高ド C高ド# ", "１×３,→,１×４"},
        {"AB empty", AB, "", ""},
        {"AB dotted quarter high", AB, "C.高シ ", "７×３,＊×７"},
        {"AB quarter rest after ド", AB, "C中ド H ", "１,０"},
        {"AB half, low", AB, "B低レ# ", "２×４,＊×６"},
        {"AB tied quarter: a quarter rest", AB, "C中ミ ^ ", "３,０"},
        {"AB high ド and ド#", AB, "C高ド C高ド# ", "１×５,→,１×６"},
        {"AB low ド and ド#", AB, "C低ド C低ド# ", "１×３,→,１×４"},
        {"X high ド and ド# stay on the third and fourth press", X, "C高ド C高ド# ", "１×３,→,１×４"},
        {"X pitch the grammar lacks", X, "C中シ# ", "０", true},
    });
}

TEST(WritersTypeXAAAB, Limits) {
    // Both writers share one signature, so the list holds plain function pointers and each gets
    // the same 256-note check.
    for (auto w : {MakeKeyTextTypeX, MakeKeyTextTypeAA}) {
        EXPECT_TRUE(w(FromUtf8(Times("C中ド", 257))).truncated);
        EXPECT_FALSE(w(FromUtf8(Times("C中ド", 256))).truncated);
    }
    // Type-AB has half the limit: it truncates at 129 notes but not at 128.
    EXPECT_TRUE(MakeKeyTextTypeAB(FromUtf8(Times("C中ド", 129))).truncated);
    EXPECT_FALSE(MakeKeyTextTypeAB(FromUtf8(Times("C中ド", 128))).truncated);
}

}  // namespace
}  // namespace fonel

namespace fonel {
namespace {

TEST(WritersTypeYAC, Examples) {
    auto Y = MakeKeyTextTypeY;
    auto AC = MakeKeyTextTypeAC;
    // Type-Y rows end every cell in Ｆ, and the rest row keeps the octave of the notes around it.
    RunCases({
        {"Y empty", Y, "", ""},
        {"Y quarter", Y, "C中ド ", "１Ｆ,Ｆ"},
        {"Y high sharp sixteenth", Y, "E高ド# ", "１９▲Ｆ,１Ｆ"},
        {"Y whole", Y, "A中ド ", "１Ｆ,１０Ｆ"},
        {"Y quarter rest", Y, "H ", "０Ｆ,Ｆ"},
        {"Y low from 中", Y, "C低ド ", "１９９Ｆ,Ｆ"},
        {"Y rest keeps the octave", Y, "D高ミ I D高ミ ", "３９Ｆ,３Ｆ,０Ｆ,３Ｆ,３Ｆ,３Ｆ"},
        {"Y dotted whole", Y, "A.中ソ ", "５Ｆ,１０Ｆ,０Ｆ,８Ｆ"},
        {"Y quarter triplet and its rest", Y, "2中レ \\ ", "２Ｆ,４Ｆ,０Ｆ,４Ｆ"},
        {"AC empty", AC, "", ""},
        {"AC repeated key", AC, "C中ド C中ド ", "１×３,→,１×３"},
        {"AC sharp set, then cleared", AC, "E中ド# E中ド ", "１,８,→,１,８"},
        {"AC high レ#", AC, "E高レ# ", "２,８×２,９"},
        {"AC low from 中", AC, "C低ミ ", "３×３,９×４"},
        {"AC dotted whole", AC, "A.中ソ ", "５×５,０×４"},
        {"AC rests in a row", AC, "G H ", "０×４,→,０×３"},
        {"AC dotted quarter", AC, "C.高ラ ", "６×３,９,０×２"},
    });
}

TEST(WritersTypeYAC, Limits) {
    // Type-Y tests its limit after the read: 65 notes of 70 are written.
    KeyTextResult y = MakeKeyTextTypeY(FromUtf8(Times("C中ド", 70)));
    // Of 70 quarters only 65 are written. Each quarter is two cells, as in the Y quarter row, so
    // the text is 130 cells of five units.
    EXPECT_TRUE(y.truncated);
    EXPECT_EQ(y.text.size(), 130u * 5);
    // Exactly 65 notes is not reported as truncated, so the check happens after a note is read.
    EXPECT_FALSE(MakeKeyTextTypeY(FromUtf8(Times("C中ド", 65))).truncated);
    // Type-AC shares the 256-note limit of the other families.
    EXPECT_TRUE(MakeKeyTextTypeAC(FromUtf8(Times("C中ド", 257))).truncated);
    EXPECT_FALSE(MakeKeyTextTypeAC(FromUtf8(Times("C中ド", 256))).truncated);
}

}  // namespace
}  // namespace fonel

#include "keyentry/MakeKeyText.h"
#include "keyentry/WritersTieFold.h"

namespace fonel {
namespace {

// No count of zero or below in any cell, on valid melodies and on text that
// breaks the grammar (sharps on ミ and シ, a leading tie, unknown codes).
TEST(WritersTypeTtoAC, NoZeroOrNegativeCounts) {
    // The text packs many grammar breaks into one melody: a leading tie, sharps on ミ and シ, the
    // unknown code K, the name x, ties in a row and a trailing tie.
    const std::string odd = "^ E中ミ# C高シ# K 4中ド D中x 2低ド ^ ^ 5高ラ# ^ \\ ^ ";
    // MakeKeyText picks the writer by index, and these twelve indices are the ones covered here.
    for (int i : {15, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
        // Two generated melodies with different second arguments, plus the odd text, go through
        // every writer.
        for (const std::string& text : {test::MakeMelody(800, 3), test::MakeMelody(800, 11), odd}) {
            const std::u16string k = MakeKeyText(i, FromUtf8(text)).text;
            const std::string cells = CellsOf(k);
            // A "－" would mean a negative count and "×０" a zero count. Neither may appear in any
            // cell.
            EXPECT_EQ(cells.find("－"), std::string::npos) << "index " << i << ": " << cells;
            EXPECT_EQ(cells.find("×０"), std::string::npos) << "index " << i << ": " << cells;
            // Every cell takes five UTF-16 units, so any other length means a malformed cell.
            EXPECT_EQ(k.size() % 5, 0u) << "index " << i;
        }
    }
}

}  // namespace
}  // namespace fonel
