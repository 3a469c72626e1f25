/*
 * Builds the song-server dialog and drives its two actions: mailing the current song's file to the
 * upload address on a MailWorker thread, and opening the download page through the replaceable
 * openUrl function. The boxes are filled from the ini file at construction and read back into
 * gSetting by GatherSetting before each action and on close. An upload saves the settings and any
 * unsaved editor text, reads the song file, asks PlanUpload whether it may go, then starts the
 * worker. The worker's ended signal re-enables the controls, and only a successful run marks the
 * file and the music box. Closing hides the dialog, cancels a run and saves the settings.
 */
#include "mail/dlgServer.h"

#include "mail/MailLogView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "mail/MailDialogRules.h"
#include "platform/IniFile.h"
#include "platform/QtText.h"
#include "platform/UserPrompt.h"
#include "shell/Settings.h"
#include "shell/StoreMessages.h"
#include "songstore/SongStore.h"

dlgServer::dlgServer(std::unique_ptr<ServerPeers> w, fonel::UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), w_(std::move(w)), prompt_(prompt), gWorker(this) {
    setObjectName("dlgServer");
    setWindowTitle(Caption());
    // fromUserInput accepts a page typed without a scheme; tests put their own function in its
    // place through SetOpenUrl.
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl::fromUserInput(url)); };

    auto* Label1 = new QLabel("Fonel サーバ", this);
    cmdMail = new QPushButton("に、選択中の曲を送信して登録(アップロード) (&S)", this);
    cmdMail->setObjectName("cmdMail");
    cmdGET = new QPushButton("から、曲をGET(ダウンロード) (&R)", this);
    cmdGET->setObjectName("cmdGET");
    chk = new QCheckBox("E-Mail アドレス公開", this);
    chk->setObjectName("chk");
    txt = new QPlainTextEdit(this);
    txt->setObjectName("txt");
    txt->setReadOnly(true);
    cmdLog = new QPushButton("ログ↓クリア(&C)", this);
    cmdLog->setObjectName("cmdLog");
    cmdEnd = new QPushButton("閉じる(&Q)", this);
    cmdEnd->setObjectName("cmdEnd");

    auto* setting = new QGroupBox("サーバの設定", this);
    auto* sg = new QGridLayout(setting);
    // Puts a label in column 0 and a new box in column 1 of the given row of the settings group;
    // it captures the grid by reference and is used only while the constructor runs.
    auto edit = [&](const char* name, const char* label, int row) {
        auto* e = new QLineEdit(setting);
        e->setObjectName(name);
        sg->addWidget(new QLabel(label, setting), row, 0);
        sg->addWidget(e, row, 1);
        return e;
    };
    txtUpAddr = edit("txtUpAddr", "アップロード先アドレス：", 0);
    txtSmtp = edit("txtSmtp", "メールサーバ(SMTP)：", 1);
    txtPort = edit("txtPort", "ポート：", 2);
    txtPage = edit("txtPage", "ダウンロードページ：", 3);
    txtAnon = edit("txtAnon", "公開しないときのアドレス：", 4);

    auto* top = new QGridLayout;
    top->addWidget(Label1, 0, 0, 2, 1);
    top->addWidget(cmdMail, 0, 1);
    top->addWidget(cmdGET, 1, 1);
    top->addWidget(chk, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdLog);
    bottom->addStretch(1);
    bottom->addWidget(cmdEnd);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(new QLabel("※1 サーバにすでにある曲は登録できません。", this));
    lay->addWidget(new QLabel("※2 ただし、貴殿が前に登録した曲であれば上書きします。", this));
    lay->addWidget(setting);
    lay->addWidget(txt, 1);
    lay->addLayout(bottom);
    resize(560, 520);

    connect(cmdMail, &QPushButton::clicked, this, [this] { cmdMail_Click(); });
    connect(cmdGET, &QPushButton::clicked, this, [this] { cmdGET_Click(); });
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { cmdEnd_Click(); });
    // The download button follows the page box as it is typed, not only when the settings load.
    connect(txtPage, &QLineEdit::textChanged, this, [this] { ShowGetButton(); });
    // Disconnected first in the destructor, so no log piece reaches a dialog being torn down.
    connect(&gWorker, &MailWorker::logged, this, &dlgServer::AppendLog);

    // Form_Load
    cmdLog_Click();
    LoadServerSetting();
    // Called after the load so the button reflects the page read from the ini file.
    ShowGetButton();
}

void dlgServer::ShowGetButton() {
    // Greyed without a download page: the tip says which box to fill in.
    const bool page = !txtPage->text().trimmed().isEmpty();
    cmdGET->setEnabled(page);
    cmdGET->setToolTip(
        page ? QString() : QStringLiteral("「サーバの設定」の「ダウンロードページ」を入力すると使えます。"));
}

dlgServer::~dlgServer() {
    // The order matters: with the slots cut, cancel and wait for the worker so no session runs on
    // after the dialog's members are gone.
    disconnect(&gWorker, nullptr, this, nullptr);
    gWorker.Cancel();
    gWorker.WaitEnded(-1);
}

void dlgServer::ShowModal() {
    if (parentWidget()) {
        const QRect p = parentWidget()->frameGeometry();
        // Centred across the parent with the tops aligned; e.g. a parent at left 100 and width
        // 1000 and this dialog at 560 give x = 100 + (1000 - 560) / 2 = 320.
        move(p.left() + (p.width() - width()) / 2, p.top());
    }
    // Application-modal but shown with show(), so the call returns at once instead of blocking.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void dlgServer::LoadServerSetting() {
    fonel::LoadServerSetting(w_->IniPath(), gSetting);
    chk->setChecked(gSetting.chk);
    txtUpAddr->setText(Q(gSetting.uploadAddr));
    txtSmtp->setText(Q(gSetting.smtpServer));
    txtPort->setText(Q(gSetting.smtpPort));
    txtPage->setText(Q(gSetting.downloadPage));
    txtAnon->setText(Q(gSetting.anonAddr));
}

void dlgServer::GatherSetting() {
    gSetting.chk = chk->isChecked();
    // Addresses go through TrimAddress; the server, port and page are only stripped of surrounding
    // whitespace.
    gSetting.uploadAddr = fonel::TrimAddress(U(txtUpAddr->text()));
    gSetting.smtpServer = U(txtSmtp->text().trimmed());
    gSetting.smtpPort = U(txtPort->text().trimmed());
    gSetting.downloadPage = U(txtPage->text().trimmed());
    gSetting.anonAddr = fonel::TrimAddress(U(txtAnon->text()));
}

std::u16string dlgServer::SaveServerSetting() {
    GatherSetting();
    std::u16string why;
    std::vector<fonel::NotSaved> notSaved;
    // A failed ini write is told at once by a prompt, while addresses left unsaved come back as
    // text for the caller to show in the log or a prompt.
    if (!fonel::SaveServerSetting(w_->IniPath(), gSetting, &why, &notSaved))
        prompt_.Inform(fonel::SettingsNotSavedText(why), fonel::PromptIcon::Warning);
    return fonel::NotSavedText(notSaved);
}

void dlgServer::cmdLog_Click() {
    gLogText = std::u16string(fonel::kMailLogHeader);
    // gLogText keeps CR LF line ends; the box is given LF only.
    txt->setPlainText(Q(gLogText).replace("\r\n", "\n"));
}

void dlgServer::AppendLog(const QString& piece, bool cleared) { ShowMailLog(txt, gLogText, piece, cleared); }

void dlgServer::SetBusy(bool busy) {
    // The page box, the log and the close button stay usable during a run, so the user can still
    // close, which cancels it.
    for (QWidget* wd : std::initializer_list<QWidget*>{cmdMail, chk, txtUpAddr, txtSmtp, txtPort, txtAnon})
        wd->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void dlgServer::cmdGET_Click() {
    GatherSetting();
    // An empty page does nothing; otherwise the page opens and close() runs closeEvent, which also
    // cancels a running upload.
    if (gSetting.downloadPage.empty()) return;
    openUrl(Q(gSetting.downloadPage));
    close();
}

void dlgServer::cmdMail_Click() {
    if (Busy()) return;  // one upload at a time
    // An empty melody warns and closes the dialog before any setting is saved.
    if (fonel::MelodyEmpty(w_->NoteText())) {
        prompt_.Inform(fonel::kNoMelodyMessage, fonel::PromptIcon::Warning);
        close();
        return;
    }
    // An address not saved is said in the log, beside the upload's refusal.
    if (const std::u16string unsaved = SaveServerSetting(); !unsaved.empty())
        AppendLog(Q(u"? " + unsaved + u"\r\n"), false);
    // Unsaved changes go into the song file first, so the mail carries the
    // text on screen.
    if (w_->EditorModified() && !w_->SaveCurrent()) return;

    fonel::UploadRequest r;
    r.songName = w_->CurrentSongName();
    r.userName = w_->Prefs().UserName;
    // Without an own-address function the address goes empty.
    r.myAddr = ownAddress ? ownAddress() : std::u16string();
    // The file is read and later marked through this one path.
    const std::filesystem::path file = fonel::SongStore(w_->StoreRoot()).SongPath(r.songName);
    fonel::ReadResult read;
    // An empty path skips the read: read keeps its default error and no bytes, so the text check
    // below fails and reports it.
    if (!file.empty()) read = fonel::ReadFileChecked(file);
    fonel::ReadError why = read.error;
    std::optional<std::u16string> text;
    // SongFileText may refine why when the bytes do not decode as a song.
    if (read.bytes) text = fonel::SongFileText(*read.bytes, &why);
    if (!text) {
        const std::u16string reason = fonel::ReadErrorText(why, read.sysError);
        AppendLog(Q(u"? 「" + fonel::ShownName(r.songName) + u"」の曲ファイルが読めません。" +
                    (reason.empty() ? u"" : u"（" + reason + u"）") + u"\r\n"),
                  false);
        return;
    }
    r.songText = std::move(*text);
    const fonel::UploadPlan plan = fonel::PlanUpload(gSetting, r);
    // The worker gets its own copy of the settings, since closeEvent rewrites gSetting through
    // GatherSetting while a run may still go on.
    const fonel::ServerSetting s = gSetting;
    // A refused upload says its word in the log and starts no run.
    if (!plan.refusal.empty()) {
        AppendLog(Q(u"? " + plan.refusal + u"\r\n"), false);
        return;
    }
    // What the mail cannot carry is named before it goes.
    const std::u16string unfit = fonel::MailUnfit(r.songName + r.userName + r.songText);
    // Only an explicit Yes lets the mail go.
    if (!unfit.empty() && prompt_.Ask(fonel::MailUnfitQuestion(unfit), fonel::PromptButtons::YesNo,
                                      fonel::PromptIcon::Warning) != fonel::PromptAnswer::Yes)
        return;

    // Written by the worker and read by the ended slot; the shared pointer keeps it alive for
    // both.
    auto ok = std::make_shared<bool>(false);
    SetBusy(true);
    // Connected before Start so the ended signal cannot be missed; the slot disconnects itself, so
    // a later upload's ended never reruns it with this song and file.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(&gWorker, &MailWorker::ended, this, [this, ok, r, file, conn] {
        disconnect(*conn);
        SetBusy(false);
        UploadEnded(*ok, r.songName, file);
    });
    // The session captures only copies, nothing of the dialog.
    gWorker.Start(gLogText, [ok, r, plan, s](fonel::LineClient& c) {
        c.mSmtpServer = s.smtpServer;
        c.mSmtpPort = s.smtpPort;
        *ok = fonel::UploadSession(c, r, plan);
    });
}

void dlgServer::UploadEnded(bool ok, const std::u16string& name, const std::filesystem::path& file) {
    if (!ok) return;  // the list and the song file stay as they were
    // When the mark cannot be written, the failure is logged and the music box keeps its old icon.
    if (!fonel::MarkUploaded(file)) {
        AppendLog(Q(u"? 「" + name + u"」の曲ファイルに登録済みの印を書けませんでした。\r\n"), false);
        return;
    }
    w_->SetSongIcon(name, 4);  // the music box shows the song as uploaded
}

void dlgServer::closeEvent(QCloseEvent* e) {
    // Form_Unload: hide, end a running upload, keep the settings.
    gWorker.Cancel();
    // The event is ignored so the dialog survives to be shown again; the cancel comes first.
    e->ignore();
    hide();
    // An address not saved is said, and stays in its box to be put right.
    if (const std::u16string unsaved = SaveServerSetting(); !unsaved.empty())
        prompt_.Inform(unsaved, fonel::PromptIcon::Warning);
}
