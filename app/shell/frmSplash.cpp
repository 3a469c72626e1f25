#include "shell/frmSplash.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/Startup.h"

namespace {
QFont BoldFont(const QString& family, double pt) {
    QFont f(family);
    f.setPointSizeF(pt);
    f.setBold(true);
    return f;
}
}  // namespace

frmSplash::frmSplash(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSplash");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(7380 / 15, 4245 / 15);

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::Box);
    Frame1->installEventFilter(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(Frame1);

    imgLogo = new QLabel(Frame1);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(32, 32));

    lblProductName = new QLabel(Frame1);
    lblProductName->setObjectName("lblProductName");
    lblProductName->setFont(BoldFont("Times New Roman", 72));
    lblProductName->setAlignment(Qt::AlignCenter);

    lblVersion = new QLabel(Frame1);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setFont(BoldFont("IPAPGothic", 12));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lblPlatform = new QLabel(Frame1);
    lblPlatform->setObjectName("lblPlatform");
    lblPlatform->setFont(BoldFont("IPAPGothic", 15.75));
    lblPlatform->setText("Linux");  // what it runs on
    lblPlatform->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* lay = new QVBoxLayout(Frame1);
    lay->setContentsMargins(14, 14, 20, 14);
    lay->setSpacing(4);
    lay->addWidget(imgLogo, 0, Qt::AlignLeft);
    lay->addWidget(lblProductName, 1);
    lay->addWidget(lblVersion);
    lay->addWidget(lblPlatform);

    // A click on a label or the logo is not a click on the frame.
    for (QLabel* l : {imgLogo, lblProductName, lblVersion, lblPlatform})
        l->setAttribute(Qt::WA_NoMousePropagation);

    // Form_Load
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect a = s->geometry();
        move(a.center() - rect().center());
    }
    gSplashTicks = 0;
    lblVersion->setText(QString::fromStdU16String(std::u16string(fonel::kAppCaption)));
    lblProductName->setText(QString::fromStdU16String(std::u16string(fonel::kAppTitle)));

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Timer1->start();
}

void frmSplash::ShowPainted(int maxMs) {
    // A window system shows a new window only after a round trip (mapped,
    // then exposed); the paint that follows is what the user first sees.
    class FirstPaint : public QObject {
    public:
        explicit FirstPaint(QEventLoop& loop) : loop_(loop) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // The paint goes to the screen right after this event: end the
            // wait at the next turn of the loop.
            if (e->type() == QEvent::Paint) QMetaObject::invokeMethod(&loop_, "quit", Qt::QueuedConnection);
            return false;
        }

    private:
        QEventLoop& loop_;
    };
    QEventLoop loop;
    FirstPaint watch(loop);
    installEventFilter(&watch);
    QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    removeEventFilter(&watch);
}

void frmSplash::TakeInput() {
    if (isVisible()) QCoreApplication::processEvents();
}

void frmSplash::Timer1_Timer() {
    // The first tick only counts, so the splash stays about two seconds.
    if (gSplashTicks++ == 0) return;
    Timer1->stop();
    accept();
}

void frmSplash::keyPressEvent(QKeyEvent*) {
    Timer1->stop();
    accept();
}

bool frmSplash::eventFilter(QObject* o, QEvent* e) {
    if (o == Frame1 && e->type() == QEvent::MouseButtonRelease) {
        Timer1->stop();
        accept();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
