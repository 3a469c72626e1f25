#pragma once
// Answers the next modal dialog of a type once it is shown, as a user would
// after it comes up.
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

template <class D>
void AnswerModal(QWidget* owner, std::function<void(D*)> fn, bool* ran = nullptr) {
    auto* t = new QTimer(owner);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, owner, [owner, t, fn, ran] {
        for (D* d : owner->findChildren<D*>()) {
            if (!d->isVisible()) continue;
            t->stop();
            t->deleteLater();
            if (ran) *ran = true;
            fn(d);
            return;
        }
    });
    t->start();
}
