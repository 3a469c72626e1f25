#pragma once
// A few threads that help write the key texts of one save after another
// (a receive run stores a song every few milliseconds): made at the first
// save that shares its work and kept, so no save waits for a thread to be
// made. Share runs work on the calling thread and on up to `helpers` of
// them, and returns when every run of it has returned; work takes its items
// from a shared counter, so a helper that starts late finds nothing left.
// A run that throws (a maker out of memory) ends Share with that exception
// too, on the calling thread, once no helper uses the work any more.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fonel {

class KeyTextHelpers {
public:
    static KeyTextHelpers& Get();
    ~KeyTextHelpers();
    KeyTextHelpers(const KeyTextHelpers&) = delete;
    KeyTextHelpers& operator=(const KeyTextHelpers&) = delete;
    void Share(std::size_t helpers, const std::function<void()>& work);

private:
    struct Shared {
        explicit Shared(const std::function<void()>& w) : work(w) {}
        const std::function<void()>& work;
        int running = 0;
        bool over = false;
        std::exception_ptr thrown;  // the first a helper's run threw
    };
    KeyTextHelpers() = default;
    void Serve();

    std::mutex m_;
    std::condition_variable wake_, ended_;
    std::deque<std::shared_ptr<Shared>> todo_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

}  // namespace fonel
