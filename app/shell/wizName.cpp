/*
 * Builds a frameless two-page first-run dialog and moves through it on button clicks. The
 * constructor lays out page one (name and address), page two (a multi-select list of families) and
 * the Cancel, Back and Next buttons, then calls Form_Load, which centres the dialog, tries to
 * prefill from mail account data and shows page one. cmd_Click works out the step from which page
 * is visible. On page one, Next checks the name and address, writes them to the ini file and
 * switches to page two; Back returns to page one; Next on page two writes the chosen families and
 * accepts. Cancel, and Esc through reject, call endProgram_, which exits the process unless
 * SetEndProgram replaced it.
 */
#include "shell/wizName.h"

#include "platform/QtText.h"
#include "shell/StoreMessages.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>
#include <utility>

#include "mail/MailAddress.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "shell/SettingsStore.h"
#include "songstore/SongFile.h"

namespace {
// Joined with "\\Accounts\\" and the default account's name, it forms the key whose values
// Form_Load and cmd_Click ask for.
const QString kAccountManager = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
}  // namespace

wizName::wizName(std::filesystem::path iniPath, fonel::UserPrompt* prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), iniPath_(std::move(iniPath)), prompt_(prompt) {
    setObjectName("wizName");
    setModal(true);
    // Integer division gives 7740 / 15 = 516 and 7005 / 15 = 467, so the dialog is fixed at 516 by
    // 467 pixels.
    setFixedSize(7740 / 15, 7005 / 15);
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    lblTitle = new QLabel(QStringLiteral("Fonel♪ 初期設定ウィザード"), this);
    lblTitle->setObjectName("lblTitle");
    QFont tf = lblTitle->font();
    tf.setPointSize(16);
    tf.setBold(true);
    lblTitle->setFont(tf);
    // 900 / 15 - 8 gives a minimum title height of 52 pixels.
    lblTitle->setMinimumHeight(900 / 15 - 8);
    lblTitle->setContentsMargins(16, 0, 0, 0);
    lblTitle->setStyleSheet(QStringLiteral("background:#0a246a; color:white;"));
    v->addWidget(lblTitle);

    auto* pages = new QWidget(this);
    auto* pl = new QVBoxLayout(pages);
    pl->setContentsMargins(16, 8, 16, 8);
    // Page 1: name and address.
    pic[0] = new QWidget(pages);
    pic[0]->setObjectName("pic0");
    {
        auto* l = new QVBoxLayout(pic[0]);
        l->addWidget(new QLabel(QStringLiteral("お名前："), pic[0]));
        txtName = new QLineEdit(pic[0]);
        txtName->setObjectName("txtName");
        l->addWidget(txtName);
        l->addWidget(new QLabel(QStringLiteral("メールアドレス："), pic[0]));
        txtAddr = new QLineEdit(pic[0]);
        txtAddr->setObjectName("txtAddr");
        l->addWidget(txtAddr);
        l->addWidget(new QLabel(QStringLiteral("※メールを送る時の From: にも使用されます。"), pic[0]));
        l->addStretch(1);
    }
    // Page 2: the families.
    pic[1] = new QWidget(pages);
    pic[1]->setObjectName("pic1");
    {
        auto* l = new QVBoxLayout(pic[1]);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("ご利用している携帯電話の機種を選択して下さい。"), pic[1]));
        lstT = new QListWidget(pic[1]);
        lstT->setObjectName("lstT");
        // In MultiSelection each click toggles one item, so several families can be picked without
        // modifier keys.
        lstT->setSelectionMode(QAbstractItemView::MultiSelection);
        lstT->setToolTip(QStringLiteral("保存または、編集を行う携帯タイプを選択します。"));
        lstT->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        l->addWidget(lstT, 1);
        for (const char* n :
             {"注）多く選ぶと処理が遅くなります。", "PメールDXのみご利用の場合は、N-Type を選択して下さい。",
              "きゃらメールのみご利用の場合は、M-Type を選択して下さい。"})
            l->addWidget(new QLabel(QString::fromUtf8(n), pic[1]));
    }
    // Both pages share one layout, and only one is visible at a time; cmd_Click decides what a
    // button does from that visibility.
    pl->addWidget(pic[0], 1);
    pl->addWidget(pic[1], 1);
    v->addWidget(pages, 1);

    auto* b = new QHBoxLayout;
    b->setContentsMargins(16, 0, 16, 0);
    cmd[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ (&C)"), this);
    cmd[3] = new QPushButton(QStringLiteral("戻る (&B)"), this);
    cmd[0] = new QPushButton(QStringLiteral("次へ (&N)"), this);
    cmd[0]->setDefault(true);
    b->addWidget(cmd[1]);
    b->addStretch(1);
    b->addWidget(cmd[3]);
    b->addStretch(1);
    b->addWidget(cmd[0]);
    v->addLayout(b);
    // Each handler passes its button's index to cmd_Click, and the object names become cmd0, cmd1
    // and cmd3.
    for (int i : {0, 1, 3}) {
        cmd[i]->setObjectName(QStringLiteral("cmd%1").arg(i));
        connect(cmd[i], &QPushButton::clicked, this, [this, i] { cmd_Click(i); });
    }
    // cmd_Click tests this for emptiness, so an empty function set through SetEndProgram makes
    // Cancel do nothing.
    endProgram_ = [] { std::exit(0); };
    Form_Load();
}

bool wizName::GetRegString(const QString&, const QString&, QString&) { return false; }

void wizName::Form_Load() {
    // With no primary screen the dialog stays where Qt placed it. Example: a 1920x1080 screen at
    // 0,0 moves the 516x467 dialog to (702, 307).
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->geometry();
        move(a.left() + a.width() / 2 - width() / 2, a.top() + a.height() / 2 - height() / 2);
    }
    // Set only when a default account name is found; page one's Next then also copies that
    // account's server values.
    gMailAccountFound = false;
    QString account, value;
    if (GetRegString(kAccountManager, QStringLiteral("Default Mail Account"), account)) {
        const QString key = kAccountManager + QStringLiteral("\\Accounts\\") + account;
        if (GetRegString(key, QStringLiteral("SMTP Display Name"), value)) txtName->setText(value);
        if (GetRegString(key, QStringLiteral("SMTP Email Address"), value)) txtAddr->setText(value);
        gMailAccountFound = true;
    }
    pic[0]->setVisible(true);
    pic[1]->setVisible(false);
    cmd[3]->setVisible(false);
    // Cleared first so that a second Form_Load does not list the families twice.
    lstT->clear();
    for (const auto& f : fonel::WizardFamilyList()) lstT->addItem(Q(f));
}

// Closing or Esc runs the Cancel path, which ends the program rather than just rejecting the
// dialog.
void wizName::reject() { cmd_Click(1); }

void wizName::cmd_Click(int Index) {
    if (Index == 1) {
        if (endProgram_) endProgram_();
        return;
    }
    // A new IniFile is made on each click, and Load is called only once the page's checks have
    // passed.
    fonel::IniFile ini(iniPath_, fonel::IniReading::BySection);
    // isVisibleTo(this) reads the page's own flag relative to the dialog, so it also holds before
    // the dialog is shown.
    if (pic[0]->isVisibleTo(this)) {  // page 1
        if (Index != 0) return;
        if (!fonel::WizardNameOk(txtName->text().toStdU16String())) {
            txtName->setFocus();
            prompt_->Inform(fonel::kMsgNoName, fonel::PromptIcon::Warning);
            return;
        }
        // Loaded before the Unfit check, which is asked of this loaded file.
        ini.Load();
        // What Fonel.ini cannot keep is named, never written "?", in the
        // encoding of the section it goes into.
        if (const std::u16string unfit = ini.Unfit(fonel::kSetSection, txtName->text().toStdU16String());
            !unfit.empty()) {
            txtName->setFocus();
            prompt_->Inform(fonel::Cp932UnfitMessage(u"お名前", unfit), fonel::PromptIcon::Warning);
            return;
        }
        // The address is the mail's From: kept only as the mail can carry it
        // ("¥" would be kept as "\"), without the blanks at its ends.
        const std::u16string addr = fonel::TrimAddress(txtAddr->text().toStdU16String());
        if (const std::u16string why = fonel::AddressNotKept(addr); !why.empty()) {
            txtAddr->setFocus();
            prompt_->Inform(why, fonel::PromptIcon::Warning);
            return;
        }
        // The name is written as typed, without trimming; only the address was trimmed.
        fonel::WizardWritePage1(ini, txtName->text().toStdU16String(), addr);
        if (gMailAccountFound) {
            QString account, value;
            if (!GetRegString(kAccountManager, QStringLiteral("Default Mail Account"), account)) {
                prompt_->Inform(fonel::kMsgNoMailClient, fonel::PromptIcon::Warning);
            } else {
                const QString key = kAccountManager + QStringLiteral("\\Accounts\\") + account;
                // Each found value is written with a trailing comma, so "mail1" is stored as
                // "mail1,".
                const std::pair<const char*, const char16_t*> items[] = {
                    {"POP3 Server", u"POP3"}, {"SMTP Server", u"SMTP"}, {"POP3 User Name", u"USERID"}};
                for (const auto& [name, iniKey] : items)
                    if (GetRegString(key, QString::fromLatin1(name), value))
                        ini.Set(fonel::kMailSection, iniKey, value.toStdU16String() + u",");
            }
        }
        // A failed save is said; the wizard goes on (it shows again next time).
        if (!ini.Save())
            prompt_->Inform(fonel::SettingsNotSavedText(ini.SaveErrorText()), fonel::PromptIcon::Warning);
        pic[0]->setVisible(false);
        pic[1]->setVisible(true);
        cmd[3]->setVisible(true);
        return;
    }
    // Reached only while page two is visible.
    if (Index == 3) {
        pic[0]->setVisible(true);
        pic[1]->setVisible(false);
        cmd[3]->setVisible(false);
        return;
    }
    if (Index != 0) return;
    // Zero-initialised, and the loop stops at the shorter of the list and kFamilyCount, so any
    // entry it does not reach stays unchosen.
    std::array<bool, fonel::kFamilyCount> chosen{};
    bool any = false;
    for (int i = 0; i < lstT->count() && i < fonel::kFamilyCount; ++i) {
        chosen[i] = lstT->item(i)->isSelected();
        any = any || chosen[i];
    }
    // With nothing chosen, focus goes to the list and the wizard stays on page two.
    if (!any) {
        lstT->setFocus();
        prompt_->Inform(fonel::kMsgNoFamily, fonel::PromptIcon::Warning);
        return;
    }
    // Loaded again so the families are merged into the file as page one left it.
    ini.Load();
    fonel::WizardWriteFamilies(ini, chosen);
    if (!ini.Save())
        prompt_->Inform(fonel::SettingsNotSavedText(ini.SaveErrorText()), fonel::PromptIcon::Warning);
    // Accepts even after a failed save, once the warning has been shown.
    accept();
}
