// Sending mail: the five layouts against a real SMTP server (aiosmtpd on
// loopback, started by the test), and the refusals against scripted servers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>

#include <QPlainTextEdit>

#include "MailServers.h"
#include "mail/MailLogView.h"
#include "ScriptedServer.h"
#include "mail/LineClient.h"
#include "mail/MailSession.h"
#include "mail/SongServer.h"
#include "platform/Cp932.h"
#include "platform/Jis.h"
#include "platform/TcpLineSocket.h"
#include "platform/Ustr.h"

using namespace fonel;
using namespace fonel::testing;
namespace fs = std::filesystem;

namespace {

// Fixed clock given to every session, upload and BuildMailText call, so any time-derived text
// repeats from run to run. The boundary string B in Golden is its year, month, day, hour and
// minute digits with the seconds dropped.
const LocalDateTime kNow{2026, 12, 12, 10, 5, 9};

// Fills every field whatever the type, so each layout picks only what it uses. The text has a CR
// LF followed by a line that starts with a dot, to exercise dot doubling on the wire. melodyBin
// holds the bytes 0 to 99 in order, and the Golden strings expect exactly these values.
MailContent Content(int type) {
    MailContent m;
    m.mailType = type;
    m.subject = FromUtf8("テスト");
    m.text = FromUtf8("こんにちは\r\n.dot");
    m.userName = FromUtf8("山田");
    m.musicName = FromUtf8("曲");
    m.kashu = FromUtf8("歌手");
    m.iMailAddr = u"09012345678";
    m.alpha5Bin = {1, 2, 3};
    for (int i = 0; i < 100; ++i) m.melodyBin.push_back(static_cast<std::uint8_t>(i));
    m.cmlText = u"]]3415";
    return m;
}

// The mails as the layouts are laid down, written out by hand.
const std::string kHead =
    "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <me@example.test>\r\n"
    "To: you@example.test\r\n"
    "MIME-Version: 1.0\r\n"
    "X-Mailer: Fonel Ver 1.6Z\r\n"
    "X-Fonel-Name: =?ISO-2022-JP?B?GyRCNkobKEI=?= \r\n"
    "X-Fonel-Kashu: =?ISO-2022-JP?B?GyRCMk48ahsoQg==?= \r\n"
    "X-Fonel-JAN: \r\n";
// Every encoded word in a header is followed by a blank before the CR LF; the reader test further
// down expects that trailing blank to survive in the decoded subject.
const std::string kSubject = "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= \r\n";
// The dot line stays single here: the built mail text is not dot-stuffed, and only the wire copy
// gets "..dot" (see DotLinesAreDoubledOnTheWire).
const std::string kJisText = "\x1b$B$3$s$K$A$O\x1b(B\r\n.dot";
const std::string kMelody64 =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
    "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==";
// Text part header shared by every layout that carries a message or the MLD body.
const std::string kPlain = "Content-type: Text/Plain;charset=iso-2022-jp\r\n";

// Exact bytes BuildMailText must give for each type. Type 0 is a multipart with text, an Alpha5
// part, the text again and the melody. Type 1 (CML) has no Subject header and puts subject, text
// and cmlText on one MSG= line. Type 2 (MLD) is a single body of "--B:M" and the Base64 melody.
// Type 3 (SMD) is a multipart with a named attachment. Any other type is MLD to the notice address
// with an i-mode user header.
std::string Golden(int type) {
    const std::string B = "202612121005";
    switch (type) {
        case 0:
            return kSubject + kHead + "X-Fonel-Mail-Type: PDX\r\n" +
                   "Content-Type: Multipart/Mixed;boundary=\"" + B + "\"\r\n" + "Status:\r\n" + "\r\n" +
                   "--" + B + "\r\n" + kPlain + "\r\n" + kJisText + "\r\n" + "--" + B + "\r\n" +
                   "Content-type: Audio/X-Alpha5; Name=\"melo0001.als\"\r\n" +
                   "Content-Transfer-Encoding: Base64\r\n" + "\r\n" + "AQID\r\n" + "--" + B + "\r\n" +
                   kJisText + "\r\n" + "--" + B + "\r\n" + "Content-type: X-PmailDX/X-BANDAI;Type=03\r\n" +
                   "\r\n" + kMelody64 + "\r\n" + "--" + B + "--";
        case 1:
            // cmlText is joined to the text with no separator, while "***" stands between subject
            // and text; with a blank text the "***" and the text both go.
            return kHead + "X-Fonel-Mail-Type: CML\r\n" + kPlain + "\r\n" +
                   "MSG=\x1b$B%F%9%H\x1b(B***\x1b$B$3$s$K$A$O\x1b(B\r\n.dot]]3415\r\n";
        case 2:
            // This layout ends on Base64 with no CR LF; the arrival test adds the CR LF that DATA
            // puts before the final dot.
            return kSubject + kHead + "X-Fonel-Mail-Type: MLD\r\n" + kPlain + "\r\n" + "--B:M\r\n" +
                   kMelody64;
        case 3:
            return kSubject + kHead + "X-Fonel-Mail-Type: SMD\r\n" +
                   "Content-Type: Multipart/Mixed;boundary=\"" + B + "\"\r\n" + "\r\n" + "--" + B + "\r\n" +
                   kPlain + "\r\n" + kJisText + "\r\n" + "--" + B + "\r\n" +
                   "Content-Type: application/octet-stream; name=\"fonel.smd\"\r\n" +
                   "Content-Transfer-Encoding: base64\r\n" +
                   "Content-Disposition: attachment; filename=\"fonel.smd\"\r\n" + "\r\n" + kMelody64 +
                   "\r\n" + "--" + B + "--";
        default: {
            std::string h = kHead;
            h.replace(h.find("you@example.test"), 16, "notice@example.test");
            return h + "X-Fonel-Mail-Type: MLD\r\n" + "X-imode-User-Addr: 09012345678\r\n" + kPlain + "\r\n" +
                   "--B:M\r\n" + kMelody64;
        }
    }
}

// Encodes the UTF-16 mail text to CP932 bytes and copies them into a std::string, so it can be
// compared byte for byte with the hand-written goldens.
std::string Bytes8(const std::u16string& s) {
    const Bytes b = Cp932Encode(s);
    return std::string(b.begin(), b.end());
}

// One mail run on this thread over the real socket adapter.
struct Outcome {
    std::u16string log, errMsg;
    bool sent = false;  // the server took the mail
};
// Each call builds a fresh socket, client and session, so no state carries over between runs.
// replyMs bounds each ordinary reply and dataEndMs bounds the reply after the final dot; the
// timing tests set them apart to tell the two waits from each other.
Outcome SendMail(const MailContent& m, const std::u16string& port, int replyMs = fonel::test::kEventWaitMs,
                 int dataEndMs = fonel::test::kEventWaitMs) {
    TcpLineSocket sock;
    LineClient c(sock);
    c.mSmtpServer = u"127.0.0.1";
    c.mSmtpPort = port;
    c.mReplyTimeoutMs = replyMs;
    c.mDataEndTimeoutMs = dataEndMs;
    c.mConnectTimeoutMs = fonel::test::kEventWaitMs;
    MailSession s(c);
    s.mMyAddr = u"me@example.test";
    s.mToAddr = u"you@example.test";
    s.mNoticeAddr = u"notice@example.test";
    // The injected clock makes the multipart boundary equal Golden's B.
    s.now = [] { return kNow; };
    // Send blocks until the whole dialogue is over, so the log, the error text and mSent are final
    // when they are read.
    s.Send(m);
    return {c.mLog, c.mErrMsg, s.mSent};
}

// The song server's upload of one song file, on this thread.
Outcome Upload(const std::u16string& port, int replyMs = fonel::test::kEventWaitMs,
               int dataEndMs = fonel::test::kEventWaitMs) {
    TcpLineSocket sock;
    LineClient c(sock);
    c.mReplyTimeoutMs = replyMs;
    c.mDataEndTimeoutMs = dataEndMs;
    c.mConnectTimeoutMs = fonel::test::kEventWaitMs;
    // The upload takes its server and port both from the setting passed to PlanUpload and from the
    // client fields set a few lines below; the two must match.
    ServerSetting set;
    set.uploadAddr = u"up@server.test";
    set.smtpServer = u"127.0.0.1";
    set.smtpPort = port;
    set.anonAddr = u"anon@server.test";
    UploadRequest r;
    r.songName = u"曲";
    r.myAddr = u"me@example.test";
    r.songText = u"[曲情報]\r\nMusic=C中ド\r\n";
    c.mSmtpServer = set.smtpServer;
    c.mSmtpPort = set.smtpPort;
    // The returned flag plays the part that mSent plays for a mail send; the clock is the same
    // fixed one.
    const bool sent = UploadSession(c, r, PlanUpload(set, r), [] { return kNow; });
    return {c.mLog, c.mErrMsg, sent};
}

// aiosmtpd on a free loopback port for this suite.
class SmtpServer : public ::testing::Test {
protected:
    // Starts the servers once for the whole suite. If starting fails, the reason is kept, and
    // SetUp fails every test with it instead of letting each test time out against a dead port.
    static void SetUpTestSuite() {
        servers_ = new MailServers;
        if (!servers_->Start()) skip_ = servers_->why;
        smtpPort_ = servers_->smtpPort;
    }
    // Runs once after the last test of the suite, even when starting failed.
    static void TearDownTestSuite() {
        servers_->Stop();
        delete servers_;
        servers_ = nullptr;
    }
    // GTEST_FAIL returns from SetUp, so the test body does not run against a server that never
    // started.
    void SetUp() override {
        if (!skip_.empty()) GTEST_FAIL() << skip_;
    }
    // The mails the server stored, oldest first.
    static std::vector<std::string> Stored() {
        // Sorting by file name puts the mails in a fixed order. Each test reads the newest mail
        // with back() only after checking the count grew by exactly one, so it relies on the
        // newest name sorting last.
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(servers_->dir / "Maildir" / "new"))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> out;
        for (const auto& f : files) {
            // Read in binary so each CR LF reaches the comparison untouched.
            std::ifstream in(f, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }
    // Whole file as one string; the test only searches it for the sender and recipient fields.
    static std::string Envelopes() {
        std::ifstream in(servers_->dir / "envelopes.jsonl");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Static inline so every test of the suite shares the one server and its port without an
    // out-of-class definition.
    static inline MailServers* servers_ = nullptr;
    static inline std::string smtpPort_, skip_;
};

}  // namespace

// Builds the text without any server, so a layout difference shows here apart from any socket
// behaviour.
TEST(MailLayout, EachTypeAsLaidDown) {
    for (int type = 0; type <= 4; ++type) {
        const MailContent m = Content(type);
        // Type 4 goes to the notice address because its golden has that address in To.
        const std::u16string to = type == 4 ? u"notice@example.test" : u"you@example.test";
        EXPECT_EQ(Bytes8(BuildMailText(m, u"me@example.test", to, kNow)), Golden(type))
            << "mail type " << type;
    }
}

// With no user name the From line is the bare address; a text of blanks only counts as empty.
TEST(MailLayout, SenderSubjectAndMessageRules) {
    MailContent m = Content(1);
    m.userName.clear();
    m.text = u"  ";
    const std::string t = Bytes8(BuildMailText(m, u"me@example.test", u"you@example.test", kNow));
    EXPECT_NE(t.find("From: me@example.test\r\n"), std::string::npos) << "no name: no angle brackets";
    EXPECT_NE(t.find("\r\nMSG=\x1b$B%F%9%H\x1b(B]]3415\r\n"), std::string::npos) << "blank message: no ***";
    EXPECT_EQ(t.find("Subject:"), std::string::npos) << "the CML mail has no subject line";

    // A long Japanese subject: several words, folded at a blank.
    m = Content(2);
    // Thirty-three characters, more than one eighteen-character encoded word can hold, so the
    // subject has to fold onto at least one continuation line.
    m.subject = FromUtf8("着信メロディの試験です着信メロディの試験です着信メロディの試験です");
    const std::string s = Bytes8(BuildMailText(m, u"me@example.test", u"you@example.test", kNow));
    // Type 2 puts Subject first, so everything before the first "\r\nFrom:" is the subject header
    // with all its continuation lines.
    const std::string head = s.substr(0, s.find("\r\nFrom:"));
    // rfind with position 0 only checks whether the text starts with "Subject:".
    EXPECT_EQ(head.rfind("Subject:", 0), 0u) << head;
    EXPECT_NE(head.find(" =?ISO-2022-JP?B?GyRCQ2U/LiVhJW0lRyUjJE47bjgzJEckOUNlPy4lYSVtJUclIyROGyhC?="),
              std::string::npos)
        << "eighteen characters to a word";
    // getline splits on LF, so each line keeps its CR, and the CR counts toward the 76 limit.
    std::istringstream lines(head);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // n++ is zero only for the first line, so only the continuation lines must start with a
        // blank.
        if (n++) { EXPECT_EQ(line[0], ' ') << "a continuation line starts with a blank"; }
        EXPECT_LE(line.size(), 76u) << line;  // 75 and the CR
    }
    // At least two lines proves the subject was folded at all.
    EXPECT_GE(n, 2) << head;
    // 200 bytes give 268 Base64 characters. The first CR LF at index 76 means the first line is
    // exactly 76 characters long.
    EXPECT_EQ(Base64Lines(Bytes(200, 7)).find(u"\r\n"), 76u) << "Base64 wrapped at 76";
}

TEST_F(SmtpServer, EachMailTypeArrivesAsLaidDown) {
    for (int type = 0; type <= 4; ++type) {
        const std::size_t before = Stored().size();
        const Outcome r = SendMail(Content(type), FromUtf8(smtpPort_));
        EXPECT_TRUE(r.errMsg.empty()) << type << ": " << ToUtf8(r.errMsg) << "\n" << ToUtf8(r.log);
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), before + 1) << "mail type " << type << "\n" << ToUtf8(r.log);
        // DATA closes the last line; a mail that ends in CR LF gets no more.
        const std::string sent = Golden(type);
        // Only the CML layout ends in CR LF; the others end on a boundary or on Base64, and the
        // stored copy has the CR LF that precedes the final dot.
        const bool closed = sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0;
        EXPECT_EQ(stored.back(), closed ? sent : sent + "\r\n") << "mail type " << type;
        // The phase markers must be exactly connect, send start and send end, with no error phase
        // in between.
        EXPECT_EQ(Phases(r.log), (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信終了■"}))
            << type;
        EXPECT_NE(r.log.find(FromUtf8("♪ 「テスト」を送信しました。♪ \r\n\r\n")), std::u16string::npos);
    }
    // Checked after the loop: only the type 4 mail went to the notice address, and every mail used
    // the same sender.
    const std::string env = Envelopes();
    EXPECT_NE(env.find("\"rcpt_tos\": [\"notice@example.test\"]"), std::string::npos) << env;
    EXPECT_NE(env.find("\"mail_from\": \"me@example.test\""), std::string::npos) << env;
}

// Names and subjects as a standard mail reader sees them: Python's email
// package reads the stored mails. A blank between two Japanese words stays,
// and a kanji without a JIS X 0208 code (髙) arrives as 〓, never as NUL.
TEST_F(SmtpServer, JapaneseTextReadBackByPython) {
    // The script prints six lines: the display name and address from the modern parser, the
    // subject, the first line of the first text/plain part, whether the raw mail holds a NUL byte,
    // and the From header as joined by the older decode_header interface.
    static const char* const kReader = R"(
import sys
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser
raw = open(sys.argv[1], 'rb').read()
m = BytesParser(policy=policy.default).parsebytes(raw)
a = m['From'].addresses[0]
body = ''
for part in m.walk():
    if part.get_content_type() == 'text/plain':
        body = part.get_content().splitlines()[0]
        break
old = BytesParser().parsebytes(raw)
out = [a.display_name, a.addr_spec, str(m['Subject']), body, str(b'\0' in raw),
       str(make_header(decode_header(old['From'])))]
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
    // Only types that carry a Subject header; the CML layout has none.
    for (int type : {0, 2, 3}) {
        MailContent m = Content(type);
        m.userName = FromUtf8("山田 太郎");
        m.subject = FromUtf8("髙橋の歌 二番");
        // A second kanji with no JIS X 0208 code, this time in the body, where it must arrive as 〓
        // too.
        m.text = FromUtf8("山﨑 です\r\n");
        const std::size_t before = Stored().size();
        const Outcome r = SendMail(m, FromUtf8(smtpPort_));
        ASSERT_TRUE(r.errMsg.empty()) << type << ": " << ToUtf8(r.errMsg);
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), before + 1) << type;
        // A fresh temporary directory per mail, removed when tmp leaves scope at the end of the
        // iteration.
        QTemporaryDir tmp;
        const std::string file = (fs::path(tmp.path().toStdString()) / "mail.eml").string();
        std::ofstream(file, std::ios::binary) << stored.back();
        QProcess py;
        // The 30-second wait covers the interpreter's start; a timeout fails the test rather than
        // hanging it.
        py.start("/usr/bin/python3", {"-c", kReader, QString::fromStdString(file)});
        ASSERT_TRUE(py.waitForFinished(30000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        // Output is split on LF, so a value holding a line break would change the count and fail
        // the size check that follows.
        const QStringList got = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n');
        ASSERT_EQ(got.size(), 6) << type << ": " << got.join(u'|').toStdString();
        EXPECT_EQ(got[0].toStdString(), "山田 太郎") << type;
        EXPECT_EQ(got[1].toStdString(), "me@example.test") << type;
        // The blank that follows every encoded word stands before the line end.
        EXPECT_EQ(got[2].toStdString(), "〓橋の歌 二番 ") << type;
        // The MLD mail carries no message.
        EXPECT_EQ(got[3].toStdString(), type == 2 ? "--B:M" : "山〓 です") << type;
        // Python prints the boolean as "False" when no NUL byte is found.
        EXPECT_EQ(got[4].toStdString(), "False") << type << ": a NUL in the mail";
        // The older interface joins the words of a header itself.
        EXPECT_EQ(got[5].toStdString(), "山田 太郎 <me@example.test>") << type;
    }
}

// Sender names of letters and kanji, sent to aiosmtpd and read back by
// Python's email package: the display name a reader shows is the name as
// typed. Each word that holds a kanji is encoded whole, never glued to the
// letters before or after it.
TEST_F(SmtpServer, SenderNamesReadBackWhole) {
    // All files go to one Python run; for each file it prints two lines, the modern display name
    // and then the older joined header.
    static const char* const kReader = R"(
import sys
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser
out = []
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    new = BytesParser(policy=policy.default).parsebytes(raw)
    old = BytesParser().parsebytes(raw)
    out.append(new['From'].addresses[0].display_name)
    out.append(str(make_header(decode_header(old['From']))))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
    struct Case {
        const char* name;
        // The older interface keeps the blanks around a word as they stand:
        // what it shows, before " <me@example.test>".
        const char* older;
    } cases[] = {
        {"abc山田", "abc山田 "},
        {"Taro山田", "Taro山田 "},
        {"山田Taro", "山田Taro "},
        {"山田 太郎", "山田 太郎 "},
        {"Taro 山田", "Taro 山田 "},
        {"山田 Taro", "山田  Taro"},
        {"Taro山田 Jiro", "Taro山田  Jiro"},
        {"Taro山田 太郎abc", "Taro山田 太郎abc "},
        {"ヤマダ・タロウ", "ヤマダ・タロウ "},
        {"O'Neil山田", "O'Neil山田 "},
    };
    // One directory holds every mail. The names are numbered by position, so output pair i belongs
    // to case i.
    QTemporaryDir tmp;
    QStringList files;
    for (const Case& c : cases) {
        MailContent m = Content(2);
        m.userName = FromUtf8(c.name);
        const std::size_t before = Stored().size();
        const Outcome r = SendMail(m, FromUtf8(smtpPort_));
        ASSERT_TRUE(r.errMsg.empty()) << c.name << ": " << ToUtf8(r.errMsg);
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), before + 1) << c.name;
        const QString file = tmp.filePath(QString::number(files.size()) + ".eml");
        std::ofstream(file.toStdString(), std::ios::binary) << stored.back();
        files << file;
    }
    // One interpreter start for all ten cases rather than ten starts.
    QProcess py;
    py.start("/usr/bin/python3", QStringList{"-c", kReader} + files);
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList got = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n');
    // Two lines per case, so a missing line fails here before any index is read.
    ASSERT_EQ(got.size(), 2 * static_cast<qsizetype>(std::size(cases))) << got.join(u'|').toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(got[static_cast<qsizetype>(2 * i)].toStdString(), cases[i].name) << cases[i].name;
        EXPECT_EQ(got[static_cast<qsizetype>(2 * i + 1)].toStdString(),
                  std::string(cases[i].older) + "<me@example.test>")
            << cases[i].name;
    }
}

// The log box shows the JIS text of a mail as characters; the log itself
// keeps what went over the line.
TEST(MailLog, JapaneseTextShowsAsCharacters) {
    // The header goes in with the flag true and the two chunks with false. The box must end up
    // showing all three in order, while the log string keeps the raw text.
    QPlainTextEdit box;
    std::u16string log;
    ShowMailLog(&box, log, QString::fromStdU16String(std::u16string(kMailLogHeader)), true);
    // The sent lines are turned into JIS escape text as they would go over the line. In the box, 髙
    // shows as 〓 and the half-width ｶﾞ as full-width ガ.
    const std::u16string sent = StrToJis(FromUtf8("> 山田 太郎\r\n> 髙橋の歌 ｶﾞ\r\n"));
    const std::u16string received = u"< +OK\r\n" + StrToJis(FromUtf8("MSG=テスト***]]3415\r\n"));
    ShowMailLog(&box, log, QString::fromStdU16String(sent), false);
    ShowMailLog(&box, log, QString::fromStdU16String(received), false);
    EXPECT_EQ(box.toPlainText().toStdString(),
              "＊＊＊ メイル送受信のプロトコルログです ＊＊＊\n> 山田 太郎\n> 〓橋の歌 ガ\n< "
              "+OK\nMSG=テスト***]]3415\n");
    // The log keeps the JIS bytes as received, not the characters the box shows.
    EXPECT_EQ(log, std::u16string(kMailLogHeader) + sent + received);

    // A whole run: the mail text the server received, as the log shows it.
    ScriptedServer server({Say("220 hi\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
                           Say("250 ok\r\n"), Hear(), Say("354 go\r\n"), HearData(), Say("250 queued\r\n"),
                           Hear(), Say("221 bye\r\n")});
    // Type 3 has a text part, so the log holds the Japanese message and the dot line doubled as it
    // went over the wire.
    const Outcome r = SendMail(Content(3), server.Port());
    ASSERT_TRUE(r.errMsg.empty()) << ToUtf8(r.log);
    QPlainTextEdit shown;
    std::u16string kept;
    ShowMailLog(&shown, kept, QString::fromStdU16String(r.log), true);
    EXPECT_TRUE(shown.toPlainText().contains("> こんにちは\n> ..dot\n")) << shown.toPlainText().toStdString();
    // No ESC character may remain in the box; every JIS escape sequence was turned into
    // characters.
    EXPECT_FALSE(shown.toPlainText().contains(QChar(0x1B)));
    EXPECT_EQ(kept, r.log);
}

// Each script refuses at one step and answers the QUIT that follows. The error names the code that
// was wanted: 250 for MAIL FROM, any 25x for RCPT TO (the DATA case uses 251 to show 251 passes),
// 354 for DATA and 250 after the mail. In the last case a refused QUIT after a refused MAIL FROM
// reports the QUIT.
TEST(MailSend, RefusalsEndWithQuitAndTheirText) {
    const std::string hi = "220 hi\r\n";
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* error;  // the text after "　→"
        bool quit;          // QUIT was sent
    } cases[] = {
        {"greeting", {Say("554 no\r\n"), Hear(), Say("221 bye\r\n")}, "SMTP CODE 220 to Connection", true},
        {"HELO",
         {Say(hi), Hear(), Say("500 what\r\n"), Hear(), Say("221 bye\r\n")},
         "SMTP CODE 250 to HELO",
         true},
        {"MAIL FROM",
         {Say(hi), Hear(), Say("250 ok\r\n"), Hear(), Say("553 no\r\n"), Hear(), Say("221 bye\r\n")},
         "SMTP CODE 250 to MAIL FROM:",
         true},
        {"RCPT TO",
         {Say(hi), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("550 no\r\n"), Hear(),
          Say("221 bye\r\n")},
         "SMTP CODE NOT 25x to RCPT TO:",
         true},
        {"DATA",
         {Say(hi), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("251 ok\r\n"), Hear(),
          Say("451 later\r\n"), Hear(), Say("221 bye\r\n")},
         "SMTP CODE NOT 354 to DATA",
         true},
        {"end of DATA",
         {Say(hi), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
          Say("354 go\r\n"), HearData(), Say("552 full\r\n"), Hear(), Say("221 bye\r\n")},
         "SMTP CODE NOT 250 to DATA",
         true},
        {"QUIT after a refusal",
         {Say(hi), Hear(), Say("250 ok\r\n"), Hear(), Say("550 no\r\n"), Hear(), Say("500 no\r\n")},
         "SMTP CODE NOT 221 to QUIT",
         true},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.script);
        const Outcome r = SendMail(Content(2), server.Port());
        const std::string got = server.Received();
        // Checks that the last six bytes the server read are QUIT and CR LF, which shows the
        // client still said goodbye after the refusal.
        EXPECT_EQ(got.size() >= 6 && got.compare(got.size() - 6, 6, "QUIT\r\n") == 0, c.quit)
            << c.name << "\n"
            << got;
        std::vector<std::string> phases{"■接続開始■", "■送信開始■", "■送信異常終了■", "×うっ、、エラーだ！×",
                                        std::string("　→") + c.error};
        // A refused greeting ends before HELO, so there is no send-start phase.
        if (std::string(c.name) == "greeting") phases.erase(phases.begin() + 1);
        EXPECT_EQ(Phases(r.log), phases) << c.name << "\n" << ToUtf8(r.log);
        EXPECT_EQ(ToUtf8(r.errMsg), c.error) << c.name;
    }
}

// The server took the mail (250 after DATA), then the end went wrong: QUIT
// refused, never answered, or the line dropped. The mail is sent, and both
// the mail dialog's send and the song server's upload say so, with what
// went wrong at the end, never as a failed send to try again.
TEST(MailSend, AMailTakenIsSentWhateverBecomesOfTheEnd) {
    // Everything up to the server's 250 for the mail; the cases differ only in what follows.
    const std::vector<Step> taken = {Say("220 hi\r\n"), Hear(),     Say("250 ok\r\n"),    Hear(),
                                     Say("250 ok\r\n"), Hear(),     Say("250 ok\r\n"),    Hear(),
                                     Say("354 go\r\n"), HearData(), Say("250 queued\r\n")};
    struct Case {
        const char* name;
        std::vector<Step> end;
        const char* error;  // after "　→"; the start of it for a line dropped
    } cases[] = {
        {"QUIT refused", {Hear(), Say("500 no\r\n")}, "SMTP CODE NOT 221 to QUIT"},
        {"QUIT unanswered", {Hear(), Hear()}, "??? 10060 No reply from the server in time"},
        {"the line dropped", {Hangup()}, ""},
    };
    for (const auto& c : cases) {
        for (const bool upload : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (upload ? ", upload" : ", mail"));
            std::vector<Step> script = taken;
            script.insert(script.end(), c.end.begin(), c.end.end());
            ScriptedServer server(script);
            // The silence is the fault here; every reply given comes at once.
            const Outcome r =
                upload ? Upload(server.Port(), 1000) : SendMail(Content(2), server.Port(), 1000);
            EXPECT_TRUE(r.sent);
            EXPECT_EQ(ToUtf8(r.errMsg).rfind(c.error, 0), 0u) << ToUtf8(r.errMsg);
            const std::vector<std::string> phases = Phases(r.log);
            // Four phases: connect, send start, send end and the arrow line with the end's error,
            // which must equal errMsg.
            ASSERT_EQ(phases.size(), 4u) << ToUtf8(r.log);
            EXPECT_EQ(phases[2], "■送信終了■");
            EXPECT_EQ(phases[3], "　→" + ToUtf8(r.errMsg));
            // Everything from the last send-end marker on must read as a success with the
            // sent-anyway line, and carry no failure marker.
            const std::u16string end = r.log.substr(r.log.rfind(u"■送信終了■"));
            const std::u16string subject = upload ? u"曲" : FromUtf8("テスト");
            EXPECT_NE(
                end.find(u"♪ 「" + subject + u"」を送信しました。♪ \r\n" + std::u16string(kSentAnywayLine)),
                std::u16string::npos)
                << ToUtf8(end);
            EXPECT_EQ(end.find(u"異常終了"), std::u16string::npos);
            EXPECT_EQ(end.find(u"×うっ"), std::u16string::npos);
        }
    }
}

// After the "." that ends the mail a server may check and store it first:
// its reply is waited for far longer than any other (scaled down here). A
// 250 that comes after the other replies' wait is a mail sent; a reply that
// never comes leaves unknown whether the server took the mail, and the log
// says so, never a plain failure to send again. An upload so left does not
// mark its song.
TEST(MailSend, TheReplyToTheEndOfTheMailIsWaitedForLonger) {
    // The ordinary reply wait is cut to 300 ms, so the pause below (1200 ms) outlasts it fourfold.
    const int replyMs = 300;
    const std::vector<Step> upToTheDot = {Say("220 hi\r\n"), Hear(),    Say("250 ok\r\n"), Hear(),
                                          Say("250 ok\r\n"), Hear(),    Say("250 ok\r\n"), Hear(),
                                          Say("354 go\r\n"), HearData()};
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "mail");
        const std::u16string subject = upload ? u"曲" : FromUtf8("テスト");
        {
            SCOPED_TRACE("a 250 after the other replies' wait");
            std::vector<Step> script = upToTheDot;
            // Well past the wait of every other reply, counted from the "."
            // reaching this server (the client's wait began before it).
            script.push_back(
                Then([&] { std::this_thread::sleep_for(std::chrono::milliseconds(4 * replyMs)); }));
            script.insert(script.end(), {Say("250 queued\r\n"), Hear(), Say("221 bye\r\n")});
            ScriptedServer server(script);
            const Outcome r =
                upload ? Upload(server.Port(), replyMs) : SendMail(Content(2), server.Port(), replyMs);
            EXPECT_TRUE(r.sent);
            EXPECT_EQ(r.errMsg, u"") << ToUtf8(r.log);
            EXPECT_EQ(Phases(r.log), (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信終了■"}))
                << ToUtf8(r.log);
            EXPECT_NE(r.log.find(u"♪ 「" + subject + u"」を送信しました。♪ "), std::u16string::npos);
            // QUIT follows the dot directly, with no resend of the mail in between.
            EXPECT_NE(server.Received().find("\r\n.\r\nQUIT\r\n"), std::string::npos);
        }
        {
            SCOPED_TRACE("no reply at all");
            std::vector<Step> script = upToTheDot;
            // The waits are swapped here: ordinary replies keep the default, and the wait after
            // the dot is 300 ms, so that wait is the one that runs out.
            script.push_back(Hear());  // until the client's goodbye
            ScriptedServer server(script);
            const Outcome r = upload
                                  ? Upload(server.Port(), fonel::test::kEventWaitMs, replyMs)
                                  : SendMail(Content(2), server.Port(), fonel::test::kEventWaitMs, replyMs);
            // With no reply after the dot, the run is not counted as sent, and an upload does not
            // mark its song.
            EXPECT_FALSE(r.sent);
            EXPECT_EQ(ToUtf8(r.errMsg), "??? 10060 No reply from the server in time");
            EXPECT_EQ(Phases(r.log),
                      (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信結果不明■",
                                                "　→??? 10060 No reply from the server in time"}))
                << ToUtf8(r.log);
            // The tail after the result-unknown marker must carry the unknown line and none of the
            // failure or success texts.
            const std::u16string end = r.log.substr(r.log.rfind(u"■送信結果不明■"));
            EXPECT_NE(end.find(kSendUnknownLine), std::u16string::npos) << ToUtf8(end);
            EXPECT_EQ(end.find(u"異常終了"), std::u16string::npos);
            EXPECT_EQ(end.find(u"×うっ"), std::u16string::npos);
            EXPECT_EQ(end.find(u"を送信しました"), std::u16string::npos);
        }
    }
}

TEST(MailSend, ExtraGreetingLinesAreSkipped) {
    // The second reply carries two more 220 lines before the 250. The client must read past them
    // and take the 250 as the answer to HELO, so MAIL FROM follows HELO.
    ScriptedServer server({Say("220 one\r\n"), Hear(), Say("220 two\r\n220 three\r\n250 ok\r\n"), Hear(),
                           Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("354 go\r\n"),
                           HearData(), Say("250 queued\r\n"), Hear(), Say("221 bye\r\n")});
    const Outcome r = SendMail(Content(2), server.Port());
    EXPECT_TRUE(r.errMsg.empty()) << ToUtf8(r.log);
    EXPECT_NE(server.Received().find("HELO Fonel\r\nMAIL FROM:<me@example.test>\r\n"), std::string::npos);
}

// Type 3 text holds a line starting with a dot; the wire copy must carry it with the dot doubled.
TEST(MailSend, DotLinesAreDoubledOnTheWire) {
    ScriptedServer server({Say("220 hi\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
                           Say("250 ok\r\n"), Hear(), Say("354 go\r\n"), HearData(), Say("250 queued\r\n"),
                           Hear(), Say("221 bye\r\n")});
    const Outcome r = SendMail(Content(3), server.Port());
    EXPECT_TRUE(r.errMsg.empty()) << ToUtf8(r.log);
    EXPECT_NE(server.Received().find("\r\n..dot\r\n"), std::string::npos);
}

TEST(MailSend, ConnectionFailuresAndSilence) {
    // Refused: its text, no QUIT, no send phase.
    Outcome r = SendMail(Content(2), ClosedPort());
    EXPECT_EQ(ToUtf8(r.errMsg).rfind("??? ", 0), 0u) << ToUtf8(r.errMsg);
    EXPECT_EQ(r.log.find(u"> QUIT"), std::u16string::npos);
    EXPECT_EQ(Phases(r.log).front(), "■接続開始■");
    // A port that is no port.
    r = SendMail(Content(2), u"99999");
    EXPECT_EQ(ToUtf8(r.errMsg).rfind("$$$ ", 0), 0u) << ToUtf8(r.errMsg);
    // A server that stops answering (until the client's goodbye): the run
    // ends at the reply deadline, with its error.
    ScriptedServer silent({Say("220 hi\r\n"), Hear(), Hear()});
    // With 300 ms per reply, the second Hear stays unanswered until the client times out. The log
    // shows 10060, and QUIT still goes out.
    r = SendMail(Content(2), silent.Port(), 300);
    EXPECT_EQ(ToUtf8(r.errMsg).rfind("??? ", 0), 0u) << ToUtf8(r.errMsg);
    EXPECT_NE(r.log.find(u"? 10060 "), std::u16string::npos) << ToUtf8(r.log);
    EXPECT_EQ(silent.Received().substr(silent.Received().size() - 6), "QUIT\r\n");
    EXPECT_EQ(Phases(r.log).back().rfind("　→??? ", 0), 0u);
}

// A notice mail with no notice address set; ClosedPort makes sure that no server could answer even
// if a connection were tried.
TEST(MailSend, NoticeWithoutItsAddressIsRefusedBeforeConnecting) {
    TcpLineSocket sock;
    LineClient c(sock);
    c.mSmtpServer = u"127.0.0.1";
    c.mSmtpPort = ClosedPort();
    MailSession s(c);
    s.mMyAddr = u"me@example.test";
    s.mToAddr = u"you@example.test";
    s.Send(Content(4));
    // The error names the missing setting, and the log has no connect marker, so the refusal came
    // before any socket work.
    EXPECT_NE(ToUtf8(c.mErrMsg).find("「通知サービスのアドレス」"), std::string::npos) << ToUtf8(c.mErrMsg);
    EXPECT_EQ(c.mLog.find(FromUtf8("■接続開始■")), std::u16string::npos) << "nothing was sent";
}

// A send whose address the line would change is refused before it connects,
// naming the address: the destination, the own address, the notice service's
// address and the i-mode address a notice's header carries.
TEST(MailSend, AnAddressTheMailCannotCarryIsRefusedBeforeConnecting) {
    // One case for each address the run checks, each with a mail type that uses that address.
    enum Where { To, Mine, Notice, IMode };
    const struct Case {
        const char* name;
        int type;
        Where where;
    } cases[] = {{"destination", 2, To},
                 {"own address", 0, Mine},
                 {"notice address", 4, Notice},
                 {"i-mode address", 4, IMode}};
    // é is outside ASCII, the one fault these cases put into an address.
    const std::u16string bad = FromUtf8("yéu@example.test");
    for (const Case& c : cases) {
        TcpLineSocket sock;
        LineClient lc(sock);
        lc.mSmtpServer = u"127.0.0.1";
        lc.mSmtpPort = ClosedPort();
        MailSession s(lc);
        s.mMyAddr = u"me@example.test";
        s.mToAddr = u"you@example.test";
        s.mNoticeAddr = u"notice@example.test";
        MailContent m = Content(c.type);
        (c.where == To       ? s.mToAddr
         : c.where == Mine   ? s.mMyAddr
         : c.where == Notice ? s.mNoticeAddr
                             : m.iMailAddr) = bad;
        s.Send(m);
        // The expected text comes from AddressRefusal with the same address, so the check follows
        // its wording without copying it here.
        EXPECT_EQ(ToUtf8(lc.mErrMsg), ToUtf8(AddressRefusal(bad))) << c.name;
        EXPECT_FALSE(s.mSent) << c.name;
        EXPECT_EQ(lc.mLog.find(FromUtf8("■接続開始■")), std::u16string::npos) << c.name << ": no connection";
    }
}
