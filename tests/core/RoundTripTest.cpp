// Note text written as key text by a family's writer and read back by its
// parser. Within the family's domain (the lengths and pitches its handset has,
// no ties, under the limit) the text comes back unchanged; where the handset
// cannot hold a note, the loss is the one its key text has by design.
#include <gtest/gtest.h>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

enum Family { A = 2, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S };

struct Case {
    const char* name;
    int family;
    std::u16string noteText;
    std::u16string want;  // empty: the note text itself
};

void RunRoundTrip(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        ASSERT_TRUE(HasKeyTextWriter(c.family)) << c.name;
        const auto keyText = MakeKeyText(c.family, c.noteText);
        EXPECT_FALSE(keyText.truncated) << c.name;
        const auto r = KeyTextToOnpu(c.family, keyText.text);
        const std::u16string& want = c.want.empty() ? c.noteText : c.want;
        EXPECT_EQ(ToUtf8(r.noteText), ToUtf8(want)) << c.name << " key text: " << ToUtf8(keyText.text);
        EXPECT_TRUE(r.errors.empty()) << c.name;
    }
}

}  // namespace

// Every note, rest, length, octave and sharp each family's handset holds.
TEST(RoundTrip, FamilyDomains) {
    RunRoundTrip({
        {"Type-A", A, u"D中ド D中ド# D高ミ D高ド# D中シ I D高シ D中ラ# I I D高ソ ", u""},
        {"Type-B", B, u"E中ド E中レ E中ミ E中フ E中ソ E中ラ E中シ E高ド J E中ド E中ド E中ド J J ", u""},
        {"Type-C", C, u"C低ド D.中レ# B高ミ E中ソ C.高ラ# D低シ G H. H I. I J D中ド D高ド D中ド ", u""},
        {"Type-C leading rests", C, u"I I C中ド J ", u""},
        {"Type-C leading rest before a low note", C, u"I C低ド H G E低ミ ", u""},
        {"Type-C leading rest before a high note", C, u"H. C高ソ# ", u""},
        {"Type-D", D, u"D中ド C中ド# C.中レ B高ミ E高フ# D高シ H I J D中ラ# D高ド ", u""},
        {"Type-E", E, u"C低ド# D中ミ A高ソ# B低シ E高ラ F G H I J C中レ ", u""},
        {"Type-F", F, u"D中ド# D高ミ D高ド# I I D中シ D高ラ# ", u""},
        {"Type-G", G, u"A中ド B中レ# C高ミ D高ソ# D低ラ D低ラ# C低シ F G H I D中シ ", u""},
        {"Type-H", H, u"D中ド D中ド D高ド I I D中シ D中レ ", u""},
        {"Type-I", I, u"D中ド D中ド# D高レ# D高ミ D低ラ D低ラ# D中ラ D中ラ# D低シ D中シ I I ", u""},
        {"Type-J", J, u"E中ド E中ド# E高レ E低ミ J J E中ド# E中ド E高シ E低ソ ", u""},
        {"Type-J leading rest before a high note", J, u"J E高ド E高ド ", u""},
        {"Type-J leading rests before a low note", J, u"J J E低ラ# J E低ラ# ", u""},
        {"Type-K", K, u"E中ド C高ド# D低ソ B中レ D.中ミ C.高ラ# H I J E中ド ", u""},
        {"Type-K leading rest", K, u"J J E中ド ", u""},
        {"Type-L", L, u"D中ド C高ド# E低ソ B中レ D.中ミ C.高ラ# G H. H I. I J D中ド ", u""},
        {"Type-L leading rest", L, u"I E中ド ", u""},
        {"Type-M", M, u"A中ド E中ド# D.高レ C低ミ C.中フ B高ソ# B.低ラ 3中シ 2高ド F J I I. H H. G G. ", u""},
        {"Type-N", N, u"D中ド C高レ B.中ミ A中フ# 6中ソ 5高レ E低ラ 3中シ 2中ド D中ド D.中ド I H. D低シ ",
         u""},
        {"Type-O", O, u"E中ド E中ド E中ド# E高ミ E高ド# E中レ E中シ E高シ E中シ ", u""},
        {"Type-P", P, u"D低ド C中レ# B.中ミ E低ソ D.中ラ I H. G J C高ド D.中ド ", u""},
        {"Type-Q", Q, u"D中ド D高ソ# I D中シ D中フ ", u""},
        {"Type-R", R, u"A中ド B中レ# C高ミ D高ソ# F G H I D中シ D高ラ# ", u""},
        {"Type-S", S, u"C中ド D高レ# H E中ミ H. B高ソ# A中シ F G I J D.高ラ C.中ソ# B.中レ ", u""},
    });
}

// What a family's key text cannot hold comes back in the form the Part gives.
TEST(RoundTrip, LossByDesign) {
    RunRoundTrip({
        {"Type-A: every note an eighth, the rest of it as eighth rests", A, u"C中ド B中レ ",
         u"D中ド I D中レ I I I "},
        {"Type-K: a whole note is a half note and a half rest", K, u"A中ド ", u"B中ド G "},
        {"Type-O: a note of n sixteenths is n sixteenths", O, u"C中ド ", u"E中ド E中ド E中ド E中ド "},
        {"Type-Q: a quarter note is an eighth and an eighth rest", Q, u"C中ド ", u"D中ド I "},
        {"Type-K: longer rests are split into shorter ones", K, u"G H. I. ", u"H H H I I J "},
        {"Type-N: a nine before a length cell is judged by the mode before it", N,
         u"3中シ 5高レ 6中ソ D.中ド ", u"3中シ 6高レ 6中ソ D中ド "},
        {"Type-O: a lone rest after a note is the separator", O, u"E中ド J J E中レ J ", u"E中ド J E中レ "},
        {"Type-P: notes above the high do are rests", P, u"C高ミ ", u"H "},
        {"Type-S: a dotted sixteenth loses its dot", S, u"E.中ミ ", u"E中ミ "},
        {"Type-S: a low note comes back as a rest", S, u"C低ソ D低ソ# ", u"H I "},
    });
}
