/*
 * Checks MakeKeyTextTypeS, which turns note text into key text made of 5-unit cells, and the
 * PadZenkaku and CountText helpers that build such cells. Results are compared after Show turns
 * them into one line of blank-separated cells. The Limit test expects writing to stop at the entry
 * limit and set truncated.
 */
#include <gtest/gtest.h>

#include <string>

#include "keyentry/PadZenkaku.h"
#include "keyentry/WriterTypeS.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {
// Splits key text into 5-unit cells, drops each cell's trailing U+3000 fill and joins the cells
// with one blank. A cell holding ８×２ and two fill characters shows as ８×２.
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
}  // namespace

TEST(WriterTypeS, Cells) {
    struct Case {
        const char* name;
        std::u16string noteText;
        const char* cells;
    };
    const Case cases[] = {
        {"worked example", u"C中ド D高レ# H ", "１ → ２×２＃ ▲ ８ → ９ →"},
        {"empty", u"", ""},
        {"low sharp quarter", u"C低ソ# ", "９＃ →"},
        {"low eighth", u"D低ソ ", "９ ▲ ８ →"},
        {"dotted whole", u"A.中ド ", "１ ▲ ２ → ９ ▲ ２ → ９ ▲ ２ →"},
        {"dotted whole rest", u"F. ", "９ ▲ ２ → ９ ▲ ２ → ９ ▲ ２ →"},
        {"tied dotted quarter", u"C.中ド ^ ", "１ ▲ ４×２ → ９ ▲ ４×２ →"},
        {"dotted sixteenth", u"E.中ミ ", "３ ▲ ６ →"},
        {"quarter triplet", u"2中ミ ", "３ ▲ ８×２ →"},
        {"lengths", u"A中ド B中ド D中ド E中ド B.中ド ",
         "１ ▲ １ → １ ▲ ２ → １ ▲ ８ → １ ▲ ６ → １ ▲ ２×２ →"},
        {"rests", u"F G I J I. H. ", "９ ▲ １ → ９ ▲ ２ → ９ ▲ ８ → ９ ▲ ６ → ９ ▲ ８×２ → ９ ▲ ４×２ →"},
        {"tied quarter", u"C中ド ^ ", "１ → ９ →"},
        {"tuplet rests", u"\\ ] _ ` ", "９ ▲ ８×２ → ９ ▲ ６ → ９ ▲ ６ → ９ ▲ ６ →"},
        {"tied tuplet rest", u"\\ ^ ", "９ ▲ ８×２ → ９ ▲ ８×２ →"},
        // The ties of a tuplet keep their length, entered as rests.
        {"tied quarter triplet", u"2中ミ ^ ", "３ ▲ ８×２ → ９ ▲ ８×２ →"},
        {"tied eighth triplet", u"3中ミ ^ ^ ", "３ ▲ ６ → ９ ▲ ６ → ９ ▲ ６ →"},
        {"tied sextuplets", u"5高ド ^ 6中レ ^ ", "１×２ ▲ ６ → ９ ▲ ６ → ２ ▲ ６ → ９ ▲ ６ →"},
    };
    for (const Case& c : cases) {
        auto r = MakeKeyTextTypeS(c.noteText);
        EXPECT_EQ(Show(r.text), c.cells) << c.name;
        // Every row is note text the writer accepts, so none may produce a diagnostic.
        EXPECT_TRUE(r.errors.empty()) << c.name;
    }
}

TEST(WriterTypeS, Limit) {
    std::u16string t;
    // 61 quarters of two cells each: only 60 fit, so 600 units remain and the last quarter is
    // dropped.
    for (int i = 0; i < 61; ++i) t += u"C中ド ";
    auto r = MakeKeyTextTypeS(t);
    EXPECT_EQ(r.text.size(), 120u * 5);  // 60 entries of two cells
    EXPECT_TRUE(r.truncated);

    std::u16string fiftyNine;
    for (int i = 0; i < 59; ++i) fiftyNine += u"C中ド ";
    // The 59 quarters take 118 cells. The dotted whole is the 60th entry and is checked before it
    // is written, so all 12 of its cells go in, giving 130 cells in all, while C中レ is cut.
    auto w = MakeKeyTextTypeS(fiftyNine + u"A.中ド C中レ ");
    EXPECT_EQ(w.text.size(), (59u * 2 + 3 * 4) * 5);  // the dotted whole is written whole
    EXPECT_TRUE(w.truncated);
}

TEST(PadZenkaku, Cells) {
    struct Case {
        std::u16string in, want;
    };
    const Case cases[] = {
        {u"０×２", u"０×２\u3000\u3000"},
        {u"", u"\u3000\u3000\u3000\u3000\u3000"},
        {u"ＡＳＴＥＬ", u"ＡＳＴＥＬ"},
        {u"→", u"→\u3000\u3000\u3000\u3000"},
    };
    // PadZenkaku fills a cell with U+3000 up to five units. An empty input becomes five fill
    // characters, and a full cell is left as it is.
    for (const Case& c : cases) EXPECT_EQ(PadZenkaku(c.in), c.want) << ToUtf8(c.in);
    // A cell is never cut or overflowed.
    EXPECT_THROW(PadZenkaku(u"１×１０００"), std::invalid_argument);
    EXPECT_EQ(CountText(u"１", 13), u"１×１３");
    EXPECT_EQ(CountText(u"１", 1), u"１");
}
