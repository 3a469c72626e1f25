// The main window as a new user first sees it, at the size it starts with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "melody/Music.h"
#include "melody/StaffLayout.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

QString NameOf(const QToolButton* b) {
    QString n = b->objectName();
    if (n.isEmpty() && b->defaultAction()) n = b->defaultAction()->objectName();
    return n + " \"" + b->text() + "\"";
}

}  // namespace

TEST(WindowFit, EveryToolbarButtonAndKeyLiesInsideTheStartSize) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&midi); });
    w.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);

    const QRect screen = w.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.frameGeometry())) << "the window fits on the screen";
    const QImage shot = w.grab().toImage();
    if (const QString dir = qEnvironmentVariable("FONEL_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(dir).filePath("frmFonel.png"));

    int buttons = 0;
    for (QToolButton* b : w.findChildren<QToolButton*>()) {
        const QString name = NameOf(b);
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            // The "»" menu shows only when a toolbar has hidden buttons.
            EXPECT_FALSE(b->isVisible()) << "a toolbar hides buttons behind " << name.toStdString();
            continue;
        }
        if (!b->isVisibleTo(&w)) continue;
        ++buttons;
        EXPECT_TRUE(b->isVisible()) << name.toStdString();
        const QRect r(b->mapTo(&w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w.rect().contains(r))
            << name.toStdString() << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // Nothing of it is cut off by the bar or panel that holds it.
        EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << name.toStdString();
        // The caption is not clipped.
        if (!b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name.toStdString();
        }
    }
    // Main toolbar 7 + play 1 + keys 21 + 15 + tie + clear + lengths 11 + tuplets 2
    // + transposition 2 + music box 5 + refresh 1.
    EXPECT_GE(buttons, 67);
    w.Box().SetMusicSaved(w.Entry().NoteText());
    w.close();
}

// The first row of the staff shows notes above and below it (and their
// ledger lines) without scrolling.
TEST(WindowFit, StaffShowsHighAndLowNotesWithoutScrolling) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&midi); });
    w.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Entry().Txt()->setPlainText(QStringLiteral("D高シ D高ラ D低ド D低レ "));
    w.KeyView().Combo()->setCurrentIndex(1);
    QTest::qWait(20);
    ASSERT_TRUE(w.Entry().Staff()->isVisible());
    const auto& items = w.Entry().Staff()->Drawing().items;
    ASSERT_EQ(items.size(), 4u);
    const int em = fonel::kNoteFontSize * 20;
    for (const auto& it : items) {
        // The glyph cell, with the ledger lines of the highest notes above it.
        const QPoint top = w.Entry().Staff()->ToPixels(it.g.x, it.g.y - 120);
        const QPoint bottom = w.Entry().Staff()->ToPixels(it.g.x, it.g.y + em + 240);
        EXPECT_GE(top.y(), 0) << "note " << it.index << " is cut at the top";
        EXPECT_LE(bottom.y(), w.Entry().Staff()->height()) << "note " << it.index << " is cut at the bottom";
    }
    w.Box().SetMusicSaved(w.Entry().NoteText());
    w.close();
}

// At its smallest the window still shows every key and button whole: each
// inside the window with a pixel to spare at its edges, and each caption
// inside the button's frame with a pixel of air either side.
TEST(WindowFit, EveryButtonAndKeyStaysWholeAtTheMinimumSize) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&midi); });
    w.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(w.minimumSize());
    QTest::qWait(50);
    ASSERT_EQ(w.size(), w.minimumSize());
    if (const QString dir = qEnvironmentVariable("FONEL_SHOT_DIR"); !dir.isEmpty())
        w.grab().save(QDir(dir).filePath("frmFonel-minimum.png"));
    int keys = 0;
    for (QToolButton* b : w.findChildren<QToolButton*>()) {
        if (!b->isVisibleTo(&w)) continue;
        const QString name = NameOf(b);
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            EXPECT_FALSE(b->isVisible()) << "a toolbar hides buttons behind " << name.toStdString();
            continue;
        }
        const QRect r(b->mapTo(&w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w.rect().contains(r))
            << name.toStdString() << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << name.toStdString();
        if (qobject_cast<QToolBar*>(b->parentWidget()) || b->text().isEmpty()) continue;
        // The keys and the buttons beside them.
        ++keys;
        EXPECT_TRUE(w.rect().adjusted(1, 0, -1, 0).contains(r))
            << name.toStdString() << " meets the window's edge";
        int longest = 0;
        for (const QString& line : b->text().split(u'\n'))
            longest = std::max(longest, b->fontMetrics().horizontalAdvance(line));
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        EXPECT_GE(b->width() - 2 * frame, longest + 2)
            << name.toStdString() << " " << b->width() << " px wide";
    }
    EXPECT_GE(keys, 36 + 2);
    w.Box().SetMusicSaved(w.Entry().NoteText());
    w.close();
}
