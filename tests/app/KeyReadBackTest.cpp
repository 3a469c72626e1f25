// Acceptance of the key-text reader on the real window: for every handset
// family, the key text its writer makes, put into pnl and read back, gives the
// note text in txt (with its final blank) and the staff view rebuilt from it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/TestContext.h"
#include "support/ScriptedPrompt.h"

namespace {

class KeyReadBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->KeyView().Combo()->setCurrentIndex(0);
    }
    void TearDown() override { w.reset(); }
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    fonel::ScriptedPrompt prompt;
    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

// A melody each family's handset holds whole: notes, a rest, a sharp and the
// octaves it has.
struct Melody {
    int family;
    std::u16string text;
};
const Melody kMelodies[] = {
    {2, u"D中ド D高レ# I D中ミ "},  {3, u"E中ド E中レ J E高ド "},   {4, u"C中ド D高レ# H E低ミ "},
    {5, u"C中ド D高レ# H E中ミ "},  {6, u"C中ド D高レ# H E低ミ "},  {7, u"D中ド D高レ# I D中ミ "},
    {8, u"C中ド D高レ# H A低ラ "},  {9, u"D中ド D中レ I D高ド "},   {10, u"D中ド D高レ# I D低ラ "},
    {11, u"E中ド E高レ# J E低ミ "}, {12, u"C中ド D高レ# H E低ミ "}, {13, u"C中ド D高レ# H E低ミ "},
    {14, u"C中ド D高レ# H E低ミ "}, {15, u"C中ド D高レ# H E低ラ "}, {16, u"E中ド E高レ# E中ミ "},
    {17, u"C中ド D高ド# H E低ミ "}, {18, u"D中ド D高レ# I D中ミ "}, {19, u"C中ド D高レ# H A中ミ "},
    {20, u"C中ド D高レ# H E中ミ "}, {21, u"H C中ド D高レ# E中ミ "}, {22, u"C中ド D高レ# H E低ラ "},
    {23, u"C中ド D高レ# H E中ミ "}, {24, u"C中ド D高レ# H E低フ "}, {25, u"C中ド D高レ# H E中ミ "},
    {26, u"C中ド D高レ# H E低ミ "}, {27, u"C中ド D高レ# H E低ミ "}, {28, u"C中ド D高レ# H E低ミ "},
    {29, u"C中ド D高レ# H E低ミ "}, {30, u"C中ド D高レ# H E低ミ "}, {31, u"C中ド D高レ# H E低ミ "},
    {32, u"C中ド D高レ# H E中ミ "}, {33, u"C中ド D高レ# H E低ミ "}, {34, u"C中ド D高レ# H E低ミ "},
    {35, u"E中ド E高レ# J E中ミ "}, {36, u"C中ド D高レ# H E低ミ "}, {37, u"C中ド D高レ# H E低ミ "},
    {38, u"C中ド D高レ# H E低ミ "}, {39, u"C中ド D高レ# H E低ミ "}, {40, u"C中ド D高レ# H E低ミ "},
};

int Tokens(const std::u16string& s) { return static_cast<int>(std::count(s.begin(), s.end(), u' ')); }

TEST_F(KeyReadBackTest, EveryFamilyReadsBackIntoTxtAndTheStaff) {
    ASSERT_EQ(std::size(kMelodies), 39u);
    for (const auto& m : kMelodies) {
        SCOPED_TRACE("family " + std::to_string(m.family));
        const auto keys = fonel::MakeKeyText(m.family, m.text);
        ASSERT_FALSE(keys.text.empty());
        w->Entry().Txt()->setPlainText(QStringLiteral("A高シ "));  // replaced by what pnl holds
        w->KeyView().Panel()->setPlainText(QString::fromStdU16String(keys.text));
        w->KeyView().SetStaffMode(m.family % 2);  // both views in turn
        w->KeyView().KeyTextToOnpu(m.family);
        EXPECT_EQ(w->Entry().NoteText(), QString::fromStdU16String(m.text));
        EXPECT_FALSE(w->Entry().NoRefresh());
        ASSERT_NE(w->Entry().Staff(), nullptr);
        EXPECT_EQ(w->Entry().Staff()->Count(), Tokens(m.text));
        EXPECT_EQ(w->EditArea()->currentWidget(), m.family % 2 ? static_cast<QWidget*>(w->Entry().Staff())
                                                               : static_cast<QWidget*>(w->Entry().Txt()));
    }
}

TEST_F(KeyReadBackTest, KeyTextFromAFileReadsTheSame) {
    // Key text that did not come from the writer just now, as the import
    // dialog puts a key-text file into pnl: Type-AK's worked example.
    w->KeyView().Panel()->setPlainText(
        QStringLiteral("１　　　　→　　　　１×２　　３×２　　＊　　　　０　　　　＊×２　　"));
    w->KeyView().SetStaffMode(0);
    w->KeyView().KeyTextToOnpu(38);
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("C中ド C中ド# B低ミ F "));
    EXPECT_EQ(w->Entry().Staff()->Count(), 4);
}

TEST_F(KeyReadBackTest, ReadsBackTheKeyTextAsWrittenNotPnlsCopy) {
    // Line breaks inside cells, as in a key-text file: pnl's copy turns CR LF
    // into LF, which would move every later cell by one character.
    struct Case {
        const char* name;
        int family;
        std::u16string keys;
    };
    const Case cases[] = {
        {"CR LF as padding", 2, u"１\u3000\u3000\r\n２\u3000\u3000\u3000\u3000３\u3000\u3000\u3000\u3000"},
        {"CR LF before a count cell", 3,
         u"\r\n\u3000\u3000\u3000１×２\u3000\u3000５\u3000\u3000\u3000\u3000"},
        {"CR LF in every cell", 22, u"１\u3000\u3000\r\n３×４\r\n＃\u3000\u3000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string want = fonel::KeyTextToOnpu(c.family, c.keys).noteText;
        w->KeyView().ShowKeyText(c.keys);
        const std::u16string shown = w->KeyView().Panel()->toPlainText().toStdU16String();
        ASSERT_NE(shown, c.keys);                                         // the widget's copy differs ...
        ASSERT_NE(fonel::KeyTextToOnpu(c.family, shown).noteText, want);  // ... and so would its melody
        w->KeyView().SetStaffMode(0);
        w->KeyView().KeyTextToOnpu(c.family);
        EXPECT_EQ(w->Entry().NoteText().toStdU16String(), want);
    }
}

TEST_F(KeyReadBackTest, TextPutIntoPnlOtherwiseIsReadFromPnl) {
    w->KeyView().ShowKeyText(u"１\u3000\u3000\u3000\u3000");
    // As the import dialog puts a key-text file into pnl.
    w->KeyView().Panel()->setPlainText(QStringLiteral("３　　　　"));
    EXPECT_FALSE(w->KeyView().KeptKeyText().has_value());
    w->KeyView().SetStaffMode(0);
    w->KeyView().KeyTextToOnpu(2);
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("D中ミ "));
}

TEST_F(KeyReadBackTest, TheViewSwitchKeepsTheKeyTextItWrote) {
    const std::u16string melody = u"C中ド D高レ# H E低ミ ";
    for (int family : {4, 30, 40}) {
        SCOPED_TRACE("family " + std::to_string(family));
        w->KeyView().Combo()->setCurrentIndex(0);
        w->Entry().Txt()->setPlainText(QString::fromStdU16String(melody));
        w->KeyView().Combo()->setCurrentIndex(family);
        ASSERT_TRUE(w->KeyView().KeptKeyText().has_value());
        EXPECT_EQ(*w->KeyView().KeptKeyText(), fonel::MakeKeyText(family, melody).text);
        w->KeyView().KeyTextToOnpu(family);
        EXPECT_EQ(w->Entry().NoteText().toStdU16String(), melody);
    }
    // Leaving the family view empties pnl, and what it kept with it.
    w->KeyView().Combo()->setCurrentIndex(0);
    EXPECT_FALSE(w->KeyView().KeptKeyText().has_value());
}

}  // namespace
