/*
 * Runs each job on a fresh QThread, and the job's port, clock and link live on that thread's
 * stack. Cancel reaches the link through a pointer that is set and cleared under the mutex. When
 * the job returns, Finish is posted back to this object's thread, where it joins and deletes the
 * thread before it emits ended, so Running stays true until then.
 */
#include "cable/CommWorker.h"

#include <QMetaObject>
#include <exception>
#include <memory>

#include "platform/Clock.h"
#include "platform/SerialPortQt.h"

CommWorker::~CommWorker() {
    Cancel();
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool CommWorker::Start(Job job, fonel::CommTiming timing) {
    if (thread_) return false;
    {
        std::lock_guard lock(mutex_);
        cancelAsked_ = false;
    }
    thread_ = QThread::create([this, job = std::move(job), timing] {
        fonel::SteadyClock clock;
        SerialPortQt port;
        fonel::CommLink link(port, clock, log_, timing);
        {
            std::lock_guard lock(mutex_);
            link_ = &link;
            // A Cancel that came before the link existed is applied here, so it is not lost.
            if (cancelAsked_) link.Cancel();
        }
        try {
            job(link, port);
        } catch (const std::exception&) {
            // A failure of the job itself ends the transfer, not the program.
            link.LogSet(u"\r\n着信音の送受信に失敗しました。\r\n");
        }
        {
            std::lock_guard lock(mutex_);
            // Cleared before the link goes out of scope, so a later Cancel never reaches a dead
            // link.
            link_ = nullptr;
        }
        port.Close();
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void CommWorker::Cancel() {
    std::lock_guard lock(mutex_);
    cancelAsked_ = true;
    if (link_) link_->Cancel();
}

bool CommWorker::WaitEnded(int ms) { return !thread_ || thread_->wait(QDeadlineTimer(ms)); }

void CommWorker::Finish() {
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    emit ended();
}
