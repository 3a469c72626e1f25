#pragma once
// Time source for timers and time windows, so tests can run on a fake clock.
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

class FakeClock : public Clock {
public:
    std::int64_t NowMs() const override { return now; }
    void Advance(std::int64_t ms) { now += ms; }
    std::int64_t now = 0;
};

}  // namespace fonel
