// Transfers in the running program: the cable window reads the simulated
// handset into the music box while the window stays responsive, a second
// read asks for a new name, and a transfer ends with the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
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
#include <QTreeWidget>
#include <atomic>

#include "../../core/cable/CableTestSupport.h"
#include "../Controls.h"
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

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};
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
    // The main window with the cable window open on the handset's pty, for
    // Type-E reads (a silence ends their reception).
    frmComm* Open(frmFonel& w) {
        LoadQuietly(w, midi);
        w.show();
        frmComm* c = OpenCableWindow(w);
        c->SetTiming(EndsOnSilence());
        return c;
    }
    void UsePty(const PtyHandset& handset) {
        fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1", fonel::FromUtf8(handset.SlavePath()));
    }

    QTemporaryDir home;
    fs::path root, ini;
    fonel::ScriptedPrompt prompt;
    PinPrompts pins{prompt};
    MemorySecretStore store;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), pins, &store);
        return *ctx_;
    }
};

// While the transfer waits on the handset the window keeps painting: the
// handset sends the slot only after the window has repainted ten times on
// request during the wait. A window blocked by the wait would never let it.
TEST_F(CableTransferWindowTest, TypeEReadFillsTheMusicBoxWhileTheWindowPaints) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    HandsetSim sim(Family::E);
    const std::u16string melody = u"C中ド D中レ# E高ミ H B低ソ ";
    sim.E[1] = hs::TypeEData(144, ParseTune(melody));
    PaintCounter counter;
    std::atomic<int> paintsWhileWaiting{0};
    Steps steps = sim.Read(1);
    for (auto& s : steps)
        if (s.name == "read request") s.until = [&] { return paintsWhileWaiting >= 10; };
    handset.Script(steps);
    handset.Start();
    UsePty(handset);
    fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"TYPE", u"Type-AB");

    frmFonel w(Ctx());
    frmComm* c = Open(w);
    ASSERT_NE(c, nullptr);
    const CommControls ui(c);
    ui.txtPass->setText("7295");
    ASSERT_EQ(ui.cmb->currentText().left(7), "Type-AB");

    ui.txtLog->viewport()->installEventFilter(&counter);
    QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    ASSERT_TRUE(c->Busy());
    // Once the read request is out, each repaint asked for and done counts.
    QElapsedTimer all;
    all.start();
    while (c->Busy() && all.elapsed() < 2 * kLiveMs) {
        const int before = counter.paints;
        ui.txtLog->viewport()->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (counter.paints > before && handset.StepsDone() >= static_cast<int>(steps.size()) - 2)
            ++paintsWhileWaiting;
        QTest::qWait(5);
    }
    ASSERT_FALSE(c->Busy()) << ui.txtLog->toPlainText().toStdString();
    EXPECT_GE(paintsWhileWaiting, 10);

    // The song is in the music box, in the editor and in its file.
    ASSERT_GE(w.Box().FindRow("着信音１"), 0) << ui.txtLog->toPlainText().toStdString();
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
    EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
    EXPECT_EQ(ui.cmb->currentText().left(6), "Type-E");
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-E");
    EXPECT_TRUE(ui.cmdRead[0]->isEnabled());
    EXPECT_EQ(handset.Faults(), std::vector<std::string>{});
    c->close();
}

// The same read twice in the running window: the second asks for a new name
// in the rename dialog and the first song keeps its melody.
TEST_F(CableTransferWindowTest, SecondReadAsksForANewNameAndKeepsTheFirst) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    handset.Start();
    UsePty(handset);
    frmFonel w(Ctx());
    frmComm* c = Open(w);
    const CommControls ui(c);

    HandsetSim sim(Family::E);
    auto read = [&](const std::u16string& melody) {
        sim.E[1] = hs::TypeEData(120, ParseTune(melody));
        handset.Script(sim.Read(1));
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    };
    const std::u16string first = u"C中ド D中レ ", second = u"E中ミ ";
    read(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->Busy(); }, kLiveMs))
        << ui.txtLog->toPlainText().toStdString();
    ASSERT_GE(w.Box().FindRow("着信音１"), 0) << ui.txtLog->toPlainText().toStdString();
    ASSERT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->Busy(); }, kLiveMs))
        << ui.txtLog->toPlainText().toStdString();
    answer.stop();
    EXPECT_EQ(shown, 1) << ui.txtLog->toPlainText().toStdString();
    const fonel::SongStore songs(root);
    EXPECT_EQ(songs.LoadMusic(u"着信音１"), first);
    EXPECT_EQ(songs.LoadMusic(u"二曲目"), second);
    EXPECT_GE(w.Box().FindRow("二曲目"), 0);
    EXPECT_EQ(w.Box().NameLabel()->text(), "二曲目");
    c->close();
}

// A read puts the song it stores into the editor: unsaved changes there are
// asked about first with the question of a received mail, also for a new
// song without a name. Yes saves the song; one without a name cannot be
// saved, so it stays in the editor and the read stores nothing. No lets the
// read song take the editor's place.
TEST_F(CableTransferWindowTest, ReadAsksAboutUnsavedChangesFirst) {
    struct Case {
        const char* name;
        std::u16string song;  // the song in the editor; "" a new one
        fonel::PromptAnswer answer;
        bool stored;              // the read song is stored and shown
        std::u16string songFile;  // the editor's song file afterwards ("" none)
    };
    const std::u16string edited = u"E高ミ D中レ ", read = u"C中ド G ";
    const Case cases[] = {
        {"new song, No", u"", fonel::PromptAnswer::No, true, u""},
        {"new song, Yes", u"", fonel::PromptAnswer::Yes, false, u""},
        {"named song, Yes", u"自作", fonel::PromptAnswer::Yes, true, edited},
        {"named song, No", u"自作", fonel::PromptAnswer::No, true, u"C中ド "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path where(QFile::encodeName(dir.path()).toStdString());
        if (!c.song.empty()) {
            fonel::SongStore store(where);
            store.EnsureFolders();
            ASSERT_TRUE(
                store.SaveSong(c.song, u"1", {}, u"C中ド ", {}, fonel::DefaultFamilyTextMaker()).ok());
        }
        auto ctx = fonel::test::MakeContext(dir.path(), pins, &store);
        PtyHandset handset;
        ASSERT_TRUE(handset.ok());
        HandsetSim sim(Family::E);
        sim.E[1] = hs::TypeEData(120, ParseTune(read));
        handset.Script(sim.Read(1));
        handset.Start();
        fonel::IniFile::WriteValue(fonel::IniPathIn(where), fonel::kCommSection, u"COM1",
                                   fonel::FromUtf8(handset.SlavePath()));
        prompt.asked.clear();
        prompt.answers = {c.answer};
        frmFonel w(*ctx);
        fonel::RecordingMidiOut quiet;
        LoadQuietly(w, quiet);
        w.show();
        ASSERT_EQ(w.Box().SongName().toStdU16String(), c.song);
        w.Entry().Txt()->setPlainText(QString::fromStdU16String(edited));
        frmComm* com = OpenCableWindow(w);
        com->SetTiming(EndsOnSilence());
        const CommControls ui(com);
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !com->Busy(); }, kLiveMs))
            << ui.txtLog->toPlainText().toStdString();
        const std::string log = ui.txtLog->toPlainText().toStdString();

        std::vector<std::u16string> asked;
        for (const auto& a : prompt.asked) asked.push_back(a.text);
        ASSERT_FALSE(asked.empty()) << log;
        EXPECT_EQ(asked[0],
                  u"現在編集中の「" + (c.song.empty() ? u"編集中の曲" : c.song) + u"」を保存しますか？");
        EXPECT_EQ(prompt.asked[0].buttons, fonel::PromptButtons::YesNo);
        const fonel::SongStore songs(where);
        if (c.stored) {
            EXPECT_EQ(asked.size(), 1u) << log;
            EXPECT_EQ(songs.LoadMusic(u"着信音１"), read) << log;
            EXPECT_EQ(w.Box().SongName(), "着信音１");
            EXPECT_EQ(w.Entry().NoteText().toStdU16String(), read);
        } else {
            // The save could not be made: the user is told why, and the
            // melody stays in the editor with nothing stored.
            EXPECT_EQ(asked, (std::vector<std::u16string>{asked[0], u"曲名は必ず入力して下さい。"}));
            EXPECT_FALSE(songs.SongExists(u"着信音１")) << log;
            EXPECT_EQ(w.Box().SongName(), "");
            EXPECT_EQ(w.Entry().NoteText().toStdU16String(), edited);
            EXPECT_NE(ui.txtLog->toPlainText().indexOf(
                          QString::fromStdU16String(std::u16string(fonel::kNotStoredLine))),
                      -1)
                << log;
        }
        if (!c.song.empty()) { EXPECT_EQ(songs.LoadMusic(c.song), c.songFile); }
        EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
        EXPECT_EQ(handset.Faults(), std::vector<std::string>{});
        com->close();
        handset.Stop();
    }
}

// The main window goes away during a transfer (a session logout closes it):
// the transfer ends, asks nothing more and stores nothing. The handset goes
// on only after the window has closed.
TEST_F(CableTransferWindowTest, TransferEndsWithTheMainWindow) {
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "Type-S write at the PIN" : "Type-E read of the slot");
        QTemporaryDir dir;
        auto ctx = fonel::test::MakeContext(dir.path(), pins, &store);
        const fs::path where(QFile::encodeName(dir.path()).toStdString());
        PtyHandset handset;
        ASSERT_TRUE(handset.ok());
        std::atomic<bool> closed{false};
        HandsetSim sim(write ? Family::S : Family::E);
        sim.E[1] = hs::TypeEData(120, ParseTune(u"C中ド "));
        // The PIN is keyed, or the slot sent, once the window is gone.
        sim.shown = [&] { return closed ? 2 : 0; };
        Steps steps = write ? sim.Write(1) : sim.Read(1);
        for (auto& s : steps)
            if (s.name == "read request") s.until = [&] { return closed.load(); };
        handset.Script(steps);
        handset.Start();
        fonel::IniFile::WriteValue(fonel::IniPathIn(where), fonel::kCommSection, u"COM1",
                                   fonel::FromUtf8(handset.SlavePath()));
        prompt.asked.clear();
        pins.shown = 0;
        {
            frmFonel w(*ctx);
            fonel::RecordingMidiOut quiet;
            LoadQuietly(w, quiet);
            w.show();
            frmComm* c = OpenCableWindow(w);
            // The waits the close is to end never run out before it, however
            // long a starved machine takes to get there.
            c->SetTiming(PtyTiming());
            const CommControls ui(c);
            w.Entry().Txt()->setPlainText("C中ド ");
            QTest::mouseClick(ui.cmdRead[write ? 1 : 0], Qt::LeftButton);
            ASSERT_TRUE(c->Busy());
            // The transfer waits on the handset: for the PIN (write) or the
            // slot (read).
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return write ? pins.shown >= 1
                                 : handset.StepsDone() >= static_cast<int>(steps.size()) - 2;
                },
                kLiveMs))
                << ui.txtLog->toPlainText().toStdString();
            w.close();
            closed = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c->Busy(); }, kLiveMs))
                << ui.txtLog->toPlainText().toStdString();
            EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes(write ? "D1 06 0F 0F 1F 07 0D" : "1F 07 0D")))
                << "the end frame still goes out\n"
                << fonel::ToUtf8(fonel::byte2Str(handset.Received())) << "\nsteps " << handset.StepsDone()
                << "\n"
                << ui.txtLog->toPlainText().toStdString();
            const QString log = ui.txtLog->toPlainText();
            for (const std::u16string_view line : {fonel::kTimeOutLine, fonel::kShortTimeOutLine})
                EXPECT_FALSE(log.contains(QString::fromStdU16String(std::u16string(line))))
                    << "ended by the close, not by a time-out\n"
                    << log.toStdString();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(pins.shown.load(), write ? 1 : 0) << "no PIN question after the window went away";
        EXPECT_FALSE(fonel::SongStore(where).SongExists(u"着信音１")) << "nothing stored";
        handset.Stop();
    }
}

}  // namespace
