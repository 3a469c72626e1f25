#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace fonel {

// A clock that moves only when told.
class FakeClock : public Clock {
public:
    std::int64_t NowMs() const override { return now; }
    void Advance(std::int64_t ms) { now += ms; }
    std::int64_t now = 0;
};

}  // namespace fonel
