// A worker's call through a WindowGate when the gate closes while the call
// runs on the window's thread: the answer is void, whatever the call
// returned, and however late the worker comes to look at it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/WindowGate.h"
#include "support/EventWait.h"

namespace {

// Stops a thread where it stands until Resume: the thread runs a signal
// handler that waits on a pipe. A condition variable it waits on is looked
// at again only once it resumes, so the window's thread gets done whatever
// it has to before the worker sees any of it.
class ThreadPause {
public:
    ThreadPause() {
        ok_ = pipe(entered_) == 0 && pipe(release_) == 0;
        current_ = this;
        struct sigaction sa {};
        sa.sa_handler = &ThreadPause::Handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ok_ = ok_ && sigaction(SIGUSR1, &sa, &old_) == 0;
    }
    ~ThreadPause() {
        sigaction(SIGUSR1, &old_, nullptr);
        current_ = nullptr;
        for (int fd : {entered_[0], entered_[1], release_[0], release_[1]}) close(fd);
    }
    bool ok() const { return ok_; }
    // Returns once the thread stands still.
    bool Stop(pthread_t t) {
        if (pthread_kill(t, SIGUSR1) != 0) return false;
        char c;
        while (read(entered_[0], &c, 1) < 0)
            if (errno != EINTR) return false;
        return true;
    }
    void Resume() {
        const char c = 'r';
        while (write(release_[1], &c, 1) < 0 && errno == EINTR) {}
    }

private:
    static void Handler(int) {
        const int saved = errno;
        ThreadPause* p = current_;
        const char c = 'e';
        while (write(p->entered_[1], &c, 1) < 0 && errno == EINTR) {}
        char r;
        while (read(p->release_[0], &r, 1) < 0 && errno == EINTR) {}
        errno = saved;
    }
    static inline ThreadPause* current_ = nullptr;
    int entered_[2] = {-1, -1}, release_[2] = {-1, -1};
    struct sigaction old_ {};
    bool ok_ = false;
};

// The gate closes while f runs (from inside f), or after f has returned and
// its answer was kept for the worker but before the worker took it. The
// worker waiting in Call is held still until f has returned, its call has
// ended on the window's thread and the gate is closed: only then does it look
// at its answer.
TEST(WindowGate, AClosedGateVoidsTheAnswerOfTheCallInHand) {
    const struct Case {
        const char* what;
        bool closeInF;
    } cases[] = {{"closed inside f", true}, {"closed after f answered", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadPause pause;
        ASSERT_TRUE(pause.ok());
        QObject window;
        WindowGate gate(&window);
        std::atomic<pthread_t> workerId{};
        std::atomic<bool> ran{false}, stopped{false}, returned{false};
        std::optional<int> answer = 0;
        std::thread worker([&] {
            workerId = pthread_self();
            answer = gate.Call<int>([&] {
                // The worker waits in its call: it stands still from here on.
                stopped = pause.Stop(workerId.load());
                if (c.closeInF) gate.Close();
                ran = true;
                return 42;
            });
            returned = true;
        });
        QDeadlineTimer deadline(fonel::test::kEventWaitMs);
        while (!ran && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The posted call has ended: its value stands wherever it was to go.
        gate.Close();
        EXPECT_TRUE(ran) << "the call ran";
        EXPECT_TRUE(stopped) << "the worker was held";
        EXPECT_FALSE(returned) << "the worker was held in its call";
        if (stopped) pause.Resume();
        worker.join();
        EXPECT_FALSE(answer.has_value())
            << "an answer given after the gate closed reached the worker: " << answer.value_or(-1);
        EXPECT_TRUE(gate.Closed());
    }
}

// Called on the window's own thread, a close inside f voids f's answer too.
TEST(WindowGate, ACloseInsideACallOnTheWindowsThread) {
    QObject window;
    WindowGate gate(&window);
    bool ran = false;
    const std::optional<int> answer = gate.Call<int>([&] {
        gate.Close();
        ran = true;
        return 42;
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(answer.has_value()) << answer.value_or(-1);
    EXPECT_FALSE(gate.Call<int>([] { return 1; }).has_value()) << "a closed gate runs nothing";
}

// An open gate hands over what f returned, from a worker and on the window's
// own thread alike.
TEST(WindowGate, AnOpenGateHandsOverTheAnswer) {
    QObject window;
    WindowGate gate(&window);
    EXPECT_EQ(gate.Call<int>([] { return 7; }), std::optional<int>(7));
    std::optional<int> answer;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        answer = gate.Call<int>([] { return 8; });
        returned = true;
    });
    QDeadlineTimer deadline(fonel::test::kEventWaitMs);
    while (!returned && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!returned) gate.Close();
    worker.join();
    EXPECT_EQ(answer, std::optional<int>(8));
}

// A step that must not be cut off once begun (CallWhole): a close while f
// runs, or after f answered but before the worker took the answer, still
// hands f's answer to the worker. The worker is held as in Call's test.
TEST(WindowGate, ACloseDoesNotCutAWholeCallOnceBegun) {
    const struct Case {
        const char* what;
        bool closeInF;
    } cases[] = {{"closed inside f", true}, {"closed after f answered", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadPause pause;
        ASSERT_TRUE(pause.ok());
        QObject window;
        WindowGate gate(&window);
        std::atomic<pthread_t> workerId{};
        std::atomic<bool> ran{false}, stopped{false}, returned{false};
        std::optional<int> answer;
        std::thread worker([&] {
            workerId = pthread_self();
            answer = gate.CallWhole<int>([&] {
                stopped = pause.Stop(workerId.load());
                if (c.closeInF) gate.Close();
                ran = true;
                return 42;
            });
            returned = true;
        });
        QDeadlineTimer deadline(fonel::test::kEventWaitMs);
        while (!ran && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        gate.Close();
        EXPECT_TRUE(ran) << "the call ran";
        EXPECT_TRUE(stopped) << "the worker was held";
        EXPECT_FALSE(returned) << "the worker was held in its call";
        if (stopped) pause.Resume();
        worker.join();
        EXPECT_EQ(answer, std::optional<int>(42)) << "what f did reaches the worker";
        EXPECT_FALSE(gate.CallWhole<int>([] { return 1; }).has_value()) << "a closed gate starts nothing";
    }
}

// Closes the gate on the window's thread as a posted call reaches the
// window, before the call runs, and counts the calls that reached it.
class CloseOnArrival : public QObject {
public:
    explicit CloseOnArrival(WindowGate& gate) : gate_(gate) {}
    int arrived = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MetaCall) {
            ++arrived;
            gate_.Close();
        }
        return QObject::eventFilter(o, e);
    }

private:
    WindowGate& gate_;
};

// A whole call that has not started when the gate closes never runs; one
// under way when the gate is released (its window is being destroyed below
// it) is given up at once: the worker returns without waiting for f's end.
TEST(WindowGate, AWholeCallNotBegunOrReleased) {
    {
        SCOPED_TRACE("closed before f started");
        QObject window;
        WindowGate gate(&window);
        // The call is posted while the gate is open; the gate closes when
        // the window's thread takes it, before it runs.
        CloseOnArrival arrival(gate);
        window.installEventFilter(&arrival);
        std::atomic<bool> ran{false}, returned{false};
        std::optional<int> answer = 0;
        std::thread worker([&] {
            answer = gate.CallWhole<int>([&] {
                ran = true;
                return 42;
            });
            returned = true;
        });
        QDeadlineTimer deadline(fonel::test::kEventWaitMs);
        while (!returned && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(returned) << "the worker returned once the gate closed";
        gate.Close();
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(arrival.arrived, 1) << "the call was posted to the window's thread";
        EXPECT_FALSE(ran) << "f did not run: the gate closed before it started";
        EXPECT_FALSE(answer.has_value()) << answer.value_or(-1);
    }
    {
        SCOPED_TRACE("released while f runs");
        QObject window;
        WindowGate gate(&window);
        std::atomic<bool> returned{false}, sawReturn{false};
        std::optional<int> answer = 0;
        std::thread worker([&] {
            answer = gate.CallWhole<int>([&] {
                gate.Release();
                // The worker comes back while f is still under way.
                QDeadlineTimer d(fonel::test::kEventWaitMs);
                while (!returned && !d.hasExpired()) std::this_thread::yield();
                sawReturn = returned.load();
                return 42;
            });
            returned = true;
        });
        QDeadlineTimer deadline(fonel::test::kEventWaitMs);
        while (!sawReturn && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
        EXPECT_TRUE(sawReturn) << "the worker returned while f was still under way";
        EXPECT_FALSE(answer.has_value());
    }
}

}  // namespace
