#include "shell/PartFrame.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QToolBar>
#include <QToolButton>

void RaiseButtons(QToolBar* bar) {
    // A modal window opened from a button takes the mouse's leave with it:
    // the button would stay drawn pressed or lit until the mouse came back.
    if (!bar) return;
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (b->isCheckable() && b->isChecked()) continue;
        b->setDown(false);
        if (!b->rect().contains(b->mapFromGlobal(QCursor::pos()))) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(b, &leave);
        }
        b->update();
    }
}
