#pragma once
// Time source for timers and time windows; tests run on a fake one.
#include <chrono>
#include <cstdint>

namespace fonel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    std::int64_t NowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

// Schedules a chain of timer waits against absolute deadlines, so the
// latency of each timer start does not add up over a melody.
class DeadlineChain {
public:
    void Reset(std::int64_t nowMs) { deadline_ = nowMs; }
    // The wait until the next deadline, interval after the previous one. After
    // a stall of more than a second the chain starts again from now.
    long Next(long intervalMs, std::int64_t nowMs) {
        deadline_ += intervalMs;
        if (deadline_ < nowMs - 1000) deadline_ = nowMs + intervalMs;
        return deadline_ > nowMs ? static_cast<long>(deadline_ - nowMs) : 0;
    }

private:
    std::int64_t deadline_ = 0;
};

}  // namespace fonel
