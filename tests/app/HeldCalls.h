#pragma once
// Holds back the calls another thread posts to an object: they reach it and
// are counted, but never run. Once one has been held, the thread that posted
// it is waiting for an answer that will not come from the object.
#include <QEvent>
#include <QObject>

namespace fonel::test {

class HeldCalls : public QObject {
public:
    explicit HeldCalls(QObject* target) { target->installEventFilter(this); }
    int Held() const { return held_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MetaCall) return false;
        ++held_;
        return true;
    }

private:
    int held_ = 0;
};

}  // namespace fonel::test
