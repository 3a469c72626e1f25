#pragma once
#include <cstdint>
#include <vector>

#include "platform/MidiOut.h"

namespace fonel {

// Keeps every message, for tests and for checking what would have sounded.
class RecordingMidiOut : public MidiOut {
public:
    void ShortMsg(std::uint32_t msg) override { messages.push_back(msg); }
    void Reset() override { ++resets; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    std::vector<std::uint32_t> messages;
    int resets = 0;
    bool open = true;
};

}  // namespace fonel
