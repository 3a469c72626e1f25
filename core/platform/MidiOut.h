#pragma once
// MIDI output as the program uses it: short messages on channel 1.
// A message is status + data1 * 256 + data2 * 65536.
#include <cstdint>

namespace fonel {

class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual void ShortMsg(std::uint32_t msg) = 0;
    virtual void Reset() = 0;  // all notes off
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

inline std::uint32_t MidiNoteOn(int note) {
    return 0x90u | (static_cast<std::uint32_t>(note & 0x7F) << 8) | (0x79u << 16);
}
inline std::uint32_t MidiNoteOff(int note) {
    return 0x80u | (static_cast<std::uint32_t>(note & 0x7F) << 8) | (0x10u << 16);
}
inline std::uint32_t MidiProgram(int program) {
    return 0xC0u | (static_cast<std::uint32_t>(program & 0x7F) << 8);
}

}  // namespace fonel
