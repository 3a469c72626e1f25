// The view switch on the real window: the family rows of the combo, pnl and
// the status text, gStaffMode, the read-only instruction box and "更新 F5".
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "songstore/PlaybackPart.h"
#include "support/TestContext.h"
#include "support/ScriptedPrompt.h"

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

class KeyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->cmb->setCurrentIndex(0);
    }
    void TearDown() override {
        w.reset();
    }
    void SetMelody(const QString& s) {
        w->txt->setPlainText(s);
        QTextCursor c = w->txt->textCursor();
        c.movePosition(QTextCursor::End);
        w->txt->setTextCursor(c);
    }
    QString Expected(int idx) const {
        return Q(fonel::MakeKeyText(idx, w->txt->toPlainText().toStdU16String()).text);
    }
    int PnlCaret() const { return w->pnl->textCursor().position(); }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    fonel::ScriptedPrompt prompt;
    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

TEST_F(KeyViewTest, ComboHoldsTheFortyOneRows) {
    ASSERT_EQ(w->cmb->count(), fonel::kHandsetTypeCount);
    for (int i = 0; i < fonel::kHandsetTypeCount; ++i)
        EXPECT_EQ(w->cmb->itemText(i), Q(fonel::HandsetTypeTable[i].comboText)) << i;
    EXPECT_EQ(w->cmb->itemText(0), QStringLiteral("音符入力 Alt+1"));
    EXPECT_EQ(w->cmb->itemText(40), QStringLiteral("Type-AM [NM502i]"));
}

TEST_F(KeyViewTest, ChoosingAFamilyFillsPnlAndStatus) {
    SetMelody(QStringLiteral("C中ド D中レ D中レ "));
    struct Case {
        int index;
        const char* status;
    } cases[] = {{2, "30音　低音なし"}, {3, "50音 中音ド～高音ド ＃(半音上)なし"},
                 {5, "32音　低音なし"}, {19, "36音 低音なし"}};
    for (const Case& c : cases) {
        w->cmb->setCurrentIndex(c.index);
        EXPECT_TRUE(w->pnl->isVisible()) << c.index;
        EXPECT_FALSE(w->txt->isVisible()) << c.index;
        EXPECT_FALSE(w->cm5->isVisible()) << c.index;
        EXPECT_FALSE(w->pnl->toPlainText().isEmpty()) << c.index;
        EXPECT_EQ(w->pnl->toPlainText(), Expected(c.index)) << c.index;
        EXPECT_EQ(w->StatusText(), QString::fromUtf8(c.status)) << c.index;
    }
    // Type-A in cells: １ ０ ２ → ２
    EXPECT_EQ(Q(fonel::MakeKeyText(2, u"C中ド D中レ D中レ ").text),
              QStringLiteral("１　　　　０　　　　２　　　　→　　　　２　　　　"));
}

TEST_F(KeyViewTest, EmptyTextAndTypeH) {
    SetMelody(QString());
    w->cmb->setCurrentIndex(9);
    EXPECT_TRUE(w->pnl->toPlainText().isEmpty());
    EXPECT_EQ(w->StatusText(), QStringLiteral("30音　＃(半音上)なし"));
    EXPECT_TRUE(w->pnl->isVisible());
}

TEST_F(KeyViewTest, StaffModeFollowsTheLastEditor) {
    SetMelody(QStringLiteral("C中ド D中レ E中ミ "));
    w->cmb->setCurrentIndex(5);
    w->cmb->setCurrentIndex(6);
    EXPECT_EQ(w->gStaffMode, 0);

    // The staff cursor lands on the note under the caret.
    QTextCursor c = w->txt->textCursor();
    c.setPosition(8);  // after the second token
    w->txt->setTextCursor(c);
    w->cmb->setCurrentIndex(0);
    w->txt->setTextCursor(c);
    w->cmb->setCurrentIndex(1);
    EXPECT_EQ(w->gStaffMode, 1);
    EXPECT_TRUE(w->cm5->isVisible());
    EXPECT_FALSE(w->txt->isVisible());
    EXPECT_FALSE(w->pnl->isVisible());
    EXPECT_EQ(w->cm5->CurPos(), 2);
    EXPECT_TRUE(w->StatusText().isEmpty());

    w->cmb->setCurrentIndex(5);
    EXPECT_EQ(w->gStaffMode, 1);
    w->cmb->setCurrentIndex(0);
    EXPECT_EQ(w->gStaffMode, 0);
    EXPECT_TRUE(w->txt->isVisible());
    // Every switch empties pnl first.
    EXPECT_TRUE(w->pnl->toPlainText().isEmpty());
    EXPECT_TRUE(w->StatusText().isEmpty());
}

TEST_F(KeyViewTest, PnlIsReadOnlyButTheCaretMoves) {
    SetMelody(QStringLiteral("C中ド D中レ "));
    w->cmb->setCurrentIndex(2);
    const QString shown = w->pnl->toPlainText();
    ASSERT_FALSE(shown.isEmpty());
    w->pnl->setFocus();
    QTextCursor c = w->pnl->textCursor();
    c.setPosition(0);
    w->pnl->setTextCursor(c);

    QTest::keyClick(w->pnl, Qt::Key_Right);
    EXPECT_EQ(PnlCaret(), 1);
    QTest::keyClick(w->pnl, Qt::Key_End);
    EXPECT_EQ(PnlCaret(), shown.size());
    QTest::keyClick(w->pnl, Qt::Key_Left);
    EXPECT_EQ(PnlCaret(), shown.size() - 1);
    QTest::keyClick(w->pnl, Qt::Key_Home);
    EXPECT_EQ(PnlCaret(), 0);

    QTest::keyClick(w->pnl, Qt::Key_Right);
    for (Qt::Key k : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_Down, Qt::Key_X,
                      Qt::Key_Space, Qt::Key_Return})
        QTest::keyClick(w->pnl, k);
    QTest::keyClicks(w->pnl, QStringLiteral("abc"));
    EXPECT_EQ(w->pnl->toPlainText(), shown);
    EXPECT_EQ(PnlCaret(), 1);
}

TEST_F(KeyViewTest, NothingChangesWhilePlaying) {
    SetMelody(QStringLiteral("C中ド "));
    w->cmb->setCurrentIndex(2);
    const QString shown = w->pnl->toPlainText();
    const QString status = w->StatusText();
    w->Playback().Start();
    ASSERT_TRUE(w->Playback().IsPlaying());
    w->cmb->setCurrentIndex(3);
    EXPECT_EQ(w->cmb->currentIndex(), 3);
    EXPECT_EQ(w->pnl->toPlainText(), shown);
    EXPECT_EQ(w->StatusText(), status);
    w->txt->setPlainText(QStringLiteral("C中レ "));
    QTest::mousePress(w->pnlRef, Qt::LeftButton);
    QTest::mouseRelease(w->pnlRef, Qt::LeftButton);
    EXPECT_EQ(w->pnl->toPlainText(), shown);
    w->Playback().Stop();
    w->cmb_Click();
    EXPECT_EQ(w->pnl->toPlainText(), Expected(3));
}

TEST_F(KeyViewTest, RefreshButtonRecomputes) {
    EXPECT_EQ(w->pnlRef->text(), QStringLiteral("更新 F5"));
    SetMelody(QStringLiteral("C中ド "));
    w->cmb->setCurrentIndex(2);
    SetMelody(QStringLiteral("C中ド D中レ "));
    EXPECT_NE(w->pnl->toPlainText(), Expected(2));  // not kept in step by itself
    QTest::mouseClick(w->pnlRef, Qt::LeftButton);
    EXPECT_EQ(w->pnl->toPlainText(), Expected(2));
    EXPECT_FALSE(w->pnlRef->isDown());
}

TEST_F(KeyViewTest, ConversionErrorShownOncePerSwitch) {
    SetMelody(QStringLiteral("D中ミ# D中ミ# D中ミ# "));  // Type-D has no key for them
    w->cmb->setCurrentIndex(5);
    EXPECT_EQ(w->gKeyTextErrors, 3);
    auto boxes = [this] {
        int n = 0;
        for (auto* b : w->findChildren<QMessageBox*>())
            if (b->isVisible()) ++n;
        return n;
    };
    ASSERT_NE(w->keyTextErrorBox, nullptr);
    EXPECT_EQ(qobject_cast<QMessageBox*>(w->keyTextErrorBox)->text(), QStringLiteral("変換エラー！"));
    EXPECT_EQ(boxes(), 1);
    w->cmb_Click();
    QApplication::processEvents();
    EXPECT_EQ(boxes(), 1);
    // A family that takes the notes shows none.
    w->keyTextErrorBox->close();
    QApplication::processEvents();
    w->cmb->setCurrentIndex(2);
    EXPECT_EQ(w->gKeyTextErrors, 0);
    EXPECT_EQ(w->keyTextErrorBox, nullptr);
}

TEST_F(KeyViewTest, ComboTakesNoKeyItself) {
    w->cmb->setCurrentIndex(4);
    w->cmb->setFocus();
    QTest::keyClick(w->cmb, Qt::Key_Down);
    QTest::keyClick(w->cmb, Qt::Key_End);
    EXPECT_EQ(w->cmb->currentIndex(), 4);
}

}  // namespace

TEST_F(KeyViewTest, EveryFamilyOfTheComboFillsPnl) {
    SetMelody(QStringLiteral("C中ド D.中レ E中ミ# H C高ソ ^ 3低ラ 3低ラ 3低ラ B中シ "));
    for (int i = 2; i < fonel::kHandsetTypeCount; ++i) {
        w->cmb->setCurrentIndex(i);
        EXPECT_TRUE(w->pnl->isVisible()) << i;
        EXPECT_FALSE(w->pnl->toPlainText().isEmpty()) << i;
        EXPECT_EQ(w->pnl->toPlainText().size() % 5, 0) << i;
        EXPECT_EQ(w->pnl->toPlainText(), Expected(i)) << i;
        EXPECT_EQ(w->StatusText(), Q(fonel::HandsetTypeTable[i].statusText)) << i;
        if (QWidget* box = w->keyTextErrorBox) box->close();
    }
}
