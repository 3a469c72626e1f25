// In the running program: the song in the editor is written into slot 2 of
// the simulated Type-S handset from the cable window, then read back from
// it into the music box, and the melody comes back as it went.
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
#include "HandsetScriptsSAA.h"
#include "PtyHandset.h"
#include "cable/frmComm.h"
#include "codecs/CodecCommon.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel;
using namespace fonel::test;

namespace {

// The frame that starts with start, as long as its own length fields say.
Bytes FrameAt(const Bytes& sent, const Bytes& start, std::size_t from, bool header) {
    const std::size_t at = Find(sent, start, from);
    if (at == kNotFound) return {};
    // Header frame: 10 + T + 4 nibble pairs; data frame: 10 + the 2N pair + 4N.
    const int v = GetPair(sent, at + 10);
    const std::size_t len = header ? 10 + 10 + 2 * static_cast<std::size_t>(GetPair(sent, at + 18))
                                   : 12 + 2 * static_cast<std::size_t>(v);
    if (v < 0 || at + len > sent.size()) return {};
    return Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + len));
}

TEST(TransferSWindowTest, WriteThenReadGivesBackTheSameMelody) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path ini = IniPathIn(fs::path(QFile::encodeName(home.path()).toStdString()));

    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    IniFile::WriteValue(ini, kCommSection, u"COM1", FromUtf8(handset.SlavePath()));

    ScriptedPrompt prompt;
    MemorySecretStore store;
    auto ctx = fonel::test::MakeContext(home.path(), prompt, &store);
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
        c->SetTiming(CommTiming{}.Scaled(0.05));
        ui.cmbPort->setCurrentIndex(0);
        ui.cmbMNo->setCurrentIndex(1);  // 着信音２
        ui.cmb->setCurrentIndex(0);     // identification decides
        ui.txtPass->setText("");

        // The write.
        Steps write = IdentifySteps(Signature::TypeS);
        write += OpeningSteps(true);
        write += HandsetPinSteps();
        write += WriteSOSteps(2, 0x07);
        handset.Script(write);
        handset.Start();
        QTest::mouseClick(ui.cmdRead[1], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c->Busy(), 20000);
        handset.Stop();
        ASSERT_TRUE(ui.txtLog->toPlainText().contains(QStringLiteral("♪♪♪ 送信完了 ♪♪♪")))
            << ui.txtLog->toPlainText().toStdString();
        EXPECT_EQ(ui.cmb->currentText().left(6), QStringLiteral("Type-S"));
        const Bytes sent = handset.Received();
        SlotFrames kept;
        kept.head = FrameAt(sent, HexBytes("D1 06 0F 05 01 00 00 06 00 09"), 0, true);
        kept.data = FrameAt(sent, HexBytes("D1 06 0F 05 01 00 00 06 00 0A"), 0, false);
        ASSERT_FALSE(kept.head.empty());
        ASSERT_FALSE(kept.data.empty());

        // The read of the same slot: the handset answers with what it keeps.
        w.Entry().Txt()->setPlainText(QString());
        Steps read = IdentifySteps(Signature::TypeS);
        read += OpeningSteps(false);
        read += SpeedAndPinSteps();
        read += ReadSOSteps(2, 0x07, kept);
        handset.Script(read);
        handset.Start();
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c->Busy(), 20000);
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
