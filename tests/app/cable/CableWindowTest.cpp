// The cable window as it runs: opened from the main toolbar, its choices
// kept while hidden and across a restart, the log, and transfers on the
// worker thread against the simulated handset.
#include "../WaitFor.h"
#include "support/EventWait.h"
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "../../core/cable/CableTestSupport.h"
#include "../HeldCalls.h"
#include "CommControls.h"
#include "cable/CommHost.h"
#include "PtyHandset.h"
#include "cable/frmComm.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/Settings.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using fonel::test::CommControls;
using fonel::test::MemorySecretStore;
using fonel::test::PtyHandset;

namespace {

// Fixture for the cable window tests. Each test gets its own temporary home, whose ini file holds
// the cable settings. It also gets a scripted prompt that records every question and returns
// queued answers, and an in-memory secret store that holds the PIN.
class CableWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The ini path comes from the temporary directory's encoded name, so Set, the windows and
        // the checks all use the same file.
        ini = fonel::IniPathIn(fs::path(QFile::encodeName(home.path()).toStdString()));
    }

    // Writes one key of the comm section, converted from UTF-8. For example, Set(u"PORT", "3") is
    // shown by a new window as COM4.
    void Set(std::u16string_view key, const std::string& value) {
        fonel::IniFile::WriteValue(ini, fonel::kCommSection, key, fonel::FromUtf8(value));
    }
    // Short waits: no test waits with them for a handset's answer.
    std::unique_ptr<frmComm> MakeComm() {
        auto w = std::make_unique<frmComm>(ini, store, prompt);
        // Scales the default timing by 0.05, so a wait that does run out ends quickly.
        w->SetTiming(fonel::CommTiming{}.Scaled(0.05));
        return w;
    }
    // Returns the texts of the questions asked so far as UTF-8. Tests clear prompt.asked before
    // each step, so this shows only that step's questions.
    std::vector<std::string> Asked() const {
        std::vector<std::string> v;
        for (auto& a : prompt.asked) v.push_back(fonel::ToUtf8(a.text));
        return v;
    }

    // The context is made on first use with the fixture's prompt and store, so tests that only
    // build a frmComm never make one.
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt, &store);
        return *ctx_;
    }
    QTemporaryDir home;
    fs::path ini;
    fonel::ScriptedPrompt prompt;
    MemorySecretStore store;
    std::unique_ptr<AppContext> ctx_;
};

// Closing with cmdEnd only hides the window. The next trigger shows the same object with its three
// choices still set.
TEST_F(CableWindowTest, OpensFromTheToolbarAndKeepsItsChoices) {
    frmFonel w(Ctx());
    w.SetShowSplash(false);
    fonel::RecordingMidiOut midi;
    // Replaces the OpenMidi load step, so Form_Load uses the recording MIDI output and not a
    // device.
    w.SetLoadStep("OpenMidi", [&] { w.SetMidiOut(&midi); });
    w.Form_Load();
    QAction* comm = w.TopButton("Comm");
    ASSERT_NE(comm, nullptr);
    ASSERT_TRUE(comm->isEnabled());
    comm->trigger();
    frmComm* c = w.CommWindow();
    ASSERT_NE(c, nullptr);
    const CommControls ui(c);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->windowTitle(), "ケーブル接続でのデータ転送");
    EXPECT_TRUE(c->isModal());
    // Nine ports, twenty melody numbers and seven families are offered.
    EXPECT_EQ(ui.cmbPort->count(), 9);
    EXPECT_EQ(ui.cmbMNo->count(), 20);
    EXPECT_EQ(ui.cmb->count(), 7);
    EXPECT_EQ(ui.cmb->currentIndex(), -1) << "no family until one is chosen or saved";

    // These indexes read back as the texts checked below: port 3 as COM4, melody 19 as 着信音00, and
    // family 4 as Type-AB [P208].
    ui.cmbPort->setCurrentIndex(3);
    ui.cmbMNo->setCurrentIndex(19);
    ui.cmb->setCurrentIndex(4);
    QTest::mouseClick(ui.cmdEnd, Qt::LeftButton);
    EXPECT_FALSE(c->isVisible());
    comm->trigger();
    EXPECT_EQ(w.CommWindow(), c) << "the same window comes back";
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(ui.cmbPort->currentText(), "COM4");
    EXPECT_EQ(ui.cmbMNo->currentText(), "着信音00");
    EXPECT_EQ(ui.cmb->currentText(), "Type-AB [P208]");

    // The log clears back to its heading once it holds more than 30000 characters.
    c->LogSet(std::u16string(30001, u'x'));
    // After the 30001-character entry, this entry finds the log cleared. The log then holds only
    // the heading, a newline and "0D 06 00 ". The log updates arrive later, so the checks wait for
    // them.
    c->LogSet(u"0D 06 00 ");
    const QString head = QString::fromUtf16(fonel::kCommLogHeading.data(), fonel::kCommLogHeading.size());
    FONEL_WAIT_FOR(ui.txtLog->toPlainText() == head + "\n0D 06 00 ", fonel::test::kEventWaitMs);
    // cmdLog empties the log back to the heading followed by a newline.
    QTest::mouseClick(ui.cmdLog, Qt::LeftButton);
    FONEL_WAIT_FOR(ui.txtLog->toPlainText() == head + "\n", fonel::test::kEventWaitMs);
    c->close();
    EXPECT_FALSE(c->isVisible());

    // F11 in the main window opens it as well.
    w.activateWindow();
    // The key goes to the main window itself, and the existing cable window is expected to show
    // again.
    QTest::keyClick(&w, Qt::Key_F11);
    EXPECT_TRUE(c->isVisible());
    c->close();
}

// Choices saved by one window are read by the next window built on the same ini and store.
TEST_F(CableWindowTest, SettingsSurviveARestart) {
    Set(u"PORT", "3");
    Set(u"MELODYNO", "12");
    Set(u"TYPE", "Type-AB");
    // The PIN is kept in the secret store under kPinSecret, not in the ini file.
    store.secrets[std::u16string(fonel::kPinSecret)] = u"1234";
    {
        auto c = MakeComm();
        const CommControls ui(c.get());
        EXPECT_EQ(ui.cmbPort->currentText(), "COM4");
        EXPECT_EQ(ui.cmbMNo->currentText(), "着信音13");
        EXPECT_EQ(ui.cmb->currentText(), "Type-AB [P208]");
        EXPECT_EQ(ui.txtPass->text(), "1234");
        ui.cmbPort->setCurrentIndex(8);
        ui.cmb->setCurrentIndex(6);
        ui.txtPass->setText("0000");
        // The choices are written before the window is destroyed at the end of this block.
        c->SaveCommSetting();
    }
    auto c = MakeComm();
    const CommControls ui(c.get());
    EXPECT_EQ(ui.cmbPort->currentText(), "COM9");
    EXPECT_EQ(ui.cmb->currentText(), "Type-AD [F208,F502i]");
    EXPECT_EQ(ui.txtPass->text(), "0000");
    // Saving leaves FONELNO in the 設定 section empty.
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, u"設定", u"FONELNO"), u"");

    // Unusable saved values: PORT 12 falls back to COM1, and the family name Type-A selects no
    // family (index -1).
    Set(u"PORT", "12");
    Set(u"TYPE", "Type-A");
    auto d = MakeComm();
    const CommControls dui(d.get());
    EXPECT_EQ(dui.cmbPort->currentText(), "COM1");
    EXPECT_EQ(dui.cmb->currentIndex(), -1);
}

// Checks in order: the PIN, then opening the port, then a handset that stays silent.
TEST_F(CableWindowTest, ReadButtonChecksThePinAndThePort) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    handset.Start();
    Set(u"COM1", "/nonexistent/ttyS0");
    Set(u"COM3", handset.SlavePath());
    auto c = MakeComm();
    const CommControls ui(c.get());

    // A PIN without a coding is refused before any port opens.
    ui.cmbPort->setCurrentIndex(2);
    // lblDevice shows the path the ini gives the chosen port. Index 2 is COM3, which is mapped
    // here to the pty's slave path.
    EXPECT_EQ(ui.lblDevice->text().toStdString(), handset.SlavePath());
    // Each of these PINs is refused with kPinInvalidMessage and no transfer starts: "12a4" and
    // "abcd" hold letters, and "123" has three digits. The empty PIN and "12345" are accepted
    // below.
    for (const char* pin : {"12a4", "abcd", "123"}) {
        prompt.asked.clear();
        ui.txtPass->setText(pin);
        QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
        EXPECT_FALSE(c->Busy()) << pin;
        EXPECT_EQ(Asked(), std::vector<std::string>{fonel::ToUtf8(fonel::kPinInvalidMessage)}) << pin;
    }
    // A refused PIN saves nothing: either there is no ini file yet, or it has no PORT value.
    EXPECT_FALSE(fs::exists(ini) && fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"PORT") != u"");

    // A port that cannot open.
    prompt.asked.clear();
    ui.txtPass->setText("");
    // Index 0 is COM1, which the ini maps to a path that does not exist. The open fails and the
    // user is told kPortMessage.
    ui.cmbPort->setCurrentIndex(0);
    QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    FONEL_WAIT_FOR(!c->Busy(), fonel::test::kEventWaitMs);
    EXPECT_EQ(Asked(), std::vector<std::string>{fonel::ToUtf8(kPortMessage)});

    // The pty opens; the silent handset never answers the identification,
    // and the transfer ends with the end frame and the settings saved. The
    // silence is the first wait: short waits.
    prompt.asked.clear();
    ui.cmbPort->setCurrentIndex(2);
    ui.cmb->setCurrentIndex(0);
    ui.txtPass->setText("12345");
    // Scaled by 0.02, so the wait for the silent handset ends quickly.
    c->SetTiming(fonel::CommTiming{}.Scaled(0.02));
    QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
    FONEL_WAIT_FOR(!c->Busy(), fonel::test::kLiveMs);
    EXPECT_TRUE(Asked().empty());
    ASSERT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")));
    const fonel::Bytes got = handset.Received();
    ASSERT_GE(got.size(), 3u);
    // The first byte sent is 0xB3, and the last three bytes are the end frame.
    EXPECT_EQ(got.front(), 0xB3) << "the identification query";
    EXPECT_EQ(fonel::Bytes(got.end() - 3, got.end()), fonel::HexBytes("1F 07 0D"));
    // Settings are saved at the end of the transfer: the port index as 2, the family as Type-E,
    // and the PIN 12345 in the secret store.
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"PORT"), u"2");
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, fonel::kCommSection, u"TYPE"), u"Type-E");
    EXPECT_EQ(store.secrets[std::u16string(fonel::kPinSecret)], u"12345");
}

// A transfer on the worker: the log grows while it waits and the stop
// button ends it. Its waits would take ten minutes: only the stop can end it
// within the test's time.
TEST_F(CableWindowTest, TransferRunsOnTheWorkerAndCanBeStopped) {
    PtyHandset handset;
    ASSERT_TRUE(handset.ok());
    // The script expects A8 and replies 00 11. That is not the 64 01 the job waits for, so the
    // receive keeps waiting.
    const fonel::Bytes query = fonel::HexBytes("A8");
    PtyHandset::Step answer;
    answer.name = "query";
    answer.expect = query;
    answer.replies = {fonel::HexBytes("00 11")};
    handset.Script({answer});
    handset.Start();
    Set(u"COM2", handset.SlavePath());
    Set(u"PORT", "1");
    auto c = MakeComm();
    const CommControls ui(c.get());
    // Each wait is 600000 ms and the whole transfer may take 1200000 ms, far beyond the test's
    // waits.
    fonel::CommTiming slow;
    slow.waitMs = 600000;
    slow.overallMs = 1200000;
    c->SetTiming(slow);
    bool ended = false, waitOk = true;
    // The first callable runs on the worker thread, and the second runs when the transfer ends.
    ASSERT_TRUE(c->RunTransfer(
        [&](fonel::CommLink& link, SerialPortQt&) {
            if (!c->OpenCommPort(link)) return;
            link.SendByte(query);
            fonel::Bytes pattern = fonel::HexBytes("64 01");
            waitOk = link.RecvByte(pattern, query, false);
        },
        [&] { ended = true; }));
    // While busy, read and port choice are disabled and stop is enabled. A second RunTransfer is
    // refused.
    EXPECT_TRUE(c->Busy());
    EXPECT_FALSE(ui.cmdRead[0]->isEnabled());
    EXPECT_FALSE(ui.cmbPort->isEnabled());
    EXPECT_TRUE(ui.cmdStop->isEnabled());
    EXPECT_FALSE(c->RunTransfer([](fonel::CommLink&, SerialPortQt&) {})) << "one transfer at a time";
    // Bytes received from the handset appear in the log after "<".
    FONEL_WAIT_FOR(ui.txtLog->toPlainText().endsWith("<00 11 "), fonel::test::kLiveMs);

    // The stop makes RecvByte return false. The job returns, the end callback runs, the buttons
    // come back and kCancelLine is logged.
    QTest::mouseClick(ui.cmdStop, Qt::LeftButton);
    FONEL_WAIT_FOR(ended, fonel::test::kLiveMs);
    EXPECT_FALSE(waitOk);
    EXPECT_FALSE(c->Busy());
    EXPECT_TRUE(ui.cmdRead[0]->isEnabled());
    EXPECT_FALSE(ui.cmdStop->isEnabled());
    FONEL_WAIT_FOR(ui.txtLog->toPlainText().contains(
                       QString::fromUtf16(fonel::kCancelLine.data(), fonel::kCancelLine.size())),
                   fonel::test::kLiveMs);
    // The handset received exactly the query and nothing after it.
    EXPECT_EQ(handset.Received(), query);
}

// A job's question is asked on the window's thread; a window that goes away
// while a job waits for an answer ends the wait with Cancel.
TEST_F(CableWindowTest, JobQuestionsGoToTheWindowThread) {
    auto c = MakeComm();
    std::atomic<int> answer{-1};
    std::thread::id askedOn;
    // Records the thread each question reaches, then passes the question on to the scripted
    // prompt.
    struct ThreadPrompt : fonel::UserPrompt {
        fonel::ScriptedPrompt* inner;
        std::thread::id* on;
        fonel::PromptAnswer Ask(std::u16string_view t, fonel::PromptButtons b, fonel::PromptIcon i) override {
            *on = std::this_thread::get_id();
            return inner->Ask(t, b, i);
        }
    };
    prompt.answers = {fonel::PromptAnswer::Yes};
    ThreadPrompt tp;
    tp.inner = &prompt;
    tp.on = &askedOn;
    // Hands the job's question to c's thread. askedOn equal to the test thread's id shows it was
    // asked there and not on the worker.
    GuiThreadPrompt jobPrompt(tp, c.get());
    ASSERT_TRUE(c->RunTransfer([&](fonel::CommLink&, SerialPortQt&) {
        answer = static_cast<int>(jobPrompt.Ask(u"続けますか？", fonel::PromptButtons::YesNo));
    }));
    FONEL_WAIT_FOR(!c->Busy(), fonel::test::kEventWaitMs);
    EXPECT_EQ(answer, static_cast<int>(fonel::PromptAnswer::Yes));
    EXPECT_EQ(askedOn, std::this_thread::get_id());

    answer = -1;
    prompt.asked.clear();
    frmComm* w = c.get();
    // Captures the raw window pointer, because c itself is reset below while the job still runs.
    ASSERT_TRUE(c->RunTransfer([&answer, w](fonel::CommLink&, SerialPortQt&) {
        answer = static_cast<int>(w->JobPrompt().Ask(u"続けますか？", fonel::PromptButtons::YesNo));
    }));
    // Destroying the window while the job waits ends the wait with Cancel, and the scripted prompt
    // records no question.
    c.reset();  // no event ran: the question never reached the window
    EXPECT_EQ(answer, static_cast<int>(fonel::PromptAnswer::Cancel));
    EXPECT_TRUE(prompt.asked.empty());
}

// The cable window goes away while a transfer waits in a call to the main
// window (posted, not yet run): the call gives its default answer, the
// transfer returns, and the call never runs.
TEST_F(CableWindowTest, TheWindowGoesAwayDuringAHostCall) {
    // Every override increments calls, so a final count of zero proves that none of them ran.
    struct Peers : CommPeers {
        std::atomic<int>* calls;
        fonel::Settings prefs;
        explicit Peers(std::atomic<int>* c) : calls(c) {}
        fonel::TransferSong CurrentSong() override { return ++*calls, fonel::TransferSong{u"x", u"C中ド "}; }
        bool EditorModified() override { return ++*calls > 0; }
        bool SaveCurrent() override { return ++*calls > 0; }
        void RevertEditor() override { ++*calls; }
        std::vector<std::u16string> SelectedSongNames() override {
            return ++*calls, std::vector<std::u16string>{u"x"};
        }
        std::filesystem::path StoreRoot() override { return ++*calls, fs::path("/nowhere"); }
        bool ChkMusicName(std::u16string&) override { return ++*calls > 0; }
        fonel::SongsStored AddReceived(const std::vector<fonel::ReceivedSong>&) override {
            return ++*calls, fonel::SongsStored{true, true, {}, {}};
        }
        const fonel::Settings& Prefs() override { return ++*calls, prefs; }
    };
    std::atomic<int> calls{0};
    std::atomic<int> modified{-1};
    std::atomic<bool> returned{false};
    auto c = MakeComm();
    // Lets the test see when a call to the main window has been posted to c and not yet run.
    fonel::test::HeldCalls held(c.get());
    // The transfer calls the host, and the host reaches Peers only through a call run on the
    // window's thread.
    auto host = std::make_unique<MainWindowHost>(std::make_unique<Peers>(&calls), *c);
    CommHost* h = host.get();
    c->SetHost(std::move(host));
    ASSERT_TRUE(c->RunTransfer([h, &modified, &returned](fonel::CommLink&, SerialPortQt&) {
        modified = h->EditorModified() ? 1 : 0;
        returned = true;
    }));
    // Waits until the job's EditorModified call is posted and not yet run.
    FONEL_WAIT_FOR(held.Held() >= 1, fonel::test::kLiveMs);
    EXPECT_FALSE(returned) << "the transfer waits in its call";
    // The held call gives its default false, so modified is 0. The call never reaches Peers, so
    // calls stays 0.
    c.reset();  // waits for the transfer's end
    EXPECT_TRUE(returned);
    EXPECT_EQ(modified.load(), 0) << "the default answer";
    EXPECT_EQ(calls.load(), 0) << "a call ran after its window was gone";
}

}  // namespace
