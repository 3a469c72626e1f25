#pragma once
// Runs one mail exchange at a time on the dialog's own thread: the socket and
// the line client live there, so the window's thread never waits on the
// network. The thread is started at the first exchange and serves every
// later one until the dialog goes. The log reaches the window through
// logged(), what was written within a frame (16 ms) in one piece, and the
// rest of it just before ended() comes on the window's thread at the end.
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mail/LineClient.h"

class QEventLoop;

class MailWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(fonel::LineClient& c)>;

    explicit MailWorker(QObject* parent = nullptr);
    ~MailWorker() override;  // cancels a running job, waits for its end, ends the thread

    // Runs job with a fresh client whose log starts as log. False while a
    // job runs (a second click does nothing).
    bool Start(std::u16string log, Job job);
    bool Running() const { return running_; }
    // Ends the job's waits; the job then runs to its end (it closes the socket).
    void Cancel();
    // Waits for the end while the window's events run (a job may be asking
    // the window something); true when it has ended.
    bool WaitEnded(int ms);
    // The client's log as the job left it (valid after ended()).
    const std::u16string& LastLog() const { return lastLog_; }

signals:
    void logged(const QString& piece, bool cleared);
    void ended();

private:
    struct Task {
        std::u16string log;
        Job job;
    };
    void Serve();  // the thread's loop
    void Run(Task& t);
    void PostLog(std::u16string_view piece, bool cleared);
    void FlushLog();
    void Finish();

    QThread* thread_ = nullptr;
    bool running_ = false;                // window's thread
    std::vector<QEventLoop*> waitLoops_;  // window's thread: WaitEnded in progress

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Task> task_;
    bool stop_ = false;
    fonel::LineClient* client_ = nullptr;
    bool cancelAsked_ = false;
    std::u16string lastLog_;

    // Log pieces not yet shown; one flush a frame shows all of them.
    QTimer logFrame_;
    std::mutex logMutex_;
    std::u16string pendingLog_;
    bool pendingCleared_ = false;
    bool flushPosted_ = false;
};
