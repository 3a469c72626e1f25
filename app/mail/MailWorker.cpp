#include "mail/MailWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

#include "platform/TcpLineSocket.h"

MailWorker::~MailWorker() {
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
        TcpLineSocket sock;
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
        QMetaObject::invokeMethod(this, [this] { Finish(); }, Qt::QueuedConnection);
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
    while (thread_ && !thread_->wait(QDeadlineTimer(20))) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
