#include "shell/frmFonel.h"

#include <QSplitter>
#include <QVBoxLayout>

frmFonel::frmFonel(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(Caption());
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(2, 2, 2, 2);
    cmb = new QComboBox(central);
    cmb->setObjectName("cmb");
    txt = new QPlainTextEdit(central);
    txt->setObjectName("txt");
    pnl = new QPlainTextEdit(central);
    pnl->setObjectName("pnl");
    pnl->setReadOnly(true);
    pnl->hide();
    lay->addWidget(cmb);
    lay->addWidget(txt, 1);
    lay->addWidget(pnl, 1);
    setCentralWidget(central);
    sts = statusBar();
    sts->setObjectName("sts");
    resize(800, 600);
}

frmFonel::~frmFonel() = default;

void frmFonel::SetStatusText(const QString& s) { sts->showMessage(s); }
