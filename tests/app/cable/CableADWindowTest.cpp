// A Type-AD read in the running program: the cable window reads the
// simulated handset, and the song and its second part join the music box.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "../../core/cable/CableTestSupport.h"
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
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel::test;
using fonel::test::hs::ParseTune;
using fonel::test::hs::Sjis;

namespace {

TEST(CableADWindowTest, TypeADReadAddsTheSongToTheMusicBox) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path root(QFile::encodeName(home.path()).toStdString());
    const fs::path ini = fonel::IniPathIn(root);

    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    HandsetSim sim(Family::AD);
    sim.AD[1] = {Sjis(u"前の曲"), 1, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
    sim.AD[2] = {Sjis(u"ＡＤの歌"),
                 2,
                 {hs::EventsAD(ParseTune(u"C中ド D中レ E中ミ ")), hs::EventsAD(ParseTune(u"B低ソ ")), {}}};
    handset.Script(sim.Read(2));
    handset.Start();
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
        c->SetTiming(PtyTiming());
        ASSERT_EQ(ui.cmbMNo->currentIndex(), 1);

        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c->Busy(), kLiveMs);
        const std::string log = ui.txtLog->toPlainText().toStdString();

        // The second song is the slot's: it and its second part are stored.
        ASSERT_GE(w.Box().FindRow("ＡＤの歌"), 0) << log;
        ASSERT_GE(w.Box().FindRow("ＡＤの歌-Sub1"), 0) << log;
        EXPECT_EQ(w.Box().FindRow("前の曲"), -1);
        EXPECT_EQ(w.Box().NameLabel()->text(), "ＡＤの歌");
        EXPECT_EQ(w.Entry().NoteText().toStdU16String(), u"C中ド D中レ E中ミ ");
        const fonel::SongRow song = fonel::SongStore(root).ReadRow(u"ＡＤの歌");
        EXPECT_EQ(song.Header.Tenpo, u"150");
        EXPECT_EQ(song.Header.From, u"Type-AD [F208,F502i]");
        EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"ＡＤの歌-Sub1"), u"B低ソ ");
        EXPECT_EQ(ui.cmb->currentText().left(7), "Type-AD");
        EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-AD");
        EXPECT_NE(log.find("完了"), std::string::npos) << log;
        EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
        c->close();
    }
    handset.Stop();
}

}  // namespace
