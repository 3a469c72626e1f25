#include "mail/MailWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <atomic>

#include "platform/TcpLineSocket.h"

namespace {

// The socket of one run. A socket forgets an interrupt at its next connect,
// and a run connects after it has started: a cancel that comes before (the
// dialog closed at once) must still end the run, so it stays for the run.
class RunSocket final : public fonel::LineSocket {
public:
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
        cancelled_ = true;
        inner_.Interrupt();
    }

private:
    TcpLineSocket inner_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

MailWorker::~MailWorker() {
    blockSignals(true);
    Cancel();
    WaitEnded(-1);
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool MailWorker::Start(std::u16string log, Job job) {
    if (thread_) return false;
    {
        std::lock_guard lock(mutex_);
        cancelAsked_ = false;
    }
    thread_ = QThread::create([this, log = std::move(log), job = std::move(job)]() mutable {
        RunSocket sock;
        fonel::LineClient c(sock);
        c.mLog = std::move(log);
        c.onLog = [this](std::u16string_view piece, bool cleared) {
            emit logged(QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())), cleared);
        };
        {
            std::lock_guard lock(mutex_);
            client_ = &c;
            if (cancelAsked_) c.Cancel();
        }
        job(c);
        c.DisConnect();
        {
            std::lock_guard lock(mutex_);
            client_ = nullptr;
            lastLog_ = c.mLog;
        }
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void MailWorker::Cancel() {
    std::lock_guard lock(mutex_);
    cancelAsked_ = true;
    if (client_) client_->Cancel();
}

bool MailWorker::WaitEnded(int ms) {
    QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(ms));
    // The end counts once the log and ended() have reached the window.
    while (thread_) {
        thread_->wait(QDeadlineTimer(20));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (thread_ && deadline.hasExpired()) return false;
    }
    return true;
}

void MailWorker::Finish() {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    emit ended();
}
