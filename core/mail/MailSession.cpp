#include "mail/MailSession.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

const std::u16string kCrLf = u"\r\n";

std::u16string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return FromUtf8(b);
}

std::u16string Num(long v) { return FromUtf8(std::to_string(v)); }

std::u16string Encode(std::u16string_view piece) { return FoldHeader(MimeEncodeHeader(piece)); }

// The integer at the start of s (blanks skipped), as Val reads it; nullopt
// when there is none or other text follows.
bool ReadWhole(std::u16string_view s, long& out) {
    const std::u16string t = TrimBlanks(s);
    if (t.empty() || t.size() > 9) return false;
    long v = 0;
    for (char16_t ch : t) {
        if (ch < u'0' || ch > u'9') return false;
        v = v * 10 + (ch - u'0');
    }
    out = v;
    return true;
}

// A fault in the run's own steps (a reply that does not read as the count
// it should be), caught by the run's error trap.
struct RunError : std::exception {
    explicit RunError(std::u16string d) : desc(std::move(d)) {}
    const char* what() const noexcept override { return "mail run error"; }
    std::u16string desc;
};

// The parsing of a receive run's mails, in the order they came, on one
// thread kept for the run, so the line goes on fetching while songs are
// stored.
class ParseLine {
public:
    using Parse = std::function<RecvMailResult(std::u16string&)>;
    struct Done {
        long i;  // the message number
        RecvMailResult result;
    };

    explicit ParseLine(const Parse& parse) : parse_(parse), thread_([this] { Serve(); }) {}
    ~ParseLine() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            todo_.clear();
        }
        wake_.notify_all();
        thread_.join();
    }
    ParseLine(const ParseLine&) = delete;
    ParseLine& operator=(const ParseLine&) = delete;

    // Waits while two mails already wait: the line keeps ahead of the
    // storing, but a run cut short leaves the mails after them unfetched.
    void Push(long i, std::u16string mail) {
        {
            std::unique_lock lock(m_);
            doneWake_.wait(lock, [this] { return todo_.size() < kAhead; });
            todo_.push_back({i, std::move(mail)});
        }
        wake_.notify_all();
    }
    // The mails parsed since the last call, in order; with wait, every mail
    // pushed is parsed first.
    std::vector<Done> Take(bool wait) {
        std::unique_lock lock(m_);
        if (wait) doneWake_.wait(lock, [this] { return todo_.empty() && !busy_; });
        std::vector<Done> out;
        out.swap(done_);
        return out;
    }

private:
    static constexpr std::size_t kAhead = 2;
    struct Job {
        long i;
        std::u16string mail;
    };
    void Serve() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_);
                wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
                if (todo_.empty()) return;
                job = std::move(todo_.front());
                todo_.pop_front();
                busy_ = true;
            }
            doneWake_.notify_all();  // room for the next mail
            Done d{job.i, {}};
            try {
                d.result = parse_(job.mail);
            } catch (const std::exception& e) {
                // One mail the parser cannot read is skipped; the walk goes on.
                d.result = {};
                d.result.message = FromUtf8(e.what());
            }
            {
                std::lock_guard lock(m_);
                done_.push_back(std::move(d));
                busy_ = false;
            }
            doneWake_.notify_all();
        }
    }

    const Parse& parse_;
    std::mutex m_;
    std::condition_variable wake_, doneWake_;
    std::deque<Job> todo_;
    std::vector<Done> done_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;  // last: starts once the rest is there
};

// "??? " for a socket error, "$$$ " for one inside the client.
std::u16string RecordedError(const LineClient& c) {
    return (c.mErrKind == 1 ? u"??? " : u"$$$ ") + Num(c.mErrNo) + u" " + c.mErrDesc;
}

}  // namespace

LocalDateTime NowLocal() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::u16string MailBoundary(const LocalDateTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
    return FromUtf8(b);
}

std::u16string MailTimeStamp(const LocalDateTime& t) {
    return Two(t.year) + u"/" + Two(t.month) + u"/" + Two(t.day) + u" " + Two(t.hour) + u":" + Two(t.minute) +
           u":" + Two(t.second) + u" ";
}

std::u16string Base64Lines(const Bytes& b) {
    const std::u16string all = Base64Encode(b);
    std::u16string out;
    out.reserve(all.size() + all.size() / 38 + 2);
    for (std::size_t i = 0; i < all.size(); i += 76) {
        if (i) out += kCrLf;
        out += all.substr(i, 76);
    }
    return out;
}

std::u16string UndoDotStuffing(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineStart = i == 0 || (i >= 2 && text[i - 1] == u'\n' && text[i - 2] == u'\r');
        if (lineStart && text[i] == u'.' && i + 1 < text.size() && text[i + 1] == u'.') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::size_t RetrLimit(long listed) {
    constexpr std::size_t kSlack = 4096;
    return 2 * static_cast<std::size_t>(listed < 0 ? 0 : listed) + kSlack;
}

std::u16string MailsKeptLine(long kept, long marked) {
    std::u16string line;
    if (kept > 0) line = u"! メール" + ZenkakuNumber(kept) + u"通がサーバに残っています。";
    if (marked > 0)
        line += (line.empty() ? u"! " : u"") + std::u16string(u"削除を頼んだメール") + ZenkakuNumber(marked) +
                u"通は、削除されたか分かりません。";
    return line.empty() ? line : line + kCrLf;
}

std::u16string BuildMailText(const MailContent& m, std::u16string_view myAddr, std::u16string_view toAddr,
                             const LocalDateTime& now) {
    const std::u16string B = MailBoundary(now);
    const int t = m.mailType;
    std::u16string first, second;
    auto line = [&](std::u16string_view s) {
        first += s;
        first += kCrLf;
    };
    if (t == 0 || t == 2 || t == 3) line(u"Subject: " + m.subject);
    if (!m.userName.empty())
        line(u"From: " + m.userName + u"<" + std::u16string(myAddr) + u">");
    else
        line(u"From: " + std::u16string(myAddr));
    line(u"To: " + std::u16string(toAddr));
    line(u"MIME-Version: 1.0");
    line(std::u16string(u"X-Mailer: ") + kMailer);
    line(u"X-Fonel-Name: " + m.musicName);
    line(u"X-Fonel-Kashu: " + m.kashu);
    line(u"X-Fonel-JAN: " + m.jan);
    switch (t) {
        case 0:
            line(u"X-Fonel-Mail-Type: PDX");
            line(u"Content-Type: Multipart/Mixed;boundary=\"" + B + u"\"");
            line(u"Status:");
            line(u"");
            line(u"--" + B);
            break;
        case 1: line(u"X-Fonel-Mail-Type: CML"); break;
        case 2: line(u"X-Fonel-Mail-Type: MLD"); break;
        case 3:
            line(u"X-Fonel-Mail-Type: SMD");
            line(u"Content-Type: Multipart/Mixed;boundary=\"" + B + u"\"");
            line(u"");
            line(u"--" + B);
            break;
        default:
            line(u"X-Fonel-Mail-Type: MLD");
            line(u"X-imode-User-Addr: " + m.iMailAddr);
            break;
    }
    line(u"Content-type: Text/Plain;charset=iso-2022-jp");

    switch (t) {
        case 0:
            first += kCrLf + StrToJis(m.text) + kCrLf + u"--" + B + kCrLf +
                     u"Content-type: Audio/X-Alpha5; Name=\"melo0001.als\"" + kCrLf +
                     u"Content-Transfer-Encoding: Base64" + kCrLf;
            first = Encode(first);
            first += kCrLf + Base64Lines(m.alpha5Bin);
            first += kCrLf + u"--" + B;
            second = kCrLf + StrToJis(m.text) + kCrLf + u"--" + B + kCrLf +
                     u"Content-type: X-PmailDX/X-BANDAI;Type=03" + kCrLf;
            second = Encode(second);
            second += kCrLf + Base64Lines(m.melodyBin) + kCrLf + u"--" + B + u"--";
            break;
        case 1: {
            const std::u16string body = TrimBlanks(m.text).empty()
                                            ? u"MSG=" + m.subject + m.cmlText
                                            : u"MSG=" + m.subject + u"***" + m.text + m.cmlText;
            first += kCrLf + StrToJis(body) + kCrLf;
            first = Encode(first);
            break;
        }
        case 3:
            first += kCrLf + StrToJis(m.text) + kCrLf + u"--" + B + kCrLf +
                     u"Content-Type: application/octet-stream; name=\"fonel.smd\"" + kCrLf +
                     u"Content-Transfer-Encoding: base64" + kCrLf +
                     u"Content-Disposition: attachment; filename=\"fonel.smd\"" + kCrLf;
            first = Encode(first);
            first += kCrLf + Base64Lines(m.melodyBin) + kCrLf + u"--" + B + u"--";
            break;
        default:  // 2 and 4: the marked Base64 block; the message is not sent
            first = Encode(first);
            first += kCrLf + u"--B:M" + kCrLf + Base64Lines(m.melodyBin);
            break;
    }
    return first + second;
}

bool MailSession::Command(std::u16string_view cmd, std::u16string_view want, std::u16string_view refusal,
                          std::u16string& code, bool keepLine) {
    c.SendCommand(cmd, code, keepLine);
    if (c.mAbort) return false;
    if (code != want) {
        c.mErrMsg = refusal;
        return false;
    }
    return true;
}

void MailSession::Phase(std::u16string_view marker) {
    c.Log(std::u16string(marker) + MailTimeStamp(now()) + kCrLf);
}

bool MailSession::Start(std::u16string& code) {
    c.mAbort = false;
    c.DisConnect();
    c.ClearError();
    Phase(u"■接続開始■");
    c.Connect(code);
    return !c.mAbort;
}

void MailSession::ErrorEnd() {
    if (!c.mErrMsg.empty()) {
        Phase(u"×うっ、、エラーだ！×");
        c.Log(u"　→" + c.mErrMsg + kCrLf);
    }
}

void MailSession::End() {
    ErrorEnd();
    c.DisConnect();
}

void MailSession::ConnectFailed(std::u16string_view endMarker) {
    if (c.mErrKind != 0) c.mErrMsg = RecordedError(c);
    c.DisConnect();
    // A cancel while connecting ends as a cancel at any later step does.
    if (c.mErrMsg.empty()) {
        c.mErrMsg = kCancelledMessage;
        Phase(endMarker);
    }
    ErrorEnd();
}

bool MailSession::SendSteps(const MailContent& m, std::u16string& code) {
    const std::u16string to = m.mailType == 4 ? mNoticeAddr : mToAddr;
    bool sendQuit = true;
    bool accepted = false;
    do {
        if (code != u"220") {
            c.mErrMsg = u"SMTP CODE 220 to Connection";
            break;
        }
        const LocalDateTime t = now();
        Phase(u"■送信開始■");
        c.SendCommand(u"HELO Fonel\r\n", code);
        while (code == u"220" && !c.mAbort) c.SendCommand(u"", code);
        if (c.mAbort) break;
        if (code != u"250") {
            c.mErrMsg = u"SMTP CODE 250 to HELO";
            break;
        }
        if (!Command(u"MAIL FROM:<" + mMyAddr + u">\r\n", u"250", u"SMTP CODE 250 to MAIL FROM:", code))
            break;
        c.SendCommand(u"RCPT TO:<" + to + u">\r\n", code);
        if (c.mAbort) break;
        if (code.size() != 3 || code.compare(0, 2, u"25") != 0 || code[2] < u'0' || code[2] > u'9') {
            c.mErrMsg = u"SMTP CODE NOT 25x to RCPT TO:";
            break;
        }
        const std::u16string text = BuildMailText(m, mMyAddr, to, t);
        c.SendData(text, code);
        mSendUnknown = c.mDataUnanswered;
        if (c.mAbort) break;
        // A refused DATA keeps the line client's message naming that step.
        if (code == u"250")
            accepted = true;
        else if (c.mErrMsg.empty())
            c.mErrMsg = u"SMTP CODE NOT 250 to DATA";
    } while (false);
    if (c.mAbort) sendQuit = false;
    if (sendQuit) {
        c.SendCommand(u"QUIT\r\n", code);
        // A cancel there is said as one (after any refusal's own text).
        if (!c.CancelEnded() && (code != u"221" || c.mAbort)) c.mErrMsg = u"SMTP CODE NOT 221 to QUIT";
    }
    // A recorded socket error is the cause, whatever step noticed it.
    if (c.mErrKind != 0) c.mErrMsg = RecordedError(c);
    if (c.mAbort && c.mErrMsg.empty()) c.mErrMsg = kCancelledMessage;
    if (accepted) {
        // The mail is on its way whatever became of the goodbye: the log
        // must not read as a send to try again.
        Phase(u"■送信終了■");
        c.Log(kCrLf + u"♪ 「" + m.subject + u"」を送信しました。♪ " + kCrLf);
        if (!c.mErrMsg.empty()) c.Log(std::u16string(kSentAnywayLine) + u"　→" + c.mErrMsg + kCrLf);
        c.Log(kCrLf);
    } else if (mSendUnknown) {
        // Neither sent nor failed: the server may hold the mail.
        Phase(kSendUnknownMarker);
        c.Log(std::u16string(kSendUnknownLine) + u"　→" + c.mErrMsg + kCrLf + kCrLf);
    } else if (!c.mErrMsg.empty()) {
        Phase(u"■送信異常終了■");
    } else {
        Phase(u"■送信終了■");
        c.Log(kCrLf + u"♪ 「" + m.subject + u"」を送信しました。♪ " + kCrLf + kCrLf);
    }
    return accepted;
}

void MailSession::Send(const MailContent& typed) {
    c.mMode = 1;
    mSent = false;
    mSendUnknown = false;
    // Blanks at an address's ends are no part of it: never sent inside the
    // angle brackets, where a strict server refuses the whole address.
    mToAddr = TrimAddress(mToAddr);
    mMyAddr = TrimAddress(mMyAddr);
    mNoticeAddr = TrimAddress(mNoticeAddr);
    MailContent m = typed;
    m.iMailAddr = TrimAddress(typed.iMailAddr);
    if (m.mailType == 4 && mNoticeAddr.empty()) {
        c.ClearError();
        c.mErrMsg = kNoticeAddrMessage;
        ErrorEnd();
        return;
    }
    // Nothing goes to or from an address the line would change on the way.
    const std::u16string_view addrs[] = {m.mailType == 4 ? mNoticeAddr : mToAddr, mMyAddr,
                                         m.mailType == 4 ? std::u16string_view(m.iMailAddr) : u""};
    for (const std::u16string_view addr : addrs) {
        std::u16string refusal = AddressRefusal(addr);
        if (refusal.empty()) continue;
        c.ClearError();
        c.mErrMsg = std::move(refusal);
        ErrorEnd();
        return;
    }
    std::u16string code;
    try {
        if (!Start(code)) {
            // A connection that failed: the recorded error, no QUIT.
            ConnectFailed(u"■送信異常終了■");
            return;
        }
        mSent = SendSteps(m, code);
    } catch (const std::exception& e) {
        c.mErrMsg += u"+++ 0 " + FromUtf8(e.what());
        c.DisConnect();
        ErrorEnd();
        return;
    }
    if (mSent || mSendUnknown)
        c.DisConnect();  // its end is said above
    else
        End();
}

void MailSession::ReceiveSteps(const std::function<RecvMailResult(std::u16string&)>& parse,
                               std::u16string& code, bool& trapOn) {
    mRecvCount = 0;
    mMailCount = -1;
    // A fault of the run's own (a reply that does not read) after mails were
    // taken: like a lost line, it ends the run without QUIT.
    bool faulted = false;
    // Mails taken that DELE marks, or would have: they stay on the server
    // when no QUIT goes out.
    std::size_t toMark = 0;
    long marked = 0;  // DELEs the server acknowledged
    do {
        if (code != u"+OK") {
            c.mErrMsg = u"POP3 NOT +OK to Connection";
            break;
        }
        Phase(u"■受信開始■");
        trapOn = true;
        if (!Command(u"USER " + mUserId + u"\r\n", u"+OK", u"POP3 NOT +OK to USER", code)) break;
        if (!Command(u"PASS " + mPass + u"\r\n", u"+OK", u"POP3 NOT +OK to PASS", code)) break;
        if (!Command(u"STAT\r\n", u"+OK", u"POP3 NOT +OK to STAT", code, true)) break;
        // "+OK count size": the count runs from position 5 to the next blank.
        const std::u16string& stat = c.mLastReply;
        const auto blank = stat.size() > 5 ? stat.find(u' ', 5) : std::u16string::npos;
        long n = 0;
        if (blank == std::u16string::npos || !ReadWhole(stat.substr(4, blank - 4), n))
            throw RunError(u"STAT の応答が読めません: " + stat);
        mMailCount = n;
        // Each mail's songs are stored (parse, on the run's parsing thread,
        // through the window) while the line fetches the next mails. The
        // DELEs go after the walk, once the songs of their mails are stored.
        ParseLine parsing(parse);
        std::vector<long> toDelete;
        auto take = [&](bool wait) {
            for (ParseLine::Done& d : parsing.Take(wait)) {
                if (!d.result.message.empty()) c.Log(u"? " + Num(d.i) + u" " + d.result.message + kCrLf);
                if (!d.result.namesCut.empty()) c.Log(u"! " + NamesCutText(d.result.namesCut) + kCrLf);
                if (d.result.stored > 0) {
                    mRecvCount += d.result.stored;
                    mLastSongName = d.result.lastName;
                }
                if (mDelete && d.result.taken) toDelete.push_back(d.i);
            }
        };
        try {
            for (long i = 1; i <= n; ++i) {
                take(false);
                if (c.mLog.size() > 30000) c.LogClr();
                if (!Command(u"LIST " + Num(i) + u"\r\n", u"+OK", u"POP3 NOT +OK to LIST", code, true)) break;
                const std::u16string prefix = u"+OK " + Num(i) + u" ";
                long size = 0;
                if (c.mLastReply.size() < prefix.size() ||
                    !ReadWhole(c.mLastReply.substr(prefix.size()), size))
                    throw RunError(u"LIST の応答が読めません: " + c.mLastReply);
                mMailSize = size;
                if (mMailSize > 3072) {
                    c.Log(u"! 3KB を超えるメールは、受信しません。\r\n");
                    continue;
                }
                if (!Command(u"RETR " + Num(i) + u"\r\n", u"+OK", u"POP3 NOT +OK to RETR", code)) break;
                std::u16string mail;
                // A mail far longer than its listing is let go unread: the
                // window never gets it, and it stays on the server.
                const bool whole = c.RecvData(mail, RetrLimit(mMailSize));
                if (c.mAbort) break;
                if (!whole) {
                    c.Log(u"! " + Num(i) + u"番目のメールは、LIST の大きさ（" + Num(mMailSize) +
                          u" バイト）よりずっと長いため、受信せずサーバに残します。\r\n");
                    continue;
                }
                trapOn = false;
                parsing.Push(i, UndoDotStuffing(mail));
            }
        } catch (const RunError& e) {
            if (trapOn) throw;
            c.mErrMsg += u"+++ 0 " + e.desc;
            faulted = true;
        }
        // The mails fetched are stored all the same, after a fault too.
        take(true);
        toMark = toDelete.size();
        if (!faulted && !c.mAbort)
            for (long i : toDelete) {
                if (!Command(u"DELE " + Num(i) + u"\r\n", u"+OK", u"POP3 NOT +OK to DELE", code)) break;
                ++marked;
            }
    } while (false);
    // QUIT has the server delete the mails marked with DELE, so it goes only
    // when the run ended in order (a refusal included) and what was stored
    // lasts. A fault (no reply in time, a lost line, a cancel, a reply that
    // does not read) closes the line without it: the server keeps every mail.
    bool quit = !c.mAbort && !faulted;
    if (quit && beforeQuit && !beforeQuit()) {
        c.mErrMsg = kStoredNotLastingMessage;
        quit = false;
    }
    bool quitDone = false;
    if (quit) {
        c.SendCommand(u"QUIT\r\n", code);
        quitDone = code == u"+OK" && !c.mAbort;
        if (!quitDone && !c.CancelEnded()) c.mErrMsg = u"POP3 NOT +OK to QUIT";
    }
    // Taken mails whose DELE did not go or was refused come again.
    if (toMark > static_cast<std::size_t>(quit ? marked : 0)) c.Log(kMailsComeAgainLine);
    if (c.mErrKind != 0) c.mErrMsg = RecordedError(c);
    if (c.mAbort && c.mErrMsg.empty()) c.mErrMsg = kCancelledMessage;
    // What stayed on the server is said last, where the log's clearing
    // before each mail cannot take it away. Without QUIT nothing marked is
    // deleted; a QUIT not confirmed leaves the marked ones in doubt.
    const std::u16string kept = mMailCount < 0 ? std::u16string()
                                               : MailsKeptLine(quit ? mMailCount - marked : mMailCount,
                                                               quit && !quitDone ? marked : 0);
    if (!c.mErrMsg.empty()) {
        Phase(u"■受信異常終了■");
        c.Log(kept);
    } else {
        Phase(u"■受信終了■");
        if (mRecvCount == 0)
            c.Log(kCrLf + u"♪ 曲は受信されませんでした。♪" + kCrLf);
        else if (mRecvCount == 1)
            c.Log(kCrLf + u"♪ 「" + mLastSongName + u"」を受信しました。♪ " + kCrLf);
        else
            c.Log(kCrLf + u"♪ 「" + mLastSongName + u"」等 " + ZenkakuNumber(mRecvCount) +
                  u"曲受信しました。♪ " + kCrLf);
        c.Log(kept + kCrLf);
    }
}

void MailSession::Receive(const std::function<RecvMailResult(std::u16string& mail)>& parse) {
    c.mMode = 2;
    // A user ID or password the line would change is not sent: the server's
    // refusal would read as a wrong password.
    for (std::u16string refusal : {UserIdRefusal(mUserId), PassRefusal(mPass)}) {
        if (refusal.empty()) continue;
        c.ClearError();
        c.mErrMsg = std::move(refusal);
        ErrorEnd();
        return;
    }
    std::u16string code;
    bool trapOn = false;
    try {
        if (!Start(code)) {
            ConnectFailed(u"■受信異常終了■");
            return;
        }
        ReceiveSteps(parse, code, trapOn);
    } catch (const RunError& e) {
        // A reply that does not read before any mail was taken: no QUIT,
        // every mail stays.
        c.mErrMsg += u"+++ 0 " + e.desc;
        c.DisConnect();
        if (mMailCount >= 0) c.Log(MailsKeptLine(mMailCount));
        ErrorEnd();
        return;
    }
    End();
}

}  // namespace fonel
