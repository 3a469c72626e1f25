#pragma once
// What a part of the main window (note entry, key-text view, music box,
// playback) asks of the frame that holds it. The frame implements it; a part
// includes this header and its own, never the frame's nor another part's.
// What a part needs of the other parts it declares in its own header, and
// the frame wires those calls through to the part that answers them.
#include <QString>

class QToolBar;
class QToolButton;
class QWidget;

// Where a part says what it did: the message panel of the status bar.
class StatusSink {
public:
    virtual void SetStatusText(const QString& s) = 0;
    virtual QString StatusText() const = 0;
    virtual void RepaintStatus() = 0;  // at once, during a long load

protected:
    ~StatusSink() = default;
};

class PartFrame : public StatusSink {
public:
    // The main window: the owner of a part's dialogs and message boxes.
    virtual QWidget* Window() = 0;
    // The toolbar button a function key drew pressed, raised again after its action.
    virtual QToolButton* LastButton() const = 0;
    virtual void SetLastButton(QToolButton* b) = 0;
    virtual void ReleaseLastButton() = 0;

protected:
    ~PartFrame() = default;
};

// No button of the bar is left drawn pressed after the action it started.
void RaiseButtons(QToolBar* bar);
