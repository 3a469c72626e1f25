#pragma once
// Holds the splash's own timer from the moment the splash is shown, while
// this object lives: the splash then stays until the key or click a test
// sends, however long the start behind it takes on a loaded machine.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include "shell/frmSplash.h"

namespace fonel::test {

class HeldSplash : public QObject {
public:
    HeldSplash() { qApp->installEventFilter(this); }
    ~HeldSplash() override { qApp->removeEventFilter(this); }
    HeldSplash(const HeldSplash&) = delete;
    HeldSplash& operator=(const HeldSplash&) = delete;

    // Splashes whose timer was held.
    int Held() const { return held_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The show comes right after the timer's start, before any event
        // could have fired it.
        if (e->type() == QEvent::Show)
            if (auto* s = qobject_cast<frmSplash*>(o))
                if (auto* t = s->findChild<QTimer*>(QStringLiteral("Timer1")); t && t->isActive()) {
                    t->stop();
                    ++held_;
                }
        return false;
    }

private:
    int held_ = 0;
};

}  // namespace fonel::test
