// In the running program: the song in the editor is written into slot 2 of
// the simulated Type-S handset from the cable window, then read back from
// it into the music box, and the melody comes back as it went.
#include "../WaitFor.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel;
using namespace fonel::test;

namespace {

TEST(TransferSWindowTest, WriteThenReadGivesBackTheSameMelody) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path ini = IniPathIn(fs::path(QFile::encodeName(home.path()).toStdString()));

    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    IniFile::WriteValue(ini, kCommSection, u"COM1", FromUtf8(handset.SlavePath()));

    ScriptedPrompt prompt;
    PinPrompts pins(prompt);
    MemorySecretStore store;
    auto ctx = fonel::test::MakeContext(home.path(), pins, &store);
    HandsetSim sim(Family::S);
    sim.shown = [&] { return pins.shown.load(); };
    {
        frmFonel w(*ctx);
        RecordingMidiOut midi;
        LoadQuietly(w, midi);

        const QString melody = QStringLiteral("C中ド D中レ E高ミ B.高シ I. A中ソ# D.中ラ G ");
        w.Box().NameLabel()->setText(QStringLiteral("ケーブル曲"));
        w.Entry().Txt()->setPlainText(melody);

        frmComm* c = OpenCableWindow(w);
        ASSERT_NE(c, nullptr);
        const CommControls ui(c);
        c->SetTiming(EndsOnSilence());  // the Type-S data ends on a silence
        ui.cmbPort->setCurrentIndex(0);
        ui.cmbMNo->setCurrentIndex(1);  // 着信音２
        ui.cmb->setCurrentIndex(0);     // identification decides
        ui.txtPass->setText("");

        // The write: the handset keeps what it is sent in slot 2.
        handset.Script(sim.Write(2));
        handset.Start();
        QTest::mouseClick(ui.cmdRead[1], Qt::LeftButton);
        FONEL_WAIT_FOR(!c->Busy(), kLiveMs);
        ASSERT_TRUE(handset.WaitEndsWith(HexBytes("D1 06 0F 0F 1F 07 0D")));
        ASSERT_TRUE(ui.txtLog->toPlainText().contains(QStringLiteral("♪♪♪ 送信完了 ♪♪♪")))
            << ui.txtLog->toPlainText().toStdString();
        EXPECT_EQ(ui.cmb->currentText().left(6), QStringLiteral("Type-S"));
        EXPECT_EQ(hs::TuneText(hs::TypeSTune(sim.S[2][1])), melody.toStdU16String());

        // The read of the same slot: the handset answers with what it keeps.
        w.Entry().Txt()->setPlainText(QString());
        handset.Script(sim.Read(2));
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        FONEL_WAIT_FOR(!c->Busy(), kLiveMs);
        ASSERT_TRUE(handset.WaitEndsWith(HexBytes("D1 06 0F 0F 1F 07 0D")));
        handset.Stop();
        EXPECT_TRUE(ui.txtLog->toPlainText().contains(QStringLiteral("完了")));
        EXPECT_EQ(handset.Faults(), std::vector<std::string>{});

        EXPECT_EQ(w.Box().NameLabel()->text(), QStringLiteral("ケーブル曲"))
            << "the title came back from the handset";
        EXPECT_EQ(w.Entry().NoteText(), melody);
        c->close();
    }
}

}  // namespace
