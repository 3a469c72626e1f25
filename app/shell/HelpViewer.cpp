#include "shell/HelpViewer.h"

#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

QString HelpMarkdown() {
    QFile f(QStringLiteral(":/help/help.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

namespace {
// Japanese text is written without blanks between words; a character of the
// CJK blocks and the full-width forms counts.
bool IsWide(QChar c) { return c.unicode() >= 0x2E80 && c.unicode() <= 0xFFEF; }
}  // namespace

QString JoinJapaneseLines(const QString& md) {
    QStringList lines = md.split(u'\n');
    QString out;
    out.reserve(md.size());
    bool fenced = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral("```"))) fenced = !fenced;
        out += line;
        if (i + 1 == lines.size()) break;
        const QString next = lines[i + 1].trimmed();
        // Markdown makes a blank of the break: the lines are joined instead,
        // the next one without its indent.
        if (!fenced && !line.isEmpty() && IsWide(line.back()) && !next.isEmpty() && IsWide(next.front())) {
            lines[i + 1] = next;
            continue;
        }
        out += u'\n';
    }
    return out;
}

void ShowHelp(QWidget* parent) {
    auto* dlg = parent ? parent->findChild<QDialog*>(QStringLiteral("helpWindow")) : nullptr;
    if (!dlg) {
        dlg = new QDialog(parent);
        dlg->setObjectName(QStringLiteral("helpWindow"));
        dlg->setWindowTitle(QStringLiteral("Fonel ヘルプ"));
        auto* lay = new QVBoxLayout(dlg);
        auto* view = new QTextBrowser(dlg);
        view->setObjectName(QStringLiteral("helpText"));
        view->setMarkdown(JoinJapaneseLines(HelpMarkdown()));
        lay->addWidget(view);
        dlg->resize(640, 560);
    }
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
