#pragma once
// Runs one mail exchange at a time on its own thread: the socket and the line
// client live there, so the window's thread never waits on the network. The
// log grows in the window through logged(), and ended() comes on the window's
// thread when the exchange is over.
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <mutex>
#include <string>

#include "mail/LineClient.h"

class MailWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(fonel::LineClient& c)>;

    explicit MailWorker(QObject* parent = nullptr) : QObject(parent) {}
    ~MailWorker() override;  // cancels a running job and waits for its end

    // Runs job with a fresh client whose log starts as log. False while a
    // job runs (a second click does nothing).
    bool Start(std::u16string log, Job job);
    bool Running() const { return thread_ != nullptr; }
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
    void Finish();
    QThread* thread_ = nullptr;
    std::mutex mutex_;
    fonel::LineClient* client_ = nullptr;
    bool cancelAsked_ = false;
    std::u16string lastLog_;
};
