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
#include <QTreeWidget>

#include "../../core/cable/CableTestSupport.h"
#include "CommControls.h"
#include "HandsetScriptsADAC.h"
#include "HandsetStreamsADAC.h"
#include "cable/frmComm.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel::test;

namespace {

TEST(CableADWindowTest, TypeADReadAddsTheSongToTheMusicBox) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path root(QFile::encodeName(home.path()).toStdString());
    const fs::path ini = fonel::IniPathIn(root);

    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    handset.Script(TypeADRead({
        ADSong(u"前の曲", 1, {ADEvents(u"C中ド "), {}, {}}),
        ADSong(u"ＡＤの歌", 2, {ADEvents(u"C中ド D中レ E中ミ "), ADEvents(u"B低ソ "), {}}),
    }));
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
        c->SetTiming(fonel::CommTiming{}.Scaled(0.1));
        ASSERT_EQ(ui.cmbMNo->currentIndex(), 1);

        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        QElapsedTimer t;
        t.start();
        while (c->Busy() && t.elapsed() < 20000) QTest::qWait(20);
        ASSERT_FALSE(c->Busy());
        const std::string log = ui.txtLog->toPlainText().toStdString();

        // The second song is the slot's: it and its second part are stored.
        ASSERT_NE(w.Box().FindMusicItem("ＡＤの歌"), nullptr) << log;
        ASSERT_NE(w.Box().FindMusicItem("ＡＤの歌-Sub1"), nullptr) << log;
        EXPECT_EQ(w.Box().FindMusicItem("前の曲"), nullptr);
        EXPECT_EQ(w.Box().NameLabel()->text(), "ＡＤの歌");
        EXPECT_EQ(w.Entry().NoteText().toStdU16String(), u"C中ド D中レ E中ミ ");
        const fonel::SongRow song = fonel::SongStore(root).ReadRow(u"ＡＤの歌");
        EXPECT_EQ(song.Header.Tenpo, u"150");
        EXPECT_EQ(song.Header.From, u"Type-AD [F208,F502i]");
        EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"ＡＤの歌-Sub1"), u"B低ソ ");
        EXPECT_EQ(ui.cmb->currentText().left(7), "Type-AD");
        EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-AD");
        EXPECT_NE(log.find("完了"), std::string::npos) << log;
        const fonel::Bytes got = handset.Received();
        EXPECT_EQ(fonel::Bytes(got.end() - 3, got.end()), fonel::HexBytes("1F 07 0D"));
        c->close();
    }
    handset.Stop();
}

}  // namespace
