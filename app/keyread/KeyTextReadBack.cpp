// The key-text reader in the window: the key text of pnl back into txt.
#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "keyread/KeyTextToOnpu.h"
#include "melody/Music.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "shell/frmFonel.h"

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
    NoteEntryPanel& entry = w_.Entry();
    entry.SetNoteText(QString::fromStdU16String(r.noteText));
    entry.RefreshMusic();

    entry.ShowEditor(gStaffMode != 0);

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
        w_.SetStatusText(msg);
    }
    QApplication::restoreOverrideCursor();
    // A parser that had to stop says why; the tokens read before stay.
    if (!r.message.empty()) w_.Prompt().Inform(r.message, fonel::PromptIcon::Warning);
}

QString KeyTextView::NoteTextOfView() {
    NoteEntryPanel& entry = w_.Entry();
    if (!ShowsKeyText()) return entry.NoteText();
    // The key text read back, and the view and the melody as they were.
    const QString kept = entry.NoteText();
    KeyTextToOnpu(cmb->currentIndex());
    const QString read = entry.NoteText();
    entry.SetNoteText(kept);
    entry.RefreshMusic();
    ShowPanel();
    return read;
}
