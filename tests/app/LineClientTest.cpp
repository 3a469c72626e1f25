// The mail line client over the real QTcpSocket adapter, against scripted
// servers on 127.0.0.1 (plain sockets on their own thread).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedServer.h"
#include "mail/LineClient.h"
#include "platform/TcpLineSocket.h"
#include "platform/Ustr.h"
#include "support/EventWait.h"

using namespace fonel;
using namespace fonel::testing;

namespace {

// The exchange runs on a worker thread, as in the program, while this thread
// keeps running its events (the window's thread).
struct Outcome {
    std::u16string log;
    long errKind = 0, errNo = 0;
    bool abort = false, connectedAfter = false;
};

template <class Body>
Outcome OnWorker(ScriptedServer* server, Body body, int replyMs = test::kEventWaitMs,
                 std::u16string port = {}) {
    Outcome out;
    QThread* t = QThread::create([&] {
        TcpLineSocket sock;
        LineClient c(sock);
        c.mSmtpServer = u"127.0.0.1";
        c.mSmtpPort = server ? server->Port() : port;
        c.mReplyTimeoutMs = replyMs;
        c.mConnectTimeoutMs = test::kEventWaitMs;
        body(c);
        out.log = c.mLog;
        out.errKind = c.mErrKind;
        out.errNo = c.mErrNo;
        out.abort = c.mAbort;
        out.connectedAfter = c.IsConnected();
        c.DisConnect();
    });
    QEventLoop loop;
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    t->start();
    giveUp.start(replyMs + test::kEventWaitMs);
    if (!t->isFinished()) loop.exec();
    EXPECT_TRUE(t->isFinished()) << "the exchange never ended";
    t->wait();
    delete t;
    return out;
}

std::string Utf8(const std::u16string& s) { return ToUtf8(s); }
bool Has(const std::u16string& log, std::u16string_view what) {
    return log.find(what) != std::u16string::npos;
}

}  // namespace

TEST(LineClient, ReplySplitInTwoReads) {
    ScriptedServer server(
        {Say("220 he"), Drained(), Say("llo\r\n"), Hear(), Say("250 o"), Drained(), Say("k\r\n")});
    std::u16string code, code2;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        c.Connect(code);
        c.SendCommand(u"HELO me\r\n", code2, true);
        EXPECT_EQ(c.mLastReply, u"250 ok");
    });
    EXPECT_EQ(code, u"220");
    EXPECT_EQ(code2, u"250");
    EXPECT_TRUE(Has(r.log, u"< 220 hello\r\n> HELO me\r\n< 250 ok\r\n")) << Utf8(r.log);
    EXPECT_FALSE(Has(r.log, u"< 220 he\r\n")) << Utf8(r.log);
    EXPECT_EQ(r.errKind, 0);
    EXPECT_EQ(server.Received(), "HELO me\r\n");
}

// The TCP_NODELAY of this process's connection to a loopback port; -1 when
// there is none.
int NoDelayOfConnectionTo(int port) {
    DIR* d = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* e = d ? readdir(d) : nullptr) {
        const int fd = atoi(e->d_name);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != port)
            continue;
        int on = 0;
        len = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0) found = on;
    }
    if (d) closedir(d);
    return found;
}

// A command and its data go out at once: the reply to a short last write
// (the "." after a mail) never waits for the acknowledgement of the write
// before it.
TEST(LineClient, SendsWithoutWaitingForAcknowledgements) {
    ScriptedServer server({Say("220 hi\r\n"), Hear(), Say("250 ok\r\n")});
    int noDelay = -2;
    OnWorker(&server, [&](LineClient& c) {
        std::u16string code;
        c.Connect(code);
        noDelay = NoDelayOfConnectionTo(std::stoi(ToUtf8(server.Port())));
        c.SendCommand(u"HELO me\r\n", code);
    });
    EXPECT_EQ(noDelay, 1);
}

TEST(LineClient, MultiLineGreetingLeavesLinesForTheNextWait) {
    ScriptedServer server({Say("220-first\r\n220-second\r\n.\r\n220 last\r\n"), Hear(), Say("250 hi\r\n")});
    std::vector<std::u16string> replies;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        std::u16string code;
        c.Connect(code);
        replies.push_back(code);
        c.SendCommand(u"EHLO me\r\n", code, true);
        replies.push_back(c.mLastReply);
        c.SendCommand(u"", code, true);  // the short "." line is passed over
        replies.push_back(c.mLastReply);
        c.SendCommand(u"", code, true);
        replies.push_back(c.mLastReply);
    });
    EXPECT_EQ(replies, (std::vector<std::u16string>{u"220", u"220-second", u"220 last", u"250 hi"}));
    EXPECT_TRUE(Has(r.log, u"< .\r\n")) << Utf8(r.log);
    EXPECT_EQ(r.errKind, 0);
}

TEST(LineClient, SendDataDoublesLeadingDots) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string wire;
    };
    const Case cases[] = {
        {"dot line and dotted line", u"Subject: x\r\n\r\n.\r\n.hidden\r\nlast",
         "Subject: x\r\n\r\n..\r\n..hidden\r\nlast\r\n.\r\n"},
        {"text ending in CR LF", u"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"empty text", u"", "\r\n.\r\n"},
        {"dot inside a line", u"a.b\r\n", "a.b\r\n.\r\n"},
    };
    for (const Case& k : cases) {
        ScriptedServer server(
            {Say("220 hi\r\n"), Hear(), Say("354 go\r\n"), HearData(), Say("250 queued\r\n")});
        std::u16string code;
        Outcome r = OnWorker(&server, [&](LineClient& c) {
            c.Connect(code);
            c.SendData(k.text, code);
        });
        EXPECT_EQ(code, u"250") << k.name;
        EXPECT_EQ(server.Received(), "DATA\r\n" + k.wire) << k.name;
        EXPECT_TRUE(Has(r.log, u"> DATA\r\n< 354 go\r\n")) << k.name;
    }
    // a refused DATA keeps the refusal's code
    ScriptedServer server({Say("220 hi\r\n"), Hear(), Say("554 no\r\n")});
    std::u16string code, msg;
    OnWorker(&server, [&](LineClient& c) {
        c.Connect(code);
        c.SendData(u"x\r\n", code);
        msg = c.mErrMsg;
    });
    EXPECT_EQ(code, u"554");
    EXPECT_EQ(msg, u"SMTP CODE NOT 354 to DATA");
    EXPECT_EQ(server.Received(), "DATA\r\n");
}

TEST(LineClient, PasswordIsMaskedWhateverItsCase) {
    for (std::u16string cmd : {u"PASS s3cret\r\n", u"pass s3cret\r\n", u"Pass s3cret\r\n"}) {
        ScriptedServer server({Say("+OK ready\r\n"), Hear(), Say("+OK logged in\r\n")});
        std::u16string code;
        Outcome r = OnWorker(&server, [&](LineClient& c) {
            c.mMode = 2;
            c.mPop3Server = u"127.0.0.1";
            c.mPop3Port = server.Port();
            c.Connect(code);
            c.SendCommand(cmd, code);
        });
        EXPECT_EQ(code, u"+OK") << Utf8(cmd);
        EXPECT_TRUE(Has(r.log, u"> PASS *********\r\n")) << Utf8(r.log);
        EXPECT_FALSE(Has(r.log, u"s3cret")) << Utf8(r.log);
        EXPECT_EQ(server.Received(), Utf8(cmd));  // the server gets the real one
    }
}

// The log shows a command as its bytes reached the server, not as it was
// asked for: a character CP932 lacks went as "?", the yen sign as "\".
TEST(LineClient, ACommandIsLoggedAsItWentOnTheLine) {
    ScriptedServer server({Say("+OK ready\r\n"), Hear(), Say("-ERR who\r\n")});
    std::u16string code;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        c.mMode = 2;
        c.mPop3Server = u"127.0.0.1";
        c.mPop3Port = server.Port();
        c.Connect(code);
        c.SendCommand(u"USER fon\u00E9l\u00A5\r\n", code);
    });
    EXPECT_EQ(server.Received(), "USER fon?l\\\r\n");
    EXPECT_TRUE(Has(r.log, u"> USER fon?l\\\r\n")) << Utf8(r.log);
}

TEST(LineClient, RecvDataTakesTheMessageAndLeavesTheEndMark) {
    ScriptedServer server({Say("+OK ready\r\n"), Hear(), Say("+OK 20 octets\r\nline1\r\n"), Drained(),
                           Say("..x\r\n."), Drained(), Say("\r\n"), Hear(), Say("+OK 0 octets\r\n.\r\n"),
                           Hear(), Say("+OK bye\r\n")});
    std::u16string text, empty = u"not yet", code, last;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        c.mMode = 2;
        c.mPop3Server = u"127.0.0.1";
        c.mPop3Port = server.Port();
        c.Connect(code);
        c.SendCommand(u"RETR 1\r\n", code);
        c.RecvData(text);
        c.SendCommand(u"RETR 2\r\n", code);  // skips the "." of the first message
        c.RecvData(empty);                   // a message with nothing in it
        c.SendCommand(u"QUIT\r\n", code, true);
        last = c.mLastReply;
    });
    EXPECT_EQ(text, u"line1\r\n..x\r");
    EXPECT_EQ(empty, u"");
    EXPECT_EQ(last, u"+OK bye");
    EXPECT_EQ(r.errKind, 0) << Utf8(r.log);
}

TEST(LineClient, ConnectionErrorsEndInAnOrderlyClose) {
    struct Case {
        const char* name;
        std::u16string host, port;
        long kind, number;
    };
    const Case cases[] = {
        {"refused", u"127.0.0.1", ClosedPort(), 1, 10061},
        {"port out of range", u"127.0.0.1", u"99999", 2, 380},
        {"port not a number", u"127.0.0.1", u"2x5", 2, 380},
        {"port zero", u"127.0.0.1", u"0", 2, 380},
        {"empty port", u"127.0.0.1", u"", 2, 380},
        {"no host", u"", u"25", 1, 11001},
    };
    for (const Case& k : cases) {
        std::u16string code = u"?";
        Outcome r = OnWorker(
            nullptr,
            [&](LineClient& c) {
                c.mSmtpServer = k.host;
                c.mSmtpPort = k.port;
                c.Connect(code);
            },
            test::kEventWaitMs, k.port);
        EXPECT_EQ(r.errKind, k.kind) << k.name;
        EXPECT_EQ(r.errNo, k.number) << k.name;
        EXPECT_TRUE(r.abort) << k.name;
        EXPECT_FALSE(r.connectedAfter) << k.name;
        EXPECT_TRUE(Has(r.log, u"? " + FromUtf8(std::to_string(k.number)) + u" ")) << Utf8(r.log);
    }
}

TEST(LineClient, SilentServerMeetsTheDeadline) {
    // never greets
    {
        ScriptedServer server({Hear()});
        std::u16string code;
        Outcome r = OnWorker(
            &server, [&](LineClient& c) { c.Connect(code); }, 300);
        EXPECT_EQ(r.errKind, 1);
        EXPECT_EQ(r.errNo, 10060);
        EXPECT_TRUE(r.abort);
        EXPECT_FALSE(r.connectedAfter);
        EXPECT_TRUE(Has(r.log, u"? 10060 ")) << Utf8(r.log);
        EXPECT_TRUE(Has(r.log, u"> QUIT\r\n")) << Utf8(r.log);
        // (The server stays silent until the client's next line: the QUIT
        // after the deadline.)
        EXPECT_EQ(server.Received(), "QUIT\r\n");
    }
    // falls silent after a command: no code
    {
        ScriptedServer server({Say("220 hi\r\n"), Hear(), Hear()});
        std::u16string code;
        Outcome r = OnWorker(&server, [&](LineClient& c) {
            // The greeting comes whenever the server's thread gets to it;
            // only the silence after the command meets the short deadline.
            c.Connect(code);
            c.mReplyTimeoutMs = 300;
            code = u"unset";
            c.SendCommand(u"MAIL FROM:<a@b>\r\n", code);
            // later commands return at once
            c.SendCommand(u"RCPT TO:<c@d>\r\n", code);
        });
        EXPECT_EQ(code, u"");
        EXPECT_EQ(r.errNo, 10060);
        EXPECT_EQ(server.Received(), "MAIL FROM:<a@b>\r\nQUIT\r\n");
    }
    // A POP3 server gets no QUIT: it would delete the mails marked so far.
    {
        ScriptedServer server({Say("+OK hi\r\n"), Hear(), Hear()});
        std::u16string code;
        Outcome r = OnWorker(&server, [&](LineClient& c) {
            c.mMode = 2;
            c.mPop3Server = u"127.0.0.1";
            c.mPop3Port = server.Port();
            // As above: only the silence after the command meets the
            // short deadline, not the greeting.
            c.Connect(code);
            c.mReplyTimeoutMs = 300;
            c.SendCommand(u"DELE 1\r\n", code);
        });
        EXPECT_EQ(code, u"");
        EXPECT_EQ(r.errNo, 10060);
        EXPECT_FALSE(r.connectedAfter);
        EXPECT_FALSE(Has(r.log, u"> QUIT")) << Utf8(r.log);
        EXPECT_EQ(server.Received(), "DELE 1\r\n");
    }
}

TEST(LineClient, ServerClosingMidReply) {
    ScriptedServer server({Say("220 hi\r\n"), Hear(), Say("250 par"), Hangup()});
    std::u16string code;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        c.Connect(code);
        code = u"unset";
        c.SendCommand(u"HELO me\r\n", code);
    });
    EXPECT_EQ(code, u"");
    EXPECT_EQ(r.errKind, 1);
    EXPECT_EQ(r.errNo, 10053);
    EXPECT_FALSE(r.connectedAfter);
    EXPECT_FALSE(Has(r.log, u"< 250 par")) << Utf8(r.log);

    // closing before the greeting is an error, not a greeting of "220"
    ScriptedServer mute({Hangup()});
    Outcome r2 = OnWorker(&mute, [&](LineClient& c) { c.Connect(code); });
    EXPECT_EQ(r2.errNo, 10053);
    EXPECT_TRUE(r2.abort);
}

// The window cancels while the worker waits for the greeting: the wait ends
// without an error and without waiting for its deadline (a minute, which
// would end it with error 10060). The cancel is an event the window's thread
// handles during the wait.
TEST(LineClient, CancelFromTheWindowEndsAWaitAtOnce) {
    std::mutex m;
    LineClient* running = nullptr;
    bool cancelled = false;
    QObject window;
    // Once the client is connected and waiting, the server posts the cancel
    // to the window's thread.
    ScriptedServer server({Then([&] {
                               QMetaObject::invokeMethod(
                                   &window,
                                   [&] {
                                       std::lock_guard<std::mutex> l(m);
                                       if (running) running->Cancel();
                                       cancelled = running != nullptr;
                                   },
                                   Qt::QueuedConnection);
                           }),
                           Hear()});
    Outcome r = OnWorker(
        &server,
        [&](LineClient& c) {
            {
                std::lock_guard<std::mutex> l(m);
                running = &c;
            }
            std::u16string code;
            c.Connect(code);
            std::lock_guard<std::mutex> l(m);
            running = nullptr;
        },
        test::kEventWaitMs);
    EXPECT_TRUE(cancelled) << "the window's thread ran its events while the worker waited";
    EXPECT_TRUE(r.abort);
    EXPECT_EQ(r.errKind, 0) << Utf8(r.log);
    EXPECT_EQ(r.errNo, 0) << "ended by the cancel, not by the deadline";
    EXPECT_FALSE(r.connectedAfter);
}

// A cancel that lands between two waits (here, right after a reply) ends
// the exchange as one during a wait does: the line is closed, so the next
// run connects afresh instead of reading what this one left.
TEST(LineClient, CancelBetweenTwoWaitsClosesTheLine) {
    ScriptedServer server({Say("220 ready\r\n"), Hear()});
    std::u16string code;
    Outcome r = OnWorker(&server, [&](LineClient& c) {
        c.Connect(code);
        c.Cancel();
        std::u16string reply;
        c.SendCommand(u"NOOP", reply);
    });
    EXPECT_EQ(code, u"220");
    EXPECT_TRUE(r.abort);
    EXPECT_EQ(r.errNo, 0) << Utf8(r.log);
    EXPECT_FALSE(r.connectedAfter);
}

TEST(LineClient, ReceiveBufferStartsEmptyAtEachConnect) {
    ScriptedServer server({Say("220 a\r\n220 stale\r\n"), Hear(), NextClient(), Say("554 busy\r\n")});
    std::u16string first, second;
    OnWorker(&server, [&](LineClient& c) {
        c.Connect(first);
        c.DisConnect();
        c.DisConnect();  // on a closed socket: nothing
        c.Connect(second);
    });
    EXPECT_EQ(first, u"220");
    EXPECT_EQ(second, u"554");
}

// A reply line that never ends (a server answering with endless bytes and
// no line end) is not buffered for ever: past the longest line taken the
// exchange ends with its word, without waiting for the reply deadline. For
// SMTP and for POP3 alike; the POP3 server gets no QUIT.
TEST(LineClient, AnEndlessReplyLineEndsTheExchange) {
    const std::size_t flood = 16 * kMaxReplyLineBytes;
    struct Case {
        const char* name;
        int mode;
        std::vector<Step> script;
    } cases[] = {
        {"SMTP greeting", 1, {Flood(flood), Hear()}},
        {"POP3 STAT", 2, {Say("+OK ready\r\n"), Hear(), Say("+OK "), Flood(flood), Hear()}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedServer server(k.script);
        Outcome r = OnWorker(&server, [&](LineClient& c) {
            c.mMode = k.mode;
            c.mPop3Server = u"127.0.0.1";
            c.mPop3Port = server.Port();
            std::u16string code;
            c.Connect(code);
            if (k.mode == 2) c.SendCommand(u"STAT\r\n", code, true);
        });
        EXPECT_EQ(r.errKind, 1);
        EXPECT_EQ(r.errNo, 10040) << "ended by the line's length, not by the deadline\n" << Utf8(r.log);
        EXPECT_TRUE(
            Has(r.log, u"? 10040 サーバの返事の行が長すぎます（65536 バイトを超えても行が終わりません）"))
            << Utf8(r.log);
        EXPECT_TRUE(r.abort);
        EXPECT_FALSE(r.connectedAfter);
        EXPECT_FALSE(Has(r.log, u"> QUIT")) << Utf8(r.log);
    }
}
