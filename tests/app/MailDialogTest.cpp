// The mail dialog and the song-server dialog in the running window
// (offscreen): each mail type sent through aiosmtpd into dovecot's Maildir
// and received back into the music box with the same dialog; the dialog's
// decisions; the upload against aiosmtpd and a refusing server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QPointer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "../core/mail/RecvMailTestHost.h"
#include "Controls.h"
#include "MailServers.h"
#include "ScriptedServer.h"
#include "mail/MailDialogRules.h"
#include "mail/MailSettings.h"
#include "mail/SongServer.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/MidiOut.h"
#include "platform/SecretStore.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/StoreMessages.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMName.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"
#include "support/SongFile.h"

namespace fs = std::filesystem;
using namespace fonel::testing;
using fonel::PromptAnswer;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }
std::string S(const QString& s) { return s.toStdString(); }

struct MemorySecrets : fonel::SecretStore {
    std::optional<std::u16string> Read(std::u16string_view n) override {
        auto it = kept.find(std::u16string(n));
        if (it == kept.end()) return std::nullopt;
        return it->second;
    }
    bool Write(std::u16string_view n, std::u16string_view v) override {
        kept[std::u16string(n)] = std::u16string(v);
        return true;
    }
    bool Remove(std::u16string_view n) override {
        kept.erase(std::u16string(n));
        return true;
    }
    std::map<std::u16string, std::u16string> kept;
};

// A mail as RETR sends it before its line ".": every line ended, a leading
// dot doubled.
std::string Retrieved(const fonel::MailContent& m) {
    std::string t = fonel::ToUtf8(
        fonel::BuildMailText(m, u"me@example.test", u"you@example.test", fonel::LocalDateTime{}));
    if (t.size() < 2 || t.compare(t.size() - 2, 2, "\r\n") != 0) t += "\r\n";
    std::string out;
    for (std::size_t at = 0; at < t.size();) {
        const std::size_t end = t.find("\r\n", at) + 2;
        if (t[at] == '.') out += '.';  // a line that begins with a dot gets another
        out.append(t, at, end - at);
        at = end;
    }
    return out;
}

// A connection that comes and goes at once: a scripted server still waiting
// for its client (one the run never made) stops waiting.
// A POP3 server holding one mail: login, STAT, LIST, RETR, DELE, QUIT.
std::vector<Step> OneMailPop3(const std::string& mail) {
    const std::string size = std::to_string(mail.size());
    const std::string ok = "+OK fine\r\n";
    return {Say("+OK ready\r\n"),
            Hear(),
            Say(ok),
            Hear(),
            Say(ok),
            Hear(),
            Say("+OK 1 " + size + "\r\n"),
            Hear(),
            Say("+OK 1 " + size + "\r\n"),
            Hear(),
            Say("+OK\r\n" + mail + ".\r\n"),
            Hear(),
            Say(ok),
            Hear(),
            Say(ok)};
}

void Knock(const std::u16string& port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(fonel::ToUtf8(port))));
    [[maybe_unused]] const int rc = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MailWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers_ = new MailServers;
        if (!servers_->Start()) skip_ = servers_->why;
        smtpPort_ = servers_->smtpPort;
        pop3Port_ = servers_->pop3Port;
        user_ = servers_->user;
        pass_ = servers_->password;
    }
    static void TearDownTestSuite() {
        servers_->Stop();
        delete servers_;
        servers_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        root = fs::path(QFile::encodeName(home.path()).toStdString());
        fs::create_directories(root / "log");
    }
    void TearDown() override { w.reset(); }
    void Song(const std::string& name, const char* music, const char* extra = "") {
        const std::u16string body =
            fonel::FromUtf8(std::string("[曲情報]\r\nIcon=1\r\nTenpo=120\r\nNeiro=0\r\n") + extra +
                            "Music=" + music + "\r\n");
        fonel::test::WriteCp932File(root / "log" / (name + ".ini"), body);
    }
    frmFonel* Window() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt, &secrets);
        w = std::make_unique<frmFonel>(*ctx_);
        w->SetShowSplash(false);
        w->SetShowWizard(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        return w.get();
    }
    // The song-server button, then the upload address and the SMTP server.
    dlgServer* OpenServer(const std::string& smtpPort) {
        w->tbTop_ButtonClick("Server");
        dlgServer* d = w->ServerWindow();
        Ctl<QLineEdit>(d, "txtUpAddr")->setText("up@server.test");
        Ctl<QLineEdit>(d, "txtAnon")->setText("anon@server.test");
        Ctl<QLineEdit>(d, "txtSmtp")->setText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort")->setText(QString::fromStdString(smtpPort));
        return d;
    }
    // The mail button, then the account of the test servers.
    dlgMail* OpenMail(const std::string& smtpPort) {
        w->tbTop_ButtonClick("Mail");
        dlgMail* d = w->MailWindow();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        Ctl<QComboBox>(d, "cmbMail0")->setEditText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort0")->setText(QString::fromStdString(smtpPort));
        Ctl<QComboBox>(d, "cmbMail1")->setEditText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort1")->setText(QString::fromStdString(pop3Port_));
        Ctl<QComboBox>(d, "cmbMail2")->setEditText("you@example.test");
        Ctl<QComboBox>(d, "cmbMail3")->setEditText("me@example.test");
        Ctl<QComboBox>(d, "cmbMail4")->setEditText(QString::fromStdString(user_));
        Ctl<QLineEdit>(d, "txtPass")->setText(QString::fromStdString(pass_));
        Ctl<QCheckBox>(d, "chkDel")->setChecked(true);
        Ctl<QLineEdit>(d, "txtNotice")->setText("notice@example.test");
        return d;
    }
    static bool Run(dlgMail* d, int index) {
        Ctl<QPushButton>(d, QString("cmdMail%1").arg(index))->click();
        const bool ended = d->WaitRunEnded(fonel::test::kEventWaitMs);
        if (!ended) ADD_FAILURE() << "the run did not end:\n" << fonel::ToUtf8(d->LogText());
        return ended;
    }
    fonel::SongRow Row(const std::string& name) {
        return fonel::SongStore(root).ReadRow(fonel::FromUtf8(name));
    }
    std::string Music(const std::string& name) {
        return fonel::ToUtf8(fonel::SongStore(root).LoadMusic(fonel::FromUtf8(name)));
    }
    std::vector<std::string> StoredMails() {
        // Oldest first: the names begin with the time of arrival.
        std::vector<fs::path> files;
        for (const char* sub : {"new", "cur"})
            for (const auto& e : fs::directory_iterator(servers_->dir / "Maildir" / sub))
                files.push_back(e.path());
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(ReadAll(f));
        return out;
    }
    std::string Envelopes() { return ReadAll(servers_->dir / "envelopes.jsonl"); }

    QTemporaryDir home;
    fs::path root;
    fonel::ScriptedPrompt prompt;
    MemorySecrets secrets;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;

    static inline MailServers* servers_ = nullptr;
    static inline std::string smtpPort_, pop3Port_, user_, pass_, skip_;
};

}  // namespace

// Sent and received back, per mail type: a new song in the music box with the
// sent melody, the icon of a received song and the log of both runs.
TEST_F(MailWindow, EachMailTypeGoesOutAndComesBack) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    const char* melody = "D中ド D中レ E中ミ E中フ# C中ソ D高ド ";
    Song("orig", melody);
    Window();
    ASSERT_EQ(S(w->Box().NameLabel()->text()), "orig");
    struct Case {
        int send, receive;  // the URL notice is an MLD mail, received as one
        const char* subject;
        const char* name;  // the received song
    } cases[] = {
        {0, 0, "受信ＰＤＸ", "受信ＰＤＸ"}, {1, 1, "受信ＣＭＬ", "受信ＣＭＬ"},
        {2, 2, "受信ＭＬＤ", "受信ＭＬＤ"}, {3, 3, "受信ＳＭＤ", "受信ＳＭＤ"},
        {4, 2, "受信通知", "受信通知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.send);
        dlgMail* d = OpenMail(smtpPort_);
        d->cmdLog_Click();
        d->SetMailType(c.send);
        Ctl<QLineEdit>(d, "txtSub")->setText(Q(c.subject));
        ASSERT_TRUE(Run(d, 0));
        if (c.send == 4) {
            EXPECT_FALSE(Ctl<QPushButton>(d, "cmdMail1")->isEnabled()) << "no receiving for the URL notice";
            EXPECT_NE(Envelopes().find("\"rcpt_tos\": [\"notice@example.test\"]"), std::string::npos);
        }
        d->SetMailType(c.receive);
        ASSERT_TRUE(Run(d, 1));
        const std::u16string log = d->LogText();
        EXPECT_EQ(Phases(log), (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信終了■",
                                                         "■接続開始■", "■受信開始■", "■受信終了■"}))
            << fonel::ToUtf8(log);
        EXPECT_NE(log.find(fonel::FromUtf8(std::string("♪ 「") + c.subject + "」を送信しました。♪ ")),
                  std::u16string::npos);
        EXPECT_NE(log.find(fonel::FromUtf8(std::string("♪ 「") + c.name + "」を受信しました。♪ ")),
                  std::u16string::npos)
            << fonel::ToUtf8(log);
        EXPECT_NE(log.find(fonel::FromUtf8("> PASS *********")), std::u16string::npos);
        EXPECT_EQ(log.find(fonel::FromUtf8(pass_)), std::u16string::npos) << "the password never shows";

        const fonel::SongRow r = Row(c.name);
        EXPECT_EQ(r.Icon, 2) << "a mail of this program";
        EXPECT_EQ(Music(c.name), melody);
        const int row = w->Box().FindRow(Q(c.name));
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->Box().RowIcon(row), 2);
        EXPECT_TRUE(StoredMails().empty()) << "taken mails are deleted";
        d->close();
        // The next send goes out from the original song again.
        const int o = w->Box().FindRow("orig");
        w->Box().SelectRow(o);
        ASSERT_TRUE(w->Box().RowChange(o));
        ASSERT_EQ(S(w->Box().NameLabel()->text()), "orig");
    }
}

// The URL notice goes to the notice service's address: a send asks for that
// address (with the send's own words, the focus on its box) and never for the
// destination, which may stay empty.
TEST_F(MailWindow, TheUrlNoticeAsksForTheNoticeAddressOnly) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("notice", "D中ド D中レ ");
    Window();
    dlgMail* d = OpenMail(smtpPort_);
    d->SetMailType(4);
    Ctl<QComboBox>(d, "cmbMail2")->setEditText("");
    Ctl<QLineEdit>(d, "txtNotice")->setText("");
    Ctl<QLineEdit>(d, "txtSub")->setText("通知");
    const std::size_t mails = StoredMails().size();
    prompt.asked.clear();
    Ctl<QPushButton>(d, "cmdMail0")->click();
    EXPECT_FALSE(d->Busy());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, fonel::kNoticeAddrMessage);
    EXPECT_EQ(d->focusWidget(), Ctl<QLineEdit>(d, "txtNotice"));
    EXPECT_EQ(StoredMails().size(), mails);

    prompt.asked.clear();
    Ctl<QLineEdit>(d, "txtNotice")->setText("notice@example.test");
    ASSERT_TRUE(Run(d, 0));
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.front().text);
    EXPECT_NE(d->LogText().find(u"■送信終了■"), std::u16string::npos) << fonel::ToUtf8(d->LogText());
    EXPECT_NE(Envelopes().find("\"rcpt_tos\": [\"notice@example.test\"]"), std::string::npos);

    // Every other type still needs the destination.
    d->SetMailType(2);
    Ctl<QPushButton>(d, "cmdMail0")->click();
    EXPECT_FALSE(d->Busy());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, fonel::kToAddrMessage);
    ASSERT_TRUE(Run(d, 1));  // take it off the server again
    d->close();
}

// What a format cannot hold is lost as the README says: ties are dropped
// (PmailDX, CML) or merged into one length (MLD, SMD), tuplets refused (CML)
// or written as plain lengths (SMD), and MLD has no closing rest.
TEST_F(MailWindow, EachFormatKeepsWhatItCanHold) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("lossy", "D中ド D中レ ^ B.中ミ E中フ# 3中ソ 3中ラ 3中シ D高ド F ");
    Song("tied", "D中ド D中レ ^ E中フ# F ");
    Window();
    struct Case {
        const char* song;
        int type;
        const char* back;  // nullptr: the writer refuses, nothing is sent
    } cases[] = {
        {"lossy", 0, "D中ド D中レ B.中ミ E中フ# 3中ソ 3中ラ 3中シ D高ド F "},
        {"lossy", 1, nullptr},
        {"tied", 1, "D中ド D中レ E中フ# F "},
        {"lossy", 2, "D中ド C中レ B.中ミ E中フ# 3中ソ 3中ラ 3中シ D高ド "},
        {"lossy", 3, "D中ド C中レ B.中ミ E中フ# E中ソ E中ラ E中シ D高ド F "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " " + std::to_string(c.type));
        const int o = w->Box().FindRow(c.song);
        ASSERT_GE(o, 0);
        w->Box().SelectRow(o);
        ASSERT_TRUE(w->Box().RowChange(o));
        dlgMail* d = OpenMail(smtpPort_);
        d->SetMailType(c.type);
        const std::string name = "back" + std::to_string(++n);
        Ctl<QLineEdit>(d, "txtSub")->setText(QString::fromStdString(name));
        const std::size_t mails = StoredMails().size();
        ASSERT_TRUE(Run(d, 0));
        if (!c.back) {
            EXPECT_NE(d->LogText().find(fonel::kConvertErrorLine), std::u16string::npos);
            EXPECT_EQ(StoredMails().size(), mails) << "nothing sent";
            d->close();
            continue;
        }
        ASSERT_TRUE(Run(d, 1));
        EXPECT_EQ(Music(name), c.back);
        d->close();
    }
}

// A received song whose name is taken: the name dialog asks on the window's
// thread while the run waits, and the new name is used.
TEST_F(MailWindow, ATakenNameIsAskedFor) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("orig", "D中ド D中レ ");
    Window();
    dlgMail* d = OpenMail(smtpPort_);
    d->SetMailType(2);
    Ctl<QLineEdit>(d, "txtSub")->setText("orig");
    ASSERT_TRUE(Run(d, 0));
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<dlgMName*>(QApplication::activeModalWidget());
        if (!dlg) return;
        ++asked;
        Ctl<QLineEdit>(dlg, "txtName")->setText("orig2");
        Ctl<QPushButton>(dlg, "cmdEnd", 2)->click();
    });
    answer.start(50);
    ASSERT_TRUE(Run(d, 1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Music("orig2"), "D中ド D中レ ");
    EXPECT_EQ(Row("orig").Icon, 1) << "the song of that name stays";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no hourglass left behind";
}

// A chord of three selected songs by MLD: three songs come back.
TEST_F(MailWindow, ThreePartsComeBackAsThreeSongs) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("a-long", "D中ド D中レ ", "Neiro=5\r\n");
    Song("b", "D中ミ D中フ ");
    Song("c-mid", "C中ソ ");
    Window();
    for (int i = 0; i < w->Box().RowCount(); ++i) w->Box().SetRowSelected(i, true);
    dlgMail* d = OpenMail(smtpPort_);
    EXPECT_EQ(S(Ctl<QLineEdit>(d, "txtSub")->text()), "b") << "the shortest title";
    EXPECT_FALSE(Ctl<QRadioButton>(d, "optMT0")->isEnabled());
    EXPECT_FALSE(Ctl<QRadioButton>(d, "optMT1")->isEnabled());
    d->SetMailType(2);
    Ctl<QLineEdit>(d, "txtSub")->setText("chord");
    ASSERT_TRUE(Run(d, 0));
    ASSERT_TRUE(Run(d, 1));
    EXPECT_EQ(Music("chord"), "D中ド D中レ ");
    EXPECT_EQ(Music("chord-Sub1"), "D中ミ D中フ ");
    EXPECT_EQ(Music("chord-Sub2"), "C中ソ ");
    EXPECT_NE(d->LogText().find(fonel::FromUtf8("」等 ３曲受信しました。♪ ")), std::u16string::npos)
        << fonel::ToUtf8(d->LogText());
}

// The dialog's decisions.
TEST_F(MailWindow, DecisionsOfTheDialog) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    for (const char* n : {"s1", "s2", "s3", "s4", "s5"}) Song(n, "D中ド ");
    Window();

    {
        SCOPED_TRACE("an empty melody is refused and the dialog closes");
        w->Entry().Txt()->setPlainText("  ");
        dlgMail* d = OpenMail(smtpPort_);
        const std::size_t mails = StoredMails().size();
        Ctl<QPushButton>(d, "cmdMail0")->click();
        EXPECT_FALSE(d->Busy());
        EXPECT_FALSE(d->isVisible());
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text, fonel::kNoMelodyMessage);
        EXPECT_EQ(StoredMails().size(), mails);
        w->Entry().Txt()->setPlainText("D中ド ");
        w->Box().SetMusicSaved(w->Entry().NoteText());
    }
    {
        SCOPED_TRACE("five selected, No at the mail button: the dialog stays shut");
        for (int i = 0; i < 5; ++i) w->Box().SetRowSelected(i, true);
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::No};
        w->tbTop_ButtonClick("Mail");
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, fonel::kToolbarFourPartsQuestion);
        EXPECT_FALSE(w->MailWindow()->isVisible());
    }
    {
        SCOPED_TRACE("five selected, Yes, then No at the send: nothing is sent");
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::Yes};
        dlgMail* d = OpenMail(smtpPort_);
        d->SetMailType(3);
        const std::u16string before = d->LogText();
        const std::size_t mails = StoredMails().size();
        prompt.answers = {PromptAnswer::No};
        Ctl<QPushButton>(d, "cmdMail0")->click();
        EXPECT_FALSE(d->Busy());
        EXPECT_EQ(prompt.asked.back().text, fonel::kDialogFourPartsQuestion);
        EXPECT_EQ(d->LogText(), before);
        EXPECT_EQ(StoredMails().size(), mails);
        d->close();
        w->Box().List()->clearSelection();
    }
    {
        SCOPED_TRACE("key text on screen: the mail carries its melody, the view comes back");
        w->KeyView().Combo()->setCurrentIndex(2);
        w->KeyView().cmb_Click();
        ASSERT_EQ(w->EditArea()->currentWidget(), w->KeyView().Panel());
        const QString keyText = w->KeyView().Panel()->toPlainText();
        w->Entry().Txt()->setPlainText("D中ド D中レ ");  // typed, not what the key text says
        dlgMail* d = OpenMail(smtpPort_);
        d->SetMailType(1);
        Ctl<QLineEdit>(d, "txtSub")->setText("key");
        ASSERT_TRUE(Run(d, 0));
        EXPECT_EQ(w->EditArea()->currentWidget(), w->KeyView().Panel());
        EXPECT_EQ(w->KeyView().Panel()->toPlainText(), keyText);
        EXPECT_EQ(S(w->Entry().NoteText()), "D中ド D中レ ");
        const auto mails = StoredMails();
        ASSERT_FALSE(mails.empty());
        bool found = false;
        for (const auto& m : mails) found = found || m.find("]]") != std::string::npos;
        EXPECT_TRUE(found);
        ASSERT_TRUE(Run(d, 1));  // take it off the server again
        EXPECT_EQ(Music("key"), "D中ド ") << "the melody of the key text, not the typed one";
        d->close();
        w->KeyView().Combo()->setCurrentIndex(0);
        w->KeyView().cmb_Click();
    }
}

// While a run waits the buttons are off and a second click does nothing;
// closing the dialog ends the run, said as a cancel to the end.
TEST_F(MailWindow, OneRunAtATimeAndCloseCancels) {
    Song("s", "D中ド ");
    Window();
    std::atomic<bool> connected{false};
    ScriptedServer silent({Then([&] { connected = true; }), Hear()});  // never greets
    dlgMail* d = OpenMail(fonel::ToUtf8(silent.Port()));
    d->SetMailType(2);
    Ctl<QPushButton>(d, "cmdMail0")->click();
    ASSERT_TRUE(d->Busy());
    // Closed while the run waits for the greeting (not before it connected).
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.load(); }, fonel::test::kEventWaitMs));
    EXPECT_FALSE(Ctl<QPushButton>(d, "cmdMail0")->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>(d, "cmdMail1")->isEnabled());
    d->cmdMail_Click(0);
    d->cmdMail_Click(1);
    EXPECT_TRUE(d->Busy());
    d->close();
    ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs)) << fonel::ToUtf8(d->LogText());
    // Ended by the close, not by the reply deadline (error 10060).
    EXPECT_EQ(d->LogText().find(u"10060"), std::u16string::npos) << fonel::ToUtf8(d->LogText());
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(Ctl<QPushButton>(d, "cmdMail0")->isEnabled());
    const std::u16string& after = d->LogText();
    const std::size_t first = after.find(u"■接続開始■");
    EXPECT_NE(first, std::u16string::npos);
    EXPECT_EQ(after.find(u"■接続開始■", first + 1), std::u16string::npos)
        << "one run only: " << fonel::ToUtf8(after);
    EXPECT_EQ(Phases(after), (std::vector<std::string>{"■接続開始■", "■送信異常終了■", "×うっ、、エラーだ！×",
                                                       "　→中断しました"}))
        << fonel::ToUtf8(after);
}

// The dialog closed at every step of a send, a receive and a song-server
// upload, while the run waits for the server's reply, at once after the
// click, or between two waits (the received song's name asked about, the
// mail's DELE next): the log says a cancel (中断) and ends with its end
// lines, never a lost line. A mail the server took before the close is said
// sent (and an upload marks its song); one closed while the server's reply
// to the mail's end is awaited is said unknown, neither sent nor failed (and
// marks nothing).
TEST_F(MailWindow, ACloseAtEveryStepIsSaidAsACancel) {
    Song("s", "D中ド ");
    Window();
    const std::string mail = Retrieved(fonel::test::MailOf(0, u"s", u"", {u"D中レ "}, 120));
    const std::string hi = "220 hi\r\n", fine = "250 ok\r\n", ok = "+OK fine\r\n";
    const std::string size = std::to_string(mail.size());
    QDialog* d = nullptr;  // the dialog of the case
    // Closes the dialog from the window's thread, as the user does.
    auto closeIt = [&d] {
        return Then([&d] {
            QMetaObject::invokeMethod(
                d, [&d] { d->close(); }, Qt::QueuedConnection);
        });
    };
    struct Case {
        const char* what;
        int index;  // 0 send, 1 receive, 2 upload
        std::vector<Step> script;
        bool sent = false;     // the server took the mail
        bool unknown = false;  // the whole mail went, its reply never came
    };
    const std::vector<Step> pop3Login = {Say("+OK ready\r\n"), Hear(), Say(ok), Hear(), Say(ok), Hear()};
    auto after = [](std::vector<Step> a, std::initializer_list<Step> b) {
        a.insert(a.end(), b);
        return a;
    };
    const std::vector<Step> retr1 =
        after(pop3Login, {Say("+OK 1 " + size + "\r\n"), Hear(), Say("+OK 1 " + size + "\r\n"), Hear(),
                          Say("+OK\r\n" + mail + ".\r\n")});
    const std::vector<Case> cases = {
        {"send, at once", 0, {Hear()}},
        {"send, greeting", 0, {closeIt()}},
        {"send, HELO", 0, {Say(hi), Hear(), closeIt()}},
        {"send, MAIL FROM", 0, {Say(hi), Hear(), Say(fine), Hear(), closeIt()}},
        {"send, RCPT TO", 0, {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), closeIt()}},
        {"send, DATA",
         0,
         {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say(fine), Hear(), closeIt()}},
        {"send, end of DATA",
         0,
         {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say("354 go\r\n"),
          HearData(), closeIt()},
         false,
         true},
        {"send, QUIT",
         0,
         {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say("354 go\r\n"),
          HearData(), Say("250 queued\r\n"), Hear(), closeIt()},
         true},
        {"receive, at once", 1, {Hear()}},
        {"receive, greeting", 1, {closeIt()}},
        {"receive, USER", 1, {Say("+OK ready\r\n"), Hear(), closeIt()}},
        {"receive, PASS", 1, {Say("+OK ready\r\n"), Hear(), Say(ok), Hear(), closeIt()}},
        {"receive, STAT", 1, after(pop3Login, {closeIt()})},
        {"receive, LIST", 1, after(pop3Login, {Say("+OK 1 " + size + "\r\n"), Hear(), closeIt()})},
        {"receive, RETR", 1,
         after(pop3Login,
               {Say("+OK 1 " + size + "\r\n"), Hear(), Say("+OK 1 " + size + "\r\n"), Hear(), closeIt()})},
        {"receive, DELE", 1, after(retr1, {Hear(), closeIt()})},
        {"receive, QUIT", 1, after(retr1, {Hear(), Say(ok), Hear(), closeIt()})},
        {"receive, between two waits", 1, after(retr1, {Hear()})},
        {"upload, at once", 2, {Hear()}},
        {"upload, greeting", 2, {closeIt()}},
        {"upload, RCPT TO", 2, {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), closeIt()}},
        {"upload, end of DATA",
         2,
         {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say("354 go\r\n"),
          HearData(), closeIt()},
         false,
         true},
        {"upload, QUIT",
         2,
         {Say(hi), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say(fine), Hear(), Say("354 go\r\n"),
          HearData(), Say("250 queued\r\n"), Hear(), closeIt()},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        ScriptedServer server(c.script);
        std::function<bool()> ended;
        std::function<std::u16string()> logText;
        QPushButton* button = nullptr;
        if (c.index < 2) {
            dlgMail* m = OpenMail(fonel::ToUtf8(server.Port()));
            Ctl<QLineEdit>(m, "txtPort1")->setText(QString::fromStdU16String(server.Port()));
            m->SetMailType(0);
            m->cmdLog_Click();
            ended = [m] { return m->WaitRunEnded(fonel::test::kEventWaitMs); };
            logText = [m] { return m->LogText(); };
            button = Ctl<QPushButton>(m, QString("cmdMail%1").arg(c.index));
            d = m;
        } else {
            dlgServer* u = OpenServer(fonel::ToUtf8(server.Port()));
            u->cmdLog_Click();
            ended = [u] { return u->WaitRunEnded(fonel::test::kEventWaitMs); };
            logText = [u] { return u->LogText(); };
            button = Ctl<QPushButton>(u, "cmdMail");
            d = u;
        }
        // The received song's name is taken: renamed. Between two waits, the
        // dialog is closed while that is asked.
        int n = 0;
        QString renamed;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<dlgMName*>(QApplication::activeModalWidget());
            if (!dlg) return;
            if (what == "receive, between two waits" && n == 0) d->close();
            renamed = QString("%1 %2").arg(QString::fromStdString(what)).arg(++n);
            Ctl<QLineEdit>(dlg, "txtName")->setText(renamed);
            Ctl<QPushButton>(dlg, "cmdEnd", 2)->click();
        });
        answer.start(20);
        button->click();
        if (what.find("at once") != std::string::npos) d->close();
        ASSERT_TRUE(ended()) << fonel::ToUtf8(logText());
        answer.stop();
        Knock(server.Port());
        EXPECT_FALSE(d->isVisible());
        const std::u16string log = logText();
        for (const char16_t* lost : {u"40006", u"Not connected", u"10053", u"10060"})
            EXPECT_EQ(log.find(lost), std::u16string::npos) << fonel::ToUtf8(log);
        const std::vector<std::string> phases = Phases(log);
        if (phases.size() < 3) {
            ADD_FAILURE() << "no end lines:\n" << fonel::ToUtf8(log);
            continue;
        }
        EXPECT_EQ(phases.front(), "■接続開始■");
        if (c.index == 2) {
            // The song in the editor went up.
            const int row = w->Box().FindRow(w->Box().NameLabel()->text());
            EXPECT_EQ(w->Box().RowIcon(row) == 4, c.sent) << "uploaded only when taken";
        }
        if (c.sent) {
            EXPECT_EQ(std::vector<std::string>(phases.end() - 2, phases.end()),
                      (std::vector<std::string>{"■送信終了■", "　→中断しました"}))
                << fonel::ToUtf8(log);
            EXPECT_NE(log.find(fonel::kSentAnywayLine), std::u16string::npos) << fonel::ToUtf8(log);
        } else if (c.unknown) {
            // The server holds the whole mail: whether it took it is unknown.
            EXPECT_EQ(std::vector<std::string>(phases.end() - 2, phases.end()),
                      (std::vector<std::string>{"■送信結果不明■", "　→中断しました"}))
                << fonel::ToUtf8(log);
            EXPECT_NE(log.find(fonel::kSendUnknownLine), std::u16string::npos) << fonel::ToUtf8(log);
            EXPECT_EQ(log.find(u"異常終了"), std::u16string::npos) << fonel::ToUtf8(log);
        } else {
            EXPECT_EQ(std::vector<std::string>(phases.end() - 3, phases.end()),
                      (std::vector<std::string>{c.index == 1 ? "■受信異常終了■" : "■送信異常終了■",
                                                "×うっ、、エラーだ！×", "　→中断しました"}))
                << fonel::ToUtf8(log);
        }
        if (what == "receive, between two waits") {
            EXPECT_EQ(n, 1) << "the name was asked";
            EXPECT_EQ(Music(renamed.toStdString()), "D中レ ") << "the song taken before the close is stored";
            EXPECT_EQ(log.find(u"> DELE"), std::u16string::npos) << fonel::ToUtf8(log);
            EXPECT_NE(log.find(u"! メール１通がサーバに残っています。"), std::u16string::npos)
                << fonel::ToUtf8(log);
        }
    }
}

// A mail whose Subject is empty, blank or missing: the name dialog asks for
// a name without claiming that one is taken, and the song is stored under
// the name given.
TEST_F(MailWindow, AMailWithoutASubjectIsAskedForAName) {
    Song("s", "D中ド ");
    Window();
    const std::string sent = Retrieved(fonel::test::MailOf(0, u"Title", u"", {u"D中レ "}, 120));
    const std::string subjectLine = "Subject: Title\r\n";
    ASSERT_EQ(sent.rfind(subjectLine, 0), 0u) << sent.substr(0, 80);
    struct Case {
        const char* what;
        std::string subject;  // the line in place of the subject line
    } cases[] = {{"empty", "Subject: \r\n"}, {"blank", "Subject:    \r\n"}, {"missing", ""}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mail = c.subject + sent.substr(subjectLine.size());
        ScriptedServer server(OneMailPop3(mail));
        dlgMail* d = OpenMail(smtpPort_);
        Ctl<QLineEdit>(d, "txtPort1")->setText(QString::fromStdU16String(server.Port()));
        d->SetMailType(0);
        const std::string name = "named" + std::to_string(++k);
        QString question;
        bool overwriteShown = true;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<dlgMName*>(QApplication::activeModalWidget());
            if (!dlg) return;
            question = Ctl<QLabel>(dlg, "lblQ")->text();
            overwriteShown = Ctl<QPushButton>(dlg, "cmdEnd", 1)->isVisible();
            Ctl<QLineEdit>(dlg, "txtName")->setText(QString::fromStdString(name));
            Ctl<QPushButton>(dlg, "cmdEnd", 2)->click();
        });
        answer.start(20);
        ASSERT_TRUE(Run(d, 1));
        answer.stop();
        EXPECT_EQ(question, QStringLiteral("受信した曲には曲名がありません。曲名を入力して下さい。"));
        EXPECT_FALSE(overwriteShown);
        EXPECT_EQ(Music(name), "D中レ ");
        EXPECT_NE(d->LogText().find(u"♪ 「" + fonel::FromUtf8(name) + u"」を受信しました。♪ "),
                  std::u16string::npos)
            << fonel::ToUtf8(d->LogText());
        d->close();
    }
}

// A received name answered with the other reading of an old store's CP932
// file name (C3 B1: "ﾃｱ" in CP932, "ñ" in UTF-8) is that song: the dialog
// asks about 「ﾃｱ」, the overwrite stores the song as ﾃｱ in its own file, and
// the log names it so; the list holds one row ﾃｱ.
TEST_F(MailWindow, AnAnswerThatIsAnotherReadingOfASongsFileNameIsThatSong) {
    Song("abc", "D中ド ");
    fonel::test::WriteCp932File(root / "log" / "\xC3\xB1.ini", u"[曲情報]\r\nName=ﾃｱ\r\nMusic=G中ソ \r\n");
    Window();
    const std::string mail = Retrieved(fonel::test::MailOf(0, u"abc", u"", {u"D中レ "}, 120));
    ScriptedServer server(OneMailPop3(mail));
    dlgMail* d = OpenMail(smtpPort_);
    Ctl<QLineEdit>(d, "txtPort1")->setText(QString::fromStdU16String(server.Port()));
    d->SetMailType(0);
    QStringList questions;
    QPointer<dlgMName> last;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<dlgMName*>(QApplication::activeModalWidget());
        if (!dlg || dlg == last) return;
        last = dlg;
        questions << Ctl<QLabel>(dlg, "lblQ")->text();
        if (questions.size() == 1) {
            Ctl<QLineEdit>(dlg, "txtName")->setText(QStringLiteral("ñ"));
            Ctl<QPushButton>(dlg, "cmdEnd", 2)->click();
        } else {
            Ctl<QPushButton>(dlg, "cmdEnd", 1)->click();
        }
    });
    answer.start(20);
    ASSERT_TRUE(Run(d, 1));
    answer.stop();
    EXPECT_EQ(questions,
              (QStringList{QStringLiteral("すでに同じ名前の曲が存在します。"),
                           QStringLiteral("すでに同じ名前の曲が存在します。\n上書きされる曲：「ﾃｱ」")}));
    EXPECT_NE(d->LogText().find(u"♪ 「ﾃｱ」を受信しました。♪ "), std::u16string::npos)
        << fonel::ToUtf8(d->LogText());
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "\xC3\xB1.ini", fonel::kSongSection, u"Name"), u"ﾃｱ");
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "\xC3\xB1.ini", fonel::kSongSection, u"Music"),
              u"D中レ");
    EXPECT_EQ(Music("abc"), "D中ド ");
    QStringList rows;
    for (int i = 0; i < w->Box().RowCount(); ++i) rows << w->Box().RowText(i);
    EXPECT_EQ(rows, (QStringList{"abc", QStringLiteral("ﾃｱ")}));
    d->close();
}

// The toolbar's buttons and F10.
TEST_F(MailWindow, TheToolbarOpensBothDialogs) {
    Song("one", "D中ド ");
    Song("two", "D中レ ");
    Window();
    ASSERT_TRUE(w->TopButton("Mail")->isEnabled());
    ASSERT_TRUE(w->TopButton("Server")->isEnabled());
    w->Box().List()->clearSelection();
    w->Box().SetRowSelected(w->Box().FindRow("one"), true);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F10);
    ASSERT_NE(w->MailWindow(), nullptr);
    EXPECT_TRUE(w->MailWindow()->isVisible());
    EXPECT_EQ(w->MailWindow()->windowTitle(), "メールで着信音送受信");
    EXPECT_EQ(S(Ctl<QLineEdit>(w->MailWindow(), "txtSub")->text()), "one") << "the current song's name";
    EXPECT_TRUE(Ctl<QRadioButton>(w->MailWindow(), "optMT0")->isEnabled());
    w->MailWindow()->close();
    w->tbTop_ButtonClick("Server");
    ASSERT_NE(w->ServerWindow(), nullptr);
    EXPECT_TRUE(w->ServerWindow()->isVisible());
    w->ServerWindow()->close();
}

// The upload against aiosmtpd: the mail is the song file's text, and icon 4
// is set only when the server took it.
TEST_F(MailWindow, UploadSendsTheSongFileAndMarksItOnlyOnSuccess) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("曲一", "D中ド D中レ ", "Kashu=歌手\r\nName=曲一\r\n");
    Window();
    w->Prefs().UserName = u"yamada";
    const fs::path file = root / "log" / "曲一.ini";
    w->tbTop_ButtonClick("Server");
    dlgServer* d = w->ServerWindow();
    EXPECT_FALSE(Ctl<QPushButton>(d, "cmdGET")->isEnabled()) << "no download page set";

    {
        SCOPED_TRACE("nothing goes out before the upload address is set");
        const std::string before = ReadAll(file);
        const std::size_t mails = StoredMails().size();
        Ctl<QLineEdit>(d, "txtSmtp")->setText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort")->setText(QString::fromStdString(smtpPort_));
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        EXPECT_NE(d->LogText().find(u"「アップロード先アドレス」"), std::u16string::npos)
            << fonel::ToUtf8(d->LogText());
        EXPECT_EQ(d->LogText().find(u"■接続開始■"), std::u16string::npos);
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_EQ(StoredMails().size(), mails);
    }
    {
        SCOPED_TRACE("a refusing server changes nothing");
        ScriptedServer refuse({Say("220 hi\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"),
                               Hear(), Say("550 no\r\n"), Hear(), Say("221 bye\r\n")});
        const std::string before = ReadAll(file);
        Ctl<QLineEdit>(d, "txtUpAddr")->setText("up@server.test");
        Ctl<QLineEdit>(d, "txtAnon")->setText("anon@server.test");
        Ctl<QLineEdit>(d, "txtPort")->setText(QString::fromStdString(fonel::ToUtf8(refuse.Port())));
        d->cmdLog_Click();
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        EXPECT_EQ(Phases(d->LogText()),
                  (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信異常終了■",
                                            "×うっ、、エラーだ！×", "　→SMTP CODE NOT 25x to RCPT TO:"}));
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_EQ(w->Box().RowIcon(w->Box().FindRow("曲一")), 1);
    }
    {
        SCOPED_TRACE("a server that takes it and then refuses QUIT: uploaded all the same");
        ScriptedServer taker({Say("220 hi\r\n"), Hear(), Say("250 ok\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
                              Say("250 ok\r\n"), Hear(), Say("354 go\r\n"), HearData(), Say("250 queued\r\n"),
                              Hear(), Say("500 no\r\n")});
        const std::string before = ReadAll(file);
        Ctl<QLineEdit>(d, "txtPort")->setText(QString::fromStdString(fonel::ToUtf8(taker.Port())));
        d->cmdLog_Click();
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        const std::u16string log = d->LogText();
        EXPECT_EQ(Phases(log), (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信終了■",
                                                         "　→SMTP CODE NOT 221 to QUIT"}))
            << fonel::ToUtf8(log);
        EXPECT_NE(log.find(fonel::kSentAnywayLine), std::u16string::npos) << fonel::ToUtf8(log);
        std::string marked = before;
        marked.replace(marked.find("Icon=1"), 6, "Icon=4");
        EXPECT_EQ(ReadAll(file), marked);
        EXPECT_EQ(w->Box().RowIcon(w->Box().FindRow("曲一")), 4);
        // Back as it was for the next case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        w->Box().SetSongIcon(Q("曲一"), 1);
    }
    {
        SCOPED_TRACE("a server that takes it");
        const std::string before = ReadAll(file);
        const std::size_t mails = StoredMails().size();
        Ctl<QLineEdit>(d, "txtPort")->setText(QString::fromStdString(smtpPort_));
        Ctl<QCheckBox>(d, "chk")->setChecked(false);
        d->cmdLog_Click();
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        const std::u16string log = d->LogText();
        EXPECT_EQ(Phases(log), (std::vector<std::string>{"■接続開始■", "■送信開始■", "■送信終了■"}))
            << fonel::ToUtf8(log);
        EXPECT_LT(log.find(u"up@server.test"), log.find(u"■接続開始■")) << "the recipient shows first";
        const auto stored = StoredMails();
        ASSERT_EQ(stored.size(), mails + 1);
        const std::string jisBody = S(QString::fromStdU16String(fonel::StrToJis(
            fonel::FromUtf8("[曲情報]\r\nIcon=1\r\nTenpo=120\r\nNeiro=0\r\nKashu=歌手\r\nName=曲一\r\n"
                            "Music=D中ド D中レ \r\n"))));
        const std::string expected =
            "Subject: " + S(QString::fromStdU16String(fonel::MimeEncodeWord(u"曲一"))) +
            " \r\n"
            "From: yamada<anon@server.test>\r\n"
            "To: up@server.test\r\n"
            "MIME-Version: 1.0\r\n"
            "X-Mailer: Fonel Ver 1.6Z\r\n"
            "Content-type: Text/Plain;charset=iso-2022-jp\r\n"
            "\r\n" +
            jisBody + "\r\n";
        EXPECT_EQ(stored.back(), expected);
        EXPECT_NE(Envelopes().find("\"mail_from\": \"anon@server.test\""), std::string::npos)
            << "no own address set: the placeholder";
        std::string marked = before;
        marked.replace(marked.find("Icon=1"), 6, "Icon=4");
        EXPECT_EQ(ReadAll(file), marked);
        EXPECT_EQ(w->Box().RowIcon(w->Box().FindRow("曲一")), 4);
    }
    {
        SCOPED_TRACE("the download page");
        QString opened;
        d->SetOpenUrl([&](const QString& u) { opened = u; });
        Ctl<QLineEdit>(d, "txtPage")->setText("https://songs.example.test/");
        EXPECT_TRUE(Ctl<QPushButton>(d, "cmdGET")->isEnabled());
        Ctl<QPushButton>(d, "cmdGET")->click();
        EXPECT_EQ(opened, "https://songs.example.test/");
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(fonel::IniFile::ReadValue(w->IniPath(), fonel::kServerSection, u"DOWNLOADPAGE"),
                  u"https://songs.example.test/");
    }
}

namespace {

// The body of a stored upload as text: the JIS after the header block, less
// the line end the mail adds after it.
std::u16string UploadBody(const std::string& mail) {
    const std::size_t at = mail.find("\r\n\r\n");
    if (at == std::string::npos) return u"(no body)";
    std::u16string jis;
    for (char ch : mail.substr(at + 4)) jis.push_back(static_cast<unsigned char>(ch));
    return fonel::JisToStr(jis);
}

}  // namespace

// The upload mails the song as the music box reads it, whatever the song
// file's encoding: never UTF-8 read as CP932 ("[譖イ諠?蝣ア]"), nor CP932
// read as UTF-8 behind a mark.
TEST_F(MailWindow, UploadSendsTheSongAsTheStoreReadsIt) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    const std::string song = "[曲情報]\r\nIcon=1\r\nKashu=歌手\r\nName=春の歌\r\nMusic=D中ド D中レ \r\n";
    // UTF-8 without a mark, as another editor saves it.
    std::ofstream(root / "log" / "春の歌.ini", std::ios::binary) << song;
    // CP932 behind a mark an editor put in front.
    std::string autumn = song;
    autumn.replace(autumn.find("春"), 3, "秋");
    const fonel::Bytes cp932 = fonel::Cp932Encode(fonel::FromUtf8(autumn));
    std::ofstream(root / "log" / "秋の歌.ini", std::ios::binary)
        << "\xEF\xBB\xBF" << std::string(cp932.begin(), cp932.end());
    Window();
    w->Prefs().UserName = u"";
    for (const char* name : {"春の歌", "秋の歌"}) {
        SCOPED_TRACE(name);
        const int row = w->Box().FindRow(Q(name));
        ASSERT_GE(row, 0);
        ASSERT_TRUE(w->Box().RowChange(row));
        ASSERT_EQ(S(w->Box().NameLabel()->text()), name);
        dlgServer* d = OpenServer(smtpPort_);
        d->cmdLog_Click();
        const std::size_t mails = StoredMails().size();
        prompt.asked.clear();
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        EXPECT_TRUE(prompt.asked.empty()) << "nothing the mail cannot carry";
        const auto stored = StoredMails();
        ASSERT_EQ(stored.size(), mails + 1) << fonel::ToUtf8(d->LogText());
        const std::string text = std::string(name) == "春の歌" ? song : autumn;
        EXPECT_EQ(fonel::ToUtf8(UploadBody(stored.back())), text + "\r\n");
        EXPECT_EQ(w->Box().RowIcon(row), 4);
        d->close();
    }
}

// What a Linux input method types for the wave dash, minus, dash, double
// bar, cent, pound and not sign (U+301C, U+2212, U+2014, U+2016, U+00A2,
// U+00A3, U+00AC) goes out under the JIS codes CP932 gives them: no question
// by the upload (a UTF-8 song file holds them) nor by the send, and the
// codes are on the wire.
TEST_F(MailWindow, LookAlikesAnInputMethodTypesGoWithoutAQuestion) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    const std::string typed = "\xE3\x80\x9C\xE2\x88\x92\xE2\x80\x94\xE2\x80\x96\xC2\xA2\xC2\xA3\xC2\xAC";
    const std::string jis = "\x1B$B!A!]!=!B!q!r\"L\x1B(B";
    std::ofstream(root / "log" / "look.ini", std::ios::binary)
        << "[曲情報]\r\nIcon=1\r\nKashu=" + typed + "\r\nMusic=D中ド D中レ \r\n";
    Window();
    w->Prefs().UserName = u"";
    const int row = w->Box().FindRow("look");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(w->Box().RowChange(row));
    {
        SCOPED_TRACE("upload");
        dlgServer* d = OpenServer(smtpPort_);
        d->cmdLog_Click();
        const std::size_t mails = StoredMails().size();
        prompt.asked.clear();
        Ctl<QPushButton>(d, "cmdMail")->click();
        ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
        EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
        const auto stored = StoredMails();
        ASSERT_EQ(stored.size(), mails + 1) << fonel::ToUtf8(d->LogText());
        EXPECT_NE(stored.back().find("\r\nKashu=" + jis + "\r\n"), std::string::npos) << stored.back();
        d->close();
    }
    {
        SCOPED_TRACE("send");
        dlgMail* d = OpenMail(smtpPort_);
        d->SetMailType(0);
        Ctl<QLineEdit>(d, "txtSub")->setText(Q(typed.c_str()));
        Ctl<QPlainTextEdit>(d, "txtBody")->setPlainText(Q(typed.c_str()));
        d->cmdLog_Click();
        const std::size_t mails = StoredMails().size();
        prompt.asked.clear();
        ASSERT_TRUE(Run(d, 0));
        EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
        const auto stored = StoredMails();
        ASSERT_EQ(stored.size(), mails + 1) << fonel::ToUtf8(d->LogText());
        EXPECT_NE(stored.back().find("\r\n\r\n" + jis + "\r\n--"), std::string::npos) << stored.back();
        d->close();
    }
}

// Characters a mail cannot carry are named before it goes, by the upload
// (bytes a song file holds that CP932 has no character for) and by the send:
// No sends nothing, Yes sends the mail with them as "〓" or "?".
TEST_F(MailWindow, WhatAMailCannotCarryIsNamedBeforeItGoes) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    // Kashu holds bytes CP932 has no character for (80, FD): kept.
    std::ofstream(root / "log" / "kept.ini", std::ios::binary)
        << "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nTenpo=120\r\nKashu=\x80x\xFD\r\nMusic=D\x92\x86\x83h "
           "\r\n";
    Window();
    w->Prefs().UserName = u"";
    ASSERT_EQ(S(w->Box().NameLabel()->text()), "kept");
    const std::string named = "次の文字はメールで送れません（「?」か「〓」になります）：";
    {
        SCOPED_TRACE("upload");
        dlgServer* d = OpenServer(smtpPort_);
        for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
            d->cmdLog_Click();
            const std::size_t mails = StoredMails().size();
            prompt.asked.clear();
            prompt.answers = {answer};
            Ctl<QPushButton>(d, "cmdMail")->click();
            ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), named + "<80> <FD>\r\nこのまま送信しますか？");
            const auto stored = StoredMails();
            if (answer == PromptAnswer::No) {
                EXPECT_EQ(stored.size(), mails);
                EXPECT_EQ(d->LogText().find(u"■接続開始■"), std::u16string::npos);
                EXPECT_EQ(w->Box().RowIcon(w->Box().FindRow("kept")), 1);
            } else {
                ASSERT_EQ(stored.size(), mails + 1) << fonel::ToUtf8(d->LogText());
                EXPECT_NE(fonel::ToUtf8(UploadBody(stored.back())).find("\r\nKashu=〓x〓\r\n"),
                          std::string::npos)
                    << fonel::ToUtf8(UploadBody(stored.back()));
            }
        }
        d->close();
    }
    {
        SCOPED_TRACE("send");
        dlgMail* d = OpenMail(smtpPort_);
        d->SetMailType(2);
        Ctl<QLineEdit>(d, "txtSub")->setText(Q("髙橋の歌 \xF0\x9F\x8E\xB5 ﾃｽﾄ"));
        for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
            d->cmdLog_Click();
            const std::size_t mails = StoredMails().size();
            prompt.asked.clear();
            prompt.answers = {answer};
            ASSERT_TRUE(Run(d, 0));
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text),
                      named + "髙 \xF0\x9F\x8E\xB5 <80> <FD>\r\nこのまま送信しますか？")
                << "the subject's, then the singer's the mail's header carries";
            EXPECT_EQ(StoredMails().size(), mails + (answer == PromptAnswer::Yes ? 1 : 0))
                << fonel::ToUtf8(d->LogText());
        }
        d->close();
    }
}

// An address the mail cannot carry ("é" would go as "?", to another mailbox
// or none) stops a send and an upload before anything goes: the send names it
// in a message, the upload in its log; the server hears of no mail and
// nothing is said to be sent.
TEST_F(MailWindow, AnAddressTheMailCannotCarryIsRefusedBeforeAnythingGoes) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("addr", "D中ド D中レ ");
    Window();
    w->Prefs().UserName = u"";
    ASSERT_EQ(S(w->Box().NameLabel()->text()), "addr");
    struct Case {
        const char* name;
        bool upload;
        const char* box;  // cmbMail2, cmbMail3 of the mail dialog, txtUpAddr of the server's
        const char* addr;
    } cases[] = {
        {"send to it", false, "cmbMail2", "yéu@example.test"},
        {"send from it", false, "cmbMail3", "mé@example.test"},
        {"upload from it", true, "cmbMail3", "mé@example.test"},
        {"upload to it", true, "txtUpAddr", "üp@server.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlgMail* m = OpenMail(smtpPort_);
        m->SetMailType(2);
        const std::size_t mails = StoredMails().size();
        const std::string envelopes = Envelopes();
        prompt.asked.clear();
        const std::u16string refusal = fonel::AddressRefusal(fonel::FromUtf8(c.addr));
        std::u16string log;
        if (!c.upload) {
            Ctl<QComboBox>(m, c.box)->setEditText(Q(c.addr));
            m->cmdLog_Click();
            Ctl<QPushButton>(m, "cmdMail0")->click();
            EXPECT_FALSE(m->Busy()) << "no run started";
            // A run started in error ends before the server is looked at.
            EXPECT_TRUE(m->WaitRunEnded(fonel::test::kEventWaitMs));
            EXPECT_EQ(prompt.asked.size(), 1u) << fonel::ToUtf8(m->LogText());
            if (!prompt.asked.empty()) {
                EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(refusal));
            }
            const QComboBox* box = Ctl<QComboBox>(m, c.box);
            const QWidget* focus = m->focusWidget();
            EXPECT_TRUE(focus == box || focus == box->lineEdit())
                << (focus ? S(focus->objectName()) : "none");
            log = m->LogText();
        } else {
            if (std::string(c.box) == "cmbMail3") Ctl<QComboBox>(m, c.box)->setEditText(Q(c.addr));
            m->close();
            dlgServer* d = OpenServer(smtpPort_);
            if (std::string(c.box) == "txtUpAddr") Ctl<QLineEdit>(d, c.box)->setText(Q(c.addr));
            d->cmdLog_Click();
            prompt.asked.clear();
            Ctl<QPushButton>(d, "cmdMail")->click();
            ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
            log = d->LogText();
            EXPECT_NE(log.find(refusal), std::u16string::npos) << fonel::ToUtf8(log);
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_EQ(w->Box().RowIcon(w->Box().FindRow("addr")), 1) << "not marked uploaded";
            d->close();
        }
        EXPECT_EQ(log.find(u"■接続開始■"), std::u16string::npos) << fonel::ToUtf8(log);
        EXPECT_EQ(log.find(u"を送信しました"), std::u16string::npos) << fonel::ToUtf8(log);
        EXPECT_EQ(StoredMails().size(), mails);
        EXPECT_EQ(Envelopes(), envelopes);
        m->close();
    }
}

// A send while Fonel.ini is refused (one section in both readings) says that
// the account could not be saved, as every writer of the file does, leaves
// the file as it was and sends all the same.
TEST_F(MailWindow, ASendWithARefusedFonelIniSaysTheAccountWasNotSaved) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("refused", "D中ド D中レ ");
    const std::string file =
        "[\x90\xdd\x92\xe8]\r\n\x8e\x67\x97\x70\x8e\xd2=x\r\n"  // [設定] 使用者=x
        "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nSMTP=y,\r\n";            // [設定] in UTF-8
    std::ofstream(root / "Fonel.ini", std::ios::binary) << file;
    Window();
    ASSERT_EQ(w->IniPath(), root / "Fonel.ini");
    dlgMail* d = OpenMail(smtpPort_);
    d->SetMailType(2);
    Ctl<QLineEdit>(d, "txtSub")->setText(Q("保存なし"));
    const std::size_t mails = StoredMails().size();
    prompt.asked.clear();
    ASSERT_TRUE(Run(d, 0));
    ASSERT_EQ(prompt.asked.size(), 1u) << fonel::ToUtf8(d->LogText());
    EXPECT_EQ(
        fonel::ToUtf8(prompt.asked[0].text),
        fonel::ToUtf8(fonel::SettingsNotSavedText(fonel::NotReplacedText(fonel::ReadError::SectionTwice))));
    EXPECT_EQ(ReadAll(root / "Fonel.ini"), file);
    EXPECT_EQ(StoredMails().size(), mails + 1) << fonel::ToUtf8(d->LogText());
    ASSERT_TRUE(Run(d, 1));  // take it off the server again
    d->close();
}

namespace {

// An address box of the mail dialog or of the song-server dialog, with the
// address it holds once the account is set, and what a message calls it.
struct AddressPlace {
    const char* name;
    bool upload;
    const char* box;  // a QComboBox (cmbMail*) or a QLineEdit
    int mailType;
    const char16_t* caption;
    const char* kept;
    const char* envelope;  // in the envelope of a send, beside kept in its mail
};

const AddressPlace kAddressPlaces[] = {
    {"destination", false, "cmbMail2", 2, u"宛先(送信)", "you@example.test", "you@example.test"},
    {"own address", false, "cmbMail3", 2, u"自分(受信)", "me@example.test", "me@example.test"},
    {"notice address", false, "txtNotice", 4, u"通知サービスのアドレス", "notice@example.test",
     "notice@example.test"},
    {"i-mode address", false, "txtiMail", 4, u"i-mode 携帯電話のメールアドレス", "handset",
     "notice@example.test"},
    {"upload address", true, "txtUpAddr", 2, fonel::kUploadAddrCaption.data(), "up@server.test",
     "up@server.test"},
    {"hidden own address", true, "txtAnon", 2, fonel::kAnonAddrCaption.data(), "anon@server.test",
     "up@server.test"},
};

void SetBox(QWidget* d, const char* box, const QString& text) {
    if (auto* c = d->findChild<QComboBox*>(box))
        c->setEditText(text);
    else
        Ctl<QLineEdit>(d, box)->setText(text);
}

QString BoxText(QWidget* d, const char* box) {
    if (auto* c = d->findChild<QComboBox*>(box)) return c->currentText();
    return Ctl<QLineEdit>(d, box)->text();
}

}  // namespace

// An address refused at the send (or the upload) is not kept either: the
// close says what was not saved and why, naming the character (one that
// cannot be seen by its code), and Fonel.ini keeps what it held byte for
// byte, so at the next start the box shows the address stored before and a
// send goes there: nothing ever goes to or from "y?u@example.test" (or the
// "\" and "~" that "¥" and "‾" would have been kept as).
TEST_F(MailWindow, AnAddressRefusedIsNeitherKeptNorSentLater) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("addr", "D中ド D中レ ");
    const char* const chars[] = {"é", "¥", "‾", "\xF0\x9F\x98\x80", "\xE2\x80\x8B"};
    for (const AddressPlace& p : kAddressPlaces) {
        for (const char* ch : chars) {
            SCOPED_TRACE(std::string(p.name) + " " + ch);
            const QString bad = QString::fromUtf8(
                std::string("y") + ch + (p.box == std::string("txtiMail") ? "u" : "u@example.test"));
            Window();
            w->Prefs().UserName = u"yamada";
            QDialog* d = nullptr;
            // The account as the user set it before: saved at a close.
            if (!p.upload) {
                dlgMail* m = OpenMail(smtpPort_);
                Ctl<QLineEdit>(m, "txtiMail")->setText("handset");
                m->SetMailType(p.mailType);
                m->close();
                w->tbTop_ButtonClick("Mail");
                d = m;
            } else {
                dlgServer* s = OpenServer(smtpPort_);
                Ctl<QCheckBox>(s, "chk")->setChecked(false);
                s->close();
                w->tbTop_ButtonClick("Server");
                d = s;
            }
            const std::string before = ReadAll(root / "Fonel.ini");
            const std::size_t mails = StoredMails().size();
            const std::size_t envelopes = Envelopes().size();
            prompt.asked.clear();

            SetBox(d, p.box, bad);
            const std::u16string refusal = fonel::AddressRefusal(bad.toStdU16String());
            if (!p.upload) {
                auto* m = static_cast<dlgMail*>(d);
                m->cmdLog_Click();
                Ctl<QPushButton>(m, "cmdMail0")->click();
                EXPECT_FALSE(m->Busy());
                ASSERT_EQ(prompt.asked.size(), 1u);
                EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(refusal));
            } else {
                auto* s = static_cast<dlgServer*>(d);
                s->cmdLog_Click();
                Ctl<QPushButton>(s, "cmdMail")->click();
                ASSERT_TRUE(s->WaitRunEnded(fonel::test::kEventWaitMs));
                EXPECT_NE(s->LogText().find(refusal), std::u16string::npos) << fonel::ToUtf8(s->LogText());
                EXPECT_TRUE(prompt.asked.empty());
            }
            EXPECT_EQ(ReadAll(root / "Fonel.ini"), before) << "the click keeps the stored address";
            prompt.asked.clear();
            d->close();
            ASSERT_EQ(prompt.asked.size(), 1u);
            const std::u16string told = fonel::NotSavedText(
                {{p.caption, bad.toStdU16String(), fonel::FromUtf8(ch), fonel::FromUtf8(p.kept)}});
            EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(told));
            if (std::string(ch) == "\xE2\x80\x8B") {
                EXPECT_NE(told.find(u"「U+200B（ゼロ幅スペース）」"), std::u16string::npos);
            }
            EXPECT_EQ(ReadAll(root / "Fonel.ini"), before) << "the close keeps the stored address";
            EXPECT_EQ(BoxText(d, p.box), bad) << "the box keeps what was typed, to be put right";
            EXPECT_EQ(StoredMails().size(), mails);

            // The next start: the address stored before, and a send goes there.
            w.reset();
            Window();
            w->Prefs().UserName = u"yamada";
            prompt.asked.clear();
            if (!p.upload) {
                w->tbTop_ButtonClick("Mail");
                dlgMail* m = w->MailWindow();
                EXPECT_EQ(S(BoxText(m, p.box)), p.kept);
                if (auto* c = m->findChild<QComboBox*>(p.box)) {
                    EXPECT_EQ(c->findText(bad), -1) << "not in the history either";
                }
                m->SetMailType(p.mailType);
                ASSERT_TRUE(Run(m, 0));
                EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked[0].text);
                m->close();
            } else {
                w->tbTop_ButtonClick("Server");
                dlgServer* s = w->ServerWindow();
                EXPECT_EQ(S(BoxText(s, p.box)), p.kept);
                Ctl<QPushButton>(s, "cmdMail")->click();
                ASSERT_TRUE(s->WaitRunEnded(fonel::test::kEventWaitMs));
                s->close();
            }
            const auto stored = StoredMails();
            ASSERT_EQ(stored.size(), mails + 1);
            EXPECT_NE(stored.back().find(p.kept), std::string::npos) << stored.back();
            const std::string envelope = Envelopes().substr(envelopes);
            EXPECT_NE(envelope.find(p.envelope), std::string::npos) << envelope;
            // "?" for "é" and "😀", "\" for "¥", "~" for "‾" (in the JSON
            // of the envelope, "\" is written twice).
            for (const char* other : {"y?u", "y\\u", "y~u"}) {
                EXPECT_EQ(stored.back().find(other), std::string::npos) << stored.back();
            }
            for (const char* other : {"y?u", "y\\\\u", "y~u"}) {
                EXPECT_EQ(envelope.find(other), std::string::npos) << envelope;
            }
            w.reset();
        }
    }
}

// Blanks at an address's ends (what an input method leaves after it, U+3000,
// a no-break space, a tab, ASCII blanks) go in every address box: the mail
// goes to and from the address alone, never "< a@b >", and Fonel.ini keeps it
// without them. A Fonel.ini an earlier version wrote with them still loads,
// and its addresses go without them.
TEST_F(MailWindow, BlanksAtAnAddresssEndsGoEverywhere) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("blank", "D中ド D中レ ");
    fonel::test::WriteCp932File(
        root / "Fonel.ini",
        u"[設定]\r\n初期設定=済\r\n[メイル]\r\nSMTP=127.0.0.1,\r\nSMTPPORT=" + fonel::FromUtf8(smtpPort_) +
            u"\r\nSENDADDR=you@example.test\u3000,\r\nMYADDR=\u3000me@example.test ,\r\nMAILTYPE=2\r\n"
            u"[曲サーバ]\r\nUPLOADADDR=up@server.test\u3000\r\nSMTP=127.0.0.1\r\nSMTPPORT=" +
            fonel::FromUtf8(smtpPort_) + u"\r\n");
    Window();
    w->Prefs().UserName = u"";
    {
        SCOPED_TRACE("as an earlier version kept them");
        w->tbTop_ButtonClick("Mail");
        dlgMail* m = w->MailWindow();
        EXPECT_EQ(S(BoxText(m, "cmbMail2")), "you@example.test");
        const std::string envelopes = Envelopes();
        ASSERT_TRUE(Run(m, 0));
        EXPECT_NE(Envelopes().find("{\"file\": "), std::string::npos);
        EXPECT_NE(Envelopes()
                      .substr(envelopes.size())
                      .find("\"mail_from\": \"me@example.test\", \"rcpt_tos\": [\"you@example.test\"]"),
                  std::string::npos)
            << Envelopes() << fonel::ToUtf8(m->LogText());
        m->close();
        dlgServer* s = OpenServer(smtpPort_);
        Ctl<QLineEdit>(s, "txtUpAddr")->setText(QString::fromStdU16String(u"up@server.test\u3000"));
        const std::size_t mails = StoredMails().size();
        Ctl<QPushButton>(s, "cmdMail")->click();
        ASSERT_TRUE(s->WaitRunEnded(fonel::test::kEventWaitMs));
        ASSERT_EQ(StoredMails().size(), mails + 1) << fonel::ToUtf8(s->LogText());
        EXPECT_NE(StoredMails().back().find("\r\nTo: up@server.test\r\n"), std::string::npos);
        EXPECT_NE(Envelopes().find("\"rcpt_tos\": [\"up@server.test\"]"), std::string::npos) << Envelopes();
        s->close();
    }
    const struct {
        const char* name;
        int type;
        const char16_t *to, *mine, *notice, *imode;
        const char* envelope;
        const char* header;
    } cases[] = {
        {"destination and own address", 2, u"you@example.test\u3000", u"\tme@example.test ", u"", u"",
         "\"mail_from\": \"me@example.test\", \"rcpt_tos\": [\"you@example.test\"]",
         "\r\nTo: you@example.test\r\n"},
        {"the notice's addresses", 4, u"", u" me@example.test\u00A0", u"\u00A0notice@example.test\u3000",
         u"handset\u3000", "\"mail_from\": \"me@example.test\", \"rcpt_tos\": [\"notice@example.test\"]",
         "\r\nX-imode-User-Addr: handset\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgMail* m = OpenMail(smtpPort_);
        m->SetMailType(c.type);
        if (*c.to) Ctl<QComboBox>(m, "cmbMail2")->setEditText(QString::fromStdU16String(c.to));
        Ctl<QComboBox>(m, "cmbMail3")->setEditText(QString::fromStdU16String(c.mine));
        if (*c.notice) Ctl<QLineEdit>(m, "txtNotice")->setText(QString::fromStdU16String(c.notice));
        Ctl<QLineEdit>(m, "txtiMail")->setText(QString::fromStdU16String(c.imode));
        const std::string envelopes = Envelopes();
        prompt.asked.clear();
        ASSERT_TRUE(Run(m, 0));
        EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked[0].text);
        EXPECT_NE(Envelopes().substr(envelopes.size()).find(c.envelope), std::string::npos)
            << Envelopes() << fonel::ToUtf8(m->LogText());
        EXPECT_NE(StoredMails().back().find(c.header), std::string::npos) << StoredMails().back();
        m->close();
    }
    fonel::IniFile ini(root / "Fonel.ini", fonel::IniReading::BySection);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.Get(fonel::kMailSection, u"SENDADDR"), u"you@example.test,");
    EXPECT_EQ(ini.Get(fonel::kMailSection, u"MYADDR"), u"me@example.test,");
    EXPECT_EQ(ini.Get(fonel::kMailSection, u"NOTICEADDR"), u"notice@example.test");
    EXPECT_EQ(ini.Get(fonel::kMailSection, u"IMODEADDR"), u"handset");
    EXPECT_EQ(ini.Get(fonel::kServerSection, u"UPLOADADDR"), u"up@server.test");
}

// A refused send or receive puts the focus on the box that holds what the
// line cannot carry, and names the character: DEL in an address (a control
// of no glyph, named by its code), the i-mode address of a URL notice, a
// user ID or password a receive would send changed. No run starts.
TEST_F(MailWindow, TheRefusedBoxTakesTheFocus) {
    if (!skip_.empty()) GTEST_FAIL() << skip_;
    Song("focus", "D中ド D中レ ");
    Window();
    const struct {
        const char* name;
        const char* box;
        int button, type;
        const char16_t* typed;
        const char* named;
    } cases[] = {
        {"DEL in the destination", "cmbMail2", 0, 2, u"y\u007Fu@example.test", "「U+007F（制御文字 DEL）」"},
        {"DEL in the own address", "cmbMail3", 0, 2, u"\u007Fme@example.test", "「U+007F（制御文字 DEL）」"},
        {"DEL in the notice address", "txtNotice", 0, 4, u"notice@example.test\u007F",
         "「U+007F（制御文字 DEL）」"},
        {"the i-mode address", "txtiMail", 0, 4, u"hand\u00E9set", "「é」"},
        {"DEL in the i-mode address", "txtiMail", 0, 4, u"hand\u007Fset", "「U+007F（制御文字 DEL）」"},
        {"the user ID", "cmbMail4", 1, 2, u"fonel\u00A5", "「¥」"},
        {"the password, by its kind only", "txtPass", 1, 2, u"fonel-test-pass\U0001F600",
         "送れない文字（半角英数字・記号以外の文字）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgMail* m = OpenMail(smtpPort_);
        m->SetMailType(c.type);
        Ctl<QLineEdit>(m, "txtiMail")->setText("handset");
        SetBox(m, c.box, QString::fromStdU16String(c.typed));
        Ctl<QLineEdit>(m, "txtSub")->setFocus();
        const std::size_t mails = StoredMails().size();
        m->cmdLog_Click();
        prompt.asked.clear();
        Ctl<QPushButton>(m, QString("cmdMail%1").arg(c.button))->click();
        EXPECT_FALSE(m->Busy()) << "no run started";
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(fonel::ToUtf8(prompt.asked[0].text).find(c.named), std::string::npos)
            << fonel::ToUtf8(prompt.asked[0].text);
        QWidget* box = m->findChild<QWidget*>(c.box);
        const QWidget* focus = m->focusWidget();
        EXPECT_TRUE(focus == box ||
                    (qobject_cast<QComboBox*>(box) && focus == qobject_cast<QComboBox*>(box)->lineEdit()))
            << (focus ? S(focus->objectName()) : "none");
        EXPECT_EQ(m->LogText(), std::u16string(fonel::kMailLogHeader));
        EXPECT_EQ(StoredMails().size(), mails);
        m->close();
    }
}
