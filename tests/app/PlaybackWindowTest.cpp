/*
 * Tests of playback in the main window on a temporary store. MakeWindow swaps in a MIDI port list
 * whose one entry makes a RecordingMidiOut, and a chord player that only records the paths it is
 * given, so what would sound and what would be played can be checked without a device. Timer1 is
 * stepped by hand unless a case sets onThread first. The cases cover F4 play and stop, edits
 * refused while playing, the staff cursor, family views, chord previews of selected songs, the
 * standalone MIDI player taking the output, held keys, and song files left untouched by playback.
 */
#include "WaitFor.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "Controls.h"
#include "melody/Music.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/MidiFile.h"
#include "songstore/PlaybackPart.h"
#include "songstore/dlgMidiPlay.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/EventWait.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

// Each case gets its own temporary home; the context is made on first use, so a case may write
// songs into the store before MakeWindow loads them.
class PlaybackWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }

    // Every replacement is set before Form_Load, since the load runs the "OpenMidi" step and opens
    // port 0 through the recording factory. Each output the factory makes is also kept in outputs,
    // including one opened later by the player dialog.
    std::unique_ptr<frmFonel> MakeWindow() {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->Playback().SetOnThread(onThread);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this] {
            p->Midi().SetEntries({{QStringLiteral("(標準)"), [this] {
                                       auto m = std::make_unique<fonel::RecordingMidiOut>();
                                       outputs.push_back(m.get());
                                       return std::unique_ptr<fonel::MidiOut>(std::move(m));
                                   }}});
            p->Entry().OpenMidiPort(0);
        });
        w->Playback().SetMidiPlayer([this](const QString& path) { played << path; });
        w->Form_Load();
        return w;
    }
    // An ASSERT failing here ends only this helper, not the calling case.
    void PutSong(const std::u16string& name, const std::u16string& music, const std::u16string& tempo) {
        fonel::IniFile f(Root() / "log" / (fonel::ToUtf8(name) + ".ini"));
        f.Set(u"曲情報", u"Name", name);
        f.Set(u"曲情報", u"Music", music);
        f.Set(u"曲情報", u"Tenpo", tempo);
        f.Set(u"曲情報", u"Neiro", u"0");
        ASSERT_TRUE(f.Save());
    }
    // Holds only while the window owns an output from the recording factory; while dlgMidiPlay is
    // open the window's output is null.
    fonel::RecordingMidiOut* Out(frmFonel* w) { return static_cast<fonel::RecordingMidiOut*>(w->MidiOut()); }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    std::vector<fonel::RecordingMidiOut*> outputs;
    QStringList played;
    // Read by MakeWindow, so a case must set it before calling MakeWindow.
    bool onThread = false;  // the cases step Timer1 by hand
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

TEST_F(PlaybackWindow, F4PlaysAndStopsAndRefusesEditsMeanwhile) {
    auto w = MakeWindow();
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ "));
    QTest::keyClick(w.get(), Qt::Key_F4);
    ASSERT_TRUE(w->Playback().IsPlaying());
    EXPECT_EQ(w->PlayButton()->text(), QStringLiteral("停止 F4"));

    // One tick sounds the first token's note-on (72 for C中ド) and selects that token in the text.
    w->Playback().Timer1_Timer();  // first token
    EXPECT_EQ(Out(w.get())->messages.back(), fonel::MidiNoteOn(72));
    EXPECT_EQ(w->Entry().Txt()->SelectedText(), QStringLiteral("C中ド"));

    const QString before = w->Entry().NoteText();
    // Typing a digit and Backspace would both change the text if playback let them through.
    QTest::keyClick(w.get(), Qt::Key_1);
    QTest::keyClick(w.get(), Qt::Key_Backspace);
    EXPECT_EQ(w->Entry().NoteText(), before) << "no edits while playing";
    // Combo index 2 is the family view the later cases switch to; while playing the switch is
    // refused.
    w->KeyView().Combo()->setCurrentIndex(2);
    w->KeyView().cmb_Click();
    EXPECT_NE(w->EditArea()->currentWidget(), w->KeyView().Panel()) << "no view switch while playing";

    // Stopping sends the note-off for the note still sounding, so nothing hangs on the output.
    QTest::keyClick(w.get(), Qt::Key_F4);
    EXPECT_FALSE(w->Playback().IsPlaying());
    EXPECT_EQ(Out(w.get())->messages.back(), fonel::MidiNoteOff(72)) << "stop ends the note";
    EXPECT_EQ(w->PlayButton()->text(), QStringLiteral("再生 F4"));
}

// On the sequencer's thread the notes sound without the window ticking and
// the window follows the token being played.
TEST_F(PlaybackWindow, SequencerThreadPlaysAndTheWindowFollows) {
    onThread = true;
    auto w = MakeWindow();
    w->Entry().Txt()->setPlainText(QStringLiteral("E中ド E中レ E中ミ "));
    // Set after the window is made, before play starts, so the sequencer thread reads it for this
    // run.
    w->Prefs().gTenpoUnit = 0.02;
    w->Playback().PlayStop();
    ASSERT_TRUE(w->Playback().IsPlaying());
    fonel::RecordingMidiOut* out = Out(w.get());
    // Every token the sequencer reads is selected in turn.
    QStringList selected;
    // Every selection change is recorded, so the order in which the sequencer reached the tokens
    // can be checked afterwards.
    QObject::connect(w->Entry().Txt(), &NoteTextView::selectionChanged, w.get(),
                     [&] { selected << w->Entry().Txt()->SelectedText(); });
    FONEL_WAIT_FOR(selected.contains(QStringLiteral("E中ミ")), fonel::test::kEventWaitMs);
    w->Playback().PlayStop();
    EXPECT_FALSE(w->Playback().IsPlaying());
    // E中レ must have been selected, and before E中ミ, showing the window followed the tokens in
    // order.
    const qsizetype re = selected.indexOf(QStringLiteral("E中レ"));
    EXPECT_GE(re, 0) << selected.join(' ').toStdString();
    EXPECT_LT(re, selected.indexOf(QStringLiteral("E中ミ"))) << selected.join(' ').toStdString();
    int ons = 0;
    // The status byte sits in the low byte of each message; a high nibble of 0x90 is a note-on on
    // any channel, and three tokens need at least three.
    for (std::uint32_t m : out->messages) ons += (m & 0xF0) == 0x90;
    EXPECT_GE(ons, 3);
    // The sequencer's thread has ended: what the window still has queued
    // sounds nothing either.
    const size_t after = out->messages.size();
    // Posted events still queued from the thread are delivered here, and none of them may add a
    // message.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(out->messages.size(), after) << "nothing sounds after the stop";
}

TEST_F(PlaybackWindow, StaffCursorFollowsInTheStaffView) {
    auto w = MakeWindow();
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ E中ミ "));
    w->Entry().RefreshMusic();
    w->KeyView().Combo()->setCurrentIndex(1);
    w->KeyView().cmb_Click();
    ASSERT_EQ(w->EditArea()->currentWidget(), w->Entry().Staff());
    // Puts the staff cursor on the first note before play starts.
    w->Entry().FindOnpuPos(0);
    w->Playback().PlayStop();
    ASSERT_TRUE(w->Playback().IsPlaying());
    std::vector<int> cursor;
    for (int i = 0; i < 6; ++i) {
        w->Playback().Timer1_Timer();
        cursor.push_back(w->Entry().Staff()->CurPos());
    }
    // The cursor stays on each note for two ticks: ticks 1 and 2 show note 0, 3 and 4 note 1, 5
    // and 6 note 2.
    EXPECT_EQ(cursor, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    w->Playback().PlayStop();
}

TEST_F(PlaybackWindow, FamilyViewPlaysWhatTheHandsetGetsAndRestoresTheText) {
    auto w = MakeWindow();
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ "));
    w->KeyView().Combo()->setCurrentIndex(2);
    w->KeyView().cmb_Click();
    w->Playback().PlayStop();
    ASSERT_TRUE(w->Playback().IsPlaying());
    w->Playback().Timer1_Timer();
    // Only the low byte is compared: 0x90 is a note-on on channel 0.
    EXPECT_EQ(Out(w.get())->messages.back() & 0xFF, 0x90u);
    w->Playback().PlayStop();
    // After the stop the text is the user's own again and the family view is still shown.
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("C中ド D中レ "));
    EXPECT_EQ(w->EditArea()->currentWidget(), w->KeyView().Panel());
}

TEST_F(PlaybackWindow, ChordPreviewOfTwoSongsKeepsUnsavedEdits) {
    fs::create_directories(Root() / "log");
    PutSong(u"aa", u"C中ド ", u"120");
    PutSong(u"bb", u"C中レ ", u"60");
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().RowCount(), 2);
    w->Entry().Txt()->setPlainText(QStringLiteral("E中ミ E中ミ "));  // unsaved edit of the current song
    const QString edited = w->Entry().NoteText();
    // With two rows selected, PlayStop starts no live playback; it writes one file and hands its
    // path to the player.
    for (int i = 0; i < 2; ++i) w->Box().SetRowSelected(i, true);
    w->Playback().PlayStop();
    EXPECT_FALSE(w->Playback().IsPlaying());
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(w->Entry().NoteText(), edited);

    QFile f(played[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray b = f.readAll();
    // The written file is read back as MIDI; timeUs / 1000 gives each note-on's start in
    // milliseconds.
    auto song = fonel::ReadMidiFile(fonel::Bytes(b.begin(), b.end()));
    ASSERT_TRUE(song.has_value());
    std::vector<std::pair<int, std::int64_t>> ons;  // note, ms
    for (const auto& e : song->events)
        if ((e.status & 0xF0) == 0x90) ons.push_back({e.data1, e.timeUs / 1000});
    // the current song is heard as edited (two sixteenths 中ミ at 120), the other as stored
    EXPECT_EQ(ons, (std::vector<std::pair<int, std::int64_t>>{{76, 0}, {74, 0}, {76, 125}}));
    // The score the chord was made from is also left in the store.
    EXPECT_TRUE(fs::exists(Root() / "Fonel.mml"));
}

TEST_F(PlaybackWindow, EmptyChordScoreIsNothingToPlay) {
    fs::create_directories(Root() / "log");
    PutSong(u"aa", u"C中ド ", u"120");
    PutSong(u"bb", u"C中レ ", u"120");
    auto w = MakeWindow();
    // The songs are removed after the window has listed them, so the rows stay selectable while
    // the score built from them is empty.
    fs::remove(Root() / "log" / "aa.ini");
    fs::remove(Root() / "log" / "bb.ini");
    for (int i = 0; i < 2; ++i) w->Box().SetRowSelected(i, true);
    size_t asked = prompt.asked.size();
    w->Playback().PlayStop();
    EXPECT_TRUE(played.isEmpty());
    // An empty score is neither played nor reported.
    EXPECT_EQ(prompt.asked.size(), asked) << "no error box";
}

TEST_F(PlaybackWindow, MidiPlayerHoldsTheOutputWhileOpen) {
    auto w = MakeWindow();
    fonel::MidiSong song;
    song.events.push_back({0, 0, 0x90, 60, 100, 0, 1});
    song.events.push_back({480, 0, 0x80, 60, 0, 0, 1});
    const QString path = QString::fromStdString((Root() / "Fonel.mid").string());
    // A single note 60, on at tick 0 and off at tick 480, written whole so the dialog never reads
    // a part-written file.
    ASSERT_TRUE(fonel::WriteFileAtomic(Root() / "Fonel.mid", fonel::WriteMidiFile(song)));
    {
        dlgMidiPlay dlg(w.get(), w->Context(), path);
        EXPECT_TRUE(dlg.Opened());
        // While the dialog is open it holds the output and the window has none.
        EXPECT_EQ(w->MidiOut(), nullptr) << "live sound gives the output up";
        EXPECT_EQ(Ctl<QScrollBar>(&dlg, "PosBar")->maximum(), 500);
        dlg.Timer1_Timer();
        ASSERT_NE(dlg.Output(), nullptr);
        // The dialog's output comes from the same recording factory, so its first message can be
        // checked after one tick.
        EXPECT_EQ(static_cast<fonel::RecordingMidiOut*>(dlg.Output())->messages.front() & 0xFF, 0x90u);
        dlg.cmdPlay_ButtonClick("Stop");
        EXPECT_EQ(Ctl<QLabel>(&dlg, "stsMode")->text(), QStringLiteral("stopped"));
        dlg.reject();
    }
    EXPECT_NE(w->MidiOut(), nullptr) << "the output is back after the player closed";

    const size_t asked = prompt.asked.size();
    {
        // A path that does not exist: the dialog does not open and its position bar has no range.
        dlgMidiPlay missing(w.get(), w->Context(), path + "x");
        EXPECT_FALSE(missing.Opened());
        EXPECT_EQ(Ctl<QScrollBar>(&missing, "PosBar")->maximum(), 0);
    }
    // The failure message is checked after the dialog's scope ends, and only one message is
    // expected.
    ASSERT_EQ(prompt.asked.size(), asked + 1);
    EXPECT_NE(prompt.asked.back().text.find(u"和音の再生に失敗しました。"), std::u16string::npos);
}

// X11 tells auto-repeat only when it has already read the next event; a
// release and a press of one key at the same moment are the key held.
TEST_F(PlaybackWindow, HeldNoteKeyEntersOneNoteInEveryInputSoundMode) {
    auto w = MakeWindow();
    // Events go straight to the note text with a chosen timestamp, so a release and a press can
    // share one moment as X11 auto-repeat delivers them.
    auto send = [&](QEvent::Type t, quint64 time) {
        QKeyEvent e(t, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        e.setTimestamp(time);
        QApplication::sendEvent(w->Entry().Txt(), &e);
    };
    for (int mode : {0, 1, 2}) {
        w->Prefs().InpuOn = mode;
        w->Entry().Txt()->setPlainText(QString());
        w->Entry().Txt()->setFocus();
        send(QEvent::KeyPress, 1000);
        // Eight release-and-press pairs at 1500, 1540 … 1780, each pair at one time, must read as
        // the key still held.
        for (quint64 t = 1500; t < 1800; t += 40) {
            send(QEvent::KeyRelease, t);
            send(QEvent::KeyPress, t);
        }
        send(QEvent::KeyRelease, 2000);
        EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("D中ド ")) << "mode " << mode;
        // Typed again after the release (whether or not the window has run
        // the held-back key-up yet), it is a second note.
        send(QEvent::KeyPress, 2100);
        send(QEvent::KeyRelease, 2150);
        EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("D中ド D中ド ")) << "mode " << mode;
        // Lets any held-back key-up run before the next mode starts from an empty text.
        QCoreApplication::processEvents();
    }
}

namespace {

// The whole file as raw bytes, so a song file is compared byte for byte with what was saved.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// A family view plays what it reads back from the key text ("D中ド I D中レ
// D中ミ" for Type-A), never the song: closing, a click in the music box and a
// hand-over during playback all leave every song file as the user saved it.
TEST_F(PlaybackWindow, FamilyViewPlaybackNeverReachesASongFile) {
    enum Case { Close, Click, HandOver };
    for (Case c : {Close, Click, HandOver}) {
        fs::remove_all(Root() / "log");
        fs::create_directories(Root() / "log");
        PutSong(u"aa", u"C中ド D中レ E中ミ ", u"120");
        PutSong(u"bb", u"E中ミ ", u"120");
        // Taken before the window opens, as the user saved them.
        const std::string aa = Bytes(Root() / "log/aa.ini"), bb = Bytes(Root() / "log/bb.ini");
        prompt.asked.clear();
        prompt.answers.clear();
        auto w = MakeWindow();
        ASSERT_EQ(w->Box().NameLabel()->text(), QStringLiteral("aa"));
        w->KeyView().Combo()->setCurrentIndex(2);
        w->KeyView().cmb_Click();
        w->Playback().PlayStop();
        ASSERT_TRUE(w->Playback().IsPlaying()) << c;
        // In the family view the text shown while playing is the read-back key text, not the
        // stored song.
        ASSERT_NE(w->Entry().NoteText(), QStringLiteral("C中ド D中レ E中ミ ")) << "the read-back text plays";
        EXPECT_FALSE(w->Box().List()->isEnabled()) << c;
        EXPECT_FALSE(w->KeyView().Combo()->isEnabled()) << c;
        // Row 1 is the song "bb" in the list.
        const int other = 1;
        switch (c) {
            case Close:
                EXPECT_TRUE(w->close());
                EXPECT_FALSE(w->Playback().IsPlaying());
                EXPECT_TRUE(prompt.asked.empty()) << "the user's own text is unchanged";
                break;
            case Click:
                // The list is disabled while playing, so this click selects nothing.
                QTest::mouseClick(w->Box().List()->viewport(), Qt::LeftButton, {},
                                  w->Box().RowRect(other).center());
                w->Box().SetRowSelected(other, true);
                // Forcing the selection and calling the handler directly still loads no song while
                // playing.
                w->Box().lvwMusicBox_Click();  // even a click that gets through changes nothing
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("aa"));
                w->Playback().PlayStop();
                EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("C中ド D中レ E中ミ "));
                // Once stopped, the same selection loads "bb" with no question, since "aa" was
                // never changed.
                w->Box().SelectRow(other);
                w->Box().lvwMusicBox_Click();
                EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("bb"));
                EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("E中ミ "));
                EXPECT_TRUE(prompt.asked.empty());
                break;
            case HandOver: {
                // A song file laid into log/ as a download, handed over while playback runs.
                fonel::IniFile f(Root() / "log/x.fnl");
                f.Set(u"曲情報", u"Name", u"cc");
                f.Set(u"曲情報", u"Music", u"G中ソ ");
                ASSERT_TRUE(f.Save());
                w->HandOver(QString::fromStdString((Root() / "log/x.fnl").string()));
                EXPECT_TRUE(fs::exists(Root() / "log/x.fnl")) << "waits for the stop";
                EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("aa"));
                w->Playback().PlayStop();
                // The stop lets the waiting hand-over run: the file is taken in, removed, and
                // reported once.
                EXPECT_FALSE(fs::exists(Root() / "log/x.fnl"));
                EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("cc"));
                EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("G中ソ "));
                ASSERT_EQ(prompt.asked.size(), 1u);
                EXPECT_EQ(prompt.asked[0].text, u"ダウンロードした「cc」を読み込みました。");
                break;
            }
        }
        // Whichever case ran, both songs are byte for byte as saved before the window opened.
        EXPECT_EQ(Bytes(Root() / "log/aa.ini"), aa) << c;
        EXPECT_EQ(Bytes(Root() / "log/bb.ini"), bb) << c;
    }
}
