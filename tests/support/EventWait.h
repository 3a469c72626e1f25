#pragma once
// How long a test waits for something that must happen (a reply, a window,
// a note): far above what a loaded two-core machine needs, so only a program
// that never gets there fails. No test asserts how fast anything is; bench/
// reports the figures.
#include <chrono>

namespace fonel::test {

inline constexpr int kEventWaitMs = 60000;
inline constexpr std::chrono::milliseconds kEventWait{kEventWaitMs};

}  // namespace fonel::test
