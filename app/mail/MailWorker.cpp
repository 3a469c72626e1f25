/*
 * Runs each job on one long-lived QThread. Start hands a Task over through mutex_ and wake_. Serve
 * takes it and calls Run, which builds a RunSocket and LineClient on that thread, then posts
 * Finish back to this object's thread once the job returns. Log pieces from the run collect in
 * pendingLog_ and reach logged() at most once per 16 ms frame. Finish flushes whatever is left
 * before it emits ended().
 */
#include "mail/MailWorker.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/QtText.h"
#include "platform/TcpLineSocket.h"

namespace {

// The socket of one run. A socket forgets an interrupt at its next connect,
// and a run connects after it has started: a cancel that comes before (the
// dialog closed at once) must still end the run, so it stays for the run.
class RunSocket final : public fonel::LineSocket {
public:
    // A cancel that arrives while the connect blocks may only end that call. Checking the flag
    // again after a successful connect closes the new connection, so no later Send or Read uses
    // it.
    Result Connect(const std::u16string& host, int port, Deadline deadline) override {
        if (cancelled_) return {Status::Interrupted, 0, {}};
        Result r = inner_.Connect(host, port, deadline);
        if (cancelled_ && r.ok()) {
            inner_.Close();
            return {Status::Interrupted, 0, {}};
        }
        return r;
    }
    Result Send(const fonel::Bytes& data) override {
        if (cancelled_) return {Status::Interrupted, 0, {}};
        return inner_.Send(data);
    }
    Result Read(fonel::Bytes& out, Deadline deadline) override {
        if (cancelled_) return {Status::Interrupted, 0, {}};
        return inner_.Read(out, deadline);
    }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Interrupt() override {
        // The flag is set before the inner interrupt, so a later Connect still sees the cancel
        // even though the inner socket forgets it.
        cancelled_ = true;
        inner_.Interrupt();
    }

private:
    TcpLineSocket inner_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

MailWorker::MailWorker(QObject* parent) : QObject(parent) {
    // A run writes its lines far faster than anyone reads them, and each
    // showing lays out and redraws the log box: shown once a frame.
    logFrame_.setSingleShot(true);
    logFrame_.setInterval(16);
    connect(&logFrame_, &QTimer::timeout, this, [this] { FlushLog(); });
}

MailWorker::~MailWorker() {
    // Signals are blocked so neither logged() nor ended() reaches a receiver during destruction.
    // The run is then cancelled and waited for in a nested event loop, because Finish only arrives
    // queued.
    blockSignals(true);
    Cancel();
    WaitEnded(-1);
    if (thread_) {
        {
            std::lock_guard lock(mutex_);
            // stop_ is set only after the run has ended. Serve returns only when no task is
            // waiting.
            stop_ = true;
        }
        wake_.notify_all();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool MailWorker::Start(std::u16string log, Job job) {
    // running_ is set here and cleared only by Finish, so a second Start in between returns false.
    if (running_) return false;
    running_ = true;
    {
        std::lock_guard lock(mutex_);
        // Clearing cancelAsked_ drops a cancel left over from an earlier run.
        cancelAsked_ = false;
        task_ = Task{std::move(log), std::move(job)};
    }
    if (!thread_) {
        thread_ = QThread::create([this] { Serve(); });
        thread_->start();
    } else {
        wake_.notify_all();
    }
    return true;
}

void MailWorker::Serve() {
    for (;;) {
        Task t;
        {
            std::unique_lock lock(mutex_);
            // On the first Start the task is already queued when the thread begins, so this wait
            // returns at once.
            wake_.wait(lock, [this] { return stop_ || task_.has_value(); });
            if (!task_) return;
            t = std::move(*task_);
            task_.reset();
        }
        Run(t);
        // Finish runs queued on the thread this object belongs to, only after the job has
        // returned.
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    }
}

void MailWorker::Run(Task& t) {
    RunSocket sock;
    fonel::LineClient c(sock);
    c.mLog = std::move(t.log);
    c.onLog = [this](std::u16string_view piece, bool cleared) { PostLog(piece, cleared); };
    {
        std::lock_guard lock(mutex_);
        client_ = &c;
        // A Cancel that came before client_ was published is applied here; without it the job
        // would run uncancelled.
        if (cancelAsked_) c.Cancel();
    }
    t.job(c);
    c.DisConnect();
    std::lock_guard lock(mutex_);
    // client_ is cleared under the lock before c goes out of scope, so Cancel never reaches a
    // destroyed client.
    client_ = nullptr;
    lastLog_ = c.mLog;
}

void MailWorker::PostLog(std::u16string_view piece, bool cleared) {
    bool post = false;
    {
        std::lock_guard lock(logMutex_);
        if (cleared) {
            pendingLog_.assign(piece);
            pendingCleared_ = true;
        } else {
            pendingLog_ += piece;
        }
        // Only the first piece after a flush posts a timer start; later ones just append until
        // FlushLog resets flushPosted_.
        post = !flushPosted_;
        flushPosted_ = true;
    }
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { logFrame_.start(); }, Qt::QueuedConnection);
}

void MailWorker::FlushLog() {
    std::u16string piece;
    bool cleared = false;
    {
        std::lock_guard lock(logMutex_);
        piece.swap(pendingLog_);
        cleared = pendingCleared_;
        pendingCleared_ = false;
        flushPosted_ = false;
    }
    // A clear with no text is still emitted, so the view drops its old log.
    if (!piece.empty() || cleared) emit logged(Q(piece), cleared);
}

void MailWorker::Cancel() {
    std::lock_guard lock(mutex_);
    cancelAsked_ = true;
    if (client_) client_->Cancel();
}

bool MailWorker::WaitEnded(int ms) {
    if (!running_) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With ms < 0 no deadline is set, so only Finish ends the loop.
    if (ms >= 0) deadline.start(ms);
    // Each nested wait registers its loop so that Finish can quit all of them.
    waitLoops_.push_back(&loop);
    loop.exec();
    waitLoops_.erase(std::remove(waitLoops_.begin(), waitLoops_.end(), &loop), waitLoops_.end());
    return !running_;
}

void MailWorker::Finish() {
    // The guard makes a second Finish do nothing.
    if (!running_) return;
    // The end counts once the whole log and ended() have reached the window.
    logFrame_.stop();
    FlushLog();
    running_ = false;
    for (QEventLoop* l : waitLoops_) l->quit();
    emit ended();
}
