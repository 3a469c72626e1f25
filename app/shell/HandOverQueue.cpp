#include "shell/HandOverQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

HandOverQueue::HandOverQueue(Take take, Held held, Again again, QObject* parent)
    : QObject(parent), take_(std::move(take)), held_(std::move(held)), again_(std::move(again)) {}

HandOverQueue::~HandOverQueue() { Watch(false); }

void HandOverQueue::Add(const QString& file) {
    // A file that waits, handed over again (the chord pressed while it
    // waits, a second copy of the same download), whatever came between, is
    // taken once.
    const auto same = [&](const QString& w) { return again_ ? again_(w, file) : w == file; };
    if (std::none_of(files_.begin(), files_.end(), same)) files_.push_back(file);
    TakeWaiting();
}

bool HandOverQueue::Free() const {
    return !taking_ && !QGuiApplication::modalWindow() && !(held_ && held_());
}

void HandOverQueue::TakeWaiting() {
    while (!files_.empty() && Free()) {
        const QString file = files_.front();
        files_.pop_front();
        // A hand-over arriving while this one asks (its question is a modal
        // window) waits for it to end.
        taking_ = true;
        struct Done {
            bool& taking;
            ~Done() { taking = false; }
        } done{taking_};
        take_(file);
    }
    Watch(!files_.empty());
}

void HandOverQueue::Watch(bool on) {
    if (on == watching_ || !QCoreApplication::instance()) return;
    watching_ = on;
    // Only while a file waits: every event of the program passes here then.
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool HandOverQueue::eventFilter(QObject* o, QEvent* e) {
    // A window that goes may have been the last modal one. The files are
    // looked at once the event loop is back: a dialog's own loop has ended
    // by then, and what its caller does next (another dialog) has begun.
    const bool window = o->isWindowType() || (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow());
    if (window && (e->type() == QEvent::Hide || e->type() == QEvent::WindowUnblocked) && !lookPosted_) {
        lookPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            lookPosted_ = false;
            TakeWaiting();
        });
    }
    return QObject::eventFilter(o, e);
}
