// The staff view in the main window: clicks, edits, caret and cursor in step,
// and the note font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>

#include "melody/Music.h"
#include "platform/NoteFont.h"
#include "shell/frmFonel.h"
#include "melody/NoteEntryPanel.h"
#include "support/TestContext.h"
#include "support/ScriptedPrompt.h"

namespace {

// Each test gets a fresh 800x600 main window, shown, with the staff as the visible page of the
// edit area, so clicks, keys and paints reach the staff widget.
class StaffView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Ctx() builds the context on first use from home's path, which is why home is checked
        // just before.
        w = std::make_unique<frmFonel>(Ctx());
        w->resize(800, 600);
        w->show();
        w->EditArea()->setCurrentWidget(w->Entry().Staff());
        // Lets the show and the page switch take effect before a test clicks or measures anything.
        QApplication::processEvents();
    }
    void SetText(const char* t) { w->Entry().Txt()->setPlainText(QString::fromUtf8(t)); }
    int Caret() const { return w->Entry().Txt()->position(); }
    // The cursor is held in three places: the staff's CurPos, the note number the entry derives
    // from the caret, and cm5's CurPos in the editor. Every step of an edit must keep all three
    // equal.
    void ExpectInStep() {
        EXPECT_EQ(w->Entry().Staff()->CurPos(), w->Entry().GetCurOnpuNo());
        EXPECT_EQ(w->Entry().Staff()->CurPos(), w->Entry().Editor().cm5.CurPos);
    }
    // The centre of the slot that holds note i, in pixels of cm5.
    QPoint NotePoint(int i) const {
        const auto& it = w->Entry().Staff()->Drawing().items.at(static_cast<size_t>(i));
        // Only the row is kept from the item's y. The click lands at the same height within a row
        // for every note, whatever the note's own y.
        const int row = it.g.y / fonel::kRowHeight;
        return w->Entry().Staff()->ToPixels(it.g.x + 80, row * fonel::kRowHeight + 860);
    }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    // Members are destroyed in reverse order, so w goes first, then the context, then the
    // temporary home, then the prompt the context was made with.
    fonel::ScriptedPrompt prompt;
    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

}  // namespace

TEST_F(StaffView, TextChangeRebuildsTheStaff) {
    SetText("C中ド D中レ# ^ H ");
    ASSERT_EQ(w->Entry().Staff()->Count(), 4);
    // Item numbers count from 1 (after the deletes below, Count is 1 and Item(1) is the note). So
    // Item(2) is the D中レ# token and Item(3) the ^ tie.
    EXPECT_EQ(QString::fromStdU16String(w->Entry().Staff()->Item(2).Tone), QString::fromUtf8("中レ#"));
    EXPECT_EQ(QString::fromStdU16String(w->Entry().Staff()->Item(3).Tone), QString::fromUtf8("中レ"));
    EXPECT_EQ(QString::fromStdU16String(w->Entry().Staff()->Item(3).Length), QStringLiteral("^"));
    ExpectInStep();

    // While the flag is set, a text change must not rebuild the staff. Its count stays at the four
    // notes of the old text.
    w->Entry().SetNoRefresh(true);  // a rewrite in progress leaves the staff alone
    SetText("C中ド ");
    EXPECT_EQ(w->Entry().Staff()->Count(), 4);
    w->Entry().SetNoRefresh(false);
    // The explicit refresh after clearing the flag rebuilds from the one token now in the text.
    w->Entry().RefreshMusic();
    EXPECT_EQ(w->Entry().Staff()->Count(), 1);
}

TEST_F(StaffView, ClickOnANoteMovesTheCaretToItsToken) {
    SetText("C中ド D中レ E中ミ F B中ソ ");
    ASSERT_EQ(w->Entry().Staff()->Drawing().items.size(), 5u);
    struct Case {
        int note;
        int caret;
    } cases[] = {{2, 8}, {0, 0}, {4, 14}, {1, 4}};
    for (const auto& c : cases) {
        int trueClicks = 0;
        // A fresh connection per case lets the count prove exactly one TrueClick per click. It is
        // disconnected before the next case.
        auto conn = QObject::connect(w->Entry().Staff(), &Music::TrueClick, [&](int&) { ++trueClicks; });
        QTest::mouseClick(w->Entry().Staff(), Qt::LeftButton, {}, NotePoint(c.note));
        EXPECT_EQ(w->Entry().Staff()->CurPos(), c.note) << "note " << c.note;
        EXPECT_EQ(Caret(), c.caret) << "note " << c.note;
        EXPECT_EQ(trueClicks, 1);
        QObject::disconnect(conn);
        ExpectInStep();
    }
    // Beyond the last note: the cursor goes after it.
    const QPoint end = NotePoint(4) + QPoint(200, 0);
    // A click right of the last note puts the cursor one past it, at index 5 of 0..4, and the
    // caret at the text's end.
    QTest::mouseClick(w->Entry().Staff(), Qt::LeftButton, {}, end);
    EXPECT_EQ(w->Entry().Staff()->CurPos(), 5);
    EXPECT_EQ(Caret(), w->Entry().NoteText().size());
}

TEST_F(StaffView, ClickInTheTextSnapsToTheTokenAndMovesTheCursor) {
    w->EditArea()->setCurrentWidget(w->Entry().Txt());
    SetText("C中ド D.中レ# E中ミ ");
    // "D.中レ# " spans characters 4 to 9, so position 7 lies inside it. The click one pixel right of
    // that caret must snap back to the token start, 4, and to note 1.
    w->Entry().Txt()->SetSelection(7);  // inside the second token
    const QPoint inside = w->Entry().Txt()->cursorRect().center() + QPoint(1, 0);
    QTest::mouseClick(w->Entry().Txt()->viewport(), Qt::LeftButton, {}, inside);
    QApplication::processEvents();
    EXPECT_EQ(Caret(), 4);
    EXPECT_EQ(w->Entry().Staff()->CurPos(), 1);
    ExpectInStep();
}

TEST_F(StaffView, EditsKeepCaretAndCursorEqual) {
    w->Entry().InsOnpu(QString::fromUtf8("D中ド"), QString::fromUtf8("中ド"), QStringLiteral("D"));
    w->Entry().InsOnpu(QString::fromUtf8("C高ミ"), QString::fromUtf8("高ミ"), QStringLiteral("C"));
    // The slur adds "^ ". The text is then 4+4+2 = 10 characters long, and the caret stands at its
    // end.
    w->Entry().SetSlur();
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("D中ド C高ミ ^ "));
    EXPECT_EQ(Caret(), 10);
    ExpectInStep();
    // Tokens start at 0, 4 and 8. Two steps left go from 10 to 8 and then to 4.
    w->Entry().CaretLeft();
    w->Entry().CaretLeft();
    EXPECT_EQ(Caret(), 4);
    ExpectInStep();
    // With the caret at 4, just after "D中ド ", the tuplet mark replaces that token's length D.
    w->Entry().SetRen(QStringLiteral("3"));
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("3中ド C高ミ ^ "));
    EXPECT_EQ(Caret(), 4);
    ExpectInStep();

    w->Entry().SetTen();  // refused after a tuplet: text unchanged, message shown
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("3中ド C高ミ ^ "));
    EXPECT_EQ(w->StatusText(), QString::fromUtf8("付点音符は、３連符／６連符の後に入力できません。m(_ _)m"));

    // From the end, deleting back removes the "^ " tie. From home, deleting forward then removes
    // "3中ド ", leaving one note.
    w->Entry().CaretEnd();
    w->Entry().DelOnpuBack();
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("3中ド C高ミ "));
    ExpectInStep();
    w->Entry().CaretHome();
    w->Entry().DelOnpuFore();
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("C高ミ "));
    EXPECT_EQ(w->Entry().Staff()->Count(), 1);
    ExpectInStep();

    // A step of -1 turns 高ミ into 高レ# in both the text and the staff. The flag must come back
    // cleared after the edit.
    w->Entry().IchouOnpuText(-1);
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("C高レ# "));
    EXPECT_EQ(QString::fromStdU16String(w->Entry().Staff()->Item(1).Tone), QString::fromUtf8("高レ#"));
    EXPECT_FALSE(w->Entry().NoRefresh());
}

TEST_F(StaffView, ImportersFillTheText) {
    QString mml = QStringLiteral("C4D8.R2+E16");
    w->Entry().ImportMmlText(mml);
    // The importer leaves the flag set. The test clears it and refreshes by hand to see the four
    // imported notes.
    EXPECT_TRUE(w->Entry().NoRefresh());
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("C中ド D.中レ G E高ミ "));
    w->Entry().SetNoRefresh(false);
    w->Entry().RefreshMusic();
    EXPECT_EQ(w->Entry().Staff()->Count(), 4);
    QString code = QStringLiteral("<d=c");
    w->Entry().ImportCodeText(code);
    EXPECT_EQ(w->Entry().NoteText(), QString::fromUtf8("C中ド D.中ド# "));
    // The flag is cleared again so the window is not left with refreshes blocked.
    w->Entry().SetNoRefresh(false);
}

TEST(StaffControl, KeysOnTheScrollBarAreReportedAndDoNotScroll) {
    Music m;
    m.resize(300, 200);
    // Forty notes in a 300x200 control are more than fit, so the scroll bar has room to move.
    for (int i = 0; i < 40; ++i) m.Add(QString::fromUtf8("中ミ"), QStringLiteral("C"));
    m.show();
    m.Refresh();
    int got = 0, shift = -1;
    QObject::connect(&m, &Music::KeyDown, [&](int& k, int& s) {
        got = k;
        shift = s;
    });
    const int before = m.ScrollBar()->value();
    // A shifted Down key on the scroll bar must leave its value alone. It is reported through
    // KeyDown instead, with the shift given as 1.
    QTest::keyClick(m.ScrollBar(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(m.ScrollBar()->value(), before);
    EXPECT_EQ(got, 40);
    EXPECT_EQ(shift, 1);
}

TEST(StaffControl, InsAndSetSelMoveTheCursor) {
    Music m;
    m.resize(300, 200);
    int clicks = 0, last = -1;
    QObject::connect(&m, &Music::Click, [&](int& c) {
        ++clicks;
        last = c;
    });
    m.Ins(QString::fromUtf8("中ド"), QStringLiteral("C"));
    // With the cursor moved to 0, the second note is inserted before the first. It becomes
    // Item(1), and the cursor follows it to 1.
    m.setCurPos(0);
    m.Ins(QString::fromUtf8("中レ"), QStringLiteral("D"));
    EXPECT_EQ(m.CurPos(), 1);
    EXPECT_EQ(QString::fromStdU16String(m.Item(1).Tone), QString::fromUtf8("中レ"));
    for (int i = 0; i < 3; ++i) m.Add(QString::fromUtf8("中ミ"), QStringLiteral("E"));
    // SetSel(3) is expected to leave CurPos at 2. Click fires three times in all, the last with
    // that value.
    m.SetSel(3);
    EXPECT_EQ(m.CurPos(), 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(clicks, 3);
    m.SetCurType(true);
    // The block cursor's width is its twips width divided by twips per pixel.
    EXPECT_EQ(m.CursorRect().width(), fonel::kCursorWidthBlock / fonel::kTwipsPerPixel);
}

TEST_F(StaffView, LongMelodyScrollsToTheCursor) {
    QString t;
    // 300 tokens of 4 characters each, far more than one screen holds.
    for (int i = 0; i < 300; ++i) t += QString::fromUtf8("D中ソ ");
    w->Entry().Txt()->setPlainText(t);
    w->Entry().CaretEnd();
    // After the caret goes to the end, the refresh must scroll the cursor fully into view, so the
    // scale no longer starts at the top.
    w->Entry().Staff()->Refresh();
    const QRect cur = w->Entry().Staff()->CursorRect();
    EXPECT_GE(cur.top(), 0);
    EXPECT_LE(cur.bottom(), w->Entry().Staff()->height());
    EXPECT_GT(w->Entry().Staff()->ScaleTop(), 0);
    ExpectInStep();
    // The scroll bar moves the view without jumping back to the cursor.
    w->Entry().Staff()->ScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(w->Entry().Staff()->ScaleTop(), 0);
    // Neither the scroll bar nor a redraw without scrolling may pull the view back to the cursor.
    w->Entry().Staff()->Redraw(false);
    EXPECT_EQ(w->Entry().Staff()->ScaleTop(), 0);
    // A click in the view while scrolled finds the note under it.
    QTest::mouseClick(w->Entry().Staff(), Qt::LeftButton, {}, NotePoint(3));
    EXPECT_EQ(w->Entry().Staff()->CurPos(), 3);
    // Note 3 starts at 3 tokens of 4 characters, even though the cursor was last near the end.
    EXPECT_EQ(Caret(), 3 * 4);
}

// A key repaints the staff from the row it changed down, not the rows above
// it, and what the screen then shows is the staff as a whole drawing shows it.
TEST_F(StaffView, KeysRepaintFromTheChangedRowAndTheScreenStaysRight) {
    Music* staff = w->Entry().Staff();
    QString t;
    const char* pool[] = {"C中ド ", "D.高ミ ", "E低ソ# ", "H ",     "^ ",
                          "2中ラ ", "G. ",     "B高フ# ", "6中シ ", "A低レ "};
    // Ten tokens of mixed lengths, ties, rests and dots, repeated to 400 notes. Rows then differ
    // in content.
    for (int i = 0; i < 400; ++i) t += QString::fromUtf8(pool[i % 10]);
    w->Entry().Txt()->setPlainText(t);
    // Caret and cursor both go to note 200, so the edited row lies well below the top of the view.
    w->Entry().FindOnpuPos(200);
    staff->setCurPos(200);
    staff->Refresh();
    staff->setFocus();
    QApplication::processEvents();

    struct PaintSpy : QObject {
        QVector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override {
            // Records every paint region. Returning false lets the staff still paint itself.
            if (e->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(e)->rect();
            return false;
        }
    } spy;
    staff->installEventFilter(&spy);
    QWindow* win = w->windowHandle();
    ASSERT_TRUE(win);
    // The staff's origin in window coordinates, which grabWindow expects.
    const QPoint at = staff->mapTo(w.get(), QPoint(0, 0));
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {
        {"a note", Qt::Key_3, Qt::NoModifier},
        {"a high note", Qt::Key_7, Qt::ShiftModifier},
        {"a dot", Qt::Key_Period, Qt::NoModifier},
        {"a tie", Qt::Key_0, Qt::NoModifier},
        {"caret left", Qt::Key_Left, Qt::NoModifier},
        {"a delete", Qt::Key_Delete, Qt::NoModifier},
        {"a backspace", Qt::Key_Backspace, Qt::NoModifier},
        {"caret right", Qt::Key_Right, Qt::NoModifier},
        {"a low note", Qt::Key_1, Qt::ControlModifier},
    };
    int unscrolled = 0;
    for (const Key& k : keys) {
        spy.rects.clear();
        const int top = staff->ScaleTop();
        QTest::keyClick(staff, k.key, k.mods);
        QApplication::processEvents();
        ASSERT_FALSE(spy.rects.isEmpty()) << k.name << ": nothing repainted";
        // A key that scrolls the view (the caret left the rows on screen)
        // repaints it all; which keys do depends on the window's width.
        if (staff->ScaleTop() == top) {
            ++unscrolled;
            for (const QRect& r : spy.rects)
                EXPECT_GT(r.top(), 0) << k.name << ": the rows above were repainted";
        }
        // What the window system shows, without the scroll bar, is compared pixel by pixel with a
        // fresh full grab of the staff. A partial repaint that leaves stale rows then shows as a
        // difference.
        const QImage shown = win->screen()
                                 ->grabWindow(win->winId(), at.x(), at.y(),
                                              staff->width() - staff->ScrollBar()->width(), staff->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage whole = staff->grab(QRect(0, 0, shown.width(), shown.height()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size()) << k.name;
        EXPECT_TRUE(shown == whole) << k.name << ": the screen differs from a whole drawing";
    }
    // Six of the nine keys must stay unscrolled, or the partial-repaint check would prove too
    // little.
    EXPECT_GE(unscrolled, 6) << "too few keys left the view where it was to test their repaint";
}

TEST(NoteFont, LoadsTheFonelFamily) {
    // The family must be registered before the metrics below are built.
    ASSERT_TRUE(fonel::LoadNoteFont());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Fonel")));
    const QFontMetrics fm(fonel::NoteTextFont(22, false));
    for (QChar c : QStringLiteral("ABCDEFGHIJQRSTU2356:;=>\\]_`.,$%#^"))
        EXPECT_TRUE(fm.inFont(c)) << QString(c).toStdString();
    EXPECT_TRUE(fm.inFont(QChar(0x30C8)));  // the clef
}
