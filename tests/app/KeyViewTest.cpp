// The view switch on the real window: the family rows of the combo, pnl and
// the status text, gStaffMode, the read-only instruction box and "更新 F5".
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/PlaybackPart.h"
#include "support/TestContext.h"
#include "support/ScriptedPrompt.h"

namespace {

// Uses the view's pointer and length, so the view need not end in a null character.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

class KeyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->KeyView().Combo()->setCurrentIndex(0);
    }
    void TearDown() override { w.reset(); }
    // Puts the caret after the last token, the way typing the melody would leave it.
    void SetMelody(const QString& s) {
        w->Entry().Txt()->setPlainText(s);
        w->Entry().Select(static_cast<int>(s.size()));
    }
    // Gives the writer's key text for row idx from whatever txt holds at the moment of the call.
    QString Expected(int idx) const {
        return Q(fonel::MakeKeyText(idx, w->Entry().NoteText().toStdU16String()).text);
    }
    int PnlCaret() const { return w->KeyView().Panel()->textCursor().position(); }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    fonel::ScriptedPrompt prompt;
    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

// Every combo row comes from the handset table in table order, with the first and last rows
// checked against their literal text.
TEST_F(KeyViewTest, ComboHoldsTheFortyOneRows) {
    ASSERT_EQ(w->KeyView().Combo()->count(), fonel::kHandsetTypeCount);
    for (int i = 0; i < fonel::kHandsetTypeCount; ++i)
        EXPECT_EQ(w->KeyView().Combo()->itemText(i), Q(fonel::HandsetTypeTable[i].comboText)) << i;
    EXPECT_EQ(w->KeyView().Combo()->itemText(0), QStringLiteral("音符入力 Alt+1"));
    EXPECT_EQ(w->KeyView().Combo()->itemText(40), QStringLiteral("Type-AM [NM502i]"));
}

// Each family row hides txt and the staff, shows pnl filled with the writer's text for that
// family, and puts the family's own line in the status bar.
TEST_F(KeyViewTest, ChoosingAFamilyFillsPnlAndStatus) {
    SetMelody(QStringLiteral("C中ド D中レ D中レ "));
    struct Case {
        int index;
        const char* status;
    } cases[] = {{2, "30音　低音なし"},
                 {3, "50音 中音ド～高音ド ＃(半音上)なし"},
                 {5, "32音　低音なし"},
                 {19, "36音 低音なし"}};
    for (const Case& c : cases) {
        w->KeyView().Combo()->setCurrentIndex(c.index);
        EXPECT_TRUE(w->KeyView().Panel()->isVisible()) << c.index;
        EXPECT_FALSE(w->Entry().Txt()->isVisible()) << c.index;
        EXPECT_FALSE(w->Entry().Staff()->isVisible()) << c.index;
        EXPECT_FALSE(w->KeyView().Panel()->toPlainText().isEmpty()) << c.index;
        EXPECT_EQ(w->KeyView().Panel()->toPlainText(), Expected(c.index)) << c.index;
        EXPECT_EQ(w->StatusText(), QString::fromUtf8(c.status)) << c.index;
    }
    // Type-A in cells: １ ０ ２ → ２
    EXPECT_EQ(Q(fonel::MakeKeyText(2, u"C中ド D中レ D中レ ").text),
              QStringLiteral("１　　　　０　　　　２　　　　→　　　　２　　　　"));
}

// An empty melody still switches to the family view and sets its status line, with pnl left empty.
TEST_F(KeyViewTest, EmptyTextAndTypeH) {
    SetMelody(QString());
    w->KeyView().Combo()->setCurrentIndex(9);
    EXPECT_TRUE(w->KeyView().Panel()->toPlainText().isEmpty());
    EXPECT_EQ(w->StatusText(), QStringLiteral("30音　＃(半音上)なし"));
    EXPECT_TRUE(w->KeyView().Panel()->isVisible());
}

// Going from one family row to another keeps the mode of the last editor, here txt.
TEST_F(KeyViewTest, StaffModeFollowsTheLastEditor) {
    SetMelody(QStringLiteral("C中ド D中レ E中ミ "));
    w->KeyView().Combo()->setCurrentIndex(5);
    w->KeyView().Combo()->setCurrentIndex(6);
    EXPECT_EQ(w->KeyView().StaffMode(), 0);

    // The staff cursor lands on the note under the caret.
    w->Entry().Select(8);  // after the second token
    w->KeyView().Combo()->setCurrentIndex(0);
    // The caret is set again just before row 1 is chosen, and the staff cursor is taken from where
    // it stands at that moment.
    w->Entry().Select(8);
    w->KeyView().Combo()->setCurrentIndex(1);
    EXPECT_EQ(w->KeyView().StaffMode(), 1);
    EXPECT_TRUE(w->Entry().Staff()->isVisible());
    EXPECT_FALSE(w->Entry().Txt()->isVisible());
    EXPECT_FALSE(w->KeyView().Panel()->isVisible());
    EXPECT_EQ(w->Entry().Staff()->CurPos(), 2);
    EXPECT_TRUE(w->StatusText().isEmpty());

    // A family row chosen from the staff view keeps mode 1, and only row 0 sets it back to 0.
    w->KeyView().Combo()->setCurrentIndex(5);
    EXPECT_EQ(w->KeyView().StaffMode(), 1);
    w->KeyView().Combo()->setCurrentIndex(0);
    EXPECT_EQ(w->KeyView().StaffMode(), 0);
    EXPECT_TRUE(w->Entry().Txt()->isVisible());
    // Every switch empties pnl first.
    EXPECT_TRUE(w->KeyView().Panel()->toPlainText().isEmpty());
    EXPECT_TRUE(w->StatusText().isEmpty());
}

// pnl refuses edits, yet the caret still moves. Right, End, Left and Home each move it as in an
// ordinary editor.
TEST_F(KeyViewTest, PnlIsReadOnlyButTheCaretMoves) {
    SetMelody(QStringLiteral("C中ド D中レ "));
    w->KeyView().Combo()->setCurrentIndex(2);
    const QString shown = w->KeyView().Panel()->toPlainText();
    ASSERT_FALSE(shown.isEmpty());
    w->KeyView().Panel()->setFocus();
    QTextCursor c = w->KeyView().Panel()->textCursor();
    c.setPosition(0);
    w->KeyView().Panel()->setTextCursor(c);

    QTest::keyClick(w->KeyView().Panel(), Qt::Key_Right);
    EXPECT_EQ(PnlCaret(), 1);
    QTest::keyClick(w->KeyView().Panel(), Qt::Key_End);
    // End puts the caret at the text's length, so Left leaves it one before that.
    EXPECT_EQ(PnlCaret(), shown.size());
    QTest::keyClick(w->KeyView().Panel(), Qt::Key_Left);
    EXPECT_EQ(PnlCaret(), shown.size() - 1);
    QTest::keyClick(w->KeyView().Panel(), Qt::Key_Home);
    EXPECT_EQ(PnlCaret(), 0);

    // After these edit keys, Up, Down and the typed letters, the text is unchanged and the caret
    // is still at 1, so none of them moved or altered anything.
    QTest::keyClick(w->KeyView().Panel(), Qt::Key_Right);
    for (Qt::Key k : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_Down, Qt::Key_X, Qt::Key_Space,
                      Qt::Key_Return})
        QTest::keyClick(w->KeyView().Panel(), k);
    QTest::keyClicks(w->KeyView().Panel(), QStringLiteral("abc"));
    EXPECT_EQ(w->KeyView().Panel()->toPlainText(), shown);
    EXPECT_EQ(PnlCaret(), 1);
}

// While playback runs, the combo still takes the new row, but pnl and the status keep what was
// shown before, and so does the refresh button.
TEST_F(KeyViewTest, NothingChangesWhilePlaying) {
    SetMelody(QStringLiteral("C中ド "));
    w->KeyView().Combo()->setCurrentIndex(2);
    const QString shown = w->KeyView().Panel()->toPlainText();
    const QString status = w->StatusText();
    w->Playback().Start();
    ASSERT_TRUE(w->Playback().IsPlaying());
    w->KeyView().Combo()->setCurrentIndex(3);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 3);
    EXPECT_EQ(w->KeyView().Panel()->toPlainText(), shown);
    EXPECT_EQ(w->StatusText(), status);
    w->Entry().Txt()->setPlainText(QStringLiteral("C中レ "));
    // Press and release are sent apart, as a real click would send them.
    QTest::mousePress(w->KeyView().RefreshButton(), Qt::LeftButton);
    QTest::mouseRelease(w->KeyView().RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(w->KeyView().Panel()->toPlainText(), shown);
    w->Playback().Stop();
    // After Stop, calling the switch handler by hand applies row 3, the row chosen during
    // playback, against the current melody.
    w->KeyView().cmb_Click();
    EXPECT_EQ(w->KeyView().Panel()->toPlainText(), Expected(3));
}

// pnl does not follow later edits to txt. Only the refresh button recomputes it from what txt
// holds, and the button is left not pressed.
TEST_F(KeyViewTest, RefreshButtonRecomputes) {
    EXPECT_EQ(w->KeyView().RefreshButton()->text(), QStringLiteral("更新 F5"));
    SetMelody(QStringLiteral("C中ド "));
    w->KeyView().Combo()->setCurrentIndex(2);
    SetMelody(QStringLiteral("C中ド D中レ "));
    EXPECT_NE(w->KeyView().Panel()->toPlainText(), Expected(2));  // not kept in step by itself
    QTest::mouseClick(w->KeyView().RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(w->KeyView().Panel()->toPlainText(), Expected(2));
    EXPECT_FALSE(w->KeyView().RefreshButton()->isDown());
}

// The three sharps count as three errors, but the switch shows a single box.
TEST_F(KeyViewTest, ConversionErrorShownOncePerSwitch) {
    SetMelody(QStringLiteral("D中ミ# D中ミ# D中ミ# "));  // Type-D has no key for them
    w->KeyView().Combo()->setCurrentIndex(5);
    EXPECT_EQ(w->KeyView().ErrorCount(), 3);
    auto boxes = [this] {
        int n = 0;
        for (auto* b : w->findChildren<QMessageBox*>())
            if (b->isVisible()) ++n;
        return n;
    };
    ASSERT_NE(w->KeyView().ErrorBox(), nullptr);
    EXPECT_EQ(qobject_cast<QMessageBox*>(w->KeyView().ErrorBox())->text(), QStringLiteral("変換エラー！"));
    EXPECT_EQ(boxes(), 1);
    // Running the switch again while the box is still open adds no second box.
    w->KeyView().cmb_Click();
    // Lets any box the switch queued become visible before the boxes are counted.
    QApplication::processEvents();
    EXPECT_EQ(boxes(), 1);
    // A family that takes the notes shows none.
    w->KeyView().ErrorBox()->close();
    QApplication::processEvents();
    // Switching to a family that takes all the notes sets the count back to 0 and leaves no box.
    w->KeyView().Combo()->setCurrentIndex(2);
    EXPECT_EQ(w->KeyView().ErrorCount(), 0);
    EXPECT_EQ(w->KeyView().ErrorBox(), nullptr);
}

// The combo ignores Down and End, so keyboard keys cannot change the row; only code or a mouse
// choice can.
TEST_F(KeyViewTest, ComboTakesNoKeyItself) {
    w->KeyView().Combo()->setCurrentIndex(4);
    w->KeyView().Combo()->setFocus();
    QTest::keyClick(w->KeyView().Combo(), Qt::Key_Down);
    QTest::keyClick(w->KeyView().Combo(), Qt::Key_End);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 4);
}

}  // namespace

// The melody mixes several kinds of token. For every family row 2 to 40, pnl must match the writer
// and the table's status text.
TEST_F(KeyViewTest, EveryFamilyOfTheComboFillsPnl) {
    SetMelody(QStringLiteral("C中ド D.中レ E中ミ# H C高ソ ^ 3低ラ 3低ラ 3低ラ B中シ "));
    for (int i = 2; i < fonel::kHandsetTypeCount; ++i) {
        w->KeyView().Combo()->setCurrentIndex(i);
        EXPECT_TRUE(w->KeyView().Panel()->isVisible()) << i;
        EXPECT_FALSE(w->KeyView().Panel()->toPlainText().isEmpty()) << i;
        EXPECT_EQ(w->KeyView().Panel()->toPlainText().size() % 5, 0) << i;
        EXPECT_EQ(w->KeyView().Panel()->toPlainText(), Expected(i)) << i;
        EXPECT_EQ(w->StatusText(), Q(fonel::HandsetTypeTable[i].statusText)) << i;
        // Closing any error box before the next row keeps boxes from piling up across the loop.
        if (QWidget* box = w->KeyView().ErrorBox()) box->close();
    }
}
