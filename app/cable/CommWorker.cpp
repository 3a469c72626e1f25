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

fonel::PromptAnswer GuiThreadPrompt::AskOnGui(std::u16string_view text, fonel::PromptButtons buttons,
                                              fonel::PromptIcon icon) {
    if (!gui_ || QThread::currentThread() == gui_->thread()) return prompt_.Ask(text, buttons, icon);
    struct Answer {
        bool done = false;
        fonel::PromptAnswer value = fonel::PromptAnswer::Cancel;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        gui_,
        [this, answer, t = std::u16string(text), buttons, icon] {
            {
                // Abandoned while the question was on its way: never shown.
                std::lock_guard lock(mutex_);
                if (abandoned_) return;
            }
            const fonel::PromptAnswer a = prompt_.Ask(t, buttons, icon);
            std::lock_guard lock(mutex_);
            answer->done = true;
            answer->value = a;
            cv_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return answer->done || abandoned_; });
    return answer->done ? answer->value : fonel::PromptAnswer::Cancel;
}

void GuiThreadPrompt::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    cv_.notify_all();
}
