#pragma once
// Song files handed over by second copies wait here until the window is
// free, and are then taken one at a time in the order they came. The window
// is free while no modal window is open (a dialog, a message box, the
// question of the hand-over before) and nothing else holds it (a melody
// plays); so every question a hand-over asks is about the song the editor
// holds at that moment, and none comes up over another window's work.
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class HandOverQueue : public QObject {
public:
    using Take = std::function<void(const QString&)>;
    using Held = std::function<bool()>;
    // Whether the file added is one that waits, handed over again (dropping
    // what it leaves behind); the same name when not given.
    using Again = std::function<bool(const QString& waiting, const QString& added)>;
    // take imports one file; held says whether the window is held besides an
    // open modal window.
    HandOverQueue(Take take, Held held, Again again = {}, QObject* parent = nullptr);
    ~HandOverQueue() override;

    void Add(const QString& file);
    // Takes what waits while the window is free; called again when what held
    // it has let go (a modal window closing is noticed here).
    void TakeWaiting();
    std::size_t Waiting() const { return files_.size(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool Free() const;
    void Watch(bool on);

    Take take_;
    Held held_;
    Again again_;
    std::deque<QString> files_;
    bool taking_ = false;
    bool watching_ = false;
    bool lookPosted_ = false;
};
