// The key-text reader in the window: the key text of pnl back into txt.
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "keyread/KeyTextToOnpu.h"
#include "keyentry/KeyTextView.h"

void KeyTextView::ShowKeyText(std::u16string_view keyText) {
    pnl->setPlainText(QString::fromUtf16(keyText.data(), static_cast<qsizetype>(keyText.size())));
    pnlKeyText_ = std::u16string(keyText);
}

void KeyTextView::KeyTextToOnpu(int typeIndex) {
    // A row that is no handset family has no parser: the melody stays as it is.
    const fonel::KeyReadResult r =
        fonel::KeyTextToOnpu(typeIndex, pnlKeyText_ ? *pnlKeyText_ : pnl->toPlainText().toStdU16String());
    if (!r.ran) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The staff is rebuilt once, from the whole text, after it is written.
    peers_.SetNoteText(r.noteText);
    peers_.RefreshMusic();

    peers_.ShowEditor(gStaffMode != 0);

    if (!r.errors.empty()) {
        int unknown = r.UnknownCount();
        int conv = static_cast<int>(r.errors.size()) - unknown;
        QString msg;
        if (unknown > 0) msg += QStringLiteral("読めないキー %1 個").arg(unknown);
        if (conv > 0) {
            if (!msg.isEmpty()) msg += QStringLiteral("　");
            msg += QStringLiteral("回数が読めないキー %1 個").arg(conv);
        }
        // The first cell that could not be read, for the user to find it.
        const auto& first = r.errors.front();
        msg += QStringLiteral("（%1 番目:「%2」）")
                   .arg(first.cellIndex + 1)
                   .arg(QString::fromStdU16String(first.cell).trimmed());
        frame_.SetStatusText(msg);
    }
    QApplication::restoreOverrideCursor();
    // A parser that had to stop says why; the tokens read before stay.
    if (!r.message.empty()) ctx_.prompt.Inform(r.message, fonel::PromptIcon::Warning);
}

QString KeyTextView::NoteTextOfView() {
    if (!ShowsKeyText()) return QString::fromStdU16String(peers_.NoteText());
    // The key text read back, and the view and the melody as they were.
    const std::u16string kept = peers_.NoteText();
    KeyTextToOnpu(cmb->currentIndex());
    const std::u16string read = peers_.NoteText();
    peers_.SetNoteText(kept);
    peers_.RefreshMusic();
    ShowPanel();
    return QString::fromStdU16String(read);
}
