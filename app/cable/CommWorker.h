#pragma once
// Runs one cable transfer at a time on its own thread: the port, the link
// and the job live there, so the window's thread never waits on the port.
// The window is told on its own thread when the job has ended.
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "cable/CommLink.h"
#include "platform/UserPrompt.h"
#include "platform/WindowGate.h"

class SerialPortQt;

class CommWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(fonel::CommLink& link, SerialPortQt& port)>;

    CommWorker(fonel::CommLog& log, QObject* parent = nullptr) : QObject(parent), log_(log) {}
    ~CommWorker() override;  // cancels a running job and waits for its end

    // False while a job runs.
    bool Start(Job job, fonel::CommTiming timing);
    bool Running() const { return thread_ != nullptr; }
    // Ends the job's waits and pauses early; the job then runs to its end.
    void Cancel();
    // Waits for the job's thread (tests); true when it has ended.
    bool WaitEnded(int ms);

signals:
    void ended();

private:
    void Finish();
    fonel::CommLog& log_;
    QThread* thread_ = nullptr;
    std::mutex mutex_;
    fonel::CommLink* link_ = nullptr;
    bool cancelAsked_ = false;
};

// Questions of a job asked on the window's thread through a WindowGate; the
// job waits for the answer. Once abandoned or the window is gone, a question
// is answered Cancel at once, so the window never waits on a job that waits
// on the window.
class GuiThreadPrompt : public fonel::UserPrompt {
public:
    GuiThreadPrompt(fonel::UserPrompt& prompt, QObject* guiObject) : prompt_(prompt), gate_(guiObject) {}
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon = fonel::PromptIcon::Question) override {
        // Abandoned while the question was on its way: never shown.
        return gate_
            .Call<fonel::PromptAnswer>(
                [p = &prompt_, t = std::u16string(text), buttons, icon] { return p->Ask(t, buttons, icon); })
            .value_or(fonel::PromptAnswer::Cancel);
    }
    void Abandon() { gate_.Close(); }

private:
    fonel::UserPrompt& prompt_;
    WindowGate gate_;
};
