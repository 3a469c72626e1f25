// A receive run at the core, without Qt or a network: a POP3 mailbox in
// memory answers the line client as RFC 1939 has a server answer, the run
// walks it on a thread of its own, and each mail's songs go through the real
// parser into a real song store on the thread the run gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecvMailTestHost.h"
#include "mail/LineClient.h"
#include "mail/MailSession.h"
#include "platform/LineSocket.h"
#include "platform/Ustr.h"
#include "support/EventWait.h"
#include "support/ScratchDir.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// A POP3 server holding a mailbox, behind the socket the line client uses.
// It reads the client's command lines and answers each at once; a command
// named in holdReplyTo gets no answer, as from a server that fell silent.
class Pop3Mailbox : public LineSocket {
public:
    explicit Pop3Mailbox(std::vector<std::string> mails) {
        for (std::string& m : mails) {
            // A message on the server ends with its last line's CR LF.
            if (m.size() < 2 || m.compare(m.size() - 2, 2, "\r\n") != 0) m += "\r\n";
            box_.push_back({std::move(m), false});
        }
    }

    Result Connect(const std::u16string&, int, Deadline) override {
        std::lock_guard lock(m_);
        open_ = true;
        hungUp_ = false;
        interrupted_ = false;
        out_ += "+OK POP3 server ready\r\n";
        changed_.notify_all();
        return {};
    }
    Result Send(const Bytes& data) override {
        std::lock_guard lock(m_);
        // As the program's socket of a run: once interrupted, nothing goes out.
        if (interrupted_) return Failed(Status::Interrupted);
        if (!open_ || hungUp_) return Failed(Status::Closed);
        in_.append(data.begin(), data.end());
        for (std::size_t end; (end = in_.find("\r\n")) != std::string::npos;) {
            const std::string line = in_.substr(0, end);
            in_.erase(0, end + 2);
            commands_.push_back(line);
            if (line == endlessReplyTo)
                endless_ = true;
            else if (line != holdReplyTo)
                Answer(line);
        }
        changed_.notify_all();
        return {};
    }
    Result Read(Bytes& out, Deadline deadline) override {
        std::unique_lock lock(m_);
        changed_.wait_until(lock, deadline, [&] {
            return interrupted_ || !out_.empty() || hungUp_ || (endless_ && endlessSent_ < kEndlessCap);
        });
        if (interrupted_) return Failed(Status::Interrupted);
        // (Far past the longest line a client may take, the line stops
        // coming, so a client that takes it all still ends at its deadline.)
        if (endless_ && out_.empty() && endlessSent_ < kEndlessCap) {
            // A reply line that goes on and on: a piece of it at every read.
            largestAsked_ = std::max(largestAsked_, out.size());
            out.insert(out.end(), kEndlessPiece, 'x');
            endlessSent_ += kEndlessPiece;
            return {};
        }
        if (!out_.empty()) {
            out.insert(out.end(), out_.begin(), out_.end());
            out_.clear();
            return {};
        }
        return Failed(hungUp_ ? Status::Closed : Status::TimedOut);
    }
    void Close() override {
        std::lock_guard lock(m_);
        open_ = false;
        changed_.notify_all();
    }
    bool IsOpen() const override {
        std::lock_guard lock(m_);
        return open_;
    }
    void Interrupt() override {
        std::lock_guard lock(m_);
        interrupted_ = true;
        changed_.notify_all();
    }

    // Waits until the client has sent the command line.
    bool WaitFor(const std::string& line) {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, kEventWait, [&] {
            return std::find(commands_.begin(), commands_.end(), line) != commands_.end();
        });
    }
    std::vector<std::string> Commands() const {
        std::lock_guard lock(m_);
        return commands_;
    }
    // Messages still in the mailbox (a deletion takes effect at QUIT).
    std::size_t Kept() const {
        std::lock_guard lock(m_);
        return box_.size();
    }

    std::string holdReplyTo;  // set before the run starts
    // A command answered by a line without end, handed out in pieces as the
    // client reads (set before the run starts).
    std::string endlessReplyTo;
    static constexpr std::size_t kEndlessPiece = 4096;
    static constexpr std::size_t kEndlessCap = 16 * kMaxReplyLineBytes;
    // The most the client held of that line when it asked for more, and how
    // much of it was handed out.
    std::size_t LargestAsked() const {
        std::lock_guard lock(m_);
        return largestAsked_;
    }
    std::size_t EndlessSent() const {
        std::lock_guard lock(m_);
        return endlessSent_;
    }

private:
    static Result Failed(Status s) {
        Result r;
        r.status = s;
        return r;
    }
    struct Mail {
        std::string text;
        bool deleted;
    };
    // The message n (1-based) when it exists and is not marked deleted.
    Mail* At(const std::string& arg) {
        const std::size_t n = arg.empty() ? 0 : std::stoul(arg);
        return n >= 1 && n <= box_.size() && !box_[n - 1].deleted ? &box_[n - 1] : nullptr;
    }
    void Answer(const std::string& line) {
        const std::size_t blank = line.find(' ');
        const std::string cmd = line.substr(0, blank),
                          arg = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (cmd == "USER" || cmd == "PASS") {
            out_ += "+OK\r\n";
        } else if (cmd == "STAT") {
            std::size_t n = 0, octets = 0;
            for (const Mail& m : box_) {
                if (m.deleted) continue;
                ++n;
                octets += m.text.size();
            }
            out_ += "+OK " + std::to_string(n) + " " + std::to_string(octets) + "\r\n";
        } else if (cmd == "LIST" && At(arg)) {
            out_ += "+OK " + arg + " " + std::to_string(At(arg)->text.size()) + "\r\n";
        } else if (cmd == "RETR" && At(arg)) {
            const std::string& text = At(arg)->text;
            out_ += "+OK " + std::to_string(text.size()) + " octets\r\n";
            // Every line that begins with "." gets another in front.
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find("\r\n", at) + 2;
                if (text[at] == '.') out_ += '.';
                out_.append(text, at, end - at);
                at = end;
            }
            out_ += ".\r\n";
        } else if (cmd == "DELE" && At(arg)) {
            At(arg)->deleted = true;
            out_ += "+OK\r\n";
        } else if (cmd == "QUIT") {
            std::erase_if(box_, [](const Mail& m) { return m.deleted; });
            out_ += "+OK bye\r\n";
            hungUp_ = true;
        } else {
            out_ += "-ERR\r\n";
        }
    }

    mutable std::mutex m_;
    std::condition_variable changed_;
    bool open_ = false;    // the client's end
    bool hungUp_ = false;  // the server's end, after QUIT
    bool interrupted_ = false;
    bool endless_ = false;
    std::size_t largestAsked_ = 0, endlessSent_ = 0;
    std::string in_, out_;
    std::vector<std::string> commands_;
    std::vector<Mail> box_;
};

const LocalDateTime kSent{2026, 12, 12, 9, 5, 30};

// PmailDX mails as the composer sends them, one song each.
std::vector<std::string> SongMails(int n) {
    std::vector<std::string> mails;
    for (int i = 1; i <= n; ++i) {
        const MailContent m = MailOf(0, u"Song" + FromUtf8(std::to_string(i)), u"k", {u"C中ド D中レ "}, 120);
        const Bytes b = Cp932Encode(BuildMailText(m, u"me@example.com", u"you@example.com", kSent));
        mails.emplace_back(b.begin(), b.end());
    }
    return mails;
}

struct Outcome {
    std::u16string log, errMsg;
    long recvCount = 0;
};

// A receive run on a thread of its own, as the mail dialog's worker runs it;
// whileRunning gets the line client from this thread meanwhile, beforeParse
// on the parsing thread before each mail.
Outcome ReceiveOnThread(Pop3Mailbox& box, StoreHost& host,
                        const std::function<void(LineClient&)>& whileRunning = {},
                        const std::function<void(LineClient&, const std::u16string&)>& beforeParse = {}) {
    LineClient c(box);
    c.mMode = 2;
    c.mPop3Server = u"mail.example.com";
    c.mPop3Port = u"110";
    c.mReplyTimeoutMs = kEventWaitMs;
    c.mConnectTimeoutMs = kEventWaitMs;
    MailSession s(c);
    s.mUserId = u"u";
    s.mPass = u"p";
    s.mDelete = true;
    int partCount = 0;
    std::promise<void> ended;
    std::thread run([&] {
        s.Receive([&](std::u16string& mail) {
            if (beforeParse) beforeParse(c, mail);
            return ParseRecvMail(mail, host, partCount);
        });
        ended.set_value();
    });
    if (whileRunning) whileRunning(c);
    const bool done = ended.get_future().wait_for(kEventWait) == std::future_status::ready;
    if (!done) c.Cancel();  // the test has failed; let the thread end
    run.join();
    EXPECT_TRUE(done) << "the receive run never ended";
    return {c.mLog, c.mErrMsg, s.mRecvCount};
}

std::vector<std::u16string> Names(const StoreHost& host) {
    std::vector<std::u16string> names;
    for (const RecvSong& s : host.added) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Every mail's song is stored and every mail deleted at QUIT, each DELE
// after its mail was fetched.
TEST(MailReceiveRun, EveryMailOfTheBoxBecomesASong) {
    ScratchDir dir("fonel-recv-run-");
    StoreHost host(dir.root);
    Pop3Mailbox box(SongMails(6));
    const Outcome r = ReceiveOnThread(box, host);
    EXPECT_EQ(r.errMsg, u"") << ToUtf8(r.log);
    EXPECT_EQ(r.recvCount, 6);
    EXPECT_EQ(Names(host),
              (std::vector<std::u16string>{u"Song1", u"Song2", u"Song3", u"Song4", u"Song5", u"Song6"}));
    for (const RecvSong& s : host.added) {
        EXPECT_EQ(s.noteText, u"C中ド D中レ ") << ToUtf8(s.name);
        EXPECT_TRUE(host.store.SongExists(s.name)) << ToUtf8(s.name);
    }
    EXPECT_NE(r.log.find(u"等 ６曲受信しました。♪ "), std::u16string::npos) << ToUtf8(r.log);
    const std::vector<std::string> sent = box.Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "QUIT");
    auto at = [&](const std::string& line) {
        return std::find(sent.begin(), sent.end(), line) - sent.begin();
    };
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_LT(at("RETR " + n), at("DELE " + n)) << "mail " << i;
        EXPECT_LT(at("DELE " + n), static_cast<std::ptrdiff_t>(sent.size() - 1)) << "mail " << i;
    }
    EXPECT_EQ(box.Kept(), 0u);
}

// The window cancels while the run waits for a reply at each step, or
// between two waits (while the last mail is being stored, before its DELE):
// the run ends said as a cancel, never as a lost line; the songs of the
// mails it had are stored whole, and with no QUIT confirmed the server keeps
// every mail, which the end says.
TEST(MailReceiveRun, ACancelAtEveryStepIsSaidAsOne) {
    const std::vector<std::u16string> all = {u"Song1", u"Song2", u"Song3", u"Song4"};
    struct Case {
        const char* held;  // the command whose reply never comes; empty: none
        std::vector<std::u16string> stored;
        const char16_t* keptLine;
    };
    const std::vector<Case> cases = {
        {"USER u", {}, nullptr},
        {"PASS p", {}, nullptr},
        {"STAT", {}, nullptr},
        {"LIST 1", {}, u"! メール４通がサーバに残っています。"},
        {"RETR 3", {u"Song1", u"Song2"}, u"! メール４通がサーバに残っています。"},
        {"DELE 1", all, u"! メール４通がサーバに残っています。"},
        {"QUIT", all, u"! 削除を頼んだメール４通は、削除されたか分かりません。"},
        {"", all, u"! メール４通がサーバに残っています。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.held);
        ScratchDir dir("fonel-recv-run-");
        StoreHost host(dir.root);
        Pop3Mailbox box(SongMails(4));
        box.holdReplyTo = k.held;
        const std::string held = k.held;
        const Outcome r = ReceiveOnThread(
            box, host,
            [&](LineClient& c) {
                if (held.empty()) return;
                ASSERT_TRUE(box.WaitFor(held));
                c.Cancel();
            },
            [&](LineClient& c, const std::u16string& mail) {
                // The last mail is being stored: the run waits on nothing.
                if (held.empty() && mail.find(u"Song4") != std::u16string::npos) c.Cancel();
            });
        EXPECT_EQ(r.errMsg, u"中断しました") << ToUtf8(r.log);
        EXPECT_EQ(r.log.find(u"40006"), std::u16string::npos) << ToUtf8(r.log);
        EXPECT_EQ(r.log.find(u"Not connected"), std::u16string::npos) << ToUtf8(r.log);
        const std::u16string end = u"■受信異常終了■";
        const std::size_t at = r.log.rfind(end);
        ASSERT_NE(at, std::u16string::npos) << ToUtf8(r.log);
        const std::u16string tail = r.log.substr(at);
        EXPECT_EQ(tail.substr(tail.size() - 10), u"　→中断しました\r\n") << ToUtf8(r.log);
        if (k.keptLine) {
            EXPECT_NE(tail.find(k.keptLine), std::u16string::npos) << ToUtf8(tail);
        } else {
            EXPECT_EQ(tail.find(u"通がサーバに残っています"), std::u16string::npos) << "STAT not read";
        }
        EXPECT_EQ(Names(host), k.stored);
        for (const RecvSong& s : host.added)
            EXPECT_EQ(host.store.LoadMusic(s.name), u"C中ド D中レ ") << ToUtf8(s.name);
        const std::vector<std::string> sent = box.Commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "QUIT"), held == "QUIT" ? 1 : 0);
        EXPECT_EQ(box.Kept(), 4u);
    }
}

// A server whose reply never ends its line (STAT answered with endless
// bytes took the program to more than a gigabyte): the line is held only up
// to the longest reply line taken, and the run ends there with its word,
// without QUIT, every mail left on the server.
TEST(MailReceiveRun, AnEndlessReplyLineEndsTheRunWithItsWord) {
    for (const char* command : {"STAT", "LIST 2"}) {
        SCOPED_TRACE(command);
        ScratchDir dir("fonel-recv-run-");
        StoreHost host(dir.root);
        Pop3Mailbox box(SongMails(3));
        box.endlessReplyTo = command;
        const Outcome r = ReceiveOnThread(box, host);
        EXPECT_EQ(ToUtf8(r.errMsg),
                  "??? 10040 サーバの返事の行が長すぎます（65536 バイトを超えても行が終わりません）")
            << ToUtf8(r.log);
        const std::size_t at = r.log.rfind(u"■受信異常終了■");
        ASSERT_NE(at, std::u16string::npos) << ToUtf8(r.log);
        EXPECT_NE(r.log.find(u"? 10040 サーバの返事の行が長すぎます"), std::u16string::npos);
        // The memory the line took stayed bounded: the client stopped asking
        // for more once it held a line of the longest length taken.
        EXPECT_GT(box.LargestAsked(), 0u);
        EXPECT_LE(box.LargestAsked(), kMaxReplyLineBytes);
        EXPECT_LE(box.EndlessSent(), kMaxReplyLineBytes + Pop3Mailbox::kEndlessPiece);
        const std::vector<std::string> sent = box.Commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "QUIT"), 0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "DELE 1"), 0);
        EXPECT_EQ(box.Kept(), 3u);
    }
}
