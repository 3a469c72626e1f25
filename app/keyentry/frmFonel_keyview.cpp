// The view switch: note text, staff or the key text of a handset family, and
// the read-only instruction box pnl.
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QToolButton>

#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "melody/Music.h"
#include "shell/frmFonel.h"
#include "songstore/PlaybackPart.h"

namespace {

// pnl lets only the caret keys through, so the instructions can be walked
// with the keyboard but never changed by typing; the combo takes no key itself
// (the window has seen every key first).
class KeyViewFilter : public QObject {
public:
    KeyViewFilter(frmFonel& w) : QObject(&w), w_(w) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        const auto t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride &&
            t != QEvent::InputMethod)
            return false;
        if (o == w_.cmb) return t != QEvent::ShortcutOverride;
        if (o == w_.pnl || o == w_.pnl->viewport()) {
            if (t == QEvent::InputMethod) return true;
            if (t == QEvent::ShortcutOverride) return false;
            switch (static_cast<QKeyEvent*>(e)->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Home:
                case Qt::Key_End:
                    return false;
                default:
                    return true;
            }
        }
        return false;
    }

private:
    frmFonel& w_;
};

// F5 in the key handler presses pnlRef through the window's hook, where the
// window has one.
template <class W>
void SetRefreshKeyHook(W& w) {
    if constexpr (requires { w.pnlRef_MouseDown_hook = [] {}; })
        w.pnlRef_MouseDown_hook = [&w] { w.pnlRef_MouseDown(); };
}

QString Q(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void frmFonel::SetupKeyView() {
    for (const auto& row : fonel::HandsetTypeTable) cmb->addItem(Q(row.comboText));
    cmb->setMaxVisibleItems(20);
    // The long model lists must not widen the window; the list pops up wider.
    cmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb->setMinimumContentsLength(24);
    cmb->view()->setMinimumWidth(cmb->view()->sizeHintForColumn(0) + 24);

    lblCmb = new QLabel(QStringLiteral("携帯タイプ:"), pic);
    lblCmb->setObjectName("lblCmb");
    auto* hint = new QLabel(QStringLiteral("※Alt+↑↓"), pic);
    hint->setObjectName("lblCmbHint");
    const int at = picLayout->indexOf(cmb);
    picLayout->insertWidget(at, lblCmb);
    picLayout->insertWidget(at + 2, hint);

    pnlRef = new QToolButton(pic);
    pnlRef->setObjectName("pnlRef");
    pnlRef->setText(QStringLiteral("更新 F5"));
    pnlRef->setToolTip(QStringLiteral(
        "携帯電話入力方法を再表示します。(A)～(M)を表示時、音の入力を行った際、使用してください。"));
    pnlRef->setFocusPolicy(Qt::NoFocus);
    picLayout->insertWidget(at + 3, pnlRef);
    connect(pnlRef, &QToolButton::pressed, this, [this] { pnlRef_MouseDown(); });
    connect(pnlRef, &QToolButton::released, this, [this] { pnlRef_MouseUp(); });
    SetRefreshKeyHook(*this);

    pnl->setReadOnly(true);
    pnl->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    pnl->setUndoRedoEnabled(false);
    pnl->setContextMenuPolicy(Qt::NoContextMenu);
    auto* filter = new KeyViewFilter(*this);
    pnl->installEventFilter(filter);
    pnl->viewport()->installEventFilter(filter);
    cmb->installEventFilter(filter);

    // The switch runs when the row changes (user or code) and when the user
    // picks the row already shown.
    connect(cmb, &QComboBox::currentIndexChanged, this, [this] {
        cmbChanged_ = true;
        cmb_Click();
    });
    connect(cmb, &QComboBox::activated, this, [this] {
        if (!cmbChanged_) cmb_Click();
        cmbChanged_ = false;
    });
}

void frmFonel::cmb_Click() {
    cmbChanged_ = false;
    if (Playback().IsPlaying()) return;
    if (cmdPlayButton) cmdPlayButton->setEnabled(true);
    pnl->setPlainText(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const int idx = cmb->currentIndex();
    gKeyTextErrors = 0;
    if (idx == 0) {
        editArea->setCurrentWidget(txt);
        SetStatusText(QString());
        gStaffMode = 0;
    } else if (idx == 1 && cm5) {
        cm5->setCurPos(GetCurOnpuNo());
        cm5->RefreshCur();
        editArea->setCurrentWidget(cm5);
        SetStatusText(QString());
        gStaffMode = 1;
    } else {
        const fonel::KeyTextResult r =
            fonel::MakeKeyText(idx, txt->toPlainText().toStdU16String());
        ShowKeyText(r.text);
        if (fonel::IsFamilyIndex(idx)) SetStatusText(Q(fonel::HandsetTypeTable[idx].statusText));
        editArea->setCurrentWidget(pnl);
        for (const auto& e : r.errors)
            if (e.kind == fonel::KeyTextDiag::ConversionError) ++gKeyTextErrors;
    }
    QApplication::restoreOverrideCursor();

    if (txt->isVisible()) txt->setFocus();
    else if (cm5 && cm5->isVisible()) cm5->setFocus();

    // One notice per switch, never modal: the instructions stay readable.
    if (gKeyTextErrors > 0) {
        if (keyTextErrorBox) keyTextErrorBox->close();
        auto* box = new QMessageBox(QMessageBox::Warning, Caption(), QStringLiteral("変換エラー！"),
                                    QMessageBox::Ok, this);
        box->setObjectName("keyTextErrorBox");
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        keyTextErrorBox = box;
        connect(box, &QObject::destroyed, this, [this, box] {
            if (keyTextErrorBox == box) keyTextErrorBox = nullptr;
        });
        box->show();
    }
}

void frmFonel::pnlRef_MouseDown() {
    if (Playback().IsPlaying()) return;
    pnlRef->setDown(true);
    cmb_Click();
}

void frmFonel::pnlRef_MouseUp() {
    if (Playback().IsPlaying()) return;
    pnlRef->setDown(false);
    if (txt->isVisible()) txt->setFocus();
    else if (cm5 && cm5->isVisible()) cm5->setFocus();
}
