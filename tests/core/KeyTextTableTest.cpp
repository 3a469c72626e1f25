// The handset family table and the dispatcher: the 41 rows character for
// character, the blank rules of the status texts, and which rows have writers.
#include <gtest/gtest.h>

#include <string>

#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

struct Row {
    std::u16string_view combo, status;
};

TEST(HandsetTypeTable, RowsAreExact) {
    // Status blanks are U+3000 except Type-B, Type-R and Type-S (U+0020);
    // "～" is U+FF5E, "＃" U+FF03.
    const Row expected[] = {
        {u"音符入力 Alt+1", u""},
        {u"５線譜入力 Alt+2", u""},
        {u"Type-A [P206,P205,P156,DP-145,521G,521GII,TH081,HD60P,HD61P,P3]", u"30音\u3000低音なし"},
        {u"Type-B [N206S,N206,M206,TH781,HD60N,N3(中国)]", u"50音 中音ド～高音ド ＃(半音上)なし"},
        {u"Type-C [DP-194,528G,HD50DE,ND3,ND3sw]", u"200音\u3000全てＯＫ"},
        {u"Type-D [529G,526G,TH181,TH18K,TH18S,HD80K,HD60K,HD61K,D201K,D202K]", u"32音\u3000低音なし"},
        {u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,537G,TH091/2,D101P,P4]", u"128音\u3000全てＯＫ"},
        {u"Type-F [ISD-P57,ISD-P47]", u"128音\u3000低音なし"},
        {u"Type-G [J-T01,530G,TH381,HD60T,C103T,T4(北陸以外)]", u"32音"},
        {u"Type-H [TS206,DP174,522G,TH371,HD50T,T3,T3sw]", u"30音\u3000＃(半音上)なし"},
        {u"Type-I [J70]", u"96音"},
        {u"Type-J [D207,D501i,J-D01,TH48S,THZ41,THZ43,D4(北海道)]", u"256音"},
        {u"Type-K [J-DN01,ND4]", u"64音"},
        {u"Type-L [DE207]", u"64音"},
        {u"Type-M [332S,331P,331P-II,611S,AP-21,SH811,N811]", u"64音"},
        {u"Type-N [KX-PH21F,KX-PH21H,KX-PH921,KX-PH32S,KX-PH932S]", u"音数はメモリ制限"},
        {u"Type-O [N207,N207S]", u"54音\u3000低音なし"},
        {u"Type-P [KX-PH30S]", u"音数はメモリ制限\u3000低音ド～高音ド"},
        {u"Type-Q [C101S]", u"50音\u3000低音なし"},
        {u"Type-R [C201H]", u"36音 低音なし"},
        {u"Type-S [N501i]", u"60音 低音なし"},
        {u"Type-T [PS-T15]", u"全てＯＫ"},
        {u"Type-U [ER207]", u"全てＯＫ"},
        {u"Type-V [ISD-P67]", u"全てＯＫ"},
        {u"Type-W [SA207]", u"256音\u3000低音ファ～高音ド"},
        {u"Type-X [J80]", u"256音\u3000低音なし"},
        {u"Type-Y [AJ-32]", u"64音\u3000低・中・高音全てOK"},
        {u"Type-Z [KX-PH23F,KX-PH923S,KX-PJ33S,KX-PH933S]", u"音数はメモリ制限\u3000低・中・高音全てOK"},
        {u"Type-AA [N208,N208S,N502i]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AB [P208,P502i]", u"124音\u3000低・中・高音全てOK"},
        {u"Type-AC [D208,D502i,J-D02,TD01]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AD [F208,F502i]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AE [ISD-E7]", u"128音\u3000低・中・高音全てOK"},
        {u"Type-AF [PS-T25]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AG [DL-S200]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AH [DL-S100]", u"200音(半音=2音)\u3000中音ド～高音ミ"},
        {u"Type-AI [AT-31]", u"64音\u3000低・中・高音全てOK"},
        {u"Type-AJ [AD-31]", u"64音\u3000低・中・高音全てOK"},
        {u"Type-AK [R208]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AL [SH821i]", u"256音\u3000低・中・高音全てOK"},
        {u"Type-AM [NM502i]", u"256音\u3000低・中・高音全てOK"},
    };
    static_assert(std::size(expected) == kHandsetTypeCount);
    for (int i = 0; i < kHandsetTypeCount; ++i) {
        EXPECT_EQ(std::u16string_view(HandsetTypeTable[i].comboText), expected[i].combo)
            << "combo text of row " << i;
        EXPECT_EQ(std::u16string_view(HandsetTypeTable[i].statusText), expected[i].status)
            << "status text of row " << i;
    }
}

TEST(HandsetTypeTable, BlanksAndFormat) {
    for (int i = kFirstFamilyIndex; i <= kLastFamilyIndex; ++i) {
        std::u16string_view combo = HandsetTypeTable[i].comboText;
        std::u16string_view status = HandsetTypeTable[i].statusText;
        const bool asciiBlanks = i == 3 || i == 19 || i == 20;
        EXPECT_EQ(status.find(asciiBlanks ? u'\u3000' : u' '), std::u16string_view::npos)
            << "status blank kind of row " << i;
        // name, one U+0020, models in brackets without blanks
        const size_t blank = combo.find(u' ');
        ASSERT_NE(blank, std::u16string_view::npos) << i;
        EXPECT_EQ(combo.substr(blank + 1, 1), u"[") << i;
        EXPECT_EQ(combo.back(), u']') << i;
        EXPECT_EQ(combo.find(u' ', blank + 1), std::u16string_view::npos) << i;
        EXPECT_EQ(combo.find(u'\u3000'), std::u16string_view::npos) << i;
    }
    EXPECT_NE(std::u16string_view(HandsetTypeTable[3].statusText).find(u'\uFF5E'), std::u16string_view::npos);
    EXPECT_NE(std::u16string_view(HandsetTypeTable[9].statusText).find(u'\uFF03'), std::u16string_view::npos);
}

TEST(HandsetTypeTable, ShortNamesInOrder) {
    const char* names[] = {"Type-A",  "Type-B",  "Type-C",  "Type-D",  "Type-E",  "Type-F",  "Type-G",
                           "Type-H",  "Type-I",  "Type-J",  "Type-K",  "Type-L",  "Type-M",  "Type-N",
                           "Type-O",  "Type-P",  "Type-Q",  "Type-R",  "Type-S",  "Type-T",  "Type-U",
                           "Type-V",  "Type-W",  "Type-X",  "Type-Y",  "Type-Z",  "Type-AA", "Type-AB",
                           "Type-AC", "Type-AD", "Type-AE", "Type-AF", "Type-AG", "Type-AH", "Type-AI",
                           "Type-AJ", "Type-AK", "Type-AL", "Type-AM"};
    for (int i = 0; i < 39; ++i) {
        EXPECT_EQ(ToUtf8(HandsetTypeName(i + 2)), names[i]);
        EXPECT_EQ(HandsetTypeIndexOf(FromUtf8(names[i])), i + 2);
    }
    EXPECT_EQ(HandsetTypeName(0), u"");
    EXPECT_EQ(HandsetTypeName(1), u"");
    EXPECT_EQ(HandsetTypeName(41), u"");
    EXPECT_EQ(HandsetTypeIndexOf(u"Type-ZZ"), -1);
}

TEST(MakeKeyText, ViewRowsAndOutsideIndexesGiveNothing) {
    for (int i : {-1, 0, 1, 41, 1000}) {
        EXPECT_FALSE(HasKeyTextWriter(i)) << i;
        KeyTextResult r = MakeKeyText(i, u"C中ド ");
        EXPECT_TRUE(r.text.empty()) << i;
        EXPECT_TRUE(r.errors.empty()) << i;
    }
    // Type-A dispatches to its writer.
    EXPECT_EQ(MakeKeyText(2, u"C中ド ").text, u"１\u3000\u3000\u3000\u3000０\u3000\u3000\u3000\u3000");
}

TEST(MakeKeyText, TypeHOnEmptyTextIsEmpty) {
    KeyTextResult r = MakeKeyText(9, u"");
    EXPECT_TRUE(r.text.empty());
    EXPECT_FALSE(r.truncated);
}

}  // namespace
}  // namespace fonel
