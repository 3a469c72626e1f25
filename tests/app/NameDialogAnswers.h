#pragma once
// Answers the received-name dialog each time it shows, as a user would:
// the next typed name with the rename button, or the discard button once
// none is left. Records the name each showing began with.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "Controls.h"
#include "songstore/dlgMName.h"

class NameDialogAnswers {
public:
    explicit NameDialogAnswers(QStringList typed, int intervalMs = 5) : typed_(std::move(typed)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(intervalMs);
    }
    void Stop() { timer_.stop(); }
    // The name in the dialog's box at each showing.
    const QStringList& Shown() const { return shown_; }

private:
    void Answer() {
        dlgMName* d = nullptr;
        for (QWidget* x : QApplication::allWidgets())
            if (auto* m = qobject_cast<dlgMName*>(x); m && m->isVisible()) d = m;
        if (!d) return;
        if (d != last_) shown_ << Ctl<QLineEdit>(d, "txtName")->text();
        last_ = d;
        if (typed_.isEmpty()) return Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        Ctl<QLineEdit>(d, "txtName")->setText(typed_.takeFirst());
        Ctl<QPushButton>(d, "cmdEnd", 2)->click();
    }
    QStringList typed_, shown_;
    QPointer<dlgMName> last_;
    QTimer timer_;
};
