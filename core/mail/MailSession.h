#pragma once
// One whole mail exchange over the line client: connect, send one mail over
// SMTP (mMode 1) or walk a POP3 mailbox (mMode 2), then close. The outcome is
// the protocol log and mErrMsg (empty on success); a send whose mail the
// server took is mSent, also when the end then failed. Runs on a worker
// thread.
#include <functional>
#include <string>
#include <string_view>

#include "mail/LineClient.h"
#include "mail/MailAddress.h"
#include "mail/RecvMailParser.h"
#include "platform/Cp932.h"

namespace fonel {

struct LocalDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Local time of the machine.
LocalDateTime NowLocal();

// What a mail carries, as the mail dialog and the format writers prepared it.
struct MailContent {
    int mailType = 0;                      // 0 PmailDX, 1 CML, 2 MLD, 3 SMD, 4 MLD URL notice
    std::u16string subject;                // txtSub
    std::u16string text;                   // the message (txtBody)
    std::u16string userName;               // sender's display name; empty for none
    std::u16string musicName, kashu, jan;  // X-Fonel-Name, -Kashu, -JAN
    std::u16string iMailAddr;              // X-imode-User-Addr (type 4)
    Bytes alpha5Bin;                       // gAlpha5Bin (type 0)
    Bytes melodyBin;                       // gMelodyBin (types 0, 2, 3, 4)
    std::u16string cmlText;                // gCmlText (type 1)
};

inline constexpr char16_t kMailer[] = u"Fonel Ver 1.6Z";

// The receive run's error when the songs it stored could not be made to last
// before QUIT.
inline constexpr char16_t kStoredNotLastingMessage[] =
    u"受信した曲をディスクに書き込み終えられなかったため、メールをサーバに残します。";

// A URL notice (type 4) without the notice service's address: said by the
// send and by the dialog's check before it.
inline constexpr char16_t kNoticeAddrMessage[] =
    u"iメロディURL通知の宛先がありません。「メールで着信音送受信」の「通知サービスのアドレス」を入力"
    u"して下さい。";

// What a run cut short by the user says (after "　→").
inline constexpr char16_t kCancelledMessage[] = u"中断しました";

// Logged when the server took the mail (250 after DATA) but the exchange did
// not end in order (QUIT refused or unanswered, the line lost, a cancel):
// the mail is sent all the same.
inline constexpr std::u16string_view kSentAnywayLine =
    u"! メールは送信済みです（サーバが受け取りました）。サーバとの接続が正しく終わりませんでしたが、"
    u"もう一度送る必要はありません。\r\n";

// Logged (after the end line "■送信結果不明■") when the whole mail and
// its "." went out but the server's reply never came (no reply in time, a
// cancel, the line lost): the server may have taken the mail.
inline constexpr std::u16string_view kSendUnknownMarker = u"■送信結果不明■";
inline constexpr std::u16string_view kSendUnknownLine =
    u"! メールは最後まで送りましたが、サーバの返事がなかったため、受け取られたかどうか分かりません。"
    u"届いていないことを確かめてから送り直して下さい。\r\n";

// Logged when a receive run that took mails to delete ends without QUIT:
// those mails stay on the server, songs stored from them included.
inline constexpr std::u16string_view kMailsComeAgainLine =
    u"! "
    u"受信した曲のメールはサーバに残っています。次の受信でもう一度届き、同じ名前の曲は置き換えるか尋ねます。"
    u"\r\n";

// The mail text (header block and body) as DATA sends it, CR LF between lines.
std::u16string BuildMailText(const MailContent& m, std::u16string_view myAddr, std::u16string_view toAddr,
                             const LocalDateTime& now);
// "yyyymmddhhnn", the multipart boundary.
std::u16string MailBoundary(const LocalDateTime& t);
// "yy/mm/dd hh:nn:ss ".
std::u16string MailTimeStamp(const LocalDateTime& t);
// Base64 in lines of 76 characters, CR LF between them.
std::u16string Base64Lines(const Bytes& b);
// A POP3 message as the server sent it, with the extra "." in front of every
// line that begins with a dot taken away again.
std::u16string UndoDotStuffing(std::u16string_view text);
// The most a RETR may send of a message LIST gave as listed bytes: a server
// may count a message with bare LF line ends, and the sending doubles every
// line's dot; some add header lines as they send.
std::size_t RetrLimit(long listed);
// The end's word on the mails a receive run left on the server: "! メール
// ｎ通がサーバに残っています。"; empty when none did. marked of them were
// marked deleted, but QUIT was not confirmed.
std::u16string MailsKeptLine(long kept, long marked = 0);

class MailSession {
public:
    explicit MailSession(LineClient& client) : c(client) {}

    // Mode 1: send m to mToAddr (or, for type 4, to mNoticeAddr), the
    // addresses without blanks at their ends; one the line cannot carry is
    // refused before connecting.
    void Send(const MailContent& m);
    // Mode 2: walk the mailbox; parse gets each mail of at most 3072 bytes
    // (dot-stuffing undone) and says what it stored. It runs on a thread of
    // the run's own, one mail after another in their order, while the next
    // mails are fetched. Taken mails are deleted (DELE after the walk) when
    // mDelete is set; the summary counts the songs stored. A user ID or
    // password the line cannot carry is refused before connecting.
    void Receive(const std::function<RecvMailResult(std::u16string& mail)>& parse);

    std::u16string mToAddr, mMyAddr;
    // Where an MLD URL notice (type 4) goes; a setting, empty until set.
    std::u16string mNoticeAddr;
    std::u16string mUserId, mPass;
    bool mDelete = false;  // chkDel
    long mRecvCount = 0;   // songs stored in this run
    long mMailSize = 0;
    long mMailCount = -1;          // the mails STAT counted; below 0 before STAT
    std::u16string mLastSongName;  // the caption of the song last stored
    bool mSent = false;            // the server took the mail (250 after DATA)
    bool mSendUnknown = false;     // the mail went out whole, its reply never came
    std::function<LocalDateTime()> now = NowLocal;
    // Runs before a receive run's QUIT, which has the server delete the
    // mails marked with DELE (until then a deleted mail is still held): what
    // was stored from them is made to last first. False when it could not
    // be: the run ends without QUIT, and the server keeps every mail.
    std::function<bool()> beforeQuit;

private:
    // Sends cmd and checks the reply's code. False when the run must go on
    // to QUIT: the waits ended, or the server refused (refusal becomes the
    // run's error).
    bool Command(std::u16string_view cmd, std::u16string_view want, std::u16string_view refusal,
                 std::u16string& code, bool keepLine = false);
    bool Start(std::u16string& code);
    void Phase(std::u16string_view marker);
    void ErrorEnd();
    void End();
    // True when the server took the mail.
    bool SendSteps(const MailContent& m, std::u16string& code);
    // A run that never got past connecting: a cancel ends like any other.
    void ConnectFailed(std::u16string_view endMarker);
    void ReceiveSteps(const std::function<RecvMailResult(std::u16string&)>& parse, std::u16string& code,
                      bool& trapOn);

    LineClient& c;
};

}  // namespace fonel
