// The key-text reader on the real window: pnl back into txt, the staff view
// rebuilt, the editor of the last view shown, diagnostics in the status bar.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

class KeyReadTest : public ::testing::Test {
protected:
    // Each test gets a fresh window over its own temporary home. Choosing row 0 puts every test in
    // the note-entry view with pnl empty.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->KeyView().Combo()->setCurrentIndex(0);
    }
    // Destroys the window here, before the fixture's members, so it goes while the context and
    // prompt it was built with still exist.
    void TearDown() override { w.reset(); }
    // Builds the context once, on first use. The window's constructor takes it, so home and prompt
    // are already constructed by then.
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;  // outlives the window
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

// Row 3 is Type-B. A cell "１×２" gives its note twice, so three cells make four notes, and the
// staff holds one item per note.
TEST_F(KeyReadTest, ReadsPnlIntoTxtAndShowsTheNoteText) {
    // Type-B key text typed into pnl as the import dialog does.
    w->KeyView().Panel()->setPlainText(QStringLiteral("１×２　　＃　　　　８　　　　"));
    w->KeyView().SetStaffMode(0);
    w->KeyView().KeyTextToOnpu(3);
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("E中ド E中ド J E高ド "));
    EXPECT_FALSE(w->Entry().NoRefresh());
    EXPECT_EQ(w->EditArea()->currentWidget(), w->Entry().Txt());
    ASSERT_NE(w->Entry().Staff(), nullptr);
    EXPECT_EQ(w->Entry().Staff()->Count(), 4);
}

// With mode 1 the same read ends with the staff shown in place of txt.
TEST_F(KeyReadTest, StaffModeShowsTheStaff) {
    w->KeyView().Panel()->setPlainText(QStringLiteral("１　　　　"));
    w->KeyView().SetStaffMode(1);
    w->KeyView().KeyTextToOnpu(3);
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("E中ド "));
    ASSERT_NE(w->Entry().Staff(), nullptr);
    EXPECT_EQ(w->EditArea()->currentWidget(), w->Entry().Staff());
    EXPECT_EQ(w->Entry().Staff()->Count(), 1);
}

// Rows 0 and 1 are the note-entry and staff rows, and 41 is one past the last of the 41 combo
// rows. For each, the reader leaves the melody already in txt untouched.
TEST_F(KeyReadTest, RowOutsideTheFamiliesLeavesTheMelody) {
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド "));
    w->KeyView().Panel()->setPlainText(QStringLiteral("２　　　　"));
    for (int idx : {0, 1, 41}) {
        w->KeyView().KeyTextToOnpu(idx);
        EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("C中ド ")) << idx;
    }
}

// The unreadable cell is skipped, so the melody keeps the notes of the other two cells. The status
// bar gives the count of skipped cells (1) and the position of the first one (the second cell).
TEST_F(KeyReadTest, UnreadableCellsAreReportedInTheStatusBar) {
    w->KeyView().Panel()->setPlainText(QStringLiteral("１　　　　Ｘ　　　　２　　　　"));
    w->KeyView().KeyTextToOnpu(3);
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("E中ド E中レ "));
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("読めないキー 1 個")))
        << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("2 番目"))) << w->StatusText().toStdString();
}

// When Type-AJ's parser stops, the prompt is asked exactly once, with an OK-only message, and txt
// ends up empty.
TEST_F(KeyReadTest, ParserThatStopsShowsItsMessage) {
    // Type-AJ: a rest without its length cell.
    w->KeyView().Panel()->setPlainText(QStringLiteral("０　　　　１　　　　"));
    w->KeyView().KeyTextToOnpu(37);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(QString::fromStdU16String(prompt.asked[0].text), QStringLiteral("変換エラー！"));
    EXPECT_EQ(prompt.asked[0].buttons, fonel::PromptButtons::Ok);
    EXPECT_EQ(w->Entry().NoteText(), QString());

    // Clearing the record first means the check below sees only what the readable Type-B text
    // does: it raises no prompt.
    prompt.asked.clear();
    w->KeyView().Panel()->setPlainText(QStringLiteral("１　　　　"));
    w->KeyView().KeyTextToOnpu(3);
    EXPECT_TRUE(prompt.asked.empty());
}

// An empty pnl replaces the earlier melody with an empty one, and the staff is rebuilt with no
// notes.
TEST_F(KeyReadTest, EmptyKeyTextGivesAnEmptyMelody) {
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド "));
    w->KeyView().Panel()->setPlainText(QString());
    w->KeyView().KeyTextToOnpu(2);
    EXPECT_EQ(w->Entry().NoteText(), QString());
    EXPECT_EQ(w->Entry().Staff()->Count(), 0);
}

}  // namespace
