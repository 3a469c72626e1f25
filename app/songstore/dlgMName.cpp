#include "songstore/dlgMName.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

dlgMName::dlgMName(QWidget* owner, fonel::UserPrompt& prompt, const QString& name, const QString& replaces,
                   const QString& unfit, std::function<std::u16string(std::u16string_view)> whyNot,
                   const QString& refused)
    : QDialog(owner), prompt_(prompt), whyNot_(std::move(whyNot)) {
    name_ = name;
    // A song that came without a name (a mail with an empty subject) is
    // asked for one: nothing clashes, and there is nothing to overwrite.
    noName_ = name.isEmpty();
    setObjectName("dlgMName");
    setWindowTitle(noName_ ? QStringLiteral("曲名の入力") : QStringLiteral("曲名の変更"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    QString question = QStringLiteral("すでに同じ名前の曲が存在します。");
    if (noName_)
        question = QStringLiteral("受信した曲には曲名がありません。曲名を入力して下さい。");
    else if (!refused.isEmpty())
        question = refused;
    else if (!unfit.isEmpty())
        question = QString::fromStdU16String(fonel::Cp932UnfitMessage(u"曲名", unfit.toStdU16String()));
    else if (!replaces.isEmpty() && replaces != name)
        question += QStringLiteral("\n上書きされる曲：「") +
                    QString::fromStdU16String(fonel::ShownName(replaces.toStdU16String())) +
                    QStringLiteral("」");
    lblQ = new QLabel(question, this);
    lblQ->setObjectName("lblQ");
    txtName = new QLineEdit(this);
    txtName->setObjectName("txtName");
    txtName->installEventFilter(this);
    lay->addWidget(lblQ);
    lay->addWidget(txtName);
    const char* captions[] = {"受信曲を捨てる。(&Q)", "同名で上書きする(&W)", "上の名前に曲名を変更(&C)"};
    for (int i : {2, 1, 0}) {
        cmdEnd[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        cmdEnd[i]->setObjectName(QStringLiteral("cmdEnd%1").arg(i));
        cmdEnd[i]->setAutoDefault(false);
        lay->addWidget(cmdEnd[i]);
        connect(cmdEnd[i], &QPushButton::clicked, this, [this, i] { cmdEnd_Click(i); });
    }
    cmdEnd[2]->setDefault(true);
    if (noName_) cmdEnd[2]->setText(QStringLiteral("この曲名で登録(&C)"));
    // Nothing to overwrite, or nothing that can be stored under the name.
    overwrite_ = !noName_ && unfit.isEmpty() && refused.isEmpty();
    cmdEnd[1]->setVisible(overwrite_);
    adjustSize();
    // Form_Load
    const QRect g = owner->geometry();
    move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    txtName->setText(name_);
}

void dlgMName::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    txtName->setFocus();
}

bool dlgMName::eventFilter(QObject* o, QEvent* e) {
    if (o == txtName && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtName, [t = txtName] { t->selectAll(); });
    else if (o == txtName && e->type() == QEvent::FocusOut)
        txtName->deselect();
    return QDialog::eventFilter(o, e);
}

void dlgMName::cmdEnd_Click(int Index) {
    if (Index == 0) {
        answer_ = 0;
    } else if (Index == 1 && overwrite_) {
        answer_ = 1;
    } else if (Index == 1) {
        return;  // no song of that name to overwrite, or none to store under it
    } else {
        // The name is judged in the form it is stored under: blanks around it
        // (a full-width one from an input method too) are no part of it.
        bool cut = false;
        const std::u16string name = fonel::FinalSongName(txtName->text().toStdU16String(), &cut);
        auto refuse = [this](std::u16string_view why, fonel::PromptIcon icon) {
            prompt_.Inform(why, icon);
            txtName->setFocus();
        };
        if (name.empty()) return refuse(u"曲名は必ず入力して下さい。", fonel::PromptIcon::Information);
        if (name == fonel::FinalSongName(name_.toStdU16String()))
            return refuse(u"曲名が、変更されていません。", fonel::PromptIcon::Information);
        // Judged whole, as it will be stored: characters the song's file
        // cannot hold are named, never written as "?", and a name no file
        // could be saved under in its file's form (¥ as ￥) is refused,
        // never cut after it was taken.
        const std::u16string whole =
            fonel::TrimBlanks(fonel::SafeFileChars(txtName->text().toStdU16String()));
        if (const std::u16string why = whyNot_ ? whyNot_(whole) : std::u16string(); !why.empty())
            return refuse(why, fonel::PromptIcon::Warning);
        if (cut) return refuse(fonel::SongNameTooLongText(whole), fonel::PromptIcon::Warning);
        name_ = QString::fromStdU16String(name);
        answer_ = 2;
    }
    QDialog::done(answer_);
}

void dlgMName::reject() { cmdEnd_Click(0); }

void dlgMName::closeEvent(QCloseEvent* e) {
    // Closed by the frame without a decision.
    if (answer_ == -1) {
        if (prompt_.Ask(u"受信した曲を捨てます。よろしいですか？", fonel::PromptButtons::YesNo) !=
            fonel::PromptAnswer::Yes) {
            e->ignore();
            return;
        }
        answer_ = 0;
    }
    e->accept();
    QDialog::done(answer_);
}
