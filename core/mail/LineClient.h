#pragma once
// Line-oriented client of the mail dialogs: connect, commands and replies,
// the SMTP DATA transfer and the POP3 multi-line reply, with the protocol log.
// It runs on a worker thread; every wait has a deadline.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Cp932.h"
#include "platform/LineSocket.h"

namespace fonel {

inline constexpr std::u16string_view kMailLogHeader = u"＊＊＊ メイル送受信のプロトコルログです ＊＊＊\r\n";

// The longest reply line taken: far above any real one (SMTP and POP3 allow
// 512 octets). A line still without its end past this ends the exchange, so
// a server that never ends a line cannot fill the memory.
inline constexpr std::size_t kMaxReplyLineBytes = 64 * 1024;

class LineClient {
public:
    explicit LineClient(LineSocket& socket) : tcpClient(socket) {}

    // Connects to the server of mMode (1 SMTP, 2 POP3) unless already
    // connected and waits for the greeting; Code = its first 3 characters.
    void Connect(std::u16string& Code);
    void DisConnect();
    // Sends Cmd (ended by CR LF by the caller) unless empty and waits for a
    // reply line of 4 or more characters. Code is empty when none came.
    void SendCommand(std::u16string_view Cmd, std::u16string& Code, bool keepLine = false);
    // "DATA", the text with dot doubling, "."; Code = the final reply's code.
    // The reply to the "." is waited for mDataEndTimeoutMs; when it never
    // comes (no reply in time, a cancel, the line lost), mDataUnanswered.
    void SendData(std::u16string_view Text, std::u16string& Code);
    // One CR LF-terminated line out of mRecvBuf; false when none came.
    bool GetResponseOneLine(std::u16string& Line);
    // A POP3 multi-line reply up to CR LF "." CR LF (Text ends with its CR).
    // A reply longer than limit bytes is read to its end but neither kept
    // nor logged: false, Text empty, and the line is ready for the next
    // command.
    bool RecvData(std::u16string& Text, std::size_t limit = SIZE_MAX);
    void SetSocketError(int Kind, long Number, std::u16string_view Description);
    void ClearError();
    void LogClr();
    // Safe from any thread (the dialog closing): ends the exchange's waits.
    void Cancel();
    // A cancel ended the exchange (a wait cut, or a command not sent).
    bool CancelEnded() const { return mCancelEnded; }
    bool IsConnected() const { return tcpClient.IsOpen(); }

    // Settings of the exchange.
    int mMode = 1;
    std::u16string mSmtpServer, mPop3Server;
    std::u16string mSmtpPort = u"25", mPop3Port = u"110";  // as typed in the port boxes
    int mConnectTimeoutMs = 30000;
    int mReplyTimeoutMs = 60000;
    // The reply to the "." that ends a mail: a server may check and store
    // the whole mail first (RFC 5321 4.5.3.2.6: ten minutes).
    int mDataEndTimeoutMs = 600000;

    // State of the exchange.
    bool mAbort = false;
    long mErrKind = 0;  // 0 none, 1 socket error, 2 error inside the client
    long mErrNo = 0;
    std::u16string mErrDesc, mErrMsg, mLastReply;
    // The last SendData sent the whole mail and its "." but got no reply:
    // whether the server took the mail is unknown.
    bool mDataUnanswered = false;
    Bytes mRecvBuf;  // received, not yet taken; cleared at each connect

    // The protocol log; onLog sees each piece appended, or the whole new log
    // when it was cleared.
    std::u16string mLog{kMailLogHeader};
    std::function<void(std::u16string_view piece, bool cleared)> onLog;
    void Log(std::u16string_view text);

private:
    // GetResponseOneLine with a wait of its own.
    bool ReadLine(std::u16string& Line, int timeoutMs);
    // Sends Cmd (logged, a password masked); false when it could not go.
    bool SendLine(std::u16string_view Cmd);
    // Waits for a reply line of 4 or more characters; Code its first 3.
    void AwaitCode(std::u16string& Code, bool keepLine, int timeoutMs);
    // A reply line past kMaxReplyLineBytes: recorded, and the line closed.
    void LineTooLong();
    // Records what ended a wait and closes; a passed deadline in SMTP
    // (mMode 1) says QUIT first.
    void WaitFailed(const LineSocket::Result& r);
    // A cancel seen between two waits ends the exchange.
    void EndCancelled();
    void SocketFailed(const LineSocket::Result& r);
    // A command or the mail text could not go out: a cancel, or a lost line.
    void SendFailed(const LineSocket::Result& r);

    LineSocket& tcpClient;
    std::atomic<bool> mCancelled{false};
    bool mCancelEnded = false;
};

// The port of a port box: digits only, 1 to 65535; 0 otherwise.
int ParsePort(std::u16string_view text);

}  // namespace fonel
