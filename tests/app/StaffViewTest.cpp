// The staff view in the main window: clicks, edits, caret and cursor in step,
// and the note font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include "melody/Music.h"
#include "platform/NoteFont.h"
#include "shell/frmFonel.h"
#include "support/TestContext.h"
#include "support/ScriptedPrompt.h"

namespace {

class StaffView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->resize(800, 600);
        w->show();
        w->editArea->setCurrentWidget(w->cm5);
        QApplication::processEvents();
    }
    void SetText(const char* t) { w->txt->setPlainText(QString::fromUtf8(t)); }
    int Caret() const { return w->txt->textCursor().position(); }
    void ExpectInStep() {
        EXPECT_EQ(w->cm5->CurPos(), w->GetCurOnpuNo());
        EXPECT_EQ(w->cm5->CurPos(), w->gEditor->cm5.CurPos);
    }
    // The centre of the slot that holds note i, in pixels of cm5.
    QPoint NotePoint(int i) const {
        const auto& it = w->cm5->Drawing().items.at(static_cast<size_t>(i));
        const int row = it.g.y / fonel::kRowHeight;
        return w->cm5->ToPixels(it.g.x + 80, row * fonel::kRowHeight + 860);
    }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    fonel::ScriptedPrompt prompt;
    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

}  // namespace

TEST_F(StaffView, TextChangeRebuildsTheStaff) {
    SetText("C中ド D中レ# ^ H ");
    ASSERT_EQ(w->cm5->Count(), 4);
    EXPECT_EQ(QString::fromStdU16String(w->cm5->Item(2).Tone), QString::fromUtf8("中レ#"));
    EXPECT_EQ(QString::fromStdU16String(w->cm5->Item(3).Tone), QString::fromUtf8("中レ"));
    EXPECT_EQ(QString::fromStdU16String(w->cm5->Item(3).Length), QStringLiteral("^"));
    ExpectInStep();

    w->gNoRefresh = true;  // a rewrite in progress leaves the staff alone
    SetText("C中ド ");
    EXPECT_EQ(w->cm5->Count(), 4);
    w->gNoRefresh = false;
    w->RefreshMusic();
    EXPECT_EQ(w->cm5->Count(), 1);
}

TEST_F(StaffView, ClickOnANoteMovesTheCaretToItsToken) {
    SetText("C中ド D中レ E中ミ F B中ソ ");
    ASSERT_EQ(w->cm5->Drawing().items.size(), 5u);
    struct Case { int note; int caret; } cases[] = {{2, 8}, {0, 0}, {4, 14}, {1, 4}};
    for (const auto& c : cases) {
        int trueClicks = 0;
        auto conn = QObject::connect(w->cm5, &Music::TrueClick, [&](int&) { ++trueClicks; });
        QTest::mouseClick(w->cm5, Qt::LeftButton, {}, NotePoint(c.note));
        EXPECT_EQ(w->cm5->CurPos(), c.note) << "note " << c.note;
        EXPECT_EQ(Caret(), c.caret) << "note " << c.note;
        EXPECT_EQ(trueClicks, 1);
        QObject::disconnect(conn);
        ExpectInStep();
    }
    // Beyond the last note: the cursor goes after it.
    const QPoint end = NotePoint(4) + QPoint(200, 0);
    QTest::mouseClick(w->cm5, Qt::LeftButton, {}, end);
    EXPECT_EQ(w->cm5->CurPos(), 5);
    EXPECT_EQ(Caret(), w->txt->toPlainText().size());
}

TEST_F(StaffView, ClickInTheTextSnapsToTheTokenAndMovesTheCursor) {
    w->editArea->setCurrentWidget(w->txt);
    SetText("C中ド D.中レ# E中ミ ");
    QTextCursor c = w->txt->textCursor();
    c.setPosition(7);  // inside the second token
    const QPoint inside = w->txt->cursorRect(c).center() + QPoint(1, 0);
    QTest::mouseClick(w->txt->viewport(), Qt::LeftButton, {}, inside);
    QApplication::processEvents();
    EXPECT_EQ(Caret(), 4);
    EXPECT_EQ(w->cm5->CurPos(), 1);
    ExpectInStep();
}

TEST_F(StaffView, EditsKeepCaretAndCursorEqual) {
    w->InsOnpu(QString::fromUtf8("D中ド"), QString::fromUtf8("中ド"), QStringLiteral("D"));
    w->InsOnpu(QString::fromUtf8("C高ミ"), QString::fromUtf8("高ミ"), QStringLiteral("C"));
    w->SetSlur();
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("D中ド C高ミ ^ "));
    EXPECT_EQ(Caret(), 10);
    ExpectInStep();
    w->CaretLeft();
    w->CaretLeft();
    EXPECT_EQ(Caret(), 4);
    ExpectInStep();
    w->SetRen(QStringLiteral("3"));
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("3中ド C高ミ ^ "));
    EXPECT_EQ(Caret(), 4);
    ExpectInStep();

    w->SetTen();  // refused after a tuplet: text unchanged, message shown
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("3中ド C高ミ ^ "));
    EXPECT_EQ(w->StatusText(), QString::fromUtf8("付点音符は、３連符／６連符の後に入力できません。m(_ _)m"));

    w->CaretEnd();
    w->DelOnpuBack();
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("3中ド C高ミ "));
    ExpectInStep();
    w->CaretHome();
    w->DelOnpuFore();
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("C高ミ "));
    EXPECT_EQ(w->cm5->Count(), 1);
    ExpectInStep();

    w->IchouOnpuText(-1);
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("C高レ# "));
    EXPECT_EQ(QString::fromStdU16String(w->cm5->Item(1).Tone), QString::fromUtf8("高レ#"));
    EXPECT_FALSE(w->gNoRefresh);
}

TEST_F(StaffView, ImportersFillTheText) {
    QString mml = QStringLiteral("C4D8.R2+E16");
    w->ImportMmlText(mml);
    EXPECT_TRUE(w->gNoRefresh);
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("C中ド D.中レ G E高ミ "));
    w->gNoRefresh = false;
    w->RefreshMusic();
    EXPECT_EQ(w->cm5->Count(), 4);
    QString code = QStringLiteral("<d=c");
    w->ImportCodeText(code);
    EXPECT_EQ(w->txt->toPlainText(), QString::fromUtf8("C中ド D.中ド# "));
    w->gNoRefresh = false;
}

TEST(StaffControl, KeysOnTheScrollBarAreReportedAndDoNotScroll) {
    Music m;
    m.resize(300, 200);
    for (int i = 0; i < 40; ++i) m.Add(QString::fromUtf8("中ミ"), QStringLiteral("C"));
    m.show();
    m.Refresh();
    int got = 0, shift = -1;
    QObject::connect(&m, &Music::KeyDown, [&](int& k, int& s) { got = k; shift = s; });
    const int before = m.ScrollBar()->value();
    QTest::keyClick(m.ScrollBar(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(m.ScrollBar()->value(), before);
    EXPECT_EQ(got, 40);
    EXPECT_EQ(shift, 1);
}

TEST(StaffControl, InsAndSetSelMoveTheCursor) {
    Music m;
    m.resize(300, 200);
    int clicks = 0, last = -1;
    QObject::connect(&m, &Music::Click, [&](int& c) { ++clicks; last = c; });
    m.Ins(QString::fromUtf8("中ド"), QStringLiteral("C"));
    m.setCurPos(0);
    m.Ins(QString::fromUtf8("中レ"), QStringLiteral("D"));
    EXPECT_EQ(m.CurPos(), 1);
    EXPECT_EQ(QString::fromStdU16String(m.Item(1).Tone), QString::fromUtf8("中レ"));
    for (int i = 0; i < 3; ++i) m.Add(QString::fromUtf8("中ミ"), QStringLiteral("E"));
    m.SetSel(3);
    EXPECT_EQ(m.CurPos(), 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(clicks, 3);
    m.SetCurType(true);
    EXPECT_EQ(m.CursorRect().width(), fonel::kCursorWidthBlock / fonel::kTwipsPerPixel);
}

TEST_F(StaffView, LongMelodyScrollsToTheCursor) {
    QString t;
    for (int i = 0; i < 300; ++i) t += QString::fromUtf8("D中ソ ");
    w->txt->setPlainText(t);
    w->CaretEnd();
    w->cm5->Refresh();
    const QRect cur = w->cm5->CursorRect();
    EXPECT_GE(cur.top(), 0);
    EXPECT_LE(cur.bottom(), w->cm5->height());
    EXPECT_GT(w->cm5->ScaleTop(), 0);
    ExpectInStep();
    // The scroll bar moves the view without jumping back to the cursor.
    w->cm5->ScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(w->cm5->ScaleTop(), 0);
    w->cm5->Redraw(false);
    EXPECT_EQ(w->cm5->ScaleTop(), 0);
    // A click in the view while scrolled finds the note under it.
    QTest::mouseClick(w->cm5, Qt::LeftButton, {}, NotePoint(3));
    EXPECT_EQ(w->cm5->CurPos(), 3);
    EXPECT_EQ(Caret(), 3 * 4);
}

TEST(NoteFont, LoadsTheFonelFamily) {
    ASSERT_TRUE(fonel::LoadNoteFont());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Fonel")));
    const QFontMetrics fm(fonel::NoteTextFont(22, false));
    for (QChar c : QStringLiteral("ABCDEFGHIJQRSTU2356:;=>\\]_`.,$%#^"))
        EXPECT_TRUE(fm.inFont(c)) << QString(c).toStdString();
    EXPECT_TRUE(fm.inFont(QChar(0x30C8)));  // the clef
}
