#include "shell/frmFonel.h"

frmFonel::frmFonel(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(Caption());
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    topBand = new QWidget(central);
    topBand->setObjectName("topBand");
    topBandLayout = new QHBoxLayout(topBand);
    topBandLayout->setContentsMargins(0, 0, 0, 0);
    entryArea = new QWidget(central);
    entryArea->setObjectName("entryArea");
    entryAreaLayout = new QVBoxLayout(entryArea);
    entryAreaLayout->setContentsMargins(0, 0, 0, 0);

    Picture1 = new QSplitter(Qt::Vertical, central);
    Picture1->setObjectName("Picture1");
    Picture1->setHandleWidth(3);
    Picture1->setChildrenCollapsible(false);
    editArea = new QStackedWidget(Picture1);
    editArea->setObjectName("editArea");
    txt = new QPlainTextEdit(editArea);
    txt->setObjectName("txt");
    pnl = new QPlainTextEdit(editArea);
    pnl->setObjectName("pnl");
    pnl->setReadOnly(true);
    editArea->addWidget(txt);
    editArea->addWidget(pnl);
    lvwArea = new QWidget(Picture1);
    lvwArea->setObjectName("lvwArea");
    lvwAreaLayout = new QVBoxLayout(lvwArea);
    lvwAreaLayout->setContentsMargins(0, 0, 0, 0);
    Picture1->addWidget(editArea);
    Picture1->addWidget(lvwArea);
    Picture1->setStretchFactor(0, 1);

    pic = new QWidget(central);
    pic->setObjectName("pic");
    picLayout = new QHBoxLayout(pic);
    picLayout->setContentsMargins(0, 0, 0, 0);
    cmb = new QComboBox(pic);
    cmb->setObjectName("cmb");
    picLayout->addWidget(cmb);
    picLayout->addStretch(1);

    lay->addWidget(topBand);
    lay->addWidget(entryArea);
    lay->addWidget(Picture1, 1);
    lay->addWidget(pic);
    setCentralWidget(central);

    sts = statusBar();
    sts->setObjectName("sts");
    stsPanel1 = new QLabel(sts);
    stsPanel1->setObjectName("stsPanel1");
    sts->addWidget(stsPanel1, 1);
    resize(640, 472);

    SetupShell();
    SetupMelody();
    SetupEntry();
    SetupKeyView();
    SetupKeyRead();
    SetupSongStore();
    SetupPlayback();
}

frmFonel::~frmFonel() = default;

void frmFonel::SetStatusText(const QString& s) { stsPanel1->setText(s); }
QString frmFonel::StatusText() const { return stsPanel1->text(); }

void frmFonel::SetupShell() {}
