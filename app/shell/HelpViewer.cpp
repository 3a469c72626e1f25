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
