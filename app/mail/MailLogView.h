#pragma once
// The protocol log box of the mail and song-server dialogs: the log as the
// line client wrote it (CR LF) is kept whole, the box shows it with plain
// line ends and follows its end.
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <string>

#include "platform/Jis.h"

// Japanese text travels as ISO-2022-JP: the box shows its characters, not
// its escapes and codes.
inline void ShowMailLog(QPlainTextEdit* box, std::u16string& log, const QString& piece, bool cleared) {
    QString shown = QString::fromStdU16String(fonel::JisRunsToText(piece.toStdU16String()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (cleared) {
        log = piece.toStdU16String();
        box->setPlainText(shown);
    } else {
        log += piece.toStdU16String();
        QTextCursor c(box->document());
        c.movePosition(QTextCursor::End);
        c.insertText(shown);
    }
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
}
