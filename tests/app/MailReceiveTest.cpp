// Receiving mail over the real QTcpSocket adapter: scripted POP3 servers for
// every refusal, and a real dovecot on loopback (started by the tests in a
// temporary folder) for the mailbox walk with the real parser, and through
// the mail dialog of the running window (offscreen).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../core/mail/RecvMailTestHost.h"
#include "Controls.h"
#include "HeldCalls.h"
#include "MailServers.h"
#include "ModalAnswer.h"
#include "NameDialogAnswers.h"
#include "ScriptedServer.h"
#include "mail/LineClient.h"
#include "mail/MailRecvHost.h"
#include "mail/MailSession.h"
#include "platform/TcpLineSocket.h"
#include "platform/Ustr.h"
#include "mail/dlgMail.h"
#include "melody/NoteEntryPanel.h"
#include "platform/SecretStore.h"
#include "shell/ShellPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMName.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/SecretPieces.h"
#include "support/SongFile.h"
#include "support/TestContext.h"

using namespace fonel;
using namespace fonel::testing;
namespace fs = std::filesystem;

namespace {

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }
bool Has(const std::u16string& log, std::u16string_view what) {
    return log.find(what) != std::u16string::npos;
}

struct Account {
    std::u16string host = u"127.0.0.1", port, user = u"u", pass = u"p";
    bool del = false;
};

struct RunResult {
    std::u16string log, errMsg;
    long recvCount = 0;
};

// One receive run on a worker thread, as the dialog runs it, while this
// thread keeps its events going.
RunResult ReceiveOnWorker(const Account& a, const std::function<RecvMailResult(std::u16string&)>& parse,
                          const std::function<bool()>& beforeQuit = {},
                          int replyMs = fonel::test::kEventWaitMs) {
    RunResult out;
    QThread* t = QThread::create([&] {
        TcpLineSocket sock;
        LineClient c(sock);
        c.mPop3Server = a.host;
        c.mPop3Port = a.port;
        c.mReplyTimeoutMs = replyMs;
        c.mConnectTimeoutMs = fonel::test::kEventWaitMs;
        MailSession s(c);
        s.mUserId = a.user;
        s.mPass = a.pass;
        s.mDelete = a.del;
        s.beforeQuit = beforeQuit;
        s.Receive(parse);
        out.log = c.mLog;
        out.errMsg = c.mErrMsg;
        out.recvCount = s.mRecvCount;
    });
    QEventLoop loop;
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    if (!t->isFinished()) loop.exec();
    t->wait();
    delete t;
    return out;
}

// Takes every mail as one stored song named after its first line.
RecvMailResult TakeAll(std::u16string& mail) {
    RecvMailResult r;
    r.taken = true;
    r.stored = 1;
    r.lastName = mail.substr(0, mail.find(u'\r'));
    return r;
}

}  // namespace

// Each refused step stores its text, QUIT is still sent, and the log ends
// with the error lines.
TEST(MailReceive, ScriptedRefusals) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n"), bye = Say("+OK bye\r\n");
    const Step mail = Say("+OK 20 octets\r\nSubject: s1\r\n\r\nbody\r\n.\r\n");
    struct Case {
        const char* want;
        std::vector<Step> script;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"POP3 NOT +OK to Connection", {Say("-ERR busy\r\n"), Hear(), bye}, "QUIT\r\n"},
        {"POP3 NOT +OK to USER", {greet, Hear(), Say("-ERR who\r\n"), Hear(), bye}, "USER u\r\nQUIT\r\n"},
        {"POP3 NOT +OK to PASS",
         {greet, Hear(), ok, Hear(), Say("-ERR wrong\r\n"), Hear(), bye},
         "USER u\r\nPASS p\r\nQUIT\r\n"},
        {"POP3 NOT +OK to STAT",
         {greet, Hear(), ok, Hear(), ok, Hear(), Say("-ERR locked\r\n"), Hear(), bye},
         "USER u\r\nPASS p\r\nSTAT\r\nQUIT\r\n"},
        {"POP3 NOT +OK to LIST",
         {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 1 20\r\n"), Hear(), Say("-ERR gone\r\n"), Hear(),
          bye},
         "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nQUIT\r\n"},
        {"POP3 NOT +OK to RETR",
         {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 1 20\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(),
          Say("-ERR gone\r\n"), Hear(), bye},
         "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nQUIT\r\n"},
        {"POP3 NOT +OK to DELE",
         {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 1 20\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(),
          mail, Hear(), Say("-ERR cannot\r\n"), Hear(), bye},
         "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n"},
        {"POP3 NOT +OK to QUIT",
         {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 0 0\r\n"), Hear(), Say("-ERR no\r\n")},
         "USER u\r\nPASS p\r\nSTAT\r\nQUIT\r\n"},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        Account a;
        a.port = server.Port();
        a.del = true;
        const RunResult r = ReceiveOnWorker(a, TakeAll);
        EXPECT_EQ(Utf8(r.errMsg), c.want);
        EXPECT_EQ(server.Received(), c.sent) << c.want;
        EXPECT_TRUE(Has(r.log, u"■受信異常終了■")) << c.want;
        EXPECT_TRUE(Has(r.log, u"×うっ、、エラーだ！×")) << c.want;
        EXPECT_TRUE(Has(r.log, u"　→" + FromUtf8(c.want) + u"\r\n")) << c.want << "\n" << Utf8(r.log);
        EXPECT_FALSE(Has(r.log, u"PASS p")) << c.want << ": the password stays out of the log";
    }
}

// What a run stored is made to last once, before QUIT, which alone has the
// server delete the mails marked with DELE; when that fails no QUIT goes out,
// and the server keeps every mail.
TEST(MailReceive, StoredSongsLastBeforeQuit) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n"), one = Say("+OK 1 20\r\n");
    const Step mail = Say("+OK 20 octets\r\nSubject: s1\r\n\r\nbody\r\n.\r\n");
    const std::string walk = "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\n";
    struct Case {
        const char* what;
        bool lasts;  // what making the songs last answers
        Step deleReply;
        std::string sent;
        std::string errMsg;
    };
    const std::vector<Case> cases = {
        {"stored, then QUIT", true, ok, walk + "QUIT\r\n", ""},
        {"a refused DELE: still before QUIT", true, Say("-ERR cannot\r\n"), walk + "QUIT\r\n",
         "POP3 NOT +OK to DELE"},
        {"not made to last: no QUIT", false, ok, walk, ToUtf8(kStoredNotLastingMessage)},
    };
    for (const Case& c : cases) {
        std::atomic<int> calls{0}, callsAtDele{-1}, callsAtQuit{-1};
        ScriptedServer server({greet, Hear(), ok, Hear(), ok, Hear(), one, Hear(), one, Hear(), mail, Hear(),
                               Then([&] { callsAtDele = calls.load(); }), c.deleReply, Hear(),
                               Then([&] { callsAtQuit = calls.load(); }), Say("+OK bye\r\n")});
        Account a;
        a.port = server.Port();
        a.del = true;
        const RunResult r = ReceiveOnWorker(a, TakeAll, [&] {
            ++calls;
            return c.lasts;
        });
        EXPECT_EQ(server.Received(), c.sent) << c.what;
        EXPECT_EQ(Utf8(r.errMsg), c.errMsg) << c.what;
        EXPECT_EQ(calls.load(), 1) << c.what << ": once for the run";
        EXPECT_EQ(callsAtDele.load(), 0) << c.what << ": not after each mail";
        if (c.lasts) { EXPECT_EQ(callsAtQuit.load(), 1) << c.what << ": before QUIT"; }
    }
}

// A run that ends on a fault says no QUIT, so the server deletes nothing,
// not even the mails whose DELE it already acknowledged: a server silent
// after a DELE or after the next LIST, or one that hangs up. What was stored
// stays stored, and the log says the mails will come again.
TEST(MailReceive, AFaultEndsWithoutQuit) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    const Step mail = Say("+OK 20 octets\r\nSubject: s1\r\n\r\nb\r\n.\r\n");
    const std::string login = "USER u\r\nPASS p\r\nSTAT\r\n";
    struct Case {
        const char* what;
        std::vector<Step> script;  // after the login
        std::string sent;          // after the login
        const char* errMsg;
    };
    const std::vector<Case> cases = {
        {"silent after DELE",
         {Say("+OK 1 20\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(), mail, Hear()},
         "LIST 1\r\nRETR 1\r\nDELE 1\r\n",
         "??? 10060 No reply from the server in time"},
        {"DELE acknowledged, then silent",
         {Say("+OK 2 40\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(), mail, Hear(), Say("+OK 2 20\r\n"), Hear(),
          Say("+OK 20 octets\r\nSubject: s2\r\n\r\nb\r\n.\r\n"), Hear(), ok, Hear()},
         "LIST 1\r\nRETR 1\r\nLIST 2\r\nRETR 2\r\nDELE 1\r\nDELE 2\r\n",
         "??? 10060 No reply from the server in time"},
        {"silent after the next LIST",
         {Say("+OK 2 40\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(), mail, Hear()},
         "LIST 1\r\nRETR 1\r\nLIST 2\r\n",
         "??? 10060 No reply from the server in time"},
        {"the server hangs up after DELE",
         {Say("+OK 1 20\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(), mail, Hear(), Hangup()},
         "LIST 1\r\nRETR 1\r\nDELE 1\r\n",
         "??? 10053 Connection closed by the server"},
    };
    for (const Case& c : cases) {
        std::vector<Step> script = {greet, Hear(), ok, Hear(), ok, Hear()};
        script.insert(script.end(), c.script.begin(), c.script.end());
        ScriptedServer server(script);
        Account a;
        a.port = server.Port();
        a.del = true;
        int lasting = 0;
        // The server's silence is the fault here; every reply it does give
        // comes at once.
        const RunResult r = ReceiveOnWorker(
            a, TakeAll,
            [&] {
                ++lasting;
                return true;
            },
            1000);
        EXPECT_EQ(server.Received(), login + c.sent) << c.what;
        EXPECT_EQ(Utf8(r.errMsg), c.errMsg) << c.what;
        EXPECT_FALSE(Has(r.log, u"> QUIT")) << c.what << "\n" << Utf8(r.log);
        EXPECT_EQ(r.recvCount, 1 + (c.sent.find("DELE 2") != std::string::npos)) << c.what;
        EXPECT_TRUE(Has(r.log, u"■受信異常終了■")) << c.what;
        EXPECT_TRUE(Has(r.log, kMailsComeAgainLine)) << c.what << "\n" << Utf8(r.log);
    }
}

// Songs stored one after another hold the main window's drawing for a
// moment; it comes back by itself, or at once when the run ends. A window
// of its own (the mail dialog and its log) draws all the while.
TEST(MailReceive, HeldDrawingComesBack) {
    QWidget window;
    QDialog own(&window);
    auto gate = std::make_shared<MailWindowGate>(&window);
    gate->HoldDrawing();
    EXPECT_FALSE(window.updatesEnabled());
    EXPECT_TRUE(own.updatesEnabled()) << "a window of its own";
    QDeadlineTimer deadline(fonel::test::kEventWaitMs);
    while (!window.updatesEnabled() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(window.updatesEnabled()) << "by itself";
    gate->HoldDrawing();
    gate->DrawNow();
    EXPECT_TRUE(window.updatesEnabled()) << "at the run's end";
    gate->HoldDrawing();
    gate->Close();
    EXPECT_TRUE(window.updatesEnabled()) << "when the window closes the gate";
}

// The window goes away while a receive run waits in a call to it (posted,
// not yet run), with no word from the mail dialog: the run's call ends with
// WindowClosed, the run goes on to its end, and the call never runs.
TEST(MailReceive, TheWindowGoesAwayDuringACall) {
    struct Peers : MailRecvPeers {
        std::atomic<int> calls{0};
        Settings prefs;
        bool EditorModified() override { return ++calls > 0; }
        std::u16string CurrentSongName() override { return ++calls, u"x"; }
        bool SaveCurrent() override { return ++calls > 0; }
        void RevertEditor() override { ++calls; }
        bool ChkMusicName(std::u16string&) override { return ++calls > 0; }
        const Settings& Prefs() override { return ++calls, prefs; }
        void ShowMelody(const std::u16string&) override { ++calls; }
        void SetMusicName(const std::u16string&) override { ++calls; }
        MusicBox& Songs() override {
            ++calls;
            throw std::logic_error("not reached");
        }
        bool AddMusicBoxItem(const std::u16string&, const SongHeader&, int) override { return ++calls > 0; }
    };
    Peers peers;
    ScriptedPrompt prompt;
    auto window = std::make_unique<QWidget>();
    fonel::test::HeldCalls held(window.get());
    auto gate = std::make_shared<MailWindowGate>(window.get());
    std::promise<std::string> ended;
    std::future<std::string> end = ended.get_future();
    std::thread run([&] {
        MailRecvHost host(peers, prompt, 0, gate);
        try {
            host.EditorModified();
            ended.set_value("answered");
        } catch (const WindowClosed&) { ended.set_value("WindowClosed"); }
    });
    QDeadlineTimer deadline(fonel::test::kEventWaitMs);
    while (held.Held() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(held.Held(), 1) << "the run waits in its call";
    window.reset();
    const bool returned = end.wait_for(fonel::test::kEventWait) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the run still waits on a window that is gone";
    if (!returned) gate->Close();  // let the thread end, the test has failed
    run.join();
    EXPECT_EQ(end.get(), "WindowClosed");
    EXPECT_EQ(peers.calls.load(), 0) << "a call ran after its window was gone";
    EXPECT_TRUE(gate->Closed());
}

// A mail's songs are stored while the line fetches the next mails: the
// third RETR goes out before the first mail is parsed to its end. One
// thread parses every mail of the run, and the DELEs follow the walk, once
// the songs of their mails are stored.
TEST(MailReceive, TheNextMailsAreFetchedWhileSongsAreStored) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    std::promise<void> thirdAsked;
    std::shared_future<void> asked = thirdAsked.get_future().share();
    auto mail = [](const char* subject) {
        return Say(std::string("+OK x\r\nSubject: ") + subject + "\r\n\r\nb\r\n.\r\n");
    };
    ScriptedServer server({greet,
                           Hear(),
                           ok,
                           Hear(),
                           ok,
                           Hear(),
                           Say("+OK 3 60\r\n"),
                           Hear(),
                           Say("+OK 1 20\r\n"),
                           Hear(),
                           mail("one"),
                           Hear(),
                           Say("+OK 2 20\r\n"),
                           Hear(),
                           mail("two"),
                           Hear(),
                           Say("+OK 3 20\r\n"),
                           Hear(),
                           Then([&] { thirdAsked.set_value(); }),
                           mail("three"),
                           Hear(),
                           ok,
                           Hear(),
                           ok,
                           Hear(),
                           ok,
                           Hear(),
                           Say("+OK bye\r\n")});
    Account a;
    a.port = server.Port();
    a.del = true;
    bool overlapped = false;
    std::vector<std::thread::id> parsers;
    const RunResult r = ReceiveOnWorker(a, [&](std::u16string& mail) {
        parsers.push_back(std::this_thread::get_id());
        if (Has(mail, u"Subject: one"))
            overlapped = asked.wait_for(fonel::test::kEventWait) == std::future_status::ready;
        return TakeAll(mail);
    });
    EXPECT_TRUE(overlapped) << "the third mail was asked for while the first was stored";
    EXPECT_EQ(r.errMsg, u"");
    EXPECT_EQ(server.Received(),
              "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nLIST 2\r\nRETR 2\r\nLIST 3\r\nRETR "
              "3\r\nDELE 1\r\nDELE 2\r\nDELE 3\r\nQUIT\r\n");
    EXPECT_EQ(r.recvCount, 3);
    EXPECT_TRUE(Has(r.log, u"♪ 「Subject: three」等 ３曲受信しました。♪ ")) << Utf8(r.log);
    ASSERT_EQ(parsers.size(), 3u);
    EXPECT_EQ(parsers[1], parsers[0]) << "one parsing thread for the run";
    EXPECT_EQ(parsers[2], parsers[0]) << "one parsing thread for the run";
}

// Replies that do not read as numbers end the run without QUIT, before any
// mail was taken and after: the server deletes nothing.
TEST(MailReceive, UnreadableRepliesEndTheRun) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    {
        ScriptedServer server({greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 1\r\n")});
        Account a;
        a.port = server.Port();
        const RunResult r = ReceiveOnWorker(a, TakeAll);
        EXPECT_EQ(r.errMsg.substr(0, 4), u"+++ ") << Utf8(r.errMsg);
        EXPECT_EQ(server.Received(), "USER u\r\nPASS p\r\nSTAT\r\n");
    }
    {
        // The first mail was taken (its songs are stored while the line goes
        // on): neither its DELE nor QUIT follows the unreadable reply.
        ScriptedServer server(
            {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 2 40\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(),
             Say("+OK 20 octets\r\nSubject: s1\r\n\r\nb\r\n.\r\n"), Hear(), Say("+OK 2 2x0\r\n")});
        Account a;
        a.port = server.Port();
        a.del = true;
        const RunResult r = ReceiveOnWorker(a, TakeAll);
        EXPECT_EQ(r.errMsg.substr(0, 4), u"+++ ") << Utf8(r.errMsg);
        EXPECT_EQ(server.Received(), "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nLIST 2\r\n");
        EXPECT_EQ(r.recvCount, 1) << "the song stays stored";
        EXPECT_TRUE(Has(r.log, u"■受信異常終了■")) << Utf8(r.log);
        EXPECT_TRUE(Has(r.log, kMailsComeAgainLine)) << Utf8(r.log);
    }
}

// A parser that fails on one mail: the mail is logged and skipped (not
// deleted) and the walk goes on with the next.
TEST(MailReceive, OneBadMailIsSkipped) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    ScriptedServer server(
        {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 2 40\r\n"), Hear(), Say("+OK 1 20\r\n"), Hear(),
         Say("+OK x\r\nSubject: bad\r\n\r\nb\r\n.\r\n"), Hear(), Say("+OK 2 20\r\n"), Hear(),
         Say("+OK x\r\nSubject: good\r\n\r\nb\r\n.\r\n"), Hear(), ok, Hear(), Say("+OK bye\r\n")});
    Account a;
    a.port = server.Port();
    a.del = true;
    const RunResult r = ReceiveOnWorker(a, [](std::u16string& mail) -> RecvMailResult {
        if (Has(mail, u"bad")) throw std::runtime_error("unreadable melody");
        return TakeAll(mail);
    });
    EXPECT_EQ(r.errMsg, u"");
    EXPECT_EQ(server.Received(),
              "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nLIST 2\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n");
    EXPECT_TRUE(Has(r.log, u"? 1 unreadable melody\r\n")) << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"♪ 「Subject: good」を受信しました。♪ ")) << Utf8(r.log);
    EXPECT_EQ(r.recvCount, 1);
}

// A log grown past 30,000 characters falls back to its header line before
// the next message is listed, never in the middle of one. The word about the
// mail too big to take goes with it; the end still says how many mails
// stayed on the server.
TEST(MailReceive, LongLogClearedBeforeTheNextMessage) {
    const Step ok = Say("+OK fine\r\n");
    constexpr int kMails = 14;  // the first over 3 KB, the others 3,000 bytes each
    std::vector<Step> script = {
        Say("+OK ready\r\n"), Hear(), ok, Hear(), ok, Hear(), Say("+OK 14 44000\r\n"), Hear(),
        Say("+OK 1 5000\r\n")};
    for (int i = 2; i <= kMails; ++i) {
        std::string mail = "Subject: m" + std::to_string(i) + "\r\n\r\n";
        mail += std::string(3000 - mail.size() - 2, 'x') + "\r\n";
        script.insert(script.end(), {Hear(), Say("+OK " + std::to_string(i) + " 3000\r\n"), Hear(),
                                     Say("+OK 3000 octets\r\n" + mail + ".\r\n")});
    }
    for (int i = 2; i <= kMails; ++i) script.insert(script.end(), {Hear(), ok});
    script.insert(script.end(), {Hear(), Say("+OK bye\r\n")});
    ScriptedServer server(script);
    Account a;
    a.port = server.Port();
    a.del = true;
    const RunResult r = ReceiveOnWorker(a, TakeAll);
    EXPECT_EQ(r.errMsg, u"");
    EXPECT_EQ(r.recvCount, kMails - 1);
    EXPECT_EQ(r.log.substr(0, kMailLogHeader.size()), kMailLogHeader);
    EXPECT_EQ(r.log.find(u"> LIST "), kMailLogHeader.size()) << Utf8(r.log.substr(0, 200));
    EXPECT_FALSE(Has(r.log, u"> USER")) << "the start is gone";
    EXPECT_FALSE(Has(r.log, u"Subject: m2\r\n")) << "so are the first mails";
    EXPECT_FALSE(Has(r.log, u"3KB を超える")) << "and the word about the big one";
    EXPECT_TRUE(Has(r.log, u"Subject: m14\r\n")) << "the last mail is logged whole";
    EXPECT_TRUE(Has(r.log.substr(r.log.rfind(u"■受信終了■")), u"! メール１通がサーバに残っています。\r\n"))
        << Utf8(r.log.substr(r.log.rfind(u"■受信終了■")));
}

// The end of a run says how many mails stayed on the server: the mails not
// taken, the taken ones whose DELE was refused or never went (the walk ends
// at a refusal), all of them when no QUIT went; nothing when every mail went.
// A run refused before STAT knows no count and says none.
TEST(MailReceive, TheEndSaysHowManyMailsStayed) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    auto mail = [](int i) {
        return std::vector<Step>{Hear(), Say("+OK " + std::to_string(i) + " 30\r\n"), Hear(),
                                 Say("+OK x\r\nSubject: s" + std::to_string(i) + "\r\n\r\nb\r\n.\r\n")};
    };
    auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Step> login = {greet, Hear(), ok, Hear(), ok, Hear()};
    const std::vector<Step> bye = {Hear(), Say("+OK bye\r\n")};
    struct Case {
        const char* what;
        bool del;
        std::vector<Step> script;
        const char* errMsg;
        const char16_t* kept;  // the line, or nullptr for none
        bool comeAgain;        // the taken mails come again
    };
    const std::vector<Case> cases = {
        {"DELE 2 of 3 refused", true,
         join({login,
               {Say("+OK 3 90\r\n")},
               mail(1),
               mail(2),
               mail(3),
               {Hear(), ok, Hear(), Say("-ERR no\r\n")},
               bye}),
         "POP3 NOT +OK to DELE", u"! メール２通がサーバに残っています。\r\n", true},
        {"every mail deleted", true,
         join({login, {Say("+OK 2 60\r\n")}, mail(1), mail(2), {Hear(), ok, Hear(), ok}, bye}), "", nullptr,
         false},
        {"delete not ticked", false, join({login, {Say("+OK 2 60\r\n")}, mail(1), mail(2), bye}), "",
         u"! メール２通がサーバに残っています。\r\n", false},
        {"one over 3 KB", true,
         join({login, {Say("+OK 2 5030\r\n"), Hear(), Say("+OK 1 5000\r\n")}, mail(2), {Hear(), ok}, bye}),
         "", u"! メール１通がサーバに残っています。\r\n", false},
        {"a refused LIST", true,
         join({login, {Say("+OK 2 60\r\n")}, mail(1), {Hear(), Say("-ERR gone\r\n"), Hear(), ok}, bye}),
         "POP3 NOT +OK to LIST", u"! メール１通がサーバに残っています。\r\n", false},
        {"QUIT refused after DELE", true,
         join({login,
               {Say("+OK 2 60\r\n")},
               mail(1),
               mail(2),
               {Hear(), ok, Hear(), ok, Hear(), Say("-ERR busy\r\n")}}),
         "POP3 NOT +OK to QUIT", u"! 削除を頼んだメール２通は、削除されたか分かりません。\r\n", false},
        {"PASS refused", true, join({{greet, Hear(), ok, Hear(), Say("-ERR wrong\r\n")}, bye}),
         "POP3 NOT +OK to PASS", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server(c.script);
        Account a;
        a.port = server.Port();
        a.del = c.del;
        const RunResult r = ReceiveOnWorker(a, TakeAll);
        EXPECT_EQ(Utf8(r.errMsg), c.errMsg) << Utf8(r.log);
        const std::size_t end = r.log.rfind(u"■受信");
        ASSERT_NE(end, std::u16string::npos) << Utf8(r.log);
        const std::u16string tail = r.log.substr(end);
        if (c.kept)
            EXPECT_TRUE(Has(tail, c.kept)) << Utf8(tail);
        else
            EXPECT_FALSE(Has(r.log, u"サーバに残っています。\r\n") || Has(r.log, u"分かりません"))
                << Utf8(tail);
        EXPECT_EQ(Has(r.log, kMailsComeAgainLine), c.comeAgain) << Utf8(r.log);
    }
}

// A mail far longer than LIST said (1,000 bytes listed, 2 MB or 20 MB sent)
// is let go as it comes: neither the log nor the window gets it, it stays on
// the server (no DELE), and the log says so; the next mail is taken.
TEST(MailReceive, AMailFarLongerThanListedIsLeftOnTheServer) {
    const Step greet = Say("+OK ready\r\n"), ok = Say("+OK fine\r\n");
    for (const std::size_t big : {std::size_t{2} << 20, std::size_t{20} << 20}) {
        SCOPED_TRACE(big);
        std::string body = "Subject: big\r\n\r\n";
        const std::string line = std::string(98, 'y') + "\r\n";
        while (body.size() < big) body += line;
        ScriptedServer server(
            {greet, Hear(), ok, Hear(), ok, Hear(), Say("+OK 2 1030\r\n"), Hear(), Say("+OK 1 1000\r\n"),
             Hear(), Say("+OK 1000 octets\r\n" + body + ".\r\n"), Hear(), Say("+OK 2 30\r\n"), Hear(),
             Say("+OK x\r\nSubject: small\r\n\r\nb\r\n.\r\n"), Hear(), ok, Hear(), Say("+OK bye\r\n")});
        Account a;
        a.port = server.Port();
        a.del = true;
        std::vector<std::u16string> parsed;
        const RunResult r = ReceiveOnWorker(a, [&](std::u16string& mail) {
            parsed.push_back(mail.substr(0, mail.find(u'\r')));
            return TakeAll(mail);
        });
        EXPECT_EQ(r.errMsg, u"");
        EXPECT_EQ(server.Received(),
                  "USER u\r\nPASS p\r\nSTAT\r\nLIST 1\r\nRETR 1\r\nLIST 2\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n");
        EXPECT_EQ(parsed, std::vector<std::u16string>{u"Subject: small"});
        EXPECT_LT(r.log.size(), 4096u) << "the long mail stays out of the log";
        EXPECT_TRUE(Has(r.log,
                        u"< +OK 1000 octets\r\n! 1番目のメールは、LIST の大きさ（1000 "
                        u"バイト）よりずっと長いため、受信せずサーバに残します。\r\n> LIST 2\r\n"))
            << Utf8(r.log.substr(0, 4096));
        EXPECT_TRUE(Has(r.log, u"! メール１通がサーバに残っています。")) << Utf8(r.log.substr(0, 4096));
    }
}

// ---------------------------------------------------------------- dovecot

namespace {

class Dovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (access("/usr/sbin/dovecot", X_OK) != 0) {
            missing_ = true;
            return;
        }
        servers_.Start();
        dir_ = servers_.dir;
        maildir_ = servers_.maildir;
        pop3_ = servers_.pop3Port;
        smtp_ = servers_.smtpPort;
        user_ = servers_.user;
        pass_ = servers_.password;
    }
    static void TearDownTestSuite() { servers_.Stop(); }
    void SetUp() override {
        if (missing_) GTEST_SKIP() << "no dovecot here (scripts/setup.sh installs dovecot-pop3d)";
        ASSERT_FALSE(pop3_.empty()) << "the mail servers did not start: see " << (dir_ / "servers.log");
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(maildir_ / sub)) fs::remove(e.path());
        char tmpl[] = "/tmp/fonel-store-XXXXXX";
        store_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        if (!store_.empty()) fs::remove_all(store_);
    }

    // Puts a mail into the mailbox as the SMTP side would, owned by the
    // mailbox's user.
    static void Deliver(const std::string& name, const std::string& bytes) {
        const fs::path tmp = maildir_ / "tmp" / name, dst = maildir_ / "new" / name;
        std::ofstream(tmp, std::ios::binary) << bytes;
        struct stat st {};
        if (stat(maildir_.c_str(), &st) == 0) [[maybe_unused]]
            int rc = chown(tmp.c_str(), st.st_uid, st.st_gid);
        fs::rename(tmp, dst);
    }
    static int MailCount() {
        int n = 0;
        for (const char* sub : {"new", "cur"})
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(maildir_ / sub)) ++n;
        return n;
    }
    static std::vector<std::uintmax_t> MailSizes() {
        std::vector<std::uintmax_t> v;
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(maildir_ / sub)) v.push_back(fs::file_size(e.path()));
        return v;
    }
    Account Login(bool del) const {
        Account a;
        a.port = FromUtf8(pop3_);
        a.user = FromUtf8(user_);
        a.pass = FromUtf8(pass_);
        a.del = del;
        return a;
    }

    static inline MailServers servers_;
    static fs::path dir_, maildir_;
    static std::string pop3_, smtp_, user_, pass_;
    static bool missing_;
    fs::path store_;
};

fs::path Dovecot::dir_, Dovecot::maildir_;
std::string Dovecot::pop3_, Dovecot::smtp_, Dovecot::user_, Dovecot::pass_;
bool Dovecot::missing_ = false;

const LocalDateTime kSent{2026, 12, 12, 9, 5, 30};

// A PmailDX mail of the composer padded with a header line to exactly size
// bytes (CR LF counted).
std::string PdxMailOfSize(const std::u16string& subject, std::size_t size) {
    const std::string text = ToUtf8(BuildMailText(test::MailOf(0, subject, u"", {u"C中ド D中レ "}, 120),
                                                  u"me@example.com", u"you@example.com", kSent));
    std::string mail =
        text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? text : text + "\r\n";
    const std::string head = "X-Pad: ";
    if (size > 0) {
        const std::size_t pad = size - mail.size() - head.size() - 2;
        mail = head + std::string(pad, 'x') + "\r\n" + mail;
        EXPECT_EQ(mail.size(), size);
    }
    return mail;
}

}  // namespace

// Three mails, one just over 3 KB: two songs, the skip line, and DELE only
// for the taken mails and only when the box is ticked.
TEST_F(Dovecot, SizeLimitAndDelete) {
    for (bool del : {false, true}) {
        SCOPED_TRACE(del ? "delete ticked" : "delete not ticked");
        for (const auto& e : fs::directory_iterator(maildir_ / "cur")) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(maildir_ / "new")) fs::remove(e.path());
        Deliver("1.a.fonel", PdxMailOfSize(u"Exactly", 3072));
        Deliver("2.b.fonel", PdxMailOfSize(u"TooBig", 3073));
        Deliver("3.c.fonel", PdxMailOfSize(u"Small", 0));
        test::StoreHost host(store_ / (del ? "del" : "keep"), 0);
        int partCount = 0;
        const RunResult r = ReceiveOnWorker(
            Login(del), [&](std::u16string& mail) { return ParseRecvMail(mail, host, partCount); });
        EXPECT_EQ(r.errMsg, u"") << Utf8(r.log);
        ASSERT_EQ(host.added.size(), 2u) << Utf8(r.log);
        EXPECT_EQ(host.added[0].name, u"Exactly");
        EXPECT_EQ(host.added[1].name, u"Small");
        EXPECT_EQ(Utf8(host.added[1].noteText), "C中ド D中レ ");
        EXPECT_TRUE(Has(r.log, u"< +OK 2 3073\r\n! 3KB を超えるメールは、受信しません。\r\n")) << Utf8(r.log);
        EXPECT_TRUE(Has(r.log, u"♪ 「Small」等 ２曲受信しました。♪ ")) << Utf8(r.log);
        EXPECT_TRUE(Has(r.log, u"> PASS *********\r\n")) << Utf8(r.log);
        EXPECT_FALSE(Has(r.log, FromUtf8(pass_))) << "the password stays out of the log";
        EXPECT_EQ(Has(r.log, u"> DELE 1\r\n"), del) << Utf8(r.log);
        EXPECT_FALSE(Has(r.log, u"> DELE 2\r\n")) << Utf8(r.log);
        EXPECT_EQ(Has(r.log, u"> DELE 3\r\n"), del) << Utf8(r.log);
        if (del)
            EXPECT_EQ(MailSizes(), std::vector<std::uintmax_t>{3073});
        else
            EXPECT_EQ(MailCount(), 3);
    }
}

// A user ID or password that the POP3 line cannot carry ("é" and "😀" would
// go as "?", "¥" as "\\", a full-width "＠" as other bytes, and dovecot's
// refusal read as a wrong password) is refused before connecting, naming the
// user ID's character, the password's only by its kind: no piece of the
// password is in the message or the log. dovecot sees no login. A login that
// goes is logged as dovecot took it, the password hidden.
TEST_F(Dovecot, AUserIdOrPasswordTheLineCannotCarryIsNotSent) {
    // dovecot logs a login when it takes it and a refused one when its
    // connection ends, each with the user it was given; the start-up probe's
    // line (no user) comes when it comes, or not at all.
    const std::string took = "Login: user=<" + user_ + ">";
    std::string seen;
    const auto read = [&] {
        std::ifstream in(dir_ / "dovecot.log");
        seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    read();
    const std::size_t before = seen.size();

    struct Case {
        bool pass;
        const char* typed;  // the user ID's added to the account's; a password whole
    } cases[] = {
        {false, "é"},
        {false, "¥"},
        {false, "\xF0\x9F\x98\x80"},
        {false, "＠"},
        {true, "ｔａｒｏ２０２６ｐｗ"},
        {true, "Qzé"},
        {true, "Qz¥Xq"},
        {true, "Qz\xF0\x9F\x98\x80Xq"},
        {true, "ＱＸ＠"},
        {true, "Qz\xE3\x80\x80Xq"},
        {true, "Qz\tXq"},
        {true, "Qz\x7FXq"},
        {true, "ｔａｒｏ\xE3\x80\x80Qz\tXqé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pass ? "password " : "user ID ") + c.typed);
        Account a = Login(false);
        if (c.pass)
            a.pass = FromUtf8(c.typed);
        else
            a.user += FromUtf8(c.typed);
        test::StoreHost host(store_, 0);
        int partCount = 0;
        const RunResult r =
            ReceiveOnWorker(a, [&](std::u16string& mail) { return ParseRecvMail(mail, host, partCount); });
        EXPECT_EQ(Utf8(r.errMsg), Utf8(c.pass ? PassRefusal(a.pass) : UserIdRefusal(a.user)));
        if (c.pass) {
            EXPECT_EQ(test::SecretPieceIn(a.pass, r.errMsg), "") << Utf8(r.errMsg);
            // The full-width blank that indents the log's error lines is the log's own.
            std::u16string log = r.log;
            for (auto at = log.find(u"　→"); at != std::u16string::npos; at = log.find(u"　→", at))
                log.erase(at, 1);
            EXPECT_EQ(test::SecretPieceIn(a.pass, log), "") << Utf8(r.log);
        } else {
            EXPECT_NE(r.errMsg.find(NamedChars(FromUtf8(c.typed))), std::u16string::npos);
        }
        EXPECT_FALSE(Has(r.log, u"■接続開始■")) << Utf8(r.log);
        EXPECT_FALSE(Has(r.log, u"> USER")) << Utf8(r.log);
        EXPECT_TRUE(Has(r.log, u"　→" + r.errMsg + u"\r\n")) << Utf8(r.log);
    }
    test::StoreHost host(store_, 0);
    int partCount = 0;
    const RunResult r = ReceiveOnWorker(
        Login(false), [&](std::u16string& mail) { return ParseRecvMail(mail, host, partCount); });
    EXPECT_EQ(r.errMsg, u"") << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"> USER " + FromUtf8(user_) + u"\r\n")) << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"> PASS *********\r\n")) << Utf8(r.log);
    EXPECT_FALSE(Has(r.log, FromUtf8(pass_)));

    // The login taken is the user the log shows, and the only user dovecot
    // was given: a refused run that reached it would have added its own.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read();
            return seen.find(took, before) != std::string::npos;
        },
        test::kEventWaitMs))
        << seen.substr(before);
    std::vector<std::string> users;
    for (auto at = seen.find("user=<", before); at != std::string::npos; at = seen.find("user=<", at + 1)) {
        const auto from = at + 6, to = seen.find('>', from);
        if (to != std::string::npos && to > from) users.push_back(seen.substr(from, to - from));
    }
    EXPECT_EQ(users, std::vector<std::string>{user_}) << seen.substr(before);
}

TEST_F(Dovecot, EmptyMailbox) {
    test::StoreHost host(store_, 0);
    int partCount = 0;
    const RunResult r = ReceiveOnWorker(
        Login(true), [&](std::u16string& mail) { return ParseRecvMail(mail, host, partCount); });
    EXPECT_EQ(r.errMsg, u"");
    EXPECT_FALSE(Has(r.log, u"> LIST")) << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"> QUIT\r\n")) << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"■受信終了■")) << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"\r\n♪ 曲は受信されませんでした。♪\r\n\r\n")) << Utf8(r.log);
}

// Sent by the SMTP session through the real SMTP server, received through
// dovecot: a message line "." and one beginning with ".." come back whole,
// and the melody, name and singer of the mail arrive in the store.
TEST_F(Dovecot, SentMailComesBackWithItsDotLines) {
    MailContent m = test::MailOf(3, u"往復[Duo]", u"", {u"C中ド D中レ ", u"C高ド "}, 120);
    m.text = u"first\r\n.\r\n..two\r\nlast";
    std::u16string sendErr, sendLog;
    QThread* t = QThread::create([&] {
        TcpLineSocket sock;
        LineClient c(sock);
        c.mSmtpServer = u"127.0.0.1";
        c.mSmtpPort = FromUtf8(smtp_);
        c.mReplyTimeoutMs = fonel::test::kEventWaitMs;
        MailSession s(c);
        s.mMyAddr = u"me@example.com";
        s.mToAddr = FromUtf8(user_) + u"@example.com";
        s.Send(m);
        sendErr = c.mErrMsg;
        sendLog = c.mLog;
    });
    QEventLoop loop;
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    if (!t->isFinished()) loop.exec();
    t->wait();
    delete t;
    ASSERT_EQ(sendErr, u"") << Utf8(sendLog);
    ASSERT_EQ(MailCount(), 1);

    test::StoreHost host(store_, 3);
    int partCount = 0;
    std::u16string seen;
    const RunResult r = ReceiveOnWorker(Login(true), [&](std::u16string& mail) {
        seen = mail;
        return ParseRecvMail(mail, host, partCount);
    });
    EXPECT_EQ(r.errMsg, u"") << Utf8(r.log);
    EXPECT_TRUE(Has(seen, u"first\r\n.\r\n..two\r\nlast")) << Utf8(seen);
    ASSERT_EQ(host.added.size(), 2u) << Utf8(r.log);
    // An SMD song is named by the file's title (the subject as sent); the
    // singer still comes from the subject's brackets.
    EXPECT_EQ(host.added[0].name, u"往復[Duo]");
    EXPECT_EQ(host.added[1].name, u"往復[Duo]-Sub1");
    EXPECT_EQ(host.added[0].header.Kashu, u"Duo");
    EXPECT_EQ(Utf8(host.added[1].noteText), "C高ド ");
    EXPECT_EQ(partCount, 2);
    EXPECT_EQ(MailCount(), 0) << "the taken mail was deleted";
}

// ---------------------------------------------------------------- the window

namespace {

// The running window on a store of its own, with the mail dialog set to the
// test account (the box "delete from the server" ticked).
struct MailWindow {
    MailWindow(const fs::path& root, const Account& a, int type) {
        fs::create_directories(root / "log");
        ctx = fonel::test::MakeContext(QString::fromStdString(root.string()), prompt);
        w = std::make_unique<frmFonel>(*ctx);
        w->SetShowSplash(false);
        w->SetShowWizard(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        w->tbTop_ButtonClick("Mail");
        d = w->MailWindow();
        Ctl<QComboBox>(d, "cmbMail1")->setEditText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort1")->setText(QString::fromStdU16String(a.port));
        Ctl<QComboBox>(d, "cmbMail4")->setEditText(QString::fromStdU16String(a.user));
        Ctl<QLineEdit>(d, "txtPass")->setText(QString::fromStdU16String(a.pass));
        Ctl<QCheckBox>(d, "chkDel")->setChecked(a.del);
        d->SetMailType(type);
    }
    void Receive() { Ctl<QPushButton>(d, "cmdMail1")->click(); }

    fonel::HookedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmFonel> w;
    dlgMail* d = nullptr;
};

int SongFiles(const fs::path& root) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(root / "log", ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".ini";
    return n;
}

}  // namespace

// The run hands each mail to the window's thread in one call: its question,
// its name check and its songs' storing follow one another there, with no
// wait on the run's thread between them.
TEST_F(Dovecot, OneCallIntoTheWindowPerMail) {
    constexpr int kMails = 3;
    for (int k = 1; k <= kMails; ++k)
        Deliver(std::to_string(k) + ".m.fonel", PdxMailOfSize(u"Call" + FromUtf8(std::to_string(k)), 0));
    MailWindow m(store_, Login(true), 0);
    struct Count : QObject {
        int calls = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            calls += e->type() == QEvent::MetaCall;
            return false;
        }
    } count;
    m.w->installEventFilter(&count);
    m.Receive();
    ASSERT_TRUE(m.d->WaitRunEnded(fonel::test::kEventWaitMs)) << Utf8(m.d->LogText());
    m.w->removeEventFilter(&count);
    EXPECT_TRUE(Has(m.d->LogText(), u"３曲受信しました")) << Utf8(m.d->LogText());
    EXPECT_EQ(SongFiles(store_), kMails);
    EXPECT_LE(count.calls, kMails) << "calls posted to the window";
}

// A received song the store cannot take is not reported stored: its mail
// stays on the server though "delete" is ticked, the log says why, and no
// row or folder is left; the other mail's song is stored and its mail goes.
TEST_F(Dovecot, ASongNotStoredKeepsItsMailOnTheServer) {
    Deliver("1.a.fonel", PdxMailOfSize(u"Blocked", 0));
    Deliver("2.b.fonel", PdxMailOfSize(u"Fine", 0));
    fs::create_directories(store_ / "log" / "Blocked.ini");  // nothing can be written there
    MailWindow m(store_, Login(true), 0);
    m.Receive();
    ASSERT_TRUE(m.d->WaitRunEnded(fonel::test::kEventWaitMs)) << Utf8(m.d->LogText());
    const std::u16string log = m.d->LogText();
    EXPECT_TRUE(Has(log, u"? 1 「Blocked」を保存できなかったため、メールをサーバに残します：")) << Utf8(log);
    EXPECT_FALSE(Has(log, u"> DELE 1\r\n")) << Utf8(log);
    EXPECT_TRUE(Has(log, u"> DELE 2\r\n")) << Utf8(log);
    EXPECT_TRUE(Has(log, u"♪ 「Fine」を受信しました。♪ ")) << Utf8(log);
    EXPECT_EQ(MailCount(), 1) << "the mail of the song not stored stays";
    EXPECT_TRUE(fs::is_regular_file(store_ / "log" / "Fine.ini"));
    EXPECT_FALSE(fs::exists(store_ / "Text" / "Blocked")) << "no folder is left behind";
    EXPECT_EQ(m.w->Box().FindRow("Blocked"), -1);
    EXPECT_TRUE(m.w->updatesEnabled()) << "the window draws the last songs as soon as the run ends";
}

// The main window closes (as a logout closes it) while the message that a
// received song cannot be stored is up. The editor held that song's melody
// under the name of the song open before: the close waits for the store, so
// its save question never offers the melody as that song's.
TEST_F(Dovecot, AWindowClosedWhileASongIsNotStoredKeepsTheOpenSong) {
    const std::u16string keepMusic = u"G中ソ A中ラ ";
    {
        fonel::SongStore store(store_);
        store.EnsureFolders();
        ASSERT_TRUE(
            store.SaveSong(u"Keep", u"2", {}, keepMusic, {}, fonel::DefaultFamilyTextMaker()).songWritten);
    }
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string keep = bytes(store_ / "log" / "Keep.ini");
    Deliver("1.a.fonel", PdxMailOfSize(u"Blocked", 0));
    fs::create_directories(store_ / "log" / "Blocked.ini");  // nothing can be written there
    MailWindow m(store_, Login(false), 0);
    ASSERT_EQ(m.w->Box().SongName(), "Keep");
    m.w->show();
    bool closed = false;
    m.prompt.onMessage = [&] {
        if (!closed) {
            closed = true;
            m.w->close();
        }
    };
    // A save question, should one come, is answered Yes.
    for (int i = 0; i < 4; ++i) m.prompt.answers.push_back(fonel::PromptAnswer::Yes);
    // The close takes the mail dialog with it, the run ended first.
    const QPointer<dlgMail> dialog = m.d;
    m.Receive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !m.w->isVisible() && dialog.isNull(); },
                                fonel::test::kEventWaitMs));
    for (const auto& a : m.prompt.asked) EXPECT_FALSE(Has(a.text, u"を保存しますか")) << Utf8(a.text);
    EXPECT_EQ(bytes(store_ / "log" / "Keep.ini"), keep) << "Keep is as it was";
    EXPECT_EQ(MailCount(), 1) << "the mail of the song not stored stays";
}

namespace {

// Counts the calls posted to an object as they reach it; they run as usual.
struct CallsReaching : QObject {
    explicit CallsReaching(QObject* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        calls += e->type() == QEvent::MetaCall;
        return false;
    }
    int calls = 0;
};

const std::u16string kOrigMusic = u"G中ソ ", kTypedMusic = u"E中ミ ", kMailMusic = u"C中ド D中レ ";
const std::u16string kDiscardQuestion = u"受信した曲を捨てます。よろしいですか？";

// A store whose only song, "orig", opens in the editor at the load.
void StoreWithOrig(const fs::path& root) {
    fonel::SongStore store(root);
    store.EnsureFolders();
    ASSERT_TRUE(
        store.SaveSong(u"orig", u"2", {}, kOrigMusic, {}, fonel::DefaultFamilyTextMaker()).songWritten);
}

}  // namespace

// The main window closes (a logout) inside a question of a receive run: the
// question about the unsaved notes in the editor, or the name dialog of a
// song whose name is taken, which the logout closes as well (its own
// question answered No keeps the song, Yes discards it). The close waits
// until the mail is handled: the question and the dialog stay and their
// answers count, the close asks nothing in between, and the window closes
// afterwards. No log line says that the mail was left for the window.
TEST_F(Dovecot, ACloseInsideAReceivesQuestionWaitsForTheMail) {
    struct Case {
        const char* what;
        std::u16string subject;
        bool typed;               // unsaved notes in the editor: the receive asks to save them
        PromptAnswer discard;     // to the name dialog's own question, when it closes
        std::u16string storedAs;  // empty: the song is discarded
        std::vector<std::u16string> asked;
    };
    const Case cases[] = {
        {"the save question", u"First", true, PromptAnswer::No, u"First", {RecvSaveQuestion(u"orig")}},
        {"the name dialog, kept and renamed", u"orig", false, PromptAnswer::No, u"fresh", {kDiscardQuestion}},
        {"the name dialog, discarded", u"orig", false, PromptAnswer::Yes, u"", {kDiscardQuestion}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(maildir_ / sub)) fs::remove(e.path());
        Deliver("1.q.fonel", PdxMailOfSize(c.subject, 0));
        const fs::path root = store_ / std::to_string(++n);
        StoreWithOrig(root);
        MailWindow m(root, Login(false), 0);
        ASSERT_EQ(m.w->Box().SongName(), "orig");
        m.w->SetUnloadStep("dlgMail", [] {});  // the dialog stays, and its log with it
        m.w->show();
        if (c.typed) m.w->Entry().SetNoteText(QString::fromStdU16String(kTypedMusic));
        bool keptOpen = false;
        auto logout = [&] {
            m.w->close();
            keptOpen = m.w->isVisible();
        };
        m.prompt.onAsk = [&](std::u16string_view text) {
            if (text == RecvSaveQuestion(u"orig")) {
                logout();
                return PromptAnswer::Yes;
            }
            if (text == kDiscardQuestion) return c.discard;
            return PromptAnswer::Cancel;  // the close's own question
        };
        bool named = false;
        if (!c.typed)
            AnswerModal<dlgMName>(
                m.w.get(),
                [&](dlgMName* d) {
                    logout();
                    d->close();
                    if (!d->isVisible()) return;
                    Ctl<QLineEdit>(d, "txtName")->setText("fresh");
                    d->cmdEnd_Click(2);
                },
                &named);
        m.Receive();
        ASSERT_TRUE(m.d->WaitRunEnded(fonel::test::kEventWaitMs)) << Utf8(m.d->LogText());
        const std::u16string log = m.d->LogText();
        EXPECT_TRUE(keptOpen) << "the window closed while the mail was handled";
        // The close came as soon as the mail was handled, before the run's end.
        EXPECT_FALSE(m.w->isVisible());
        EXPECT_EQ(named, !c.typed);
        std::vector<std::u16string> asked;
        for (const auto& a : m.prompt.asked) asked.push_back(a.text);
        EXPECT_EQ(asked, c.asked);
        const SongStore songs(root);
        EXPECT_EQ(songs.LoadMusic(u"orig"), c.typed ? kTypedMusic : kOrigMusic);
        if (!c.storedAs.empty()) { EXPECT_EQ(songs.LoadMusic(c.storedAs), kMailMusic) << Utf8(log); }
        EXPECT_EQ(SongFiles(root), 1 + !c.storedAs.empty()) << Utf8(log);
        EXPECT_FALSE(Has(log, u"ウィンドウが閉じられた")) << Utf8(log);
        EXPECT_EQ(MailCount(), 1);
    }
}

// The main window closes (a logout) while a receive run is under way and the
// editor holds unsaved notes. While the close's own question is up the mail
// that reaches the window waits: it asks nothing, leaves the editor and
// stores no song. A close that is cancelled, or whose save failed, lets the
// run go on: its question comes, its Yes saves, and the song is received.
// A close that goes on ends the run, and the log says the mail stayed.
TEST_F(Dovecot, AReceiveWaitsWhileACloseIsDecided) {
    struct Case {
        const char* what;
        PromptAnswer answer;  // to the close's question
        bool saves;           // the close's save, on Yes
        bool closes;
    };
    const Case cases[] = {
        {"cancelled", PromptAnswer::Cancel, true, false},
        {"Yes, but not saved", PromptAnswer::Yes, false, false},
        {"Yes", PromptAnswer::Yes, true, true},
        {"No", PromptAnswer::No, true, true},
    };
    const std::u16string closeQuestion = SaveQuestion(u"orig"), recvQuestion = RecvSaveQuestion(u"orig");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(maildir_ / sub)) fs::remove(e.path());
        Deliver("1.d.fonel", PdxMailOfSize(u"First", 0));
        const fs::path root = store_ / std::to_string(++n);
        StoreWithOrig(root);
        MailWindow m(root, Login(true), 0);
        ASSERT_EQ(m.w->Box().SongName(), "orig");
        m.w->SetUnloadStep("dlgMail", [] {});  // the dialog stays, and its log with it
        if (!c.saves) m.w->SetCloseSave([] { return false; });
        m.w->show();
        m.w->Entry().SetNoteText(QString::fromStdU16String(kTypedMusic));
        const CallsReaching reaching(m.w.get());
        bool reached = false;
        std::size_t askedUnder = 0;
        std::u16string editorUnder;
        int songsUnder = -1;
        m.prompt.onAsk = [&](std::u16string_view text) {
            if (text != closeQuestion) return PromptAnswer::Yes;
            // The events go on as under the question's own box, until the
            // mail has reached the window (or the run has ended).
            QDeadlineTimer deadline(fonel::test::kEventWaitMs);
            while (reaching.calls == 0 && m.d->Busy() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            reached = reaching.calls > 0;
            askedUnder = m.prompt.asked.size();
            editorUnder = m.w->Entry().NoteText().toStdU16String();
            songsUnder = SongFiles(root);
            return c.answer;
        };
        m.Receive();
        m.w->close();
        ASSERT_TRUE(m.d->WaitRunEnded(fonel::test::kEventWaitMs)) << Utf8(m.d->LogText());
        const std::u16string log = m.d->LogText();
        EXPECT_TRUE(reached) << "the mail reached the window while the close was decided\n" << Utf8(log);
        EXPECT_EQ(askedUnder, 1u) << "asked under the close's question";
        EXPECT_EQ(Utf8(editorUnder), Utf8(kTypedMusic)) << "the editor under the close's question";
        EXPECT_EQ(songsUnder, 1) << "songs stored under the close's question";
        EXPECT_EQ(m.w->isVisible(), !c.closes);
        std::vector<std::u16string> asked;
        for (const auto& a : m.prompt.asked) asked.push_back(a.text);
        const SongStore songs(root);
        if (c.closes) {
            EXPECT_EQ(asked, std::vector<std::u16string>{closeQuestion});
            EXPECT_EQ(songs.LoadMusic(u"orig"), c.answer == PromptAnswer::Yes ? kTypedMusic : kOrigMusic);
            EXPECT_FALSE(songs.SongExists(u"First"));
            EXPECT_TRUE(Has(log, u"? 1 ウィンドウが閉じられたため、このメールは受け取りませんでした。\r\n"))
                << Utf8(log);
            EXPECT_EQ(MailCount(), 1) << "the mail stays on the server";
        } else {
            EXPECT_EQ(asked, (std::vector<std::u16string>{closeQuestion, recvQuestion}));
            EXPECT_EQ(songs.LoadMusic(u"orig"), kTypedMusic) << "the receive's Yes saved the notes";
            EXPECT_EQ(songs.LoadMusic(u"First"), kMailMusic) << Utf8(log);
            EXPECT_FALSE(Has(log, u"ウィンドウが閉じられた")) << Utf8(log);
            EXPECT_TRUE(Has(log, u"♪ 「First」を受信しました。♪ ")) << Utf8(log);
            EXPECT_EQ(MailCount(), 0) << "the taken mail was deleted";
        }
    }
}

// What became of a mail handled on the window's thread reaches the run, also
// when the close that its questions held back ends the run as soon as the
// mail is done (here as the hold goes): the mail was dealt with (its song
// discarded in the name check), and the run must not take it as left for
// the window's sake.
TEST(MailReceive, AHandledMailReachesTheRunThoughTheHeldCloseFollows) {
    struct Peers : MailRecvPeers {
        MailWindowGate* gate = nullptr;
        int checked = 0;
        Settings prefs;
        bool EditorModified() override { return false; }
        std::u16string CurrentSongName() override { return u"x"; }
        bool SaveCurrent() override { return true; }
        void RevertEditor() override {}
        bool ChkMusicName(std::u16string&) override { return ++checked, false; }
        const Settings& Prefs() override { return prefs; }
        void ShowMelody(const std::u16string&) override {}
        void SetMusicName(const std::u16string&) override {}
        MusicBox& Songs() override { throw std::logic_error("not reached"); }
        bool AddMusicBoxItem(const std::u16string&, const SongHeader&, int) override { return false; }
        std::shared_ptr<void> HoldClose() override {
            return std::shared_ptr<void>(nullptr, [g = gate](void*) { g->Close(); });
        }
    };
    QWidget window;
    auto gate = std::make_shared<MailWindowGate>(&window);
    Peers peers;
    peers.gate = gate.get();
    ScriptedPrompt prompt;
    std::promise<std::string> ended;
    std::future<std::string> end = ended.get_future();
    std::thread run([&] {
        const auto host = std::make_shared<MailRecvHost>(peers, prompt, 0, gate);
        std::u16string mail = FromUtf8(PdxMailOfSize(u"First", 0));
        int partCount = 0;
        try {
            const RecvMailResult r = host->Parse(mail, partCount);
            ended.set_value(r.taken ? "taken" : "not taken");
        } catch (const WindowClosed&) { ended.set_value("WindowClosed"); }
    });
    QDeadlineTimer deadline(fonel::test::kEventWaitMs);
    while (end.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool returned = end.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the run still waits";
    if (!returned) gate->Release();  // let the thread end, the test has failed
    run.join();
    EXPECT_EQ(end.get(), "taken");
    EXPECT_EQ(peers.checked, 1);
    EXPECT_TRUE(gate->Closed());
}

// A mail whose song's name is taken, answered in the name dialog with a name
// that differs from a free one only by blanks around it (as an input method's
// full-width blank gives), or that is blank: the name is checked as it is
// stored, so no song is replaced unasked, nothing is dropped, and the mail
// goes from the server only once its song is stored. A Subject of control
// characters is asked for a name; an MLD chord's first part is kept.
TEST_F(Dovecot, ANameIsStoredAsItWasChecked) {
    const std::u16string kMelody = u"C中ド D中レ ";
    fs::create_directories(store_ / "log");
    for (const char* name : {"keep", "orig", "chord"})
        test::WriteCp932File(store_ / "log" / (std::string(name) + ".ini"),
                             u"[曲情報]\r\nIcon=1\r\nMusic=G中ソ \r\n");
    // The mail as the composer sends it, with the Subject line given.
    auto mailOf = [&](int type, const std::u16string& subject, const std::string& subjectLine) {
        std::string text =
            ToUtf8(BuildMailText(test::MailOf(type, subject, u"", {kMelody, kMelody, kMelody}, 120),
                                 u"me@example.com", u"you@example.com", kSent));
        const std::string line = "Subject: " + ToUtf8(subject) + "\r\n";
        const std::size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos && !subjectLine.empty()) text.replace(at, line.size(), subjectLine);
        return text;
    };
    const std::u16string kNoName = u"曲名は必ず入力して下さい。", kSame = u"曲名が、変更されていません。";
    struct Case {
        const char* what;
        int type;
        std::string subjectLine;  // in place of "Subject: orig" ("" keeps it)
        QStringList typed;        // each confirmed with the rename button in turn
        QStringList shown;        // the name each showing of the dialog began with
        std::vector<std::u16string> told;
        std::vector<std::u16string> stored;
    };
    const Case cases[] = {
        {"keep and a full-width blank", 0, "", {"keep　", "fresh1"}, {"orig", "keep"}, {}, {u"fresh1"}},
        {"a blank and keep", 0, "", {" keep", "fresh2"}, {"orig", "keep"}, {}, {u"fresh2"}},
        {"the mail's own name and a blank", 0, "", {"orig ", "fresh3"}, {"orig"}, {kSame}, {u"fresh3"}},
        {"a full-width blank alone", 0, "", {"　", "fresh4"}, {"orig"}, {kNoName}, {u"fresh4"}},
        {"blanks alone", 0, "", {"   ", "fresh5"}, {"orig"}, {kNoName}, {u"fresh5"}},
        {"a Subject of control characters", 0, "Subject: \x01\x02\r\n", {"fresh6"}, {""}, {}, {u"fresh6"}},
        {"an MLD chord, its first part named blank",
         2,
         "",
         {"　", "fresh7"},
         {"chord"},
         {kNoName},
         {u"fresh7", u"fresh7-Sub1", u"fresh7-Sub2"}},
    };
    MailWindow m(store_, Login(true), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string subject = c.type == 2 ? u"chord" : u"orig";
        Deliver(std::to_string(++n) + ".n.fonel", mailOf(c.type, subject, c.subjectLine));
        m.d->SetMailType(c.type);
        m.prompt.asked.clear();
        NameDialogAnswers answers(c.typed, 20);
        m.Receive();
        ASSERT_TRUE(m.d->WaitRunEnded(fonel::test::kEventWaitMs)) << Utf8(m.d->LogText());
        answers.Stop();
        const std::u16string log = m.d->LogText();
        EXPECT_EQ(answers.Shown(), c.shown) << Utf8(log);
        std::vector<std::u16string> told;
        for (const auto& a : m.prompt.asked) told.push_back(a.text);
        EXPECT_EQ(told, c.told);
        const SongStore songs(store_);
        for (const char16_t* kept : {u"keep", u"orig", u"chord"})
            EXPECT_EQ(songs.LoadMusic(kept), u"G中ソ ") << Utf8(kept) << " was replaced";
        for (const std::u16string& name : c.stored)
            EXPECT_EQ(songs.LoadMusic(name), kMelody) << Utf8(name) << "\n" << Utf8(log);
        EXPECT_FALSE(Has(log, u"曲は受信されませんでした")) << Utf8(log);
        EXPECT_EQ(MailCount(), 0) << "the mail goes once its songs are stored";
    }
}

// An MLD chord whose title is too long for "-Sub" after it, through the real
// servers: every part is stored under a name of its own, and the log names
// the songs whose names were cut.
TEST_F(Dovecot, ALongChordTitleKeepsEveryPart) {
    const std::u16string bo78(78, u'ボ'), bo76(76, u'ボ');
    Deliver("1.l.fonel", ToUtf8(BuildMailText(test::MailOf(2, std::u16string(100, u'ボ'), u"",
                                                           {u"C中ド ", u"D中レ ", u"E中ミ "}, 120),
                                              u"me@example.com", u"you@example.com", kSent)));
    test::StoreHost host(store_, 2);
    int partCount = 0;
    const RunResult r = ReceiveOnWorker(
        Login(true), [&](std::u16string& mail) { return ParseRecvMail(mail, host, partCount); });
    EXPECT_EQ(r.errMsg, u"") << Utf8(r.log);
    std::vector<std::u16string> names;
    for (const RecvSong& s : host.added) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{bo78, bo76 + u"-Sub1", bo76 + u"-Sub2"})) << Utf8(r.log);
    EXPECT_EQ(host.store.LoadMusic(bo76 + u"-Sub2"), u"E中ミ ");
    EXPECT_TRUE(Has(r.log, u"! 次の曲は、曲名が長すぎるため短くして登録しました：" + bo78 + u"、" + bo76 +
                               u"-Sub1、" + bo76 + u"-Sub2\r\n"))
        << Utf8(r.log);
    EXPECT_TRUE(Has(r.log, u"等 ３曲受信しました。")) << Utf8(r.log);
    EXPECT_EQ(MailCount(), 0) << "the taken mail was deleted";
}

// The window goes away while a receive runs (right after the click, or after
// some songs; with the mail dialog closed first and the window closed, or
// destroyed at once): the run's calls into the window end before its parts
// go, and every mail is either stored as a song or still on the server.
// Under AddressSanitizer a call that reaches the destroyed music box fails it.
TEST_F(Dovecot, TheWindowGoesAwayDuringAReceive) {
    constexpr int kRounds = 16, kMails = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(maildir_ / sub)) fs::remove(e.path());
        for (int k = 1; k <= kMails; ++k)
            Deliver(std::to_string(k) + ".m.fonel", PdxMailOfSize(u"Song" + FromUtf8(std::to_string(k)), 0));
        const fs::path root = store_ / std::to_string(round);
        auto m = std::make_unique<MailWindow>(root, Login(true), 0);
        m->Receive();
        // Some songs first: the run is then in the middle of its calls.
        const int songs = round % kMails;
        QDeadlineTimer deadline(30000);
        while (SongFiles(root) < songs && m->d->Busy() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        if (round % 2 == 1) {
            m->d->close();
            m->w->close();
        }
        m.reset();
        EXPECT_GE(SongFiles(root) + MailCount(), kMails) << "a mail neither stored nor on the server";
    }
}

namespace {

// The program's own prompt where no window can show a box (it prints), and
// what it was asked, in order.
struct PrintingPrompt : fonel::UserPrompt {
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon) override {
        asked.emplace_back(text);
        return console.Ask(text, buttons, icon);
    }
    ConsolePrompt console;
    std::vector<std::u16string> asked;
};

// Keeps what it is given, as the desktop keyring does.
struct KeptSecrets : fonel::SecretStore {
    std::optional<std::u16string> Read(std::u16string_view n) override {
        const auto it = kept.find(std::u16string(n));
        return it == kept.end() ? std::nullopt : std::optional<std::u16string>(it->second);
    }
    bool Write(std::u16string_view n, std::u16string_view v) override {
        kept[std::u16string(n)] = std::u16string(v);
        return true;
    }
    bool Remove(std::u16string_view n) override { return kept.erase(std::u16string(n)) > 0; }
    std::map<std::u16string, std::u16string> kept;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard output and standard error, both into one file while it lives.
class CapturedOutput {
public:
    explicit CapturedOutput(const fs::path& file) : file_(file) {
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        out_ = dup(1);
        err_ = dup(2);
        dup2(fd, 1);
        dup2(fd, 2);
        ::close(fd);
    }
    // Back to the terminal; what was written meanwhile.
    std::string End() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out_, 1);
        dup2(err_, 2);
        ::close(out_);
        ::close(err_);
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path file_;
    int out_ = -1, err_ = -1;
};

// A POP3 port on loopback that only counts who connects to it.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    std::string Port() const { return std::to_string(port_); }
    // Whether a connection came (the queue holds a finished connect).
    bool Connected() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return false;
        ::close(c);
        return true;
    }

private:
    int fd_ = -1, port_ = 0;
};

}  // namespace

// A password typed with the input method on, or holding a character the POP3
// line cannot carry, is refused in the real mail dialog before anything
// connects, with the kinds of character only: no character of it, and no
// run of its characters, is in the message, in the dialog's log, in Fonel.ini
// (the dialog closed, "保存" ticked) or on standard output and error, where
// the program's prompt prints a message when no window can show it. The box
// keeps the password, focused, to be put right.
TEST(MailReceive, ARefusedPasswordIsNeverShownLoggedPrintedOrStored) {
    const struct {
        const char* pass;
        const char16_t* kinds;
    } cases[] = {
        {"ｔａｒｏ２０２６ｐｗ", u"（全角の英数字・記号）"},
        {"ＱＸ＠＃＄％￥", u"（全角の英数字・記号）"},
        {"Qzé", u"（半角英数字・記号以外の文字）"},
        {"Qz¥Xq", u"（半角英数字・記号以外の文字）"},
        {"Qz\xF0\x9F\x98\x80Xq", u"（半角英数字・記号以外の文字）"},
        {"Qz\xE3\x80\x80Xq", u"（全角空白などの空白）"},
        {"Qz\tXq", u"（制御文字・見えない文字）"},
        {"Qz\x7FXq", u"（制御文字・見えない文字）"},
        {"ｔａｒｏ\xE3\x80\x80Qz\tXqé",
         u"（全角の英数字・記号、全角空白などの空白、制御文字・見えない文字、その他の半角英数字・記号以外の文"
         u"字）"},
        {"ｑｚ\x7F", u"（全角の英数字・記号、制御文字・見えない文字）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        const std::u16string pass = FromUtf8(c.pass);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const fs::path root = fonel::test::PathOf(home.path());
        fs::create_directories(root / "log");
        SilentPort server;
        ASSERT_NE(server.Port(), "0") << "no loopback port";
        PrintingPrompt prompt;
        KeptSecrets secrets;
        fonel::RecordingMidiOut midi;
        auto ctx = fonel::test::MakeContext(home.path(), prompt, &secrets);
        auto w = std::make_unique<frmFonel>(*ctx);
        w->SetShowSplash(false);
        w->SetShowWizard(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), &midi] { p->SetMidiOut(&midi); });
        w->Form_Load();
        w->tbTop_ButtonClick("Mail");
        dlgMail* d = w->MailWindow();
        ASSERT_NE(d, nullptr);
        d->SetMailType(0);
        Ctl<QComboBox>(d, "cmbMail1")->setEditText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort1")->setText(QString::fromStdString(server.Port()));
        Ctl<QComboBox>(d, "cmbMail4")->setEditText("fonel");
        QLineEdit* box = Ctl<QLineEdit>(d, "txtPass");
        box->setText(QString::fromStdU16String(pass));
        Ctl<QCheckBox>(d, "chkPass")->setChecked(true);
        d->cmdLog_Click();

        // Nothing of gtest's is printed while the output is taken.
        CapturedOutput output(root / "output.txt");
        Ctl<QPushButton>(d, "cmdMail1")->click();
        const bool busy = d->Busy();
        const QWidget* focus = d->focusWidget();
        const QString boxText = box->text();
        const std::u16string log = d->LogText();
        const QString shownLog = Ctl<QPlainTextEdit>(d, "txt")->toPlainText();
        d->close();  // cancels a run, saves the account
        const bool ended = d->WaitRunEnded(fonel::test::kEventWaitMs);
        const bool connected = server.Connected();
        const std::string printed = output.End();

        ASSERT_TRUE(ended);
        EXPECT_FALSE(busy) << "no run started";
        EXPECT_FALSE(connected) << "nothing reached the server";
        ASSERT_EQ(prompt.asked.size(), 1u);
        const std::u16string& message = prompt.asked[0];
        EXPECT_EQ(Utf8(message), Utf8(PassRefusal(pass)));
        EXPECT_TRUE(Has(message, c.kinds)) << Utf8(message);
        EXPECT_EQ(test::SecretPieceIn(pass, message), "") << Utf8(message);
        EXPECT_EQ(Utf8(log), Utf8(kMailLogHeader)) << "nothing logged";
        EXPECT_EQ(test::SecretPieceIn(pass, log), "") << Utf8(log);
        EXPECT_EQ(test::SecretPieceIn(pass, shownLog.toStdU16String()), "") << shownLog.toStdString();
        EXPECT_NE(printed.find(Utf8(message)), std::string::npos) << "the prompt printed the message:\n"
                                                                  << printed;
        EXPECT_EQ(test::SecretPieceInBytes(pass, printed), "") << printed;
        const std::string ini = ReadAll(root / "Fonel.ini");
        EXPECT_NE(ini.find("fonel,"), std::string::npos) << "the account was saved:\n" << ini;
        EXPECT_EQ(test::SecretPieceInBytes(pass, ini), "") << ini;
        EXPECT_EQ(focus, box) << (focus ? focus->objectName().toStdString() : "none");
        EXPECT_EQ(boxText.toStdU16String(), pass) << "the box keeps what was typed";
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    }
}
