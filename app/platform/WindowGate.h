#pragma once
// How a worker thread has something done on a window's thread and waits for
// the answer, when the window may go away meanwhile.
//
// Call(f) runs f on the window's thread and returns its result, as long as
// the window is there. Once the window has gone away Call returns an empty
// std::optional, whatever f did: gone means Close() was called (the window's
// owner ends the worker's calls before the window's parts go), the gate was
// destroyed, or the window object was destroyed. What holds:
// - f never starts once the gate is closed; a waiting worker wakes at once,
//   so a worker never blocks on a window that is gone.
// - A close while f runs (also one from inside f, such as a window closed
//   in f's modal dialog) voids f's result: Call returns empty although f ran
//   to its end and did what it does. An empty answer therefore says that the
//   window is gone, not that f never ran.
// - A non-empty answer comes only from an f that returned while the gate
//   was open and reached the worker before any close.
//
// What an empty answer means is the caller's to say: a mail receive run ends
// there (MailWindowGate throws WindowClosed, the mail stays on the server),
// a cable transfer takes its default answer and ends (CommHost).
//
// CallWhole(f) is for a step that must not be cut off once begun (the songs
// of a cable read going into the music box): f never starts once the gate is
// closed, but an f that has started is waited for, and its answer reaches
// the worker whether the gate closed while f ran (in a dialog f showed) or
// after it returned. Only Release() gives up on an f under way: the window
// is being destroyed beneath it, on the window's own thread.
//
// f runs only while its caller still waits; it carries its arguments by value
// and gives its result through shared state, so nothing of the waiting
// thread's stack is touched after the caller left. Called on the window's
// own thread, Call runs f at once, with the same rules.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class WindowGate {
public:
    explicit WindowGate(QObject* window);
    ~WindowGate();  // closes the gate
    WindowGate(const WindowGate&) = delete;
    WindowGate& operator=(const WindowGate&) = delete;

    // Any thread: from now on no call runs and waiting calls return empty
    // (a CallWhole whose f has started still waits for it).
    void Close();
    // As Close, and a CallWhole waiting for an f under way returns empty at
    // once. The window's destruction and the gate's release it too.
    void Release();
    bool Closed() const;

    template <class R, class F>
    std::optional<R> Call(F f);
    template <class R, class F>
    std::optional<R> CallWhole(F f);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool closed = false;
        bool released = false;
    };
    std::shared_ptr<State> st_ = std::make_shared<State>();
    QObject* window_;
    QThread* thread_;               // the window's
    QMetaObject::Connection gone_;  // the window's destruction closes the gate
};

template <class R, class F>
std::optional<R> WindowGate::Call(F f) {
    if (QThread::currentThread() == thread_) {
        if (Closed()) return std::nullopt;
        std::optional<R> v(f());
        if (Closed()) return std::nullopt;
        return v;
    }
    auto result = std::make_shared<std::optional<R>>();
    std::unique_lock lock(st_->mutex);
    if (st_->closed) return std::nullopt;
    // Posted under the lock: the window's destruction closes the gate under
    // it too, so the window is still there when the call is posted (and a
    // destroyed window drops what was posted to it).
    QMetaObject::invokeMethod(
        window_,
        [st = st_, result, f = std::move(f)]() mutable {
            {
                std::lock_guard l(st->mutex);
                if (st->closed) return;
            }
            R v = f();
            std::lock_guard l(st->mutex);
            // Closed while f ran: its answer is void.
            if (!st->closed) *result = std::move(v);
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    st_->cv.wait(lock, [&] { return result->has_value() || st_->closed; });
    // A close after f's answer came, but before this thread took it, voids it too.
    if (st_->closed || !result->has_value()) return std::nullopt;
    return std::move(*result);
}

template <class R, class F>
std::optional<R> WindowGate::CallWhole(F f) {
    if (QThread::currentThread() == thread_) {
        if (Closed()) return std::nullopt;
        return std::optional<R>(f());
    }
    struct Run {
        bool started = false;
        std::optional<R> result;
    };
    auto run = std::make_shared<Run>();
    std::unique_lock lock(st_->mutex);
    if (st_->closed) return std::nullopt;
    QMetaObject::invokeMethod(
        window_,
        [st = st_, run, f = std::move(f)]() mutable {
            {
                // Started under the lock that the close takes: the worker
                // sees either a closed gate and an f that never runs, or
                // an f under way that it waits for.
                std::lock_guard l(st->mutex);
                if (st->closed) return;
                run->started = true;
            }
            R v = f();
            std::lock_guard l(st->mutex);
            run->result = std::move(v);
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    st_->cv.wait(lock,
                 [&] { return run->result.has_value() || st_->released || (st_->closed && !run->started); });
    return std::move(run->result);
}
