// The program says what it did not do: without sound, past a family's limit,
// after a paste, on a greyed control, in a message about a missing setting,
// for a note a mail format cannot carry, and once per view switch for a
// family's conversion error. Real windows under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "Controls.h"
#include "WindowTest.h"
#include "cable/frmComm.h"
#include "formats/dlgImport.h"
#include "keyentry/KeyTextView.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "melody/Music.h"
#include "melody/NoteEntryPanel.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "songstore/dlgMidiPlay.h"
#include "support/EventWait.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

// Texts in failure messages as the user reads them.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Texts compared as UTF-8, so a failure shows them as the user reads them.
std::string S(const QString& s) { return s.toStdString(); }

const QString kNoDevice = QStringLiteral("MIDIを鳴らす音源がないのね？(-_-;)");
const QString kSilentPlay = QStringLiteral("音源がないので、再生しても音は鳴りません。(-_-;)");

class UserTold : public WindowTest {
protected:
    // A loaded window whose MIDI port list holds these outputs (none: no sound).
    std::unique_ptr<frmFonel> MakeWindow(bool withOutput) {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->Playback().SetOnThread(false);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this, withOutput] {
            std::vector<fonel::MidiDeviceEntry> e;
            if (withOutput) e.push_back(RecordingPort());
            p->Midi().SetEntries(std::move(e));
            p->Entry().OpenFirstMidiPort();
        });
        w->Playback().SetMidiPlayer([this](const QString& path) { played << path; });
        w->Form_Load();
        return w;
    }
    void PutSong(const std::u16string& name, const std::u16string& music) {
        fs::create_directories(Root() / "log");
        fonel::IniFile f(Root() / "log" / (fonel::ToUtf8(name) + ".ini"));
        f.Set(u"曲情報", u"Name", name);
        f.Set(u"曲情報", u"Music", music);
        f.Set(u"曲情報", u"Tenpo", u"120");
        f.Set(u"曲情報", u"Neiro", u"0");
        ASSERT_TRUE(f.Save());
    }
    static QLabel* SoundSign(frmFonel* w) { return Ctl<QLabel>(w, "stsSound"); }

    QStringList played;
};

}  // namespace

// Without a MIDI output the status bar keeps a sign after the first key has
// cleared the message, and play and the chord preview say nothing sounds.
TEST_F(UserTold, NoSoundStaysVisibleAndPlaySaysSo) {
    PutSong(u"aa", u"C中ド ");
    PutSong(u"bb", u"C中レ ");
    auto w = MakeWindow(false);
    w->show();
    EXPECT_EQ(S(w->StatusText()), S(kNoDevice));
    ASSERT_TRUE(SoundSign(w.get())->isVisible());
    EXPECT_EQ(S(SoundSign(w.get())->text()), std::string("音源なし"));
    EXPECT_EQ(S(SoundSign(w.get())->toolTip()), std::string("MIDIを鳴らす音源がないので、音は鳴りません。"));

    QTest::keyClick(w->Entry().Txt(), Qt::Key_1);
    EXPECT_EQ(S(w->StatusText()), std::string()) << "the key clears the message";
    EXPECT_TRUE(SoundSign(w.get())->isVisible()) << "the sign stays";

    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    ASSERT_TRUE(w->Playback().IsPlaying());
    EXPECT_EQ(S(w->StatusText()), S(kSilentPlay));
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    EXPECT_FALSE(w->Playback().IsPlaying());

    // The chord preview: said in the window, and in the player.
    w->SetStatusText(QString());
    for (int i = 0; i < 2; ++i) w->Box().SetRowSelected(i, true);
    w->Playback().PlayStop();
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(S(w->StatusText()), S(kSilentPlay));
    {
        dlgMidiPlay dlg(w.get(), w->Context(), played.front());
        ASSERT_TRUE(dlg.Opened());
        EXPECT_EQ(dlg.Output(), nullptr);
        dlg.Timer1_Timer();
        EXPECT_EQ(S(Ctl<QLabel>(&dlg, "stsMode")->text()), std::string("playing（音源なし：鳴りません）"));
        dlg.reject();
    }
    EXPECT_TRUE(SoundSign(w.get())->isVisible());
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// With an output the sign is away, and it follows the output: away while the
// chord player holds it, back when the output is gone.
TEST_F(UserTold, SoundSignFollowsTheOutput) {
    auto w = MakeWindow(true);
    w->show();
    ASSERT_NE(w->MidiOut(), nullptr);
    EXPECT_FALSE(SoundSign(w.get())->isVisible());
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド "));
    w->SetStatusText(QString());
    w->Playback().PlayStop();
    ASSERT_TRUE(w->Playback().IsPlaying());
    EXPECT_EQ(S(w->StatusText()), std::string()) << "nothing to say when it sounds";
    w->Playback().PlayStop();

    w->Midi().Close();
    EXPECT_TRUE(SoundSign(w.get())->isVisible());
    ASSERT_TRUE(w->Entry().OpenMidiPort(0));
    EXPECT_FALSE(SoundSign(w.get())->isVisible());
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

namespace {

// n eighth notes whose neighbours differ, as the note text has them.
QString Eighths(int n) {
    const char16_t* names[] = {u"ド", u"レ", u"ミ", u"ソ"};
    QString t;
    for (int i = 0; i < n; ++i) t += QStringLiteral("D中") + QString::fromUtf16(names[i % 4]) + ' ';
    return t;
}

}  // namespace

// A melody longer than a family takes: the status bar says how many notes at
// the end are not in the key text, whichever way the family's limit stops it.
TEST_F(UserTold, FamilyLimitSaysHowManyNotesDidNotFit) {
    auto w = MakeWindow(true);
    struct Case {
        const char* what;
        int view;
        QString notes;
        QString status;
    } cases[] = {
        {"fits", 2, Eighths(30), QStringLiteral("30音　低音なし")},
        {"limit before a read", 2, Eighths(35),
         QStringLiteral("30音　低音なし　※入りきらない後ろの5音を省きました")},
        {"ties count with their note", 2, Eighths(30) + QStringLiteral("D中ミ ^ D中フ "),
         QStringLiteral("30音　低音なし　※入りきらない後ろの2音を省きました")},
        {"a note cut in the middle", 16, Eighths(30),
         QStringLiteral("54音　低音なし　※入りきらない後ろの3音を省きました")},
        {"limit after a read", 26, Eighths(70),
         QStringLiteral("64音　低・中・高音全てOK　※入りきらない後ろの5音を省きました")},
    };
    for (const Case& c : cases) {
        w->Entry().SetNoteText(c.notes);
        w->KeyView().Combo()->setCurrentIndex(c.view);
        w->KeyView().cmb_Click();
        EXPECT_EQ(S(w->StatusText()), S(c.status)) << c.what;
        w->KeyView().Combo()->setCurrentIndex(0);
    }

    // A song loaded in a family view says it for that song, not the last one.
    w->KeyView().Combo()->setCurrentIndex(2);
    w->Entry().SetNoteText(Eighths(35));
    w->KeyView().cmb_Click();
    w->Entry().SetNoteText(Eighths(3));
    w->KeyView().RefreshKeyText();
    EXPECT_EQ(S(w->StatusText()), std::string("30音　低音なし"));
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// After a paste the caret stands after the pasted notes, so the next typed
// note follows them; the staff cursor stands there too.
TEST_F(UserTold, PasteLeavesTheCaretAfterThePastedNotes) {
    auto w = MakeWindow(true);
    w->show();
    auto type = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w->Entry().Txt(), k, m);
    };
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}) type(k);
    ASSERT_EQ(S(w->Entry().NoteText()), std::string("D中ド D中レ D中ミ D中フ "));
    const struct {
        const char* where;
        Qt::Key before;
        QString after;
    } cases[] = {
        {"at the end", Qt::Key_End, QStringLiteral("D中ド D中レ D中ミ D中フ D中レ D中ミ D中ソ ")},
        {"at the start", Qt::Key_Home, QStringLiteral("D中レ D中ミ D中ソ D中ド D中レ D中ミ D中フ ")},
    };
    for (const auto& c : cases) {
        w->Entry().SetNoteText(QStringLiteral("D中ド D中レ D中ミ D中フ "));
        w->Entry().RefreshMusic();
        w->Entry().Select(4, 8);  // "D中レ D中ミ " as the mouse selects it
        type(Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(S(QApplication::clipboard()->text()), std::string("D中レ D中ミ ")) << c.where;
        type(c.before);
        const int at = w->Entry().SelStart();
        type(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w->Entry().SelStart(), at + 8) << c.where;
        EXPECT_EQ(w->Entry().Staff()->CurPos(), w->Entry().GetCurOnpuNo()) << c.where;
        type(Qt::Key_5);
        EXPECT_EQ(S(w->Entry().NoteText()), S(c.after)) << c.where;
    }
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// A family view whose conversion fails tells it once per switch, naming the
// first note it cannot take; F4 (which rebuilds the view) does not tell it
// again, a changed melody does, and so does the next switch.
TEST_F(UserTold, ConversionErrorOncePerSwitchNotAtF4) {
    auto w = MakeWindow(true);
    w->show();
    auto shown = [&] {
        QStringList texts;
        for (auto* b : w->findChildren<QMessageBox*>())
            if (b->isVisible()) texts << b->text() + "|" + b->informativeText();
        return texts;
    };
    auto closeAll = [&] {
        for (auto* b : w->findChildren<QMessageBox*>()) b->close();
        QApplication::processEvents();
    };
    const QString told =
        QStringLiteral("変換エラー！|2 番目の音符「D中ミ#」は、この機種では入力できません。");
    w->Entry().SetNoteText(QStringLiteral("D中ド D中ミ# D中ミ# "));  // Type-D has no key for ミ#
    w->KeyView().Combo()->setCurrentIndex(5);
    EXPECT_EQ(shown(), QStringList{told});
    closeAll();

    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    ASSERT_TRUE(w->Playback().IsPlaying());
    EXPECT_EQ(shown(), QStringList()) << "F4 tells nothing new";
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    ASSERT_FALSE(w->Playback().IsPlaying());

    w->Entry().SetNoteText(QStringLiteral("D中ミ# "));
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    EXPECT_EQ(
        shown(),
        QStringList{QStringLiteral("変換エラー！|1 番目の音符「D中ミ#」は、この機種では入力できません。")})
        << "another note fails";
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
    closeAll();

    QTest::keyClick(w->Entry().Txt(), Qt::Key_F5);  // the view switch again
    EXPECT_EQ(shown().size(), 1);
    closeAll();
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// Greyed controls say why in their tips: the OMD import kind, the one-song
// mail types while several songs are selected, the download button without a
// page, and the cable window's read and write on a port without a device.
TEST_F(UserTold, GreyedControlsSayWhy) {
    PutSong(u"aa", u"C中ド ");
    PutSong(u"bb", u"C中レ ");
    auto w = MakeWindow(true);

    ASSERT_NE(w->ImportWindow(), nullptr);
    auto* omd = Ctl<QRadioButton>(w->ImportWindow(), "opt1");
    EXPECT_FALSE(omd->isEnabled());
    EXPECT_EQ(S(omd->toolTip()), "音ぷっとのデータを読み込む機能はないため、選べません。");
    EXPECT_EQ(S(Ctl<QRadioButton>(w->ImportWindow(), "opt2")->toolTip()), "");

    for (int i = 0; i < 2; ++i) w->Box().SetRowSelected(i, true);
    w->tbTop_ButtonClick("Mail");
    dlgMail* mail = w->MailWindow();
    ASSERT_NE(mail, nullptr);
    const std::string oneSong =
        "ＰメールＤＸ・きゃらメールは１曲ずつしか送れません。"
        "和音（複数の曲）を送るときは選べません。";
    for (const char* name : {"optMT0", "optMT1"}) {
        EXPECT_FALSE(Ctl<QRadioButton>(mail, name)->isEnabled()) << name;
        EXPECT_EQ(S(Ctl<QRadioButton>(mail, name)->toolTip()), oneSong) << name;
    }
    mail->close();
    w->Box().List()->clearSelection();
    w->tbTop_ButtonClick("Mail");
    for (const char* name : {"optMT0", "optMT1"}) {
        EXPECT_TRUE(Ctl<QRadioButton>(mail, name)->isEnabled()) << name;
        EXPECT_EQ(S(Ctl<QRadioButton>(mail, name)->toolTip()), "") << name;
    }
    mail->close();

    w->tbTop_ButtonClick("Server");
    dlgServer* server = w->ServerWindow();
    ASSERT_NE(server, nullptr);
    auto* get = Ctl<QPushButton>(server, "cmdGET");
    EXPECT_FALSE(get->isEnabled());
    EXPECT_EQ(S(get->toolTip()), "「サーバの設定」の「ダウンロードページ」を入力すると使えます。");
    Ctl<QLineEdit>(server, "txtPage")->setText("https://songs.example.test/");
    EXPECT_TRUE(get->isEnabled());
    EXPECT_EQ(S(get->toolTip()), "");
    Ctl<QLineEdit>(server, "txtPage")->clear();
    server->close();

    // COM1 has a device; the first port without one greys read and write.
    fonel::IniFile ini(Root() / "Fonel.ini");
    ini.Load();
    ini.Set(u"ケーブル接続", u"COM1", u"/dev/null");
    ASSERT_TRUE(ini.Save());
    frmComm comm(Root() / "Fonel.ini", Ctx().secrets, prompt);
    auto* port = Ctl<QComboBox>(&comm, "cmbPort");
    auto* read = Ctl<QPushButton>(&comm, "cmdRead0");
    auto* write = Ctl<QPushButton>(&comm, "cmdRead1");
    port->setCurrentIndex(0);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(S(read->toolTip()), "");
    int empty = -1;
    for (int i = 1; i < port->count() && empty < 0; ++i)
        if (port->itemData(i, Qt::ToolTipRole).toString() == QStringLiteral("(デバイスなし)")) empty = i;
    if (empty < 0) GTEST_SKIP() << "every port of this machine has a device";
    port->setCurrentIndex(empty);
    EXPECT_EQ(S(Ctl<QLabel>(&comm, "lblDevice")->text()), "(デバイスなし)");
    const std::string noDevice =
        "このポートにはつながる機器がありません。"
        "「通信シリアルポート」でケーブルのつながっているポートを選んで下さい。";
    for (QPushButton* b : {read, write}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(S(b->toolTip()), noDevice);
    }
    port->setCurrentIndex(0);
    EXPECT_TRUE(write->isEnabled());
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

namespace {

// The mail dialog with an account on a port nothing listens on: every case
// here ends before a connection.
dlgMail* OpenMail(frmFonel* w) {
    w->tbTop_ButtonClick("Mail");
    dlgMail* d = w->MailWindow();
    Ctl<QComboBox>(d, "cmbMail0")->setEditText("127.0.0.1");
    Ctl<QLineEdit>(d, "txtPort0")->setText("9");
    Ctl<QComboBox>(d, "cmbMail1")->setEditText("127.0.0.1");
    Ctl<QLineEdit>(d, "txtPort1")->setText("9");
    Ctl<QComboBox>(d, "cmbMail2")->setEditText("you@example.test");
    Ctl<QComboBox>(d, "cmbMail3")->setEditText("me@example.test");
    Ctl<QComboBox>(d, "cmbMail4")->setEditText("me");
    return d;
}

}  // namespace

// A message about a missing setting names the dialog and the box to fill in,
// never a key of Fonel.ini; a note a mail type cannot carry is named in the
// mail log as the family views name theirs.
TEST_F(UserTold, MessagesNameTheBoxAndTheNote) {
    PutSong(u"aa", u"C中ド 3中ソ 3中ラ 3中シ ");
    auto w = MakeWindow(true);
    ASSERT_EQ(S(w->Entry().NoteText()), "C中ド 3中ソ 3中ラ 3中シ ");

    dlgMail* d = OpenMail(w.get());
    d->SetMailType(1);  // きゃらメール carries no triplet
    Ctl<QPushButton>(d, "cmdMail0")->click();
    ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
    const std::string log = fonel::ToUtf8(d->LogText());
    EXPECT_NE(log.find("? 音符の変換エラー（2 番目の音符「3中ソ」）\r\n"), std::string::npos) << log;

    d->cmdLog_Click();
    d->SetMailType(4);
    Ctl<QLineEdit>(d, "txtNotice")->clear();
    prompt.asked.clear();
    Ctl<QPushButton>(d, "cmdMail0")->click();
    EXPECT_FALSE(d->Busy()) << "asked for before any exchange";
    ASSERT_EQ(prompt.asked.size(), 1u);
    const std::string notice = fonel::ToUtf8(prompt.asked[0].text);
    EXPECT_NE(notice.find("「メールで着信音送受信」の「通知サービスのアドレス」を入力して下さい。"),
              std::string::npos)
        << notice;
    EXPECT_EQ(notice.find("NOTICEADDR"), std::string::npos) << notice;
    d->close();

    w->tbTop_ButtonClick("Server");
    dlgServer* server = w->ServerWindow();
    Ctl<QLineEdit>(server, "txtSmtp")->setText("127.0.0.1");
    Ctl<QLineEdit>(server, "txtPort")->setText("9");
    struct Case {
        const char* what;
        const char* upload;
        const char* anon;
        const char* says;
    } cases[] = {
        {"no upload address", "", "anon@example.test",
         "「Fonelサーバ」の「サーバの設定」で「アップロード先アドレス」を入力して下さい。"},
        {"no address to send from", "up@example.test", "",
         "「Fonelサーバ」の「サーバの設定」で「公開しないときのアドレス」を入力して下さい。"},
    };
    w->Prefs().UserName = u"yamada";  // the name hidden: the placeholder address is needed
    for (const Case& c : cases) {
        server->cmdLog_Click();
        Ctl<QLineEdit>(server, "txtUpAddr")->setText(c.upload);
        Ctl<QLineEdit>(server, "txtAnon")->setText(c.anon);
        Ctl<QPushButton>(server, "cmdMail")->click();
        ASSERT_TRUE(server->WaitRunEnded(fonel::test::kEventWaitMs)) << c.what;
        const std::string said = fonel::ToUtf8(server->LogText());
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << "\n" << said;
        EXPECT_EQ(said.find("ADDR"), std::string::npos) << c.what << "\n" << said;
        EXPECT_EQ(said.find("■接続開始■"), std::string::npos) << c.what;
    }
    server->close();
}
