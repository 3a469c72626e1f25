// The view switch: note text, staff or the key text of a handset family, and
// the read-only instruction box pnl.
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>

#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "keyentry/KeyTextView.h"
#include "platform/QtText.h"

namespace {

// pnl lets only the caret keys through, so the instructions can be walked
// with the keyboard but never changed by typing; the combo takes no key itself
// (the window has seen every key first).
class KeyViewFilter : public QObject {
public:
    KeyViewFilter(QObject* parent, QComboBox* cmb, QPlainTextEdit* pnl)
        : QObject(parent), cmb_(cmb), pnl_(pnl) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        const auto t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride &&
            t != QEvent::InputMethod)
            return false;
        if (o == cmb_) return t != QEvent::ShortcutOverride;
        if (o == pnl_ || o == pnl_->viewport()) {
            if (t == QEvent::InputMethod) return true;
            if (t == QEvent::ShortcutOverride) return false;
            switch (static_cast<QKeyEvent*>(e)->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Home:
                case Qt::Key_End: return false;
                default: return true;
            }
        }
        return false;
    }

private:
    QComboBox* cmb_;
    QPlainTextEdit* pnl_;
};

// Token index (0-based) of the note text; "" when there is none.
QString TokenAt(std::u16string_view note, int index) {
    if (index < 0) return {};
    size_t start = 0;
    for (int k = 0; k < index; ++k) {
        start = note.find(u' ', start);
        if (start == std::u16string_view::npos) return {};
        ++start;
    }
    const size_t end = std::min(note.find(u' ', start), note.size());
    return start < end ? Q(note.substr(start, end - start)) : QString();
}

// The family's limits, and how many notes at the end did not fit in them
// (the key text, and the file saved from it, stop before those).
QString FamilyStatus(int idx, const fonel::KeyTextResult& r, std::u16string_view note) {
    QString s = Q(fonel::HandsetTypeTable[idx].statusText);
    if (const int left = r.LeftOutNotes(note); left > 0)
        s += QStringLiteral("　※入りきらない後ろの%1音を省きました").arg(left);
    return s;
}

// A message box sizes itself to its short text: its caption "Fonel Ver 1.6Z"
// was cut in the title bar and the note's line broke. It is made as wide as
// the caption with the title bar's buttons beside it, and the note keeps one line.
void FitErrorBox(QMessageBox* box) {
    if (auto* note = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        note->setWordWrap(false);
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 4 * std::max(bar, 24);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

}  // namespace

KeyTextView::KeyTextView(PartFrame& frame, KeyViewPeers& peers, AppContext& ctx, QStackedWidget* editArea,
                         QWidget* pic, QHBoxLayout* picLayout)
    : QObject(frame.Window()), frame_(frame), peers_(peers), ctx_(ctx), editArea_(editArea) {
    pnl = new QPlainTextEdit(editArea);
    pnl->setObjectName("pnl");
    editArea->addWidget(pnl);
    cmb = new QComboBox(pic);
    cmb->setObjectName("cmb");
    picLayout->insertWidget(picLayout->count() - 1, cmb);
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

    pnl->setReadOnly(true);
    pnl->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    pnl->setUndoRedoEnabled(false);
    pnl->setContextMenuPolicy(Qt::NoContextMenu);
    auto* filter = new KeyViewFilter(this, cmb, pnl);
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
    // Any other text put into pnl (a key-text file, a refresh) replaces the
    // kept key text: that text is then only in pnl.
    connect(pnl, &QPlainTextEdit::textChanged, this, [this] { pnlKeyText_.reset(); });
    connect(&ctx_.settings, &SettingsModel::Changed, this, [this](SettingsModel::Aspect a) {
        if (a == SettingsModel::Font) pnl->setFont(ctx_.settings.FontOf(1));
    });
}

int KeyTextView::ViewIndex() const { return std::max(0, cmb->currentIndex()); }

bool KeyTextView::ShowsKeyText() const { return editArea_->currentWidget() == pnl; }

void KeyTextView::ShowPanel() { editArea_->setCurrentWidget(pnl); }

void KeyTextView::cmb_Click() { Switch(true); }

void KeyTextView::RefreshView() { Switch(false); }

void KeyTextView::Switch(bool tellAgain) {
    cmbChanged_ = false;
    if (peers_.Playing()) return;
    peers_.EnablePlay();
    pnl->setPlainText(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const int idx = cmb->currentIndex();
    gKeyTextErrors = 0;
    Told now;
    std::u16string note;
    if (idx == 0) {
        peers_.ShowEditor(false);
        frame_.SetStatusText(QString());
        gStaffMode = 0;
    } else if (idx == 1) {
        peers_.ShowStaffCursor(peers_.TokensBeforeCaret());
        peers_.ShowEditor(true);
        frame_.SetStatusText(QString());
        gStaffMode = 1;
    } else {
        note = peers_.NoteText();
        const fonel::KeyTextResult r = fonel::MakeKeyText(idx, note);
        ShowKeyText(r.text);
        if (fonel::IsFamilyIndex(idx)) frame_.SetStatusText(FamilyStatus(idx, r, note));
        ShowPanel();
        for (const auto& e : r.errors) {
            if (e.kind != fonel::KeyTextDiag::ConversionError) continue;
            if (gKeyTextErrors++ == 0) now = {idx, 0, e.tokenIndex};
        }
        now.errors = gKeyTextErrors;
    }
    QApplication::restoreOverrideCursor();

    peers_.FocusEditor();

    // One notice per switch, never modal: the instructions stay readable.
    // Playback's own refresh tells only what was not told since the switch.
    const bool tell = gKeyTextErrors > 0 && (tellAgain || now != told_);
    told_ = now;
    if (tell) {
        if (keyTextErrorBox) keyTextErrorBox->close();
        auto* box = new QMessageBox(QMessageBox::Warning, frame_.Window()->windowTitle(),
                                    QStringLiteral("変換エラー！"), QMessageBox::Ok, frame_.Window());
        box->setObjectName("keyTextErrorBox");
        box->setTextFormat(Qt::PlainText);
        // The first note the family cannot take, for the user to find it.
        if (const QString tok = TokenAt(note, now.token); !tok.isEmpty())
            box->setInformativeText(QStringLiteral("%1 番目の音符「%2」は、この機種では入力できません。")
                                        .arg(now.token + 1)
                                        .arg(tok));
        FitErrorBox(box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        keyTextErrorBox = box;
        box->show();
    }
}

void KeyTextView::pnlRef_MouseDown() {
    if (peers_.Playing()) return;
    pnlRef->setDown(true);
    cmb_Click();
}

void KeyTextView::pnlRef_MouseUp() {
    if (peers_.Playing()) return;
    pnlRef->setDown(false);
    peers_.FocusEditor();
}

void KeyTextView::RefreshKeyText() {
    const int idx = cmb->currentIndex();
    if (idx < 2 || idx > 40) return;
    const std::u16string note = peers_.NoteText();
    if (idx == 9 && note.empty()) return;  // Type-H keeps what it showed
    const fonel::KeyTextResult r = fonel::MakeKeyText(idx, note);
    pnl->setPlainText(Q(r.text));
    frame_.SetStatusText(FamilyStatus(idx, r, note));  // another song may fit or not
}
