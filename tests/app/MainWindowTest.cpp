#include "WaitFor.h"
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "Controls.h"
#include "cable/frmComm.h"
#include "formats/dlgImport.h"
#include "keyentry/MakeKeyText.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "melody/Music.h"
#include "melody/NoteEntryPanel.h"
#include "platform/IniFile.h"
#include "shell/dlgSet.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "songstore/SongFile.h"
#include "songstore/dlgM.h"
#include "support/RecordingMidiOut.h"

#include "melody/NoteTextView.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "support/ScriptedPrompt.h"
#include "support/EventWait.h"
#include "support/TestContext.h"

TEST(MainWindow, HasCaptionAndControls) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fonel Ver 1.6Z"));
    EXPECT_NE(w.findChild<NoteTextView*>("txt"), nullptr);
    EXPECT_NE(w.findChild<QComboBox*>("cmb"), nullptr);
    EXPECT_TRUE(w.KeyView().Panel()->isReadOnly());
}

namespace {

// Closes the next visible window of type D once it is shown (modal dialogs
// run their own event loop, so the answer has to come from a timer).
template <class D>
void CloseWhenShown(QWidget* owner, bool* seen) {
    auto* t = new QTimer(owner);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, owner, [owner, t, seen] {
        for (D* d : owner->findChildren<D*>()) {
            if (!d->isVisible()) continue;
            t->stop();
            t->deleteLater();
            *seen = true;
            d->close();
            return;
        }
    });
    t->start();
}

void Key(QWidget* to, Qt::Key k) { QTest::keyClick(to, k); }

}  // namespace

// A user's first session through the window: type a melody on the keyboard,
// save it as a new song, look at it as staff and as key text, play it, and
// open every window of the toolbar.
TEST(MainWindow, TypeSaveSwitchViewsPlayAndOpenEveryWindow) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&midi); });
    int helpShown = 0;
    w.SetHelpViewer([&] { ++helpShown; });
    w.Prefs().Families.fill(true);
    w.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    NoteTextView* txt = w.Entry().Txt();

    // Typing: three natural keys of the middle octave at the start length.
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) Key(txt, k);
    // The key-up of the last key is held back a moment: its note-off comes
    // after the window has run its events.
    FONEL_WAIT_FOR(!midi.messages.empty() && midi.messages.back() == fonel::MidiNoteOff(76),
                   fonel::test::kEventWaitMs);
    const QString melody = w.Entry().NoteText();
    EXPECT_EQ(melody.count(QLatin1Char(' ')), 3) << melody.toStdString();
    EXPECT_EQ(w.Entry().Staff()->Count(), 3);
    EXPECT_FALSE(midi.messages.empty()) << "each key sounds its note";

    // Save (F8) asks for the name of the new song.
    bool named = false;
    auto* t = new QTimer(&w);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, &w, [&] {
        for (dlgM* d : w.findChildren<dlgM*>()) {
            if (!d->isVisible()) continue;
            t->stop();
            named = true;
            Ctl<QLineEdit>(d, "txt", 0)->setText(QStringLiteral("はじめの曲"));
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        }
    });
    t->start();
    Key(txt, Qt::Key_F8);
    EXPECT_TRUE(named);
    EXPECT_EQ(w.Box().SongName(), QStringLiteral("はじめの曲"));
    const std::filesystem::path file =
        std::filesystem::path(QFile::encodeName(home.path()).toStdString()) / "log" / "はじめの曲.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    // (the reader trims the value's closing blank)
    EXPECT_EQ(QString::fromStdU16String(fonel::IniFile::ReadValue(file, fonel::kSongSection, u"Music")),
              melody.trimmed());
    EXPECT_FALSE(w.Box().Songs().Changed());

    // The views: staff, a family's key text, back to the note text.
    w.KeyView().Combo()->setCurrentIndex(1);
    EXPECT_TRUE(w.Entry().Staff()->isVisible());
    w.KeyView().Combo()->setCurrentIndex(2);
    EXPECT_TRUE(w.KeyView().Panel()->isVisible());
    EXPECT_EQ(w.KeyView().Panel()->toPlainText(),
              QString::fromStdU16String(fonel::MakeKeyText(2, melody.toStdU16String()).text));
    w.KeyView().Combo()->setCurrentIndex(0);
    EXPECT_TRUE(txt->isVisible());
    EXPECT_EQ(w.Entry().NoteText(), melody) << "switching views leaves the melody as it was";

    // Play (F4) and stop again (F4).
    midi.messages.clear();
    w.Entry().Select(0);
    Key(txt, Qt::Key_F4);
    EXPECT_TRUE(w.Playback().IsPlaying());
    FONEL_WAIT_FOR(!midi.messages.empty(), fonel::test::kEventWaitMs);
    Key(txt, Qt::Key_F4);
    EXPECT_FALSE(w.Playback().IsPlaying());
    EXPECT_EQ(w.Entry().NoteText(), melody);

    // Every window of the toolbar opens (and closes again).
    struct Case {
        const char* key;
        std::function<void(bool*)> watch;
        std::function<QWidget*()> shown;
    };
    const Case cases[] = {
        {"Set", [&](bool* s) { CloseWhenShown<dlgSet>(&w, s); },
         [&] { return static_cast<QWidget*>(w.SettingsDialog()); }},
        {"Change", [&](bool* s) { CloseWhenShown<dlgImport>(&w, s); },
         [&] { return static_cast<QWidget*>(w.ImportWindow()); }},
        {"Mail", [&](bool* s) { CloseWhenShown<dlgMail>(&w, s); },
         [&] { return static_cast<QWidget*>(w.MailWindow()); }},
        {"Server", [&](bool* s) { CloseWhenShown<dlgServer>(&w, s); },
         [&] { return static_cast<QWidget*>(w.ServerWindow()); }},
        {"Comm", [&](bool* s) { CloseWhenShown<frmComm>(&w, s); },
         [&] { return static_cast<QWidget*>(w.CommWindow()); }},
    };
    for (const Case& c : cases) {
        bool seen = false;
        c.watch(&seen);
        w.tbTop_ButtonClick(c.key);
        FONEL_WAIT_FOR(seen, fonel::test::kEventWaitMs);
        ASSERT_NE(c.shown(), nullptr) << c.key;
        FONEL_WAIT_FOR(!c.shown()->isVisible(), fonel::test::kEventWaitMs);
    }
    Key(txt, Qt::Key_F1);
    EXPECT_EQ(helpShown, 1);
    EXPECT_EQ(w.Entry().NoteText(), melody) << "the windows leave the melody alone";
    for (const auto& a : prompt.asked)
        ADD_FAILURE() << "unexpected message: " << QString::fromStdU16String(a.text).toStdString();
}
