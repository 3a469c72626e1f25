/*
 * Runs one work function on the caller and on pooled threads at once. Share queues one shared
 * record per helper, runs the work itself, then marks the record over and waits until no helper is
 * inside it. Each pool thread loops in Serve, taking records. The mutex guards the queue, the
 * counters and the stop flag.
 */
#include "songstore/KeyTextHelpers.h"

namespace fonel {

KeyTextHelpers& KeyTextHelpers::Get() {
    static KeyTextHelpers pool;
    return pool;
}

KeyTextHelpers::~KeyTextHelpers() {
    {
        std::lock_guard lock(m_);
        // stop_ is set under the lock, so a Serve thread between its check and its wait cannot
        // miss the wake.
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void KeyTextHelpers::Share(std::size_t helpers, const std::function<void()>& work) {
    auto share = std::make_shared<Shared>(work);
    std::exception_ptr thrown;
    try {
        {
            std::lock_guard lock(m_);
            while (threads_.size() < helpers) threads_.emplace_back([this] { Serve(); });
            for (std::size_t i = 0; i < helpers; ++i) todo_.push_back(share);
        }
        wake_.notify_all();
        work();
    } catch (...) { thrown = std::current_exception(); }
    // Whichever way this run ended, the work and what it refers to stay
    // until the helpers running it are done.
    std::unique_lock lock(m_);
    // The record holds work by reference, so Share must not return while any helper still runs it.
    share->over = true;  // a helper that has not begun it leaves it
    ended_.wait(lock, [&] { return share->running == 0; });
    if (!thrown) thrown = share->thrown;
    lock.unlock();
    if (thrown) std::rethrow_exception(thrown);
}

void KeyTextHelpers::Serve() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
        if (stop_) return;
        const std::shared_ptr<Shared> share = std::move(todo_.front());
        todo_.pop_front();
        // A record left over from a Share that has already ended is dropped without running.
        if (share->over) continue;
        ++share->running;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            share->work();
        } catch (...) { thrown = std::current_exception(); }
        lock.lock();
        if (thrown && !share->thrown) share->thrown = thrown;
        --share->running;
        ended_.notify_all();
    }
}

}  // namespace fonel
