#include "mail/LineClient.h"

#include <algorithm>

#include "platform/Ustr.h"

namespace fonel {
namespace {

using Status = LineSocket::Status;

// Error numbers as the mail exchanges report them ("??? " / "$$$ " + number).
constexpr long kErrRefused = 10061;
constexpr long kErrTimedOut = 10060;
constexpr long kErrHostNotFound = 11001;
constexpr long kErrClosed = 10053;
constexpr long kErrBadPort = 380;
constexpr long kErrNotConnected = 40006;
constexpr long kErrTooLong = 10040;

const std::u16string_view kCrLf = u"\r\n";

// A bare "+OK" (as dovecot answers USER) or "250" is a whole reply; the
// shorter lines passed over are the "." that ends a POP3 message and blanks.
constexpr size_t kShortestReply = 3;

std::u16string Num(long n) { return FromUtf8(std::to_string(n)); }

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        if (a != b) return false;
    }
    return true;
}

size_t FindCrLf(const Bytes& b, size_t from = 0) {
    for (size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == '\r' && b[i + 1] == '\n') return i;
    return std::u16string::npos;
}

}  // namespace

int ParsePort(std::u16string_view text) {
    std::u16string t = TrimBlanks(text);
    if (t.empty() || t.size() > 5) return 0;
    int v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return 0;
        v = v * 10 + (c - u'0');
    }
    return v <= 65535 ? v : 0;
}

void LineClient::Log(std::u16string_view text) {
    mLog += text;
    if (onLog) onLog(text, false);
}

void LineClient::LogClr() {
    mLog = kMailLogHeader;
    if (onLog) onLog(mLog, true);
}

void LineClient::ClearError() {
    mCancelEnded = false;
    mErrKind = 0;
    mErrNo = 0;
    mErrDesc.clear();
    mErrMsg.clear();
}

void LineClient::SetSocketError(int Kind, long Number, std::u16string_view Description) {
    mErrNo = Number;
    mErrKind = Kind;
    mErrDesc = Description;
    Log(u"? " + Num(Number) + u" " + std::u16string(Description) + u"\r\n");
    mAbort = true;
}

void LineClient::Cancel() {
    mCancelled = true;
    tcpClient.Interrupt();
}

void LineClient::EndCancelled() {
    // As a cancel during a wait does: the line goes, no error is set.
    mAbort = true;
    mCancelEnded = true;
    tcpClient.Close();
}

void LineClient::SocketFailed(const LineSocket::Result& r) {
    // Once the user has cancelled, whatever ended the wait is the cancel:
    // the line was not lost.
    if (mCancelled || r.status == Status::Interrupted) {
        EndCancelled();
        return;
    }
    switch (r.status) {
        case Status::Refused: SetSocketError(1, kErrRefused, u"Connection refused"); break;
        case Status::HostNotFound: SetSocketError(1, kErrHostNotFound, u"Host not found"); break;
        case Status::TimedOut: SetSocketError(1, kErrTimedOut, u"Connection timed out"); break;
        case Status::BadPort: SetSocketError(2, kErrBadPort, u"Invalid port number"); break;
        case Status::Closed: SetSocketError(1, kErrClosed, u"Connection closed by the server"); break;
        case Status::Interrupted:  // taken above
        case Status::Failed:
        case Status::Ok:
            SetSocketError(1, r.number ? r.number : kErrClosed,
                           r.detail.empty() ? u"Socket error" : r.detail);
            break;
    }
    tcpClient.Close();
}

void LineClient::WaitFailed(const LineSocket::Result& r) {
    if (r.status == Status::TimedOut && !mCancelled) {
        // A silent server: record it and close. An SMTP server is told
        // goodbye; a POP3 server is not, since its QUIT deletes the mails
        // marked so far, and a run cut short must leave every mail there.
        SetSocketError(1, kErrTimedOut, u"No reply from the server in time");
        static constexpr std::u16string_view quit = u"QUIT\r\n";
        if (mMode == 1 && tcpClient.Send(Cp932Encode(quit)).ok()) Log(u"> " + std::u16string(quit));
        tcpClient.Close();
        return;
    }
    SocketFailed(r);
}

void LineClient::SendFailed(const LineSocket::Result& r) {
    if (mCancelled || r.status == Status::Interrupted)
        EndCancelled();
    else
        SetSocketError(2, kErrNotConnected, u"Not connected to the server");
}

void LineClient::Connect(std::u16string& Code) {
    ClearError();
    Code = u"220";
    if (!tcpClient.IsOpen()) {
        mCancelled = false;
        mRecvBuf.clear();  // nothing of an earlier session is read as a reply
        const std::u16string& host = mMode == 1 ? mSmtpServer : mPop3Server;
        const std::u16string& portText = mMode == 1 ? mSmtpPort : mPop3Port;
        int port = ParsePort(portText);
        if (port == 0) {
            SetSocketError(2, kErrBadPort, u"Invalid port number \"" + portText + u"\"");
            return;
        }
        if (TrimBlanks(host).empty()) {
            SetSocketError(1, kErrHostNotFound, u"Host not found");
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConnectTimeoutMs);
        LineSocket::Result r = tcpClient.Connect(TrimBlanks(host), port, deadline);
        if (!r.ok()) {
            SocketFailed(r);
            return;
        }
    }
    std::u16string line;
    do {
        if (!GetResponseOneLine(line) || mAbort) return;
    } while (line.size() < kShortestReply);
    Code = line.substr(0, 3);
}

void LineClient::LineTooLong() {
    SetSocketError(1, kErrTooLong,
                   u"サーバの返事の行が長すぎます（" + Num(static_cast<long>(kMaxReplyLineBytes)) +
                       u" バイトを超えても行が終わりません）");
    tcpClient.Close();
    mRecvBuf.clear();
    mRecvBuf.shrink_to_fit();
}

bool LineClient::GetResponseOneLine(std::u16string& Line) { return ReadLine(Line, mReplyTimeoutMs); }

bool LineClient::ReadLine(std::u16string& Line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t e, scanned = 0;  // a long line trickling in is searched once
    while (true) {
        if (mAbort) return false;
        e = FindCrLf(mRecvBuf, scanned);
        if (e != std::u16string::npos) break;
        // Without a line end the whole buffer is one line.
        if (mRecvBuf.size() > kMaxReplyLineBytes) {
            LineTooLong();
            return false;
        }
        scanned = mRecvBuf.empty() ? 0 : mRecvBuf.size() - 1;
        if (mCancelled || !tcpClient.IsOpen()) {
            if (mCancelled) EndCancelled();
            return false;
        }
        LineSocket::Result r = tcpClient.Read(mRecvBuf, deadline);
        if (!r.ok()) {
            WaitFailed(r);
            return false;
        }
    }
    Line = Cp932Decode(mRecvBuf.data(), e);
    mRecvBuf.erase(mRecvBuf.begin(), mRecvBuf.begin() + static_cast<long>(e) + 2);
    Log(u"< " + Line + u"\r\n");
    return true;
}

bool LineClient::SendLine(std::u16string_view Cmd) {
    // A cancel that came since the last reply: the command does not go.
    if (mCancelled) {
        EndCancelled();
        return false;
    }
    const Bytes wire = Cp932Encode(Cmd);
    LineSocket::Result r;
    if (!tcpClient.IsOpen())
        r.status = Status::Closed;
    else
        r = tcpClient.Send(wire);
    if (!r.ok()) {
        SendFailed(r);
        return false;
    }
    // The password never reaches the log, whatever the command's case; any
    // other line is logged as the server gets it, not as it was asked for.
    if (StartsWithNoCase(Cmd, u"PASS "))
        Log(u"> PASS *********\r\n");
    else
        Log(u"> " + Cp932Decode(wire));
    return true;
}

void LineClient::AwaitCode(std::u16string& Code, bool keepLine, int timeoutMs) {
    std::u16string line;
    do {
        if (!ReadLine(line, timeoutMs)) return;
    } while (line.size() < kShortestReply);
    Code = line.substr(0, 3);
    if (keepLine) mLastReply = line;
}

void LineClient::SendCommand(std::u16string_view Cmd, std::u16string& Code, bool keepLine) {
    // A command that gets no reply has no code: a caller looping while the
    // code stays "220" must not spin on a dead line.
    Code.clear();
    if (mAbort) return;
    if (!Cmd.empty() && !SendLine(Cmd)) return;
    AwaitCode(Code, keepLine, mReplyTimeoutMs);
}

void LineClient::SendData(std::u16string_view Text, std::u16string& Code) {
    mDataUnanswered = false;
    SendCommand(u"DATA\r\n", Code);
    if (mAbort) return;
    if (Code != u"354") {
        mErrMsg = u"SMTP CODE NOT 354 to DATA";
        return;
    }
    std::u16string wire, log;
    size_t p = 0;
    do {
        size_t e = Text.find(kCrLf, p);
        std::u16string line(
            Text.substr(p, e == std::u16string_view::npos ? std::u16string_view::npos : e - p));
        if (!line.empty() && line[0] == u'.') line.insert(line.begin(), u'.');
        wire += line;
        wire += kCrLf;
        log += u"> " + line + u"\r\n";
        if (e == std::u16string_view::npos) break;
        p = e + 2;
    } while (p < Text.size());
    LineSocket::Result r;
    if (mCancelled)
        r.status = Status::Interrupted;
    else if (!tcpClient.IsOpen())
        r.status = Status::Closed;
    else
        r = tcpClient.Send(Cp932Encode(wire));
    if (!r.ok()) {
        SendFailed(r);
        return;
    }
    Log(log);
    Code.clear();
    if (mAbort || !SendLine(u".\r\n")) return;
    // From here the server holds the whole mail: a reply that never comes
    // leaves unknown whether it was taken.
    AwaitCode(Code, false, mDataEndTimeoutMs);
    if (!Code.empty()) return;
    mDataUnanswered = true;
    if (!mAbort) SocketFailed({Status::Closed, 0, {}});
}

bool LineClient::RecvData(std::u16string& Text, std::size_t limit) {
    Text.clear();
    static constexpr std::uint8_t kEnd[] = {'\r', '\n', '.', '\r', '\n'};
    constexpr size_t kKeep = sizeof kEnd - 1;  // an end mark may begin in one read and end in the next
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mReplyTimeoutMs);
    size_t cut;          // index of the CR that begins the end mark
    size_t scanned = 0;  // bytes already searched
    bool tooLong = false;
    while (true) {
        if (mAbort) return true;
        // A message with nothing in it: the end mark follows the status line.
        if (!tooLong && mRecvBuf.size() >= 3 && mRecvBuf[0] == '.' && mRecvBuf[1] == '\r' &&
            mRecvBuf[2] == '\n') {
            Log(u"\r\n");
            return true;
        }
        size_t from = scanned >= kKeep ? scanned - kKeep : 0;
        auto it = std::search(mRecvBuf.begin() + static_cast<long>(from), mRecvBuf.end(), std::begin(kEnd),
                              std::end(kEnd));
        if (it != mRecvBuf.end()) {
            cut = static_cast<size_t>(it - mRecvBuf.begin());
            break;
        }
        // Past the limit the message is let go as it comes: only the bytes
        // that may begin the end mark are kept.
        if (mRecvBuf.size() > kKeep && (tooLong || mRecvBuf.size() - kKeep > limit)) {
            tooLong = true;
            mRecvBuf.erase(mRecvBuf.begin(), mRecvBuf.end() - static_cast<long>(kKeep));
        }
        scanned = mRecvBuf.size();
        if (mCancelled || !tcpClient.IsOpen()) {
            if (mCancelled) EndCancelled();
            return true;
        }
        LineSocket::Result r = tcpClient.Read(mRecvBuf, deadline);
        if (!r.ok()) {
            WaitFailed(r);
            return true;
        }
    }
    if (tooLong || cut + 1 > limit) {
        mRecvBuf.erase(mRecvBuf.begin(), mRecvBuf.begin() + static_cast<long>(cut) + 2);
        return false;
    }
    Text = Cp932Decode(mRecvBuf.data(), cut + 1);
    mRecvBuf.erase(mRecvBuf.begin(), mRecvBuf.begin() + static_cast<long>(cut) + 2);
    Log(Text + u"\r\n");
    return true;
}

void LineClient::DisConnect() {
    if (tcpClient.IsOpen()) tcpClient.Close();
}

}  // namespace fonel
