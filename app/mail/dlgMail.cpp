/*
 * Builds the mail dialog and drives its send and receive runs. The widgets mirror gSetting:
 * ShowSetting writes it into the boxes, GatherSetting reads them back, and MailDataChk checks and
 * stores it before every run and on close. A send is assembled here on the window's thread (parts,
 * payload, MailContent), and only the exchange goes to gWorker. A receive opens a new
 * MailWindowGate and lets a MailRecvHost, made on the worker's thread, hand each mail back through
 * it. Closing hides the dialog and cancels the run; the destructor also closes the gate and waits
 * for the end.
 */
#include "mail/dlgMail.h"

#include "mail/MailLogView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mail/MailDialogRules.h"
#include "mail/MailRecvHost.h"
#include "mail/MailSession.h"
#include "mail/MailSettings.h"
#include "platform/QtText.h"
#include "platform/SecretStore.h"
#include "platform/UserPrompt.h"
#include "shell/StoreMessages.h"
#include "shell/Settings.h"
#include "songstore/SongStore.h"

namespace {

// Indexed by mail type, the value MailType returns and MAILTYPE holds. Index 4 is the send-only
// notice type that optMT_Click, SetBusy and StartSend single out.
const char* const kTypeCaptions[5] = {"ＰメールＤＸ", "きゃらメール", "iメロディメール", "Sky Melody",
                                      "iメロディURL通知"};
// In the order of cmbMail as laid out below: SMTP, POP3, destination, own address, then user ID.
const char* const kBoxLabels[5] = {"SMTP(送信)", "POP3(受信)", "宛先(送信)", "自分(受信)", "ユーザＩＤ："};
}  // namespace

dlgMail::dlgMail(std::unique_ptr<MailPeers> w, fonel::SecretStore& secrets, fonel::UserPrompt& prompt,
                 QWidget* parent)
    : QDialog(parent),
      gSettingPtr(std::make_unique<fonel::MailSetting>()),
      gSetting(*gSettingPtr),
      w_(std::move(w)),
      secrets_(secrets),
      prompt_(prompt),
      gWorker(this) {
    setObjectName("dlgMail");
    setWindowTitle(Q(fonel::kMailDialogCaption));

    auto* types = new QGroupBox("メールの種類", this);
    auto* typesLay = new QHBoxLayout(types);
    auto* group = new QButtonGroup(this);
    // The exclusive group fires toggled for both the button losing the check and the one gaining
    // it. Reacting only to on runs optMT_Click once per change.
    for (int i = 0; i < 5; ++i) {
        optMT[i] = new QRadioButton(QString::fromUtf8(kTypeCaptions[i]), types);
        optMT[i]->setObjectName(QString("optMT%1").arg(i));
        group->addButton(optMT[i], i);
        typesLay->addWidget(optMT[i]);
        connect(optMT[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) optMT_Click();
        });
    }

    txtSub = new QLineEdit(this);
    txtSub->setObjectName("txtSub");
    txtBody = new QPlainTextEdit(this);
    txtBody->setObjectName("txtBody");
    txtBody->setPlainText("こんにちは。");
    txtBody->setMaximumHeight(70);

    auto* servers = new QGroupBox("メールサーバー", this);
    auto* addrs = new QGroupBox("メールアドレス", this);
    auto* recv = new QGroupBox("受信時の指定(POP3サーバの指定)", this);
    auto* sg = new QGridLayout(servers);
    auto* ag = new QGridLayout(addrs);
    auto* rg = new QGridLayout(recv);
    for (int i = 0; i < 5; ++i) {
        cmbMail[i] = new QComboBox(this);
        cmbMail[i]->setObjectName(QString("cmbMail%1").arg(i));
        cmbMail[i]->setEditable(true);
        // NoInsert keeps typed text out of the drop-down list, so the lists come only from
        // gSetting.lists. The filter is installed on every box, but eventFilter acts on the first
        // two only.
        cmbMail[i]->setInsertPolicy(QComboBox::NoInsert);
        cmbMail[i]->installEventFilter(this);
    }
    // The server boxes show a usual host name whole, so that what they hold
    // (the POP3 box's copy of the SMTP server too) is seen before it is typed over.
    for (int i : {fonel::kSmtpBox, fonel::kPop3Box}) {
        QComboBox* c = cmbMail[i];
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = true;
        // Example: a text advance of 150 pixels asks the style for a combo box holding 154, so the
        // style adds the frame and arrow rather than their width being guessed.
        const int text = c->fontMetrics().horizontalAdvance(QStringLiteral("smtp.mail.example.ne.jp"));
        // The edit field keeps a 2-pixel margin at either side of its text.
        c->setMinimumWidth(
            c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text + 4, 0), c).width());
    }
    for (int i = 0; i < 2; ++i) {
        txtPort[i] = new QLineEdit(this);
        txtPort[i]->setObjectName(QString("txtPort%1").arg(i));
        txtPort[i]->setMaximumWidth(70);
    }
    sg->addWidget(new QLabel(kBoxLabels[0], servers), 0, 0);
    sg->addWidget(cmbMail[0], 0, 1);
    sg->addWidget(txtPort[0], 0, 2);
    sg->addWidget(new QLabel(kBoxLabels[1], servers), 1, 0);
    sg->addWidget(cmbMail[1], 1, 1);
    sg->addWidget(txtPort[1], 1, 2);
    lblTo = new QLabel(kBoxLabels[2], addrs);
    lblTo->setObjectName("lblTo");
    ag->addWidget(lblTo, 0, 0);
    ag->addWidget(cmbMail[2], 0, 1);
    ag->addWidget(new QLabel(kBoxLabels[3], addrs), 1, 0);
    ag->addWidget(cmbMail[3], 1, 1);
    ag->setColumnStretch(1, 1);  // the address boxes take the group's width
    txtPass = new QLineEdit(this);
    txtPass->setObjectName("txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    chkPass = new QCheckBox("保存", this);
    chkPass->setObjectName("chkPass");
    chkDel = new QCheckBox("後、サーバ　から削除", this);
    chkDel->setObjectName("chkDel");
    rg->addWidget(new QLabel(kBoxLabels[4], recv), 0, 0);
    rg->addWidget(cmbMail[4], 0, 1, 1, 2);
    rg->addWidget(new QLabel("パスワード：", recv), 1, 0);
    rg->addWidget(txtPass, 1, 1);
    rg->addWidget(chkPass, 1, 2);
    rg->addWidget(chkDel, 2, 0, 1, 3);

    fraimode = new QGroupBox("i-mode 携帯電話のメールアドレス入力", this);
    fraimode->setObjectName("fraimode");
    txtiMail = new QLineEdit(fraimode);
    txtiMail->setObjectName("txtiMail");
    txtNotice = new QLineEdit(fraimode);
    txtNotice->setObjectName("txtNotice");
    auto* fg = new QGridLayout(fraimode);
    fg->addWidget(txtiMail, 0, 0);
    fg->addWidget(new QLabel("@docomo.ne.jp", fraimode), 0, 1);
    fg->addWidget(new QLabel("通知サービスのアドレス：", fraimode), 1, 0);
    fg->addWidget(txtNotice, 1, 1);
    fg->addWidget(new QLabel("※曲のサイズ制限がありません", fraimode), 2, 0, 1, 2);
    // Its room is kept while it is hidden, so the buttons below do not move
    // when the mail type shows or hides it.
    QSizePolicy keepRoom = fraimode->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    fraimode->setSizePolicy(keepRoom);
    fraimode->setVisible(false);

    cmdMail[0] = new QPushButton("送信(&S)", this);
    cmdMail[0]->setObjectName("cmdMail0");
    cmdMail[1] = new QPushButton("受信(&R)", this);
    cmdMail[1]->setObjectName("cmdMail1");
    cmdEnd = new QPushButton("閉じる(&Q)", this);
    cmdEnd->setObjectName("cmdEnd");
    cmdLog = new QPushButton("ログ↓クリア(&C)", this);
    cmdLog->setObjectName("cmdLog");
    txt = new QPlainTextEdit(this);
    txt->setObjectName("txt");
    txt->setReadOnly(true);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel("件名：", this), 0, 0);
    form->addWidget(txtSub, 0, 1);
    form->addWidget(new QLabel("コメント：", this), 1, 0, Qt::AlignTop);
    form->addWidget(txtBody, 1, 1);
    auto* boxes = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(servers);
    left->addWidget(addrs);
    boxes->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(recv);
    right->addWidget(fraimode);
    boxes->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMail[0]);
    buttons->addWidget(cmdMail[1]);
    buttons->addStretch(1);
    buttons->addWidget(cmdLog);
    buttons->addWidget(cmdEnd);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(types);
    lay->addLayout(form);
    lay->addLayout(boxes);
    lay->addWidget(new QLabel("注）ダイアルアップ等の接続を済ませてから送受信を行って下さい。", this));
    lay->addLayout(buttons);
    lay->addWidget(txt, 1);
    resize(640, 600);

    connect(cmdMail[0], &QPushButton::clicked, this, [this] { cmdMail_Click(0); });
    connect(cmdMail[1], &QPushButton::clicked, this, [this] { cmdMail_Click(1); });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { cmdEnd_Click(); });
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    // Each logged() piece goes to AppendLog, which keeps gLogText and the view in step.
    connect(&gWorker, &MailWorker::logged, this, &dlgMail::AppendLog);
    connect(&gWorker, &MailWorker::ended, this, [this] {
        if (gate_) gate_->DrawNow();  // the last songs of a receive run are shown
        // SetBusy(false) re-enables the buttons by its own rule, so receive stays greyed while the
        // notice type is chosen.
        SetBusy(false);
    });

    // Form_Load
    optMT[0]->setChecked(true);
    // Checking type 0 above already ran optMT_Click. LoadMailSetting then checks the stored type,
    // and a stored type outside 0–4 leaves type 0 chosen. cmdLog_Click starts the log at its
    // header.
    LoadMailSetting();
    cmdLog_Click();
}

dlgMail::~dlgMail() {
    // The worker's signals are cut first, so ended() and logged() cannot reach the dialog while
    // its members go away.
    disconnect(&gWorker, nullptr, this, nullptr);
    // A mail under way on the window's thread stands below this (the window
    // destroyed in one of its questions): the run waits for it no longer.
    if (gate_) gate_->Release();
    // EndRun closes the gate again and cancels the exchange. WaitEnded(-1) then runs events with
    // no deadline until the worker's Finish.
    EndRun();
    gWorker.WaitEnded(-1);
}

void dlgMail::EndRun() {
    // Closing the gate first makes any later window call of the run throw WindowClosed; the cancel
    // then ends its network waits.
    if (gate_) gate_->Close();
    gWorker.Cancel();
}

// Null when no receive run has made a gate yet.
std::shared_ptr<void> dlgMail::HoldRun() { return gate_ ? gate_->HoldRun() : nullptr; }

void dlgMail::ShowModal() {
    // Centres the dialog across the parent and aligns their tops. show() returns at once, and
    // application modality blocks input to the other windows.
    if (parentWidget()) {
        const QRect p = parentWidget()->frameGeometry();
        move(p.left() + (p.width() - width()) / 2, p.top());
    }
    optMT_Click();  // Form_Activate
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void dlgMail::SetSingleTypesEnabled(bool on) {
    // Greyed for a chord of several songs: the tip says why.
    const QString why = on ? QString()
                           : QStringLiteral(
                                 "ＰメールＤＸ・きゃらメールは１曲ずつしか送れません。"
                                 "和音（複数の曲）を送るときは選べません。");
    // Only types 0 and 1 are greyed.
    for (int i : {0, 1}) {
        optMT[i]->setEnabled(on);
        optMT[i]->setToolTip(why);
    }
}

int dlgMail::MailType() const {
    for (int i = 0; i < 5; ++i)
        if (optMT[i]->isChecked()) return i;
    // -1 only when no type button is checked; GatherSetting then stores -1.
    return -1;
}

void dlgMail::SetMailType(int type) {
    // A type outside 0–4 leaves the checked button as it is.
    if (type >= 0 && type < 5) optMT[type]->setChecked(true);
}

void dlgMail::SetSubject(const QString& subject) { txtSub->setText(subject); }

void dlgMail::SetBody(const QString& body) { txtBody->setPlainText(body); }

bool dlgMail::PassSaved() const { return chkPass->isChecked(); }

void dlgMail::ClearPass() { txtPass->clear(); }

std::u16string dlgMail::OwnAddress() const {
    return fonel::TrimAddress(U(cmbMail[fonel::kMyAddrBox]->currentText()));
}

void dlgMail::LoadMailSetting() {
    // Reads the stored account, with its secrets, into gSetting, then shows it and checks its
    // type.
    fonel::LoadMailSetting(w_->IniPath(), secrets_, gSetting);
    ShowSetting();
    SetMailType(gSetting.MAILTYPE);
}

void dlgMail::ShowSetting() {
    for (int i = 0; i < 5; ++i) {
        QComboBox* c = cmbMail[i];
        // clear() also drops the edit text, so the items are added first and setEditText then
        // restores the box's own text.
        c->clear();
        for (const auto& e : gSetting.lists[static_cast<std::size_t>(i)]) c->addItem(Q(e));
        c->setEditText(Q(gSetting.texts[static_cast<std::size_t>(i)]));
    }
    txtPort[0]->setText(Q(gSetting.txtPort[0]));
    txtPort[1]->setText(Q(gSetting.txtPort[1]));
    txtiMail->setText(Q(gSetting.txtiMail));
    txtNotice->setText(Q(gSetting.noticeAddr));
    chkPass->setChecked(gSetting.chkPass);
    chkDel->setChecked(gSetting.chkDel);
    txtPass->setText(Q(gSetting.txtPass));
}

void dlgMail::GatherSetting() {
    gSetting.MAILTYPE = MailType();
    // Only the typed texts are read back. The history lists are changed by MailDataChk, not here.
    for (int i = 0; i < 5; ++i) gSetting.texts[static_cast<std::size_t>(i)] = U(cmbMail[i]->currentText());
    gSetting.txtPort[0] = U(txtPort[0]->text());
    gSetting.txtPort[1] = U(txtPort[1]->text());
    gSetting.txtiMail = U(txtiMail->text());
    gSetting.noticeAddr = U(txtNotice->text());
    gSetting.chkPass = chkPass->isChecked();
    gSetting.chkDel = chkDel->isChecked();
    gSetting.txtPass = U(txtPass->text());
}

void dlgMail::cmdLog_Click() {
    // The next run starts from gLogText, so a cleared log begins with the header alone. The view
    // shows CRLF as LF.
    gLogText = std::u16string(fonel::kMailLogHeader);
    txt->setPlainText(Q(gLogText).replace("\r\n", "\n"));
    txt->moveCursor(QTextCursor::End);
}

void dlgMail::AppendLog(const QString& piece, bool cleared) { ShowMailLog(txt, gLogText, piece, cleared); }

void dlgMail::optMT_Click() {
    const bool notice = optMT[4]->isChecked();
    fraimode->setVisible(notice);
    if (notice) {
        fraimode->raise();
        txtiMail->setFocus();
    }
    // While a run is on, the receive button is left to SetBusy, which applies the same notice rule
    // when the run ends.
    if (!Busy()) cmdMail[1]->setEnabled(!notice);
    // The notice goes to the notice service's address: the destination box
    // is not used then, and its tip says so.
    cmbMail[fonel::kToBox]->setEnabled(!notice);
    lblTo->setEnabled(!notice);
    cmbMail[fonel::kToBox]->setToolTip(
        notice ? QStringLiteral("iメロディURL通知は「通知サービスのアドレス」に送ります。"
                                "宛先は使いません。")
               : QString());
    // Greyed for the notice: the tip says why.
    cmdMail[1]->setToolTip(notice ? QStringLiteral("iメロディURL通知は送信専用です。"
                                                   "受信するときは、ほかのメールの種類を選んで下さい。")
                                  : QString());
}

void dlgMail::SetBusy(bool busy) {
    // Only the buttons that would start a second run wait for the end: the
    // run works on copies of the boxes taken at the click, so they stay open
    // (and the dialog is not redrawn greyed and back at every run).
    cmdMail[0]->setEnabled(!busy);
    cmdMail[1]->setEnabled(!busy && !optMT[4]->isChecked());
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void dlgMail::cmdMail_Click(int Index) {
    // Busy() turns away a second click while gWorker still runs.
    if (Busy()) return;  // one run at a time
    // A send with an empty melody informs the user and closes the dialog instead of checking the
    // boxes.
    if (Index == 0 && fonel::MelodyEmpty(w_->NoteText())) {
        prompt_.Inform(fonel::kNoMelodyMessage, fonel::PromptIcon::Warning);
        close();
        return;
    }
    // mMode 1 is send and 2 is receive; closeEvent uses 0.
    mMode = Index == 0 ? 1 : 2;
    GatherSetting();
    fonel::MailFields f;
    // before is kept to tell whether MailDataChk changed the lists, texts or ports.
    const fonel::MailSetting before = gSetting;
    const fonel::MailCheck chk = fonel::MailDataChk(mMode, gSetting, f, w_->IniPath(), secrets_);
    // Unsaved settings only warn; chk.ok alone decides whether the run goes on.
    if (!chk.saved) prompt_.Inform(fonel::SettingsNotSavedText(chk.notSaved), fonel::PromptIcon::Warning);
    if (!chk.unsaved.empty()) prompt_.Inform(chk.unsaved, fonel::PromptIcon::Warning);
    if (!chk.ok) {
        prompt_.Inform(chk.message, fonel::PromptIcon::Warning);
        // Focus goes to the field the check named, so the user lands on what to correct.
        if (chk.focus == fonel::MailFocus::Box && chk.box >= 0) cmbMail[chk.box]->setFocus();
        if (chk.focus == fonel::MailFocus::Pop3Port) txtPort[1]->setFocus();
        if (chk.focus == fonel::MailFocus::SmtpPort) txtPort[0]->setFocus();
        if (chk.focus == fonel::MailFocus::NoticeAddr) txtNotice->setFocus();
        if (chk.focus == fonel::MailFocus::IModeAddr) txtiMail->setFocus();
        if (chk.focus == fonel::MailFocus::Pass) txtPass->setFocus();
        return;
    }
    // The boxes show a history moved or a server put in only when one was.
    if (gSetting.lists != before.lists || gSetting.texts != before.texts ||
        gSetting.txtPort != before.txtPort)
        ShowSetting();
    // The run works on this copy, taken after the check, so later edits in the boxes do not reach
    // it.
    const fonel::MailSetting s = gSetting;

    if (mMode == 2) {
        const int type = MailType();
        SetBusy(true);
        // Each receive run gets a new gate for the main window, replacing the last run's; Busy()
        // has ensured that run ended.
        gate_ = std::make_shared<MailWindowGate>(w_->Window());
        // The job captures the peers and prompt by pointer and the gate by shared copy. The host
        // is made on the worker's thread with make_shared. beforeQuit refers to it by reference,
        // which holds because host lives until Receive returns. partCount carries across every
        // mail of the run.
        gWorker.Start(gLogText, [w = w_.get(), p = &prompt_, gate = gate_, f, s, type](fonel::LineClient& c) {
            fonel::MailSession session(c);
            fonel::ApplyMailFields(f, s, c, session);
            const auto host = std::make_shared<MailRecvHost>(*w, *p, type, gate);
            session.beforeQuit = [&host] { return host->MakeStoredLast(); };
            int partCount = 0;
            session.Receive([&](std::u16string& mail) { return host->Parse(mail, partCount); });
        });
        return;
    }
    StartSend(f);
}

void dlgMail::StartSend(const fonel::MailFields& fields) {
    const int type = MailType();
    // Example: a gTenpoUnit of 0.25 gives 60 / 0.25 / 4 = 60.
    const double tempo = 60.0 / w_->Prefs().gTenpoUnit / 4.0;

    // Key text on screen: the mail carries the melody read back from it, and
    // the window shows the key text and the earlier note text afterwards.
    const QString noteText = Q(w_->NoteTextOfView());

    const int songProgram = w_->SongProgram();
    // A negative song program falls back to the preferences' program.
    const int editorProgram = songProgram >= 0 ? songProgram : w_->Prefs().NeiroProgram();
    std::vector<fonel::MailPart> parts;
    // Types that take no parts send the screen's text alone.
    if (!fonel::MailTypeTakesParts(type)) {
        parts.push_back({U(noteText), editorProgram});
    } else {
        // The selected rows in list order; the song files are read, the
        // editor is left as it is.
        const std::vector<std::u16string> titles = w_->SelectedTitles();
        // ChooseParts may ask the four-parts question through the callback. A cancel ends the send
        // before anything turns busy.
        const fonel::PartChoice choice = fonel::ChooseParts(titles, [this] {
            return prompt_.Ask(fonel::kDialogFourPartsQuestion, fonel::PromptButtons::YesNo) ==
                   fonel::PromptAnswer::Yes;
        });
        if (choice.cancelled) return;
        if (!choice.musicName.empty()) w_->SetMusicName(choice.musicName);
        std::vector<std::u16string> names;
        // rows index into titles, so each name is a selected row's title.
        for (int r : choice.rows) names.push_back(titles[static_cast<std::size_t>(r)]);
        const fonel::SongStore store(w_->StoreRoot());
        // The current song's part comes from the screen text; any other part comes from its stored
        // file with the default program.
        for (const auto& src : fonel::PartSources(names, w_->CurrentSongName())) {
            if (src.fromEditor)
                parts.push_back({U(noteText), editorProgram});
            else
                parts.push_back(fonel::StoredMailPart(store, src.name, w_->Prefs().NeiroProgram()));
        }
    }

    fonel::MailPayload payload = fonel::WriteMailPayload(type, parts, U(txtSub->text()), tempo);
    if (!payload.message.empty()) prompt_.Inform(payload.message, fonel::PromptIcon::Information);
    // A failed conversion logs its error line and returns; the dialog never turned busy.
    if (!payload.ok) {
        AppendLog(Q(fonel::ConvertErrorLine(payload, parts)), false);
        return;
    }
    fonel::MailContent m;
    m.mailType = type;
    m.subject = U(txtSub->text());
    // The body's line ends go out as CRLF.
    m.text = U(txtBody->toPlainText().replace("\n", "\r\n"));
    m.userName = w_->Prefs().UserName;
    // The song-dialog fields are copied only when it returns some.
    if (const auto song = w_->SongDialogFields()) {
        m.musicName = song->musicName;
        m.kashu = song->kashu;
        m.jan = song->jan;
    }
    m.iMailAddr = fonel::TrimAddress(U(txtiMail->text()));
    m.alpha5Bin = std::move(payload.alpha5Bin);
    m.melodyBin = std::move(payload.melodyBin);
    m.cmlText = std::move(payload.cmlText);
    // What the mail cannot carry is named before it goes.
    const std::u16string unfit = fonel::MailUnfit(fonel::MailTextOf(m));
    // Any answer but Yes stops the send.
    if (!unfit.empty() && prompt_.Ask(fonel::MailUnfitQuestion(unfit), fonel::PromptButtons::YesNo,
                                      fonel::PromptIcon::Warning) != fonel::PromptAnswer::Yes)
        return;

    const fonel::MailSetting s = gSetting;
    // The notice type goes to the notice service's address, the others to the destination field.
    // An empty address writes no recipient line.
    const std::u16string to = type == 4 ? s.noticeAddr : fields.mToAddr;
    if (!to.empty()) AppendLog(Q(fonel::RecipientLine(to)), false);
    // The job captures fields, settings and content by value, so the boxes stay free to change.
    SetBusy(true);
    gWorker.Start(gLogText, [fields, s, m](fonel::LineClient& c) {
        fonel::MailSession session(c);
        fonel::ApplyMailFields(fields, s, c, session);
        session.Send(m);
    });
}

void dlgMail::closeEvent(QCloseEvent* e) {
    // Form_Unload: hide, end a running exchange, store the account.
    gWorker.Cancel();
    // Ignoring the event and hiding keeps the dialog and its settings for the next ShowModal.
    e->ignore();
    hide();
    mMode = 0;
    GatherSetting();
    fonel::MailFields f;
    // Mode 0 checks and stores the account without starting a run; f is not used afterwards.
    const fonel::MailCheck chk = fonel::MailDataChk(0, gSetting, f, w_->IniPath(), secrets_);
    if (!chk.saved) prompt_.Inform(fonel::SettingsNotSavedText(chk.notSaved), fonel::PromptIcon::Warning);
    // An address not saved is said, and stays in its box to be put right.
    if (!chk.unsaved.empty()) prompt_.Inform(chk.unsaved, fonel::PromptIcon::Warning);
    // ShowSetting puts back whatever the check changed in gSetting.
    ShowSetting();
}

bool dlgMail::eventFilter(QObject* o, QEvent* e) {
    // Leaving the SMTP box with an empty POP3 box: the same server receives.
    if (o == cmbMail[0] && e->type() == QEvent::FocusOut && cmbMail[1]->currentText().trimmed().isEmpty() &&
        !cmbMail[0]->currentText().trimmed().isEmpty()) {
        // The copy is remembered so the next entry into the POP3 box can tell it from the user's
        // own text.
        cmbMail[1]->setEditText(cmbMail[0]->currentText());
        pop3Copy_ = cmbMail[1]->currentText();
    }
    // The copy is the program's, not the user's: entering the POP3 box by a
    // click too selects it whole, so that what is typed replaces it. (The
    // click is handled first; the selection follows it.)
    if (o == cmbMail[1] && e->type() == QEvent::FocusIn && !pop3Copy_.isEmpty()) {
        if (cmbMail[1]->currentText() == pop3Copy_) {
            // A zero timer defers the selection until after the click has placed the cursor. It
            // selects only if the box still has focus.
            QTimer::singleShot(0, cmbMail[1], [c = cmbMail[1]] {
                if (c->hasFocus() && c->lineEdit()) c->lineEdit()->selectAll();
            });
        }
        // Cleared on the first entry either way, so the copy is selected at most once.
        pop3Copy_.clear();
    }
    // Returning the base result lets every event go on to its box.
    return QDialog::eventFilter(o, e);
}
