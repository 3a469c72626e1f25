#include <gtest/gtest.h>

#include "melody/MmlReader.h"
#include "platform/Ustr.h"

using namespace fonel;

TEST(MmlReader, MmlTable) {
    struct Case {
        const char* mml;
        const char* expect;
    } cases[] = {
        {"C4D8.R2+E16", "C中ド D.中レ G E高ミ "},
        {"#F4bB8", "C中フ# D中ラ# "},
        {"bD4bE4bG4bA4", "C中ド# C中レ# C中フ# C中ソ# "},
        {"bC4bF4+bC2", "C低シ C中ミ B中シ "},  // flats on C and F give the natural below
        {"#E4#B8+#B1", "C中フ D高ド A高シ "},  // sharps on E and B: the natural above, held in range
        {"CxD8", "C中ド D中レ "},              // an unknown length before any known one: quarter
        {"R8Rx", "I I "},                      // a kept length stays a rest code once
        {"C16.", "E.中ド "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(MmlTextToNoteText(FromUtf8(c.mml))), c.expect) << c.mml;
}

TEST(MmlReader, CodeTable) {
    struct Case {
        const char* code;
        const char* expect;
    } cases[] = {
        {"<d", "C中ド "},         {"=c", "D.中ド# "},
        {"9p", "A低ラ "},         {" d", "H "},
        {"Sa", "E高シ "},         {"@hAlGfHbIa:d;d", "B中ミ B.中フ C.中シ D高ド E高ド# C低ラ# C低シ "},
        {"<d=", "C中ド C中ド# "},  // odd length: the last pair keeps the length before
        {"<x", "C中ド "},          // an unknown length before any known one: quarter
        {" b x", "I I "},          // a kept rest length stays one rest code
        {"0d8d", "H H "},          // below 低ラ: a rest
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(CodeTextToNoteText(FromUtf8(c.code))), c.expect) << c.code;
}

TEST(MmlReader, ReaderContract) {
    NoteReader r;
    r.gTextPos = 1;
    const std::u16string t = u"C4D8";
    EXPECT_TRUE(MmlToOnpu(r, t));
    EXPECT_EQ(r.gTextPos, 3);
    EXPECT_TRUE(MmlToOnpu(r, t));
    EXPECT_EQ(r.gTextPos, 5);
    EXPECT_FALSE(MmlToOnpu(r, t));
    EXPECT_EQ(ToUtf8(r.gOnpu.Len), "D");  // past the end the record stays
    r.gTextPos = 3;
    EXPECT_FALSE(CodeCharToOnpu(r, u"<d"));
}
