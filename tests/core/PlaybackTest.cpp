/*
 * Tests the playback and conversion core with fixed numbers. LivePlayer walks note text one token
 * per Tick; each Tick returns the wait in ms before the next one and sends MIDI messages to a
 * recording output. MmlToMidi builds a song from MML part lines, and several tests compare timings
 * after a WriteMidiFile/ReadMidiFile round trip, so they check the writer and the reader together.
 * MidiSequencer is driven by clock times the caller passes in. ChordScore turns chord parts into
 * MML lines. DeadlineChain anchors each wait to the previous deadline.
 */
#include <gtest/gtest.h>

#include "songstore/LivePlayer.h"
#include "songstore/Mml2Midi.h"
#include "songstore/MidiFile.h"
#include "shell/Tempo.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

namespace {
// The outcome of one Tick: the interval it returned and the last message it sent, with 0 standing
// for none.
struct Step {
    long interval;
    std::uint32_t msg;  // 0: no message on this tick
};

// All ticks share one recording output. The message count is compared before and after each tick,
// so a silent tick records 0 instead of repeating the previous message. Only the last message of a
// tick is kept.
std::vector<Step> RunTicks(LivePlayer& p, int ticks) {
    std::vector<Step> out;
    RecordingMidiOut midi;
    for (int i = 0; i < ticks; ++i) {
        size_t before = midi.messages.size();
        long iv = p.Tick(&midi, 0);
        out.push_back({iv, midi.messages.size() > before ? midi.messages.back() : 0});
    }
    return out;
}
}  // namespace

TEST(LivePlayer, TickSequenceWithTieSharpAndRest) {
    // quarter 中ド tied twice, eighth 中フ#, quarter rest, at U = 0.15 s, T = 15
    std::u16string text = u"C中ド ^ ^ D中フ# H ";
    LivePlayer p;
    // Uses caret 0, a unit of 0.15 s and reference 15. At reference 15 IntervalFor keeps the
    // nominal length, as the check of 0.6 s giving 600 ms below shows.
    ASSERT_TRUE(p.Start(text, 0, 0.15, 15));
    EXPECT_EQ(p.Interval(), 150);  // the first token is read at the next tick
    // Each sounding token is followed by a 1 ms tick that sends its note-off before the next token
    // is read. The eighth D is 2 units, so 300 ms, and the quarter rest H is 4 units, so 600 ms.
    // Key 78 is 72 + 6, the sharp フ.
    const std::vector<Step> want = {
        {1800, MidiNoteOn(72)},                          // 3 x 4 x 0.15 s
        {1, MidiNoteOff(72)},   {300, MidiNoteOn(78)},   // 2 x 0.15 s
        {1, MidiNoteOff(78)},   {600, MidiNoteOff(78)},  // a rest sends a note-off for the last pitch read
        {1, MidiNoteOff(78)},   {1800, MidiNoteOn(72)},  // wraps to the first token
    };
    // Runs exactly as many ticks as there are expected steps, so the last step checks the wrap
    // back to the first note.
    auto got = RunTicks(p, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].interval, want[i].interval) << "tick " << i;
        EXPECT_EQ(got[i].msg, want[i].msg) << "tick " << i;
    }
}

// Each case starts a fresh player and checks only the first message it sends.
TEST(LivePlayer, StartPointsAndStops) {
    struct Case {
        const char* name;
        std::u16string text;
        int caret;
        std::uint32_t firstMsg;
    };
    // Caret 10 is the length of its text, so reading wraps to the start. Caret 4 lands on the
    // first "^", and the ties are skipped to reach 中レ (74). Before any note has been read, a rest
    // sends a note-off for pitch 60.
    const Case cases[] = {
        {"caret at end wraps", u"C中ド D中レ ", 10, MidiNoteOn(72)},
        {"caret on ties skips them", u"C中ド ^ ^ D中レ ", 4, MidiNoteOn(74)},
        {"leading rest is silence", u"H C中ド ", 0, MidiNoteOff(60)},
    };
    for (const Case& c : cases) {
        LivePlayer p;
        ASSERT_TRUE(p.Start(c.text, c.caret, 0.15, 15)) << c.name;
        RecordingMidiOut midi;
        p.Tick(&midi, 0);
        ASSERT_EQ(midi.messages.size(), 1u) << c.name;
        EXPECT_EQ(midi.messages[0], c.firstMsg) << c.name;
    }
    // Empty text gives Start nothing to play: it fails and the player stays stopped.
    LivePlayer empty;
    EXPECT_FALSE(empty.Start(u"", 0, 0.15, 15));
    EXPECT_FALSE(empty.Playing());
}

TEST(LivePlayer, StopSwitchesTheSoundingNoteOff) {
    std::u16string text = u"A中ド ";
    LivePlayer p;
    p.Start(text, 0, 0.15, 15);
    RecordingMidiOut midi;
    p.Tick(&midi, 0);
    // Stop sends a note-off for the pitch whose note-on went out and clears the gPlayNoteOn flag.
    p.Stop(&midi);
    EXPECT_EQ(midi.messages, (std::vector<std::uint32_t>{MidiNoteOn(72), MidiNoteOff(72)}));
    EXPECT_FALSE(p.gPlayNoteOn);
}

TEST(LivePlayer, IntervalsNeverDivideByZeroNorStall) {
    // References 21 and 22 make 21 − K zero or negative in the divisor, and -3 and 100 lie outside
    // 0..20. IntervalFor still returns at least 1 ms for all of them.
    for (int kt : {21, 22, -3, 100}) EXPECT_GE(LivePlayer::IntervalFor(0.15, kt), 1) << kt;
    EXPECT_EQ(LivePlayer::IntervalFor(0.6, 15), 600);
    // a dotted triplet has a length; a stray tie token moves on after 1 ms
    std::u16string text = u"^ 2.中ド ";
    LivePlayer p;
    p.Start(text, 0, 0.15, 15);
    p.reader.gTextPos = 1;
    RecordingMidiOut midi;
    // The stray tie sends nothing and waits only 1 ms.
    EXPECT_EQ(p.Tick(&midi, 0), 1);
    EXPECT_TRUE(midi.messages.empty());
    // The dotted triplet 2. lasts 4 units, here 0.6 s, so the wait is IntervalFor(0.6, 15) = 600
    // ms.
    EXPECT_EQ(p.Tick(&midi, 0), LivePlayer::IntervalFor(4 * 0.15, 15));
    EXPECT_EQ(midi.messages.back(), MidiNoteOn(72));
}

// A quarter note at tempo 120 lasts 500 ms at the default reference, as the
// chord preview's MIDI file plays it; other references keep their old ratio
// to the default (the intervals were six sevenths of the nominal length).
TEST(LivePlayer, DefaultReferenceKeepsTheSongsTempo) {
    // Four units at tempo 120 make one quarter note. At reference 15 it must come out at 500 ms.
    const double quarterAt120 = 4 * CalcTenpoUnit(120, 40);
    struct Case {
        int kt;
        long ms;
    };
    const Case cases[] = {
        {15, 500},
        {0, 557},   // 500 x (7/6) / (22/21)
        {10, 535},  // 500 x (7/6) / (12/11)
        {20, 292},  // 500 x (7/6) / 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(LivePlayer::IntervalFor(quarterAt120, c.kt), c.ms) << "reference " << c.kt;
    // At K = 15 the ratio is (7/6) / (1 + 1/6) = 1, so 1 s maps to 1000 ms. Every other reference
    // from 0 to 20 must match its ratio within 1 ms.
    for (int kt = 0; kt <= 20; ++kt) {
        // the divisor 1 + 1 / (21 - K) over its value at 15
        const double oldRatio = (7.0 / 6.0) / (1.0 + 1.0 / (21.0 - kt));
        EXPECT_NEAR(LivePlayer::IntervalFor(1.0, kt) / 1000.0, oldRatio, 0.001) << "reference " << kt;
    }
    // The preview's MIDI file of the same quarter note.
    MmlConversion conv = MmlToMidi("A C1 @1 t120 v127 o5 c4\r\n");
    auto song = ReadMidiFile(WriteMidiFile(conv.song));
    ASSERT_TRUE(song.has_value());
    // The MIDI file's length in ms must equal the live interval for the same quarter note.
    EXPECT_EQ(song->lengthUs / 1000, LivePlayer::IntervalFor(quarterAt120, 15));
}

TEST(Mml2Midi, TwoPartsKeepTheirNotesAndTempos) {
    const std::string mml =
        "A C1 @1 t120 v127 o5 c4 <c4 >>c8.\r\n"
        "B C2 @67 t60 v127 o5 d4 r4 f+4\r\n";
    MmlConversion conv = MmlToMidi(mml);
    ASSERT_EQ(conv.parts.size(), 2u);
    // @67 is stored as program 66, one less than the number written.
    EXPECT_EQ(conv.parts[1].program, 66);
    EXPECT_DOUBLE_EQ(conv.parts[1].tempo, 60);

    auto song = ReadMidiFile(WriteMidiFile(conv.song));
    ASSERT_TRUE(song.has_value());
    struct Note {
        int ch, note;
        std::int64_t onMs, offMs;
    };
    std::vector<Note> notes;
    // Pairs each note-on (0x9n) with the first later note-off (0x8n) on the same channel and key.
    // The resulting notes are listed in the order of their note-ons.
    for (size_t i = 0; i < song->events.size(); ++i) {
        const MidiEvent& e = song->events[i];
        if ((e.status & 0xF0) != 0x90) continue;
        for (size_t j = i + 1; j < song->events.size(); ++j) {
            const MidiEvent& f = song->events[j];
            if ((f.status & 0xF0) == 0x80 && (f.status & 0x0F) == (e.status & 0x0F) && f.data1 == e.data1) {
                notes.push_back({e.status & 0x0F, e.data1, e.timeUs / 1000, f.timeUs / 1000});
                break;
            }
        }
    }
    // part A at 120: a quarter is 500 ms; part B at 60: 1000 ms
    const std::vector<Note> want = {
        {0, 72, 0, 500}, {1, 74, 0, 1000}, {0, 60, 500, 1000}, {0, 84, 1000, 1375}, {1, 78, 2000, 3000},
    };
    ASSERT_EQ(notes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(notes[i].ch, want[i].ch) << i;
        EXPECT_EQ(notes[i].note, want[i].note) << i;
        EXPECT_EQ(notes[i].onMs, want[i].onMs) << i;
        EXPECT_EQ(notes[i].offMs, want[i].offMs) << i;
    }
}

TEST(Mml2Midi, NoPartOnTheDrumChannelAndEmptyScore) {
    // Channel 9 is the zero-based General MIDI drum channel, and none of the 26 parts may be given
    // it.
    for (int i = 0; i < 26; ++i) EXPECT_NE(PartMidiChannel(i), 9) << i;
    MmlConversion empty = MmlToMidi("");
    EXPECT_TRUE(empty.parts.empty());
    auto song = ReadMidiFile(WriteMidiFile(empty.song));
    ASSERT_TRUE(song.has_value());
    // An empty score still writes a readable file, with zero parts and zero length.
    EXPECT_EQ(song->lengthUs, 0);
}

TEST(MidiFile, RejectsBrokenFiles) {
    EXPECT_FALSE(ReadMidiFile(Bytes{}).has_value());
    EXPECT_FALSE(ReadMidiFile(Bytes{'M', 'T', 'h', 'd', 0, 0}).has_value());
    Bytes good = WriteMidiFile(MmlToMidi("A C1 @1 t120 v127 o5 c4 d4\r\n").song);
    // Cuts start at 14 bytes and grow in steps of 3. The result is ignored because the read only
    // has to return.
    for (size_t cut = 14; cut < good.size(); cut += 3) {
        Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
        ReadMidiFile(part);  // must not crash on a truncated file
    }
}

TEST(MidiSequencer, PlaysLoopsSeeksAndStops) {
    MidiSequencer seq;
    seq.Load(MmlToMidi("A C1 @1 t120 v127 o5 c4 d4\r\n").song);
    EXPECT_EQ(seq.LengthMs(), 1000);
    RecordingMidiOut out;
    seq.Play(0);
    seq.Pump(0, &out);
    EXPECT_EQ(out.messages.size(), 2u);  // program change, c on
    seq.Pump(600, &out);                 // c off, d on
    // The low byte holds the status and the next byte the key: 0x4A90 is a note-on for 74 (d), and
    // 0x48 below is 72 (c).
    EXPECT_EQ(out.messages.back() & 0xFFFF, 0x4A90u);
    // Two quarters at 120 make 1000 ms, so this time reaches the end and playback starts over
    // instead of stopping.
    seq.Pump(1000, &out);  // end: d off, loops
    EXPECT_TRUE(seq.Playing());
    seq.Pump(1001, &out);
    EXPECT_EQ(out.messages.back() & 0xFFFF, 0x4890u) << "looped to the first note";
    seq.Stop(1100, &out);
    EXPECT_EQ(out.messages.back() & 0xFFFF, 0x4880u) << "stop switches the note off";
    // After Stop at 1100 the position stays frozen at 100 ms, whatever the clock says.
    EXPECT_EQ(seq.PositionMs(5000), 100);
    seq.Seek(500, 5000, &out);
    seq.Play(6000);
    out.messages.clear();
    seq.Pump(6000, &out);
    // Resuming at 500 ms first switches off the c that Seek cut, then turns d on.
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0] & 0xFFFF, 0x4880u);
    EXPECT_EQ(out.messages[1] & 0xFFFF, 0x4A90u) << "resumes at the seek position";
}

#include "songstore/ChordScore.h"

TEST(ChordScore, PartLines) {
    struct Case {
        const char* name;
        ChordPart part;
        std::string want;
    };
    // The fields go index, tempo, program offset, text, merge. Index 1 gives "B C2", and offset 7
    // gives @8. Tempo 0 and tempo 1e9 both fall back to t120. With merging on, same-pitch runs add
    // up: three eighths make c4. and two quarters make c2, and each merged token leaves its blank
    // behind. Two wholes would exceed a whole, so they stay apart.
    const Case cases[] = {
        {"first part", {0, 120, 0, u"C中ド ", false}, "A C1 @1 t120 v127 o5 c4"},
        {"second part", {1, 120, 0, u"C中レ ", false}, "B C2 @1 t120 v127 o5 d4"},
        {"octave changes", {0, 100, 7, u"C低ド C高ド C中ド ", false}, "A C1 @8 t100 v127 o5 <c4 >>c4 <c4"},
        {"dotted sharp and rest",
         {0, 93.75, 0, u"D.中フ# G. ] _ ` ", false},
         "A C1 @1 t93.75 v127 o5 f+8. r2. r12 r12 r24"},
        {"tie does not lengthen", {0, 120, 0, u"C中ド ^ ", false}, "A C1 @1 t120 v127 o5 c4"},
        {"no tempo plays at the default", {0, 0, 0, u"", false}, "A C1 @1 t120 v127 o5"},
        {"a tempo out of range too", {0, 1e9, 0, u"", false}, "A C1 @1 t120 v127 o5"},
        {"three eighths merge", {0, 120, 0, u"D中ド D中ド D中ド ", true}, "A C1 @1 t120 v127 o5   c4."},
        {"different names do not merge", {0, 120, 0, u"D中ド D中レ ", true}, "A C1 @1 t120 v127 o5 c8 d8"},
        {"four sixteenths merge",
         {0, 120, 0, u"E中ミ E中ミ E中ミ E中ミ ", true},
         "A C1 @1 t120 v127 o5    e4"},
        {"a rest ends a run", {0, 120, 0, u"D中ド I D中ド ", true}, "A C1 @1 t120 v127 o5 c8 r8 c8"},
        {"quarters keep their sum", {0, 120, 0, u"C中ド C中ド ", true}, "A C1 @1 t120 v127 o5  c2"},
        {"no merge past a whole", {0, 120, 0, u"A中ド A中ド ", true}, "A C1 @1 t120 v127 o5 c1 c1"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeChordPartLine(c.part), c.want) << c.name;
    // Every line, the last one included, ends with \r\n.
    EXPECT_EQ(MakeChordMml({{0, 120, 0, u"C中ド ", false}, {2, 60, 1, u"", false}}),
              "A C1 @1 t120 v127 o5 c4\r\nC C3 @2 t60 v127 o5\r\n");
}

TEST(ChordScore, ScoreConvertsToMidi) {
    std::string mml = MakeChordMml({{0, 120, 0, u"C中ド ", false}, {1, 120, 0, u"C中レ ", false}});
    MmlConversion conv = MmlToMidi(mml);
    ASSERT_EQ(conv.parts.size(), 2u);
    EXPECT_EQ(conv.parts[0].notes, 1);
    // The two parts sound together, so the song lasts one quarter at 120, which is 500000 µs.
    EXPECT_EQ(conv.song.lengthUs, 500000);
}

#include "platform/Ustr.h"
#include "shell/SettingsLists.h"

// A song's stored tempo (quarters per minute, 60 / unit / 4) reaches the score
// as stored, and the MIDI file plays one sixteenth in the unit the song was
// written at: the tempo and note pairs of the settings, fast ones included.
TEST(ChordScore, StoredTempoPlaysAtTheSongsSpeed) {
    struct Case {
        int tempo;
        const char16_t* note;
        const char* header;  // what the score's header says
    };
    // The header tempo counts quarters. Tempo 100 counted in eighths gives t50, and 40 counted in
    // dotted wholes (6 quarters) gives t240.
    const Case cases[] = {
        {100, u"C", "A C1 @1 t100 v127 o5"},   {150, u"C", "A C1 @1 t150 v127 o5"},
        {100, u"D", "A C1 @1 t50 v127 o5"},    {40, u"A.", "A C1 @1 t240 v127 o5"},
        {240, u"E", "A C1 @1 t60 v127 o5"},    {100, u"E", "A C1 @1 t25 v127 o5"},
        {240, u"A.", "A C1 @1 t1440 v127 o5"},  // tempo 240 counted in dotted wholes
        {90, u"A.", "A C1 @1 t540 v127 o5"},   {240, u"A", "A C1 @1 t960 v127 o5"},
    };
    for (const Case& c : cases) {
        // Looks up the note code's data value in the settings list, then derives the unit in
        // seconds for this tempo.
        const int data = OnpuList()[static_cast<size_t>(FindListText(OnpuList(), c.note))].data;
        const double unit = CalcTenpoUnit(c.tempo, data);
        const std::string line =
            MakeChordPartLine({0, StoredTempo(c.tempo, data), 0, u"E中ド E中レ ", false});
        EXPECT_EQ(line, std::string(c.header) + " c16 d16") << c.tempo << " " << ToUtf8(c.note);
        // Two sixteenths must last 2 units in the file, within one tick: 500000 / 960 ≈ 521 µs.
        MmlConversion conv = MmlToMidi(line + "\r\n");
        auto song = ReadMidiFile(WriteMidiFile(conv.song));
        ASSERT_TRUE(song.has_value());
        // two sixteenths; one tick of the file (960 a quarter at 120) is the rounding allowed
        EXPECT_NEAR(static_cast<double>(song->lengthUs), 2 * unit * 1e6, 500000.0 / 960)
            << c.tempo << " " << ToUtf8(c.note);
    }
}

#include "platform/Clock.h"

TEST(DeadlineChain, WaitsDoNotPileUpLatency) {
    DeadlineChain chain;
    chain.Reset(0);
    // Next(wait, now) measures from the previous deadline, not from now. From 0 the deadline
    // becomes 100. Asking for 1 ms at 103 gives deadline 101, already past, so 0. Asking for 100
    // ms at 104 gives deadline 201, so 97.
    EXPECT_EQ(chain.Next(100, 0), 100);
    EXPECT_EQ(chain.Next(1, 103), 0) << "late by 3 ms: the next wait is shortened";
    EXPECT_EQ(chain.Next(100, 104), 97);
    EXPECT_EQ(chain.Next(100, 5000), 100) << "after a stall the chain restarts from now";
}
