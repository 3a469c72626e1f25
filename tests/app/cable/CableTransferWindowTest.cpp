// A read in the running program: the cable window reads the simulated
// Type-E handset into the music box while the window keeps painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QTreeWidget>

#include "../Controls.h"
#include "../../core/cable/CableTestSupport.h"
#include "CommControls.h"
#include "HandsetScripts.h"
#include "cable/frmComm.h"
#include "codecs/CodecTypeE.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMName.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel::test;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class CableTransferWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        root = fs::path(QFile::encodeName(home.path()).toStdString());
        ini = fonel::IniPathIn(root);
    }

    QTemporaryDir home;
    fs::path root, ini;
    fonel::ScriptedPrompt prompt;
    MemorySecretStore store;
    std::unique_ptr<AppContext> ctx_;
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt, &store);
        return *ctx_;
    }
};

TEST_F(CableTransferWindowTest, TypeEReadFillsTheMusicBoxWhileTheWindowPaints) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    const std::u16string melody = u"C中ド D中レ# E高ミ H B低ソ ";
    const fonel::EncodeResult enc =
        fonel::OnpuToCommTypeE(fonel::MelodyIn{melody, fonel::CommTempo::Whole(144), 1, u""});
    const fonel::Bytes stream = TypeEStream(1, enc.buf);
    // The handset thinks for a while before it sends the slot.
    Steps steps = Greeting(kSigE, 5, fonel::HexBytes("64 03 97 92 99 95 64 04"));
    for (auto& s : OpenStep(false, 9600)) steps.push_back(s);
    steps.push_back(ReadReply(1, CutInto(stream, {9, 20}), 9600, 400));
    steps.push_back(EndFrame(9600));
    handset.Script(steps);
    handset.Start();
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1", fonel::FromUtf8(handset.SlavePath()));
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"TYPE", u"Type-AB");

    frmFonel w(Ctx());
    fonel::RecordingMidiOut midi;
    LoadQuietly(w, midi);
    w.show();
    frmComm* c = OpenCableWindow(w);
    ASSERT_NE(c, nullptr);
    const CommControls ui(c);
    // The receiver's tick (600 ms) outlasts the handset's pause (400 ms).
    c->SetTiming(fonel::CommTiming{}.Scaled(0.2));
    ui.txtPass->setText("7295");
    ASSERT_EQ(ui.cmb->currentText().left(7), "Type-AB");

    PaintCounter counter;
    ui.txtLog->viewport()->installEventFilter(&counter);
    QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    ASSERT_TRUE(c->Busy());

    // While the transfer waits on the handset, a repaint asked for comes
    // within 100 ms, again and again. A window blocked by the wait would not
    // repaint for seconds; a loaded test machine may miss a single beat.
    int measured = 0;
    qint64 slowest = 0;
    std::vector<qint64> waits;
    QElapsedTimer all;
    all.start();
    while (c->Busy() && all.elapsed() < 20000) {
        const int before = counter.paints;
        ui.txtLog->viewport()->update();
        QElapsedTimer t;
        t.start();
        while (counter.paints == before && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        slowest = std::max(slowest, t.elapsed());
        waits.push_back(t.elapsed());
        ++measured;
        QTest::qWait(20);
    }
    ASSERT_FALSE(c->Busy()) << ui.txtLog->toPlainText().toStdString();
    EXPECT_GT(measured, 10);
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() * 9 / 10], 100) << "nine in ten repaints within 100 ms";
    EXPECT_LT(slowest, 1000);

    // The song is in the music box, in the editor and in its file.
    QTreeWidgetItem* row = w.Box().FindMusicItem("着信音１");
    ASSERT_NE(row, nullptr) << ui.txtLog->toPlainText().toStdString();
    EXPECT_EQ(w.Box().NameLabel()->text(), "着信音１");
    EXPECT_EQ(w.Entry().NoteText().toStdU16String(), melody);
    const fonel::SongRow song = fonel::SongStore(root).ReadRow(u"着信音１");
    EXPECT_EQ(song.Header.Tenpo, u"144");
    EXPECT_EQ(song.Header.From, u"Type-E [P207,P601ev,P157,P501i,531G,537G,D101P,EB-PD500S]");
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$")
                    .match(QString::fromStdU16String(song.Header.Date))
                    .hasMatch())
        << fonel::ToUtf8(song.Header.Date);
    EXPECT_EQ(song.Icon, 1);
    EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"着信音１"), melody);

    // The handset got the end frame; the family it turned out to be is saved.
    const fonel::Bytes got = handset.Received();
    EXPECT_EQ(fonel::Bytes(got.end() - 3, got.end()), fonel::HexBytes("1F 07 0D"));
    EXPECT_EQ(ui.cmb->currentText().left(6), "Type-E");
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-E");
    EXPECT_TRUE(ui.cmdRead[0]->isEnabled());
    c->close();
}

// The same read twice in the running window: the second asks for a new name
// in the rename dialog and the first song keeps its melody.
TEST_F(CableTransferWindowTest, SecondReadAsksForANewNameAndKeepsTheFirst) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    handset.Start();
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1", fonel::FromUtf8(handset.SlavePath()));
    frmFonel w(Ctx());
    fonel::RecordingMidiOut midi;
    LoadQuietly(w, midi);
    w.show();
    frmComm* c = OpenCableWindow(w);
    const CommControls ui(c);
    c->SetTiming(fonel::CommTiming{}.Scaled(0.2));

    auto read = [&](const std::u16string& melody) {
        const fonel::Bytes stream = TypeEStream(
            1, fonel::OnpuToCommTypeE(fonel::MelodyIn{melody, fonel::CommTempo::Whole(120), 1, u""}).buf);
        Steps steps = Greeting(kSigE, 5, fonel::HexBytes("64 03 97 92 99 95 64 04"));
        for (auto& s : OpenStep(false, 9600)) steps.push_back(s);
        steps.push_back(ReadReply(1, {stream}, 9600));
        steps.push_back(EndFrame(9600));
        handset.Script(steps);
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    };
    const std::u16string first = u"C中ド D中レ ", second = u"E中ミ ";
    read(first);
    QTRY_VERIFY_WITH_TIMEOUT(!c->Busy(), 20000);
    ASSERT_NE(w.Box().FindMusicItem("着信音１"), nullptr) << ui.txtLog->toPlainText().toStdString();

    // The rename dialog is answered with a new name.
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<dlgMName*>(top);
            if (!d || !d->isVisible()) continue;
            ++shown;
            Ctl<QLineEdit>(d, "txtName")->setText("二曲目");
            Ctl<QPushButton>(d, "cmdEnd", 2)->click();
        }
    });
    answer.start(20);
    read(second);
    QTRY_VERIFY_WITH_TIMEOUT(!c->Busy(), 20000);
    answer.stop();
    EXPECT_EQ(shown, 1) << ui.txtLog->toPlainText().toStdString();
    const fonel::SongStore songs(root);
    EXPECT_EQ(songs.LoadMusic(u"着信音１"), first);
    EXPECT_EQ(songs.LoadMusic(u"二曲目"), second);
    EXPECT_NE(w.Box().FindMusicItem("二曲目"), nullptr);
    EXPECT_EQ(w.Box().NameLabel()->text(), "二曲目");
    c->close();
}

}  // namespace
