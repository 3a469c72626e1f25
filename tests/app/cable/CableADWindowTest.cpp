// A Type-AD read in the running program: the cable window reads the
// simulated handset, and the song and its second part join the music box.
#include "../WaitFor.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "../../core/cable/CableTestSupport.h"
#include "../ModalAnswer.h"
#include "CommControls.h"
#include "HandsetSim.h"
#include "TransferRig.h"
#include "cable/frmComm.h"
#include "melody/NoteEntryPanel.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMName.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel::test;
using fonel::test::hs::ParseTune;
using fonel::test::hs::Sjis;

namespace {

// The simulated handset holds a song in slot 1 and a two-part song in slot 2, and the read is of
// slot 2, so the store must take that slot's song and its second part and leave slot 1's song out.
TEST(CableADWindowTest, TypeADReadAddsTheSongToTheMusicBox) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // QFile::encodeName gives the folder's local 8-bit form, so a non-ASCII temporary path
    // survives the conversion to a filesystem path.
    const fs::path root(QFile::encodeName(home.path()).toStdString());
    const fs::path ini = fonel::IniPathIn(root);

    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    HandsetSim sim(Family::AD);
    // Each slot holds a Shift JIS name, a number and three event lists; here only the first list
    // is filled, while slot 2 fills two, which is what gives it a second part.
    sim.AD[1] = {Sjis(u"前の曲"), 1, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
    sim.AD[2] = {Sjis(u"ＡＤの歌"),
                 2,
                 {hs::EventsAD(ParseTune(u"C中ド D中レ E中ミ ")), hs::EventsAD(ParseTune(u"B低ソ ")), {}}};
    // The handset is scripted with the simulator's exchange for reading slot 2 before it starts,
    // so it answers only that read.
    handset.Script(sim.Read(2));
    handset.Start();
    // COM1 names the pty's slave side, which is the port the cable window opens.
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1", fonel::FromUtf8(handset.SlavePath()));
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"MELODYNO", u"1");

    fonel::ScriptedPrompt prompt;
    MemorySecretStore secrets;
    auto ctx = fonel::test::MakeContext(home.path(), prompt, &secrets);
    {
        frmFonel w(*ctx);
        fonel::RecordingMidiOut midi;
        LoadQuietly(w, midi);
        w.show();
        frmComm* c = OpenCableWindow(w);
        ASSERT_NE(c, nullptr);
        const CommControls ui(c);
        // PtyTiming keeps the waits long enough that none runs out on a slow machine.
        c->SetTiming(PtyTiming());
        // The cable window is expected to open with its slot box at index 1, taken from the
        // MELODYNO value written to the ini above.
        ASSERT_EQ(ui.cmbMNo->currentIndex(), 1);

        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        // The click starts the transfer; the test waits until the window is no longer busy or
        // kLiveMs passes, and keeps the log to print with any failed check.
        FONEL_WAIT_FOR(!c->Busy(), kLiveMs);
        const std::string log = ui.txtLog->toPlainText().toStdString();

        // The second song is the slot's: it and its second part are stored.
        ASSERT_GE(w.Box().FindRow("ＡＤの歌"), 0) << log;
        // The second part is stored under the title with "-Sub1" appended, while slot 1's song
        // must not appear at all.
        ASSERT_GE(w.Box().FindRow("ＡＤの歌-Sub1"), 0) << log;
        EXPECT_EQ(w.Box().FindRow("前の曲"), -1);
        EXPECT_EQ(w.Box().NameLabel()->text(), "ＡＤの歌");
        EXPECT_EQ(w.Entry().NoteText().toStdU16String(), u"C中ド D中レ E中ミ ");
        const fonel::SongRow song = fonel::SongStore(root).ReadRow(u"ＡＤの歌");
        // The stored header carries the tempo and a From text naming the detected type.
        EXPECT_EQ(song.Header.Tenpo, u"150");
        EXPECT_EQ(song.Header.From, u"Type-AD [F208,F502i]");
        EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"ＡＤの歌-Sub1"), u"B低ソ ");
        EXPECT_EQ(ui.cmb->currentText().left(7), "Type-AD");
        // The detected type is shown in the combo box and also written back to the ini as TYPE.
        EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-AD");
        EXPECT_NE(log.find("完了"), std::string::npos) << log;
        // "1F 07 0D" is the end frame the program sends to close the exchange; the handset must
        // have received it last.
        EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
        c->close();
    }
    handset.Stop();
}

// A read of three parts whose "-Sub1" name is taken: the main window closes
// (a session logout) while the rename dialog asks for a new name, and the
// dialog is answered afterwards, or the window is destroyed with its
// dialog. Whatever the answer, the run has ended there: no part is stored,
// the song that held the name stays, and the log does not end as if the
// read had been stored.
TEST(CableADWindowTest, TheMainWindowClosesInTheRenameDialog) {
    // The button is the index given to cmdEnd_Click: 2 renames, 1 overwrites, 0 discards, and -1
    // answers nothing because the window is deleted instead.
    const struct {
        const char* what;
        int button;  // of the rename dialog; -1: the window is destroyed with it
    } cases[] = {
        {"renamed", 2},
        {"overwrite", 1},
        {"discarded", 0},
        {"destroyed", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const fs::path root(QFile::encodeName(home.path()).toStdString());
        const fs::path ini = fonel::IniPathIn(root);
        {
            // A song already named 三部-Sub1 is stored first, so the read's second part meets a
            // taken name and the rename dialog comes up.
            fonel::SongStore store(root);
            store.EnsureFolders();
            ASSERT_TRUE(store.SaveSong(u"三部-Sub1", u"1", {}, u"F中フ ", {}, fonel::DefaultFamilyTextMaker())
                            .songWritten);
        }

        PtyHandset handset;
        ASSERT_TRUE(handset.ok());
        HandsetSim sim(Family::AD);
        // Three event lists give the title part plus 三部-Sub1 and 三部-Sub2.
        sim.AD[1] = {Sjis(u"三部"),
                     2,
                     {hs::EventsAD(ParseTune(u"C中ド D中レ ")), hs::EventsAD(ParseTune(u"E中ミ ")),
                      hs::EventsAD(ParseTune(u"B低ソ "))}};
        handset.Script(sim.Read(1));
        handset.Start();
        fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1", fonel::FromUtf8(handset.SlavePath()));

        fonel::ScriptedPrompt prompt;
        MemorySecretStore secrets;
        auto ctx = fonel::test::MakeContext(home.path(), prompt, &secrets);
        {
            // The window is held by a unique_ptr so the destroy case can give it up to deleteLater
            // from inside the dialog, and the QPointers show when the main window and the cable
            // window are gone.
            auto owned = std::make_unique<frmFonel>(*ctx);
            frmFonel& w = *owned;
            const QPointer<frmFonel> window(&w);
            fonel::RecordingMidiOut midi;
            LoadQuietly(w, midi);
            w.SetQuitOnUnload(false);
            w.show();
            const QPointer<frmComm> com = OpenCableWindow(w);
            ASSERT_FALSE(com.isNull());
            const CommControls ui(com);
            com->SetTiming(PtyTiming());

            bool asked = false;
            std::string askedFor;
            // When the dialog is up, the handler notes the proposed name and closes the main
            // window before answering, so the close always lands while the dialog is open.
            AnswerModal<dlgMName>(
                &w,
                [&](dlgMName* d) {
                    askedFor = Ctl<QLineEdit>(d, "txtName")->text().toStdString();
                    w.close();
                    if (c.button < 0) {
                        // release() keeps the unique_ptr from deleting the window a second time;
                        // deleteLater destroys it, and the dialog with it, once control returns to
                        // the event loop.
                        owned.release()->deleteLater();
                        return;
                    }
                    // Even a rename to a free name must not store the part, because the run has
                    // already ended with the close.
                    if (c.button == 2) Ctl<QLineEdit>(d, "txtName")->setText("三部-Sub1 (2)");
                    d->cmdEnd_Click(c.button);
                },
                &asked);
            QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
            // In the destroy case com itself disappears, so the test waits for the main window's
            // pointer to clear instead of polling Busy.
            if (c.button < 0) {
                // The cable window goes with the main window, once its transfer has ended.
                FONEL_WAIT_FOR(window.isNull(), kLiveMs);
                EXPECT_TRUE(com.isNull());
                ASSERT_TRUE(asked);
                EXPECT_EQ(askedFor, "三部-Sub1");
            } else {
                FONEL_WAIT_FOR(!com->Busy(), kLiveMs);
                const std::string log = ui.txtLog->toPlainText().toStdString();
                ASSERT_TRUE(asked) << log;
                EXPECT_EQ(askedFor, "三部-Sub1");
                EXPECT_FALSE(w.isVisible()) << "the main window has closed";
                EXPECT_EQ(log.find("書込み中．．．完了"), std::string::npos) << log;
                EXPECT_NE(com->LastResult().outcome, fonel::TransferOutcome::Done);
                EXPECT_TRUE(com->LastResult().stored.empty());
            }
            EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
        }
        // Once the windows are gone, no name from the run exists, the rename target included, and
        // the song that already held 三部-Sub1 keeps its melody.
        const fonel::SongStore songs(root);
        for (const char16_t* name : {u"三部", u"三部-Sub2", u"三部-Sub1 (2)"})
            EXPECT_FALSE(songs.SongExists(name)) << fonel::ToUtf8(name) << " was stored";
        EXPECT_EQ(songs.LoadMusic(u"三部-Sub1"), u"F中フ ") << "the song that held the name";
        // The handset is stopped inside the loop, so each case gets a fresh pty.
        handset.Stop();
    }
}

}  // namespace
