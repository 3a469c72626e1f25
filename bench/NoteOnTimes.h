#pragma once
// A MIDI output that keeps the time of each note-on, sent from any thread:
// what the timing benchmarks measure a player by.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/MidiOut.h"

namespace bench {

class NoteOnTimes : public fonel::MidiOut {
public:
    using Clock = std::chrono::steady_clock;
    void ShortMsg(std::uint32_t msg) override {
        if ((msg & 0xF0) != 0x90) return;
        std::lock_guard lock(m);
        ons.push_back(Clock::now());
    }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::size_t Count() {
        std::lock_guard lock(m);
        return ons.size();
    }
    void Clear() {
        std::lock_guard lock(m);
        ons.clear();
    }
    std::mutex m;
    std::vector<Clock::time_point> ons;
};

}  // namespace bench
