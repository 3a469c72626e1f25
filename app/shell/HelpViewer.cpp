#include "shell/HelpViewer.h"

#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

QString HelpMarkdown() {
    QFile f(QStringLiteral(":/help/README.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString all = QString::fromUtf8(f.readAll());
    const int from = all.indexOf(QStringLiteral("## Using Fonel"));
    if (from < 0) return {};
    // The user's part ends where the developers' part begins.
    int to = all.indexOf(QStringLiteral("## Layout of the source"), from);
    if (to < 0) to = all.size();
    return all.mid(from, to - from);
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
        view->setMarkdown(HelpMarkdown());
        lay->addWidget(view);
        dlg->resize(640, 560);
    }
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
