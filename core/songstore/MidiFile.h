#pragma once
// Standard MIDI files: our own writer for the chord preview and a reader and
// sequencer that play a file through MidiOut.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/MidiOut.h"

namespace fonel {

// One channel event (or a tempo change) at an absolute time.
struct MidiEvent {
    std::int64_t tick = 0;
    std::int64_t timeUs = 0;  // filled by the reader from the tempo map
    std::uint8_t status = 0;  // 0x80..0xEF; 0xFF for a tempo meta event
    std::uint8_t data1 = 0, data2 = 0;
    std::uint32_t tempoUs = 0;  // microseconds per quarter, for tempo events
    int track = 0;
    std::uint32_t ShortMsg() const {
        return status | (static_cast<std::uint32_t>(data1) << 8) | (static_cast<std::uint32_t>(data2) << 16);
    }
};

struct MidiSong {
    int format = 1;
    int division = 480;  // ticks per quarter note
    int trackCount = 0;
    std::vector<MidiEvent> events;  // channel and tempo events of every track, in time order
    std::int64_t lengthUs = 0;      // time of the last event
};

// Parses a file; nullopt when it is not a readable SMF.
std::optional<MidiSong> ReadMidiFile(const Bytes& bytes);
// Writes a format-1 file: track 0 holds the tempo, one track per event track.
Bytes WriteMidiFile(const MidiSong& song);

// Plays a song on a MidiOut, driven by Pump() calls with the current time.
// Loops to the start at the end, as the player of the chord preview does.
class MidiSequencer {
public:
    void Load(MidiSong song);
    bool Loaded() const { return loaded_; }
    void Play(std::int64_t nowMs);
    void Stop(std::int64_t nowMs, MidiOut* out);  // sounding notes are switched off
    void Seek(std::int64_t posMs, std::int64_t nowMs, MidiOut* out);
    // Sends the events that are due; returns false when nothing is loaded.
    bool Pump(std::int64_t nowMs, MidiOut* out);
    std::int64_t LengthMs() const { return (song_.lengthUs + 999) / 1000; }
    std::int64_t PositionMs(std::int64_t nowMs) const;
    bool Playing() const { return playing_; }
    bool loop = true;

private:
    void AllNotesOff(MidiOut* out);
    MidiSong song_;
    bool loaded_ = false;
    bool playing_ = false;
    size_t next_ = 0;
    std::int64_t startMs_ = 0;  // wall time of song position 0 while playing
    std::int64_t posMs_ = 0;    // position while stopped
    std::vector<std::uint8_t> sounding_ = std::vector<std::uint8_t>(16 * 128, 0);
};

}  // namespace fonel
