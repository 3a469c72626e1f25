// The MIDI file reader and the sequencer: whatever the file, only valid
// channel messages reach the output, and a file read is written back whole.
#include "FuzzText.h"
#include "platform/MidiOut.h"
#include "songstore/MidiFile.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    auto song = ReadMidiFile(Bytes(d, d + n));
    if (!song) return 0;
    RecordingMidiOut out;
    MidiSequencer seq;
    seq.loop = false;
    seq.Load(*song);
    seq.Play(0);
    const std::int64_t len = seq.LengthMs();
    for (int i = 0; i <= 8; ++i) seq.Pump(len * i / 8, &out);
    seq.Seek(len / 2, len, &out);
    seq.Stop(len, &out);
    for (std::uint32_t m : out.messages) {
        const std::uint32_t st = m & 0xFF;
        if (st < 0x80 || st >= 0xF0 || (m & 0x8000) || (m & 0x800000) || (m >> 24))
            fuzz::Fail("invalid message sent");
    }
    size_t channelEvents = 0;
    for (const MidiEvent& e : song->events) channelEvents += e.status != 0xFF;
    auto back = ReadMidiFile(WriteMidiFile(*song));
    if (!back) fuzz::Fail("a file read must write back readable");
    size_t backEvents = 0;
    for (const MidiEvent& e : back->events) backEvents += e.status != 0xFF;
    if (backEvents != channelEvents) fuzz::Fail("events lost in a write and read");
    return 0;
}
