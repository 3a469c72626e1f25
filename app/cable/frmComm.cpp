/*
 * Builds the cable window, fills its boxes from the stored comm setting, and drives transfers
 * through a CommWorker. A read or write click checks the PIN and gathers the boxes into gSetting
 * and a TransferRequest. It then runs a TransferDriver on the worker against gHost. The worker's
 * ended signal unlocks the controls on the window's thread and runs the job's end step, which
 * keeps the result and saves the settings. Closing only hides the window, and destroying it
 * releases and abandons the host so a waiting transfer can end.
 */
#include "cable/frmComm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "cable/CommHost.h"
#include "platform/IniFile.h"
#include "platform/QtText.h"
#include "platform/SecretStore.h"
#include "platform/SerialPortQt.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/StoreMessages.h"

frmComm::frmComm(std::filesystem::path iniPath, fonel::SecretStore& secrets, fonel::UserPrompt& prompt,
                 QWidget* parent)
    : QDialog(parent),
      gJobPrompt(prompt, this),
      iniPath_(std::move(iniPath)),
      secrets_(secrets),
      prompt_(prompt),
      gWorker(gLog, this) {
    setObjectName("frmComm");
    setWindowTitle(Caption());

    cmbPort = new QComboBox(this);
    cmbPort->setObjectName("cmbPort");
    lblDevice = new QLabel(this);
    lblDevice->setObjectName("lblDevice");
    cmbMNo = new QComboBox(this);
    cmbMNo->setObjectName("cmbMNo");
    cmb = new QComboBox(this);
    cmb->setObjectName("cmb");
    txtPass = new QLineEdit(this);
    txtPass->setObjectName("txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    cmdRead[0] = new QPushButton("読込 [携帯電話→Fonel] (&R)", this);
    cmdRead[0]->setObjectName("cmdRead0");
    cmdRead[1] = new QPushButton("書込 [Fonel→携帯電話] (&W)", this);
    cmdRead[1]->setObjectName("cmdRead1");
    cmdLog = new QPushButton("ログ↓クリア(&C)", this);
    cmdLog->setObjectName("cmdLog");
    cmdEnd = new QPushButton("閉じる(&Q)", this);
    cmdEnd->setObjectName("cmdEnd");
    cmdStop = new QPushButton("中止", this);
    cmdStop->setObjectName("cmdStop");
    cmdStop->setEnabled(false);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName("txtLog");
    txtLog->setReadOnly(true);
    txtLog->setPlainText(Q(fonel::kCommLogHeading));
    auto* hint = new QLabel(
        "※上のプルダウンリストの中の携帯電話のみケーブル転送に対応しております。　　"
        "自動認識しますので選択しておく必要はありません。",
        this);
    hint->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("通信シリアルポート", this), 0, 0);
    grid->addWidget(cmbPort, 0, 1);
    grid->addWidget(new QLabel("着信音番号", this), 0, 2);
    grid->addWidget(cmbMNo, 0, 3);
    grid->addWidget(new QLabel("携帯タイプ: ", this), 1, 0);
    grid->addWidget(cmb, 1, 1, 1, 3);
    grid->addWidget(hint, 2, 0, 1, 4);
    grid->addWidget(new QLabel("携帯電話暗証番号(初期値：7295)", this), 3, 0, 1, 2);
    grid->addWidget(txtPass, 3, 2, 1, 2);
    grid->addWidget(lblDevice, 4, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRead[0]);
    buttons->addWidget(cmdRead[1]);
    buttons->addWidget(cmdStop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdLog);
    bottom->addStretch(1);
    bottom->addWidget(cmdEnd);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    lay->addWidget(txtLog, 1);
    lay->addLayout(bottom);
    resize(560, 420);

    connect(cmbPort, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    connect(cmdRead[0], &QPushButton::clicked, this, [this] { cmdRead_Click(0); });
    connect(cmdRead[1], &QPushButton::clicked, this, [this] { cmdRead_Click(1); });
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { cmdEnd_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { CancelTransfer(); });
    // ended_ is moved out before it is called, so each end step runs once and a RunTransfer
    // started inside it can set its own.
    connect(&gWorker, &CommWorker::ended, this, [this] {
        SetBusy(false);
        if (auto f = std::move(ended_)) f();
    });

    // The log is written from the worker: each change is posted to this
    // thread in the order it happened.
    gLog.SetListener([this](bool cleared, const std::u16string& appended) {
        // Queued so that the widget is only touched on its own thread; the text is turned into a
        // QString before it is posted.
        QMetaObject::invokeMethod(
            this, [this, cleared, t = Q(appended)] { ShowLog(cleared, t); }, Qt::QueuedConnection);
    });

    // Form_Load
    for (const auto& e : fonel::CommPortEntries()) cmbPort->addItem(Q(e));
    for (const auto& e : fonel::CommSlotEntries()) cmbMNo->addItem(Q(e));
    for (const auto& e : fonel::CommFamilyEntries()) cmb->addItem(Q(e));
    cmbPort->setCurrentIndex(0);
    cmbMNo->setCurrentIndex(0);
    // -1 goes into LoadCommSetting as the family's default, so the box stays empty unless the
    // stored setting names a family.
    cmb->setCurrentIndex(-1);
    LoadCommSetting();
}

frmComm::~frmComm() {
    // Cleared first so that the worker's log writes no longer reach this window while it winds
    // down.
    gLog.SetListener({});
    // A store step still under way stands below this on the window's
    // thread: the worker waits for it no longer, so it can end.
    if (gHost) gHost->Release();
    // Abandon voids the job's questions and cancels the transfer; the worker member, destroyed
    // after this body, then waits for its thread.
    Abandon();
}

void frmComm::Abandon() {
    // The prompt and the host are closed before the cancel, so a job woken by the cancel gets
    // defaults at once instead of asking again.
    gJobPrompt.Abandon();
    if (gHost) gHost->Abandon();
    CancelTransfer();
}

void frmComm::ShowModal() {
    if (parentWidget()) {
        const QRect p = parentWidget()->frameGeometry();
        // Centred horizontally on the main window, 40 pixels below its top edge.
        move(p.left() + (p.width() - width()) / 2, p.top() + 40);
    }
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void frmComm::LoadCommSetting() {
    // The boxes' current indexes go in as defaults; fonel::LoadCommSetting replaces what the ini
    // and the secret store hold, and the results go back into the boxes.
    gSetting.PORT = cmbPort->currentIndex();
    gSetting.MELODYNO = cmbMNo->currentIndex();
    gSetting.cmb = cmb->currentIndex();
    fonel::LoadCommSetting(iniPath_, secrets_, SystemSerialDevices(), gSetting);
    cmbPort->setCurrentIndex(gSetting.PORT);
    cmbMNo->setCurrentIndex(gSetting.MELODYNO);
    cmb->setCurrentIndex(gSetting.cmb);
    txtPass->setText(Q(gSetting.txtPass));
    for (int i = 0; i < cmbPort->count(); ++i) {
        // Each port entry's tip names the device that entry maps to, or says that there is none.
        const std::string& d = gSetting.devices[static_cast<std::size_t>(i)];
        cmbPort->setItemData(i, d.empty() ? QStringLiteral("(デバイスなし)") : QString::fromStdString(d),
                             Qt::ToolTipRole);
    }
    ShowDevice();
}

void frmComm::GatherSetting() {
    // -1 (no entry chosen) is stored as 0 for the port and the slot, while the family keeps -1.
    gSetting.PORT = std::max(cmbPort->currentIndex(), 0);
    gSetting.MELODYNO = std::max(cmbMNo->currentIndex(), 0);
    gSetting.cmb = cmb->currentIndex();
    gSetting.txtPass = U(txtPass->text());
}

void frmComm::SaveCommSetting() {
    GatherSetting();
    std::u16string why;
    if (!fonel::SaveCommSetting(iniPath_, secrets_, gSetting, &why))
        prompt_.Inform(fonel::SettingsNotSavedText(why), fonel::PromptIcon::Warning);
}

void frmComm::SelComboByType(QComboBox* combo, std::u16string_view TypeText) {
    std::vector<std::u16string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(U(combo->itemText(i)));
    // The match is done on the item texts by fonel::SelComboByType, which is given the current
    // index as well.
    combo->setCurrentIndex(fonel::SelComboByType(entries, combo->currentIndex(), TypeText));
}

void frmComm::ShowDevice() {
    const std::string d = DevicePath();
    lblDevice->setText(d.empty() ? QStringLiteral("(デバイスなし)") : QString::fromStdString(d));
    // A port with no device cannot read or write: greyed, and the tip says why.
    const QString why = d.empty()
                            ? QStringLiteral(
                                  "このポートにはつながる機器がありません。"
                                  "「通信シリアルポート」でケーブルのつながっているポートを選んで下さい。")
                            : QString();
    // Read and write both need a device, so both follow the same check; SetBusy calls this again
    // when a transfer ends.
    for (QPushButton* b : cmdRead) {
        b->setEnabled(!d.empty());
        b->setToolTip(why);
    }
}

std::string frmComm::DevicePath() const {
    const int i = cmbPort->currentIndex();
    // An index outside the port table, such as -1 for an empty box, maps to no device.
    if (i < 0 || i >= fonel::kCommPorts) return {};
    return gSetting.devices[static_cast<std::size_t>(i)];
}

void frmComm::ShowLog(bool cleared, const QString& text) {
    QString t = text;
    // The log uses CRLF line ends and the widget uses plain newlines, so "A\r\nB" shows as two
    // lines.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (cleared) {
        txtLog->setPlainText(t);
    } else {
        // Appending through a separate cursor at the end leaves the user's own cursor and
        // selection where they were.
        QTextCursor c(txtLog->document());
        c.movePosition(QTextCursor::End);
        c.insertText(t);
    }
    // A new line brings the latest line into view.
    if (cleared || t.startsWith('\n')) {
        txtLog->moveCursor(QTextCursor::End);
        txtLog->ensureCursorVisible();
    }
}

bool frmComm::Busy() const { return gWorker.Running(); }

void frmComm::SetHost(std::unique_ptr<CommHost> host) { gHost = std::move(host); }

void frmComm::SelectFamily(int index) { cmb->setCurrentIndex(index); }

void frmComm::SetBusy(bool busy) {
    // The stop button is left out of this list: it is the one control that stays live during a
    // transfer.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmbPort, cmbMNo, cmb, txtPass, cmdRead[0], cmdRead[1], cmdEnd})
        w->setEnabled(!busy);
    cmdStop->setEnabled(busy);
    // ShowDevice runs after the unlock so that the read and write buttons are greyed again when
    // the port has no device.
    if (!busy) ShowDevice();
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool frmComm::RunTransfer(CommWorker::Job job, std::function<void()> ended) {
    // One transfer at a time: a request while busy is refused, and ended_ is left as it was.
    if (Busy()) return false;
    GatherSetting();
    ended_ = std::move(ended);
    SetBusy(true);
    // Start is not checked: Busy was false just above, so the worker has no thread and Start
    // returns true.
    gWorker.Start(std::move(job), gTiming);
    return true;
}

void frmComm::CancelTransfer() { gWorker.Cancel(); }

bool frmComm::OpenCommPort(fonel::CommLink& link) {
    // Uses the device of the port index gathered into gSetting, at 600 baud, even parity, 8 data
    // bits and 1 stop bit.
    return link.OpenPort(gSetting.devices[static_cast<std::size_t>(gSetting.PORT)], u"600,E,8,1");
}

void frmComm::cmdRead_Click(int Index) {
    if (Busy()) return;
    // The PIN is checked before anything else, so a bad one never starts a transfer.
    if (fonel::CodePin(U(txtPass->text())).kind == fonel::PinKind::Invalid) {
        prompt_.Inform(fonel::kPinInvalidMessage, fonel::PromptIcon::Warning);
        txtPass->setFocus();
        return;
    }
    // With no host set, a DetachedHost answers the transfer: there is no song to write and nowhere
    // to store one.
    if (!gHost) gHost = std::make_unique<DetachedHost>(*this);
    GatherSetting();
    fonel::TransferRequest req;
    req.Index = Index;
    req.device = DevicePath();
    req.MELODYNO = gSetting.MELODYNO;
    for (int i = 0; i < cmb->count(); ++i) req.families.push_back(U(cmb->itemText(i)));
    req.cmb = cmb->currentIndex();
    req.txtPass = gSetting.txtPass;
    // The tempo is read here, on the window's thread, and travels in the request.
    req.gCommTempo = gHost->CurrentTempo();
    // The voice setting is read from the ini at each click, with an empty string as its default.
    req.gRecvNeiro = fonel::IniFile::ReadValue(iniPath_, u"設定", u"音色", u"", fonel::IniReading::BySection);
    // Shared by the job and its end step: the job fills it on the worker thread, and the end step
    // reads it only after that thread has been joined.
    auto result = std::make_shared<fonel::TransferResult>();
    RunTransfer(
        [this, req, result](fonel::CommLink& link, SerialPortQt&) {
            // gHost is used from the worker thread; its calls reach the window's thread through
            // its gate.
            fonel::TransferDriver driver(link, *gHost, req);
            *result = driver.Run();
        },
        [this, result] {
            gLastResult = *result;
            switch (result->outcome) {
                // NotStarted and PortFailed save nothing, and a port failure puts the focus on the
                // port box.
                case fonel::TransferOutcome::NotStarted: return;
                case fonel::TransferOutcome::PortFailed: cmbPort->setFocus(); return;
                default: break;
            }
            // The family the transfer ended with is the default of the next one.
            cmb->setCurrentIndex(result->cmb);
            SaveCommSetting();
        });
}

void frmComm::closeEvent(QCloseEvent* e) {
    // Form_Unload: the window only hides and keeps its state; a running
    // transfer is ended (its port closes with it).
    CancelTransfer();
    // Ignoring the event keeps the window alive; hide takes it off screen, and ShowModal shows it
    // again later.
    e->ignore();
    hide();
}
