/*
 * Holds the 41 rows of the view combo and the status bar, two view rows and then the families, and
 * maps between a row index and its family's short name. HandsetTypeName takes the name from the
 * combo text itself. HandsetTypeIndexOf runs that same step over each family row, so a name and
 * its index agree as long as each combo text keeps the name before its first blank.
 */
#include "keyentry/HandsetTypeTable.h"

namespace fonel {

// Blanks inside the status texts are U+3000 except in Type-B, Type-R and
// Type-S, which use U+0020.
const std::array<HandsetType, kHandsetTypeCount> HandsetTypeTable = {{
    {u"音符入力 Alt+1", u""},
    {u"５線譜入力 Alt+2", u""},
    {u"Type-A [P206,P205,P156,DP-145,521G,521GII,TH081,HD60P,HD61P,P3]", u"30音\u3000低音なし"},
    {u"Type-B [N206S,N206,M206,TH781,HD60N,N3(中国)]", u"50音 中音ド\uFF5E高音ド \uFF03(半音上)なし"},
    {u"Type-C [DP-194,528G,HD50DE,ND3,ND3sw]", u"200音\u3000全てＯＫ"},
    {u"Type-D [529G,526G,TH181,TH18K,TH18S,HD80K,HD60K,HD61K,D201K,D202K]", u"32音\u3000低音なし"},
    {u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,537G,TH091/2,D101P,P4]", u"128音\u3000全てＯＫ"},
    {u"Type-F [ISD-P57,ISD-P47]", u"128音\u3000低音なし"},
    {u"Type-G [J-T01,530G,TH381,HD60T,C103T,T4(北陸以外)]", u"32音"},
    {u"Type-H [TS206,DP174,522G,TH371,HD50T,T3,T3sw]", u"30音\u3000\uFF03(半音上)なし"},
    {u"Type-I [J70]", u"96音"},
    {u"Type-J [D207,D501i,J-D01,TH48S,THZ41,THZ43,D4(北海道)]", u"256音"},
    {u"Type-K [J-DN01,ND4]", u"64音"},
    {u"Type-L [DE207]", u"64音"},
    {u"Type-M [332S,331P,331P-II,611S,AP-21,SH811,N811]", u"64音"},
    {u"Type-N [KX-PH21F,KX-PH21H,KX-PH921,KX-PH32S,KX-PH932S]", u"音数はメモリ制限"},
    {u"Type-O [N207,N207S]", u"54音\u3000低音なし"},
    {u"Type-P [KX-PH30S]", u"音数はメモリ制限\u3000低音ド\uFF5E高音ド"},
    {u"Type-Q [C101S]", u"50音\u3000低音なし"},
    {u"Type-R [C201H]", u"36音 低音なし"},
    {u"Type-S [N501i]", u"60音 低音なし"},
    {u"Type-T [PS-T15]", u"全てＯＫ"},
    {u"Type-U [ER207]", u"全てＯＫ"},
    {u"Type-V [ISD-P67]", u"全てＯＫ"},
    {u"Type-W [SA207]", u"256音\u3000低音ファ\uFF5E高音ド"},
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
    {u"Type-AH [DL-S100]", u"200音(半音=2音)\u3000中音ド\uFF5E高音ミ"},
    {u"Type-AI [AT-31]", u"64音\u3000低・中・高音全てOK"},
    {u"Type-AJ [AD-31]", u"64音\u3000低・中・高音全てOK"},
    {u"Type-AK [R208]", u"256音\u3000低・中・高音全てOK"},
    {u"Type-AL [SH821i]", u"256音\u3000低・中・高音全てOK"},
    {u"Type-AM [NM502i]", u"256音\u3000低・中・高音全てOK"},
}};

// The name ends at the first U+0020. For "Type-A [P206,...]" find gives 6, so the result is
// "Type-A". A text with no blank would come back whole, since substr clamps npos.
std::u16string HandsetTypeName(int typeIndex) {
    // This check comes before the table is indexed, so 0, 1 and anything outside 2..40 never touch
    // it.
    if (!IsFamilyIndex(typeIndex)) return {};
    std::u16string_view s = HandsetTypeTable[static_cast<size_t>(typeIndex)].comboText;
    return std::u16string(s.substr(0, s.find(u' ')));
}

int HandsetTypeIndexOf(std::u16string_view shortName) {
    // Whole names are compared, so "Type-A" never matches "Type-AA". Every family name starts with
    // "Type-", so an empty shortName finds nothing and gives -1.
    for (int i = kFirstFamilyIndex; i <= kLastFamilyIndex; ++i)
        if (HandsetTypeName(i) == shortName) return i;
    return -1;
}

}  // namespace fonel
