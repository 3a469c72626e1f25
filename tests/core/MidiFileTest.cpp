// The MIDI file reader on files made by hand (not only by our own writer),
// the sequencer on broken data, and the score converter on hostile numbers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "songstore/MidiFile.h"
#include "songstore/Mml2Midi.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

namespace {

// Builds a 14-byte MThd chunk. Only the low byte of format and track count is written, so the
// helper holds fewer than 256 tracks. The division is written high byte first.
Bytes Header(int format, int tracks, int division) {
    return Bytes{'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 static_cast<std::uint8_t>(format),
                 0,
                 static_cast<std::uint8_t>(tracks),
                 static_cast<std::uint8_t>(division >> 8),
                 static_cast<std::uint8_t>(division)};
}

// A track chunk; len overrides the length field (a chunk cut short).
Bytes Track(std::initializer_list<int> body, long len = -1) {
    // Writes the tag, then a 32-bit big-endian length, then the body bytes. A len larger than the
    // body makes a chunk that claims more bytes than the file holds.
    Bytes out{'M', 'T', 'r', 'k'};
    std::uint32_t n = len < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(len);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
    for (int b : body) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Appends the parts in order into one file image.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The compared fields of one read event. The defaulted == lets whole event lists be compared.
struct Ev {
    std::int64_t tick, timeUs;
    int status, data1, data2, track;
    bool operator==(const Ev&) const = default;
};
// Copies each event's fields in song order.
std::vector<Ev> Events(const MidiSong& s) {
    std::vector<Ev> out;
    for (const MidiEvent& e : s.events)
        out.push_back({e.tick, e.timeUs, e.status, e.data1, e.data2, e.track});
    return out;
}
// Prints events as {tick,timeUs,status,data1,data2,tTrack} for the failure message.
std::string Show(const std::vector<Ev>& v) {
    std::string s;
    for (const Ev& e : v)
        s += "{" + std::to_string(e.tick) + "," + std::to_string(e.timeUs) + "," + std::to_string(e.status) +
             "," + std::to_string(e.data1) + "," + std::to_string(e.data2) + ",t" + std::to_string(e.track) +
             "} ";
    return s;
}

}  // namespace

// At division 96 with no tempo event, a delta of 0x60 (96 ticks) lands at 500000 us. In the tempo
// case, a tempo of 1000000 us from tick 96 puts tick 192 at 500000 + 1000000 = 1500000. A tempo
// meta appears as status 0xFF with zero data. A note-on with velocity 0 is kept as 0x90.
TEST(MidiFileReader, HandMadeFiles) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<Ev> want;
    } cases[] = {
        {"running status, a note-off as note-on with velocity 0",
         Cat({Header(0, 1, 96), Track({0x00, 0x90, 60, 64, 0x60, 60, 0, 0x00, 62, 64, 0x60, 0x80, 62, 64,
                                       0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 0, 0x90, 60, 64, 0},
          {96, 500000, 0x90, 60, 0, 0},
          {96, 500000, 0x90, 62, 64, 0},
          {192, 1000000, 0x80, 62, 64, 0}}},
        {"tempo changes in track 0 time the notes of track 1",
         Cat({Header(1, 2, 96),
              Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us
                     0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us at 96
                     0x00, 0xFF, 0x2F, 0x00}),
              Track({0x00, 0x91, 60, 100, 0x60, 0x81, 60, 0, 0x60, 0x91, 61, 100, 0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 0, 0xFF, 0, 0, 0},
          {0, 0, 0x91, 60, 100, 1},
          {96, 500000, 0xFF, 0, 0, 0},
          {96, 500000, 0x81, 60, 0, 1},
          {192, 1500000, 0x91, 61, 100, 1}}},
        {"events on equal ticks in several tracks keep track order; meta and sysex skipped",
         Cat({Header(1, 3, 480),
              Track({0x00, 0xC0, 5, 0x00, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x83,
                     0x60, 0x90, 60, 1}),
              Track({0x00, 0xC1, 6, 0x83, 0x60, 0x91, 64, 2}),
              Track({0x00, 0xC2, 7, 0x83, 0x60, 0x92, 67, 3})}),
         {{0, 0, 0xC0, 5, 0, 0},
          {0, 0, 0xC1, 6, 0, 1},
          {0, 0, 0xC2, 7, 0, 2},
          {480, 500000, 0x90, 60, 1, 0},
          {480, 500000, 0x91, 64, 2, 1},
          {480, 500000, 0x92, 67, 3, 2}}},
        {"a chunk cut short: what is there is read, the cut event is not",
         Cat({Header(0, 1, 96), Track({0x00, 0x90, 60, 64, 0x10, 0x80, 60}, 200)}),
         {{0, 0, 0x90, 60, 64, 0}}},
        {"an unknown chunk before the track is passed over",
         Cat({Header(0, 1, 96), Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}, Track({0x00, 0xB0, 7, 100})}),
         {{0, 0, 0xB0, 7, 100, 0}}},
    };
    for (const auto& c : cases) {
        auto song = ReadMidiFile(c.file);
        ASSERT_TRUE(song) << c.what;
        EXPECT_EQ(Events(*song), c.want) << c.what << "\n got " << Show(Events(*song));
    }
}

// Each file must make ReadMidiFile return an empty result, not a partial song.
TEST(MidiFileReader, BrokenFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"data byte with the top bit set", Cat({Header(0, 1, 96), Track({0x00, 0x90, 0x80, 64})})},
        {"velocity with the top bit set", Cat({Header(0, 1, 96), Track({0x00, 0x90, 60, 0xC0})})},
        {"a system message in a track", Cat({Header(0, 1, 96), Track({0x00, 0xF2, 1, 2})})},
        {"ticks past any song",
         Cat({Header(0, 1, 96),
              Track({0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60,   1,    0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60,
                     1,    0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60,   1,    0x8F, 0xFF, 0xFF, 0x7F, 0x80,
                     60,   1,    0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60,   1,    0x8F, 0xFF, 0xFF, 0x7F,
                     0x80, 60,   1,    0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60,   1,    0x8F, 0xFF, 0xFF,
                     0x7F, 0x80, 60,   1,    0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60,   1})})},
        {"a slow tempo makes a song of days",
         Cat({Header(0, 1, 1),
              Track({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60, 1})})},
        {"SMPTE division", Cat({Header(0, 1, 0xE728), Track({0x00, 0x90, 60, 1})})},
        {"no header", Track({0x00, 0x90, 60, 1})},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadMidiFile(c.file)) << c.what;
}

// The song is built in memory. The 0x90 event whose data byte is 0xFF and the 0xF3 system message
// are not sent. Only the channel 16 note-on and its note-off reach the output, packed as status |
// data1 << 8 | data2 << 16.
TEST(MidiSequencer, BadDataBytesNeverIndexPastItsTables) {
    // A song built in memory, not read: the sequencer guards itself.
    MidiSong song;
    song.division = 96;
    song.events = {{0, 0, 0x90, 0xFF, 100, 0, 0},
                   {0, 0, 0x9F, 60, 100, 0, 0},
                   {0, 0, 0xF3, 1, 0, 0, 0},
                   {10, 10000, 0x8F, 60, 0, 0, 0}};
    song.lengthUs = 10000;
    MidiSequencer seq;
    seq.loop = false;
    seq.Load(song);
    RecordingMidiOut out;
    seq.Play(0);
    seq.Pump(100, &out);
    EXPECT_EQ(out.messages, (std::vector<std::uint32_t>{0x9F | 60 << 8 | 100 << 16, 0x8F | 60 << 8}));
}

// Each oversized number must end as an in-range MIDI value. An octave far up or down pins the note
// to 127 or 0, and o4 c stays at 60. Only the first case sets a velocity (v100); the others expect
// 127.
TEST(Mml2Midi, HostileNumbersAreClamped) {
    struct Case {
        const char* what;
        const char* mml;
        int note;  // of the first note
        int velocity;
    } cases[] = {
        {"huge octave", "A C1 @1 t120 v100 o99999999999 c4", 127, 100},
        {"huge octave steps", "A o4 >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> c4", 127, 127},
        {"octave far down", "A o0 <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< c4", 0, 127},
        {"huge length and velocity", "A v99999999999999999999 o4 c99999999999999999999", 60, 127},
        {"huge program and channel", "A C99999999999 @99999999999 o4 c", 60, 127},
        {"tiny and huge tempo", "A t0.0000001 t99999999999999 o4 c", 60, 127},
    };
    for (const auto& c : cases) {
        MmlConversion conv = MmlToMidi(c.mml);
        ASSERT_EQ(conv.parts.size(), 1u) << c.what;
        const MidiEvent* first = nullptr;
        for (const MidiEvent& e : conv.song.events) {
            EXPECT_GE(e.tick, 0) << c.what;
            // The mask ignores the channel, so the first note-on of any channel is found.
            if (!first && (e.status & 0xF0) == 0x90) first = &e;
        }
        ASSERT_NE(first, nullptr) << c.what;
        EXPECT_EQ(first->data1, c.note) << c.what;
        EXPECT_EQ(first->data2, c.velocity) << c.what;
        // Whatever the clamping produced must still pass the reader's own checks after writing.
        auto back = ReadMidiFile(WriteMidiFile(conv.song));
        ASSERT_TRUE(back) << c.what << ": our own file must read back";
    }
    // A slow part long enough to leave the file's tick range ends there.
    std::string slow = "A t1 o4";
    for (int i = 0; i < 3000; ++i) slow += " c1";
    MmlConversion conv = MmlToMidi(slow);
    EXPECT_GT(conv.parts[0].notes, 0);
    EXPECT_LT(conv.parts[0].notes, 3000);
    for (const MidiEvent& e : conv.song.events) EXPECT_LE(e.tick, 0x0FFFFFFF);
    EXPECT_TRUE(ReadMidiFile(WriteMidiFile(conv.song))) << "the longest part still reads back";
}

// Division 0x7FFF is the largest value that is not SMPTE. The text meta is not kept, so the read
// song has 3 events: the note-off comes two gaps after the note-on, and the writer must still
// produce a file that reads back the same.
TEST(MidiFileReader, WhatItReadsWritesBackWhole) {
    // Two gaps of 2^28 - 1 ticks around a text event: the note's own gap
    // from the event before it no longer fits one delta.
    const Bytes longGap = {0xFF, 0xFF, 0xFF, 0x7F};
    Bytes body{0x00, 0x90, 60, 1};
    body.insert(body.end(), longGap.begin(), longGap.end());
    body.insert(body.end(), {0xFF, 0x01, 0x01, 'x'});
    body.insert(body.end(), longGap.begin(), longGap.end());
    body.insert(body.end(), {0x80, 60, 0, 0x00, 0x90, 62, 1});
    Bytes file = Header(0, 1, 0x7FFF);
    // The body is under 256 bytes, so its length fits in the last length byte.
    file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(body.size())});
    file.insert(file.end(), body.begin(), body.end());
    auto song = ReadMidiFile(file);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 3u);
    auto back = ReadMidiFile(WriteMidiFile(*song));
    ASSERT_TRUE(back) << "our own file must read back";
    EXPECT_EQ(Events(*back), Events(*song));
}

// Each line becomes its own part, so 300 parts must be converted, written and read back with the
// same number of events.
TEST(Mml2Midi, ManyPartsReadBack) {
    // One part per line: more parts than any fixed track limit.
    std::string mml;
    for (int i = 0; i < 300; ++i) mml += "A o4 c\n";
    MmlConversion conv = MmlToMidi(mml);
    EXPECT_EQ(conv.parts.size(), 300u);
    auto back = ReadMidiFile(WriteMidiFile(conv.song));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->events.size(), conv.song.events.size());
}
