// The MIDI importer: Standard MIDI Files written here from bytes, turned into
// MLD files and read back by ParseMld as the import dialog reads them.
#include <gtest/gtest.h>

#include <cstdio>

#include "FormatsTestUtil.h"
#include "formats/MidiImport.h"
#include "formats/Mld.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Appends the low width bytes of v, most significant first; width 2 keeps only the low 16 bits.
void PutBe(Bytes& b, std::uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A file from its header values and the events of each track as hex text.
// An end-of-track event is added unless the track text has one.
Bytes Smf(int format, int division, const std::vector<std::string>& tracks) {
    // MThd with data length 6, then format, track count and division: 14 bytes in all, so the
    // first track chunk starts at offset 14.
    Bytes b = {'M', 'T', 'h', 'd'};
    PutBe(b, 6, 4);
    PutBe(b, static_cast<std::uint32_t>(format), 2);
    PutBe(b, static_cast<std::uint32_t>(tracks.size()), 2);
    PutBe(b, static_cast<std::uint32_t>(division), 2);
    for (const auto& t : tracks) {
        Bytes ev = HexBytes(t);
        // The search is on the hex text, so an end-of-track counts only when written as "FF 2F 00"
        // with single spaces; otherwise a zero delta and FF 2F 00 are appended.
        if (t.find("FF 2F 00") == std::string::npos) ev.insert(ev.end(), {0x00, 0xFF, 0x2F, 0x00});
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        // The MTrk length counts the event bytes, any appended end-of-track included.
        PutBe(b, static_cast<std::uint32_t>(ev.size()), 4);
        b.insert(b.end(), ev.begin(), ev.end());
    }
    return b;
}

// 100 bpm: 600000 microseconds a quarter.
const std::string kTempo100 = "00 FF 51 03 09 27 C0 ";
// A zero delta and a name meta event (FF 03) of two bytes, which the cases expect back as the
// title AB.
const std::string kNameAB = "00 FF 03 02 41 42 ";

struct PartRead {
    std::string text;
    std::optional<int> tempo;
    std::optional<std::u16string> title;
    std::optional<int> program;
};

// Parts are read from 0 upward until ParseMld first refuses one, trying at most kMldMaxParts.
std::vector<PartRead> ReadParts(const Bytes& mld) {
    std::vector<PartRead> parts;
    for (int p = 0; p < kMldMaxParts; ++p) {
        const FormatMelody m = ParseMld(mld, p);
        if (!m.ok) break;
        parts.push_back({Utf8(m.text), m.tempo, m.title, m.program});
    }
    return parts;
}

}  // namespace

// Every file that imports: the parts ParseMld reads back, with tempo and title.
TEST(FormatsMidiImport, FilesThatImport) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> parts;
        int tempo;
        std::u16string title;  // empty: the MLD carries none
    };
    // Deltas are variable length, seven bits a byte with the high bit on every byte but the last:
    // 83 10 is 3 × 128 + 16 = 400 ticks, and 82 2C is 2 × 128 + 44 = 300, past the 255 one note
    // can carry.
    const std::vector<Case> cases = {
        {"format 0, two quarters at 100 bpm named AB",
         Smf(0, 480, {kNameAB + kTempo100 + "00 90 48 64 83 60 80 48 40 00 90 4A 64 83 60 80 4A 40"}),
         {"C中ド C中レ "},
         100,
         u"AB"},
        {"no tempo event: 120; no name: no title",
         Smf(0, 96, {"00 90 48 64 60 80 48 00"}),
         {"C中ド "},
         120,
         u""},
        {"format 1: two melodic tracks and drums give two parts, first note first",
         Smf(1, 96,
             {kNameAB + kTempo100,
              "60 91 4C 64 60 81 4C 00",             // channel 2 starts on beat 2
              "00 99 24 64 60 89 24 00",             // drums on channel 10
              "00 C0 28 00 90 48 64 60 80 48 00"}),  // channel 1, violin, beat 1
         {"C中ド ", "H C中ミ "},
         100,
         u"AB"},
        {"running status, note-on with velocity 0 as the note-off",
         Smf(0, 96, {"00 90 48 64 60 48 00 00 4A 64 60 4A 00"}),
         {"C中ド C中レ "},
         120,
         u""},
        {"a gap of 400 ticks (at 48 a quarter) becomes rests",
         Smf(0, 48, {"00 90 48 64 30 80 48 00 83 10 90 4A 64 30 80 4A 00"}),
         {"C中ド F F J C中レ "},
         120,
         u""},
        {"a note longer than 255 ticks is carried as two",
         Smf(0, 48, {"00 90 48 64 82 2C 80 48 00"}),
         {"A中ド B中ド "},
         120,
         u""},
        {"a chord on one channel keeps its highest note; a note ends where the next begins",
         Smf(0, 96,
             {"00 90 43 64 00 90 48 64 00 90 40 64 30 90 4A 64 30 80 43 00 00 80 48 00 00 80 40 00 "
              "00 80 4A 00"}),
         {"D中ド D中レ "},
         120,
         u""},
        {"pitches outside 低ド .. 高シ fold by octaves",
         Smf(0, 96,
             {"00 90 48 64 60 80 48 00 00 90 4A 64 60 80 4A 00 00 90 5F 64 60 80 5F 00 "
              "00 90 3B 64 60 80 3B 00 00 90 60 64 60 80 60 00"}),
         {"C中ド C中レ C高シ C低シ C高ド "},
         120,
         u""},
        {"running status goes on after a meta event",
         Smf(0, 96, {"00 90 48 64 60 48 00 00 FF 01 01 78 00 4A 64 60 4A 00"}),
         {"C中ド C中レ "},
         120,
         u""},
        {"sysex, other meta events, controllers and an alien chunk are passed over",
         [] {
             // The header is 14 bytes long, so inserting at 14 puts a chunk of unknown type and
             // length 2 between MThd and the only MTrk.
             Bytes f = Smf(0, 96,
                           {"00 F0 03 7E 7F F7 00 FF 01 02 68 69 00 B0 07 64 00 E0 00 40 00 D0 30 "
                            "00 A0 48 10 00 90 48 64 60 80 48 00"});
             const Bytes alien = HexBytes("58 58 58 58 00 00 00 02 01 02");
             f.insert(f.begin() + 14, alien.begin(), alien.end());  // before the track
             return f;
         }(),
         {"C中ド "},
         120,
         u""},
        {"padding after the declared tracks is passed over",
         [] {
             Bytes f = Smf(0, 96, {"00 90 48 64 60 80 48 00"});
             // Three zero bytes follow the last track, too few for a chunk header.
             f.insert(f.end(), {0, 0, 0});
             return f;
         }(),
         {"C中ド "},
         120,
         u""},
        {"the first tempo of all tracks is the song's",
         Smf(1, 96, {"60 FF 51 03 09 27 C0", "00 FF 51 03 07 53 00 00 90 48 64 60 80 48 00"}),
         {"C中ド "},
         125,
         u""},
        {"five melodic channels: the first four by their first note",
         Smf(0, 96,
             {"00 94 48 64 00 93 4A 64 00 92 4C 64 00 91 4D 64 10 90 4F 64 50 84 48 00 00 83 4A 00 "
              "00 82 4C 00 00 81 4D 00 00 80 4F 00"}),
         {"C中フ ", "C中ミ ", "C中レ ", "C中ド "},
         120,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiImportResult r = MidiImport(c.file);
        // A refused file is reported with its message and skipped, as it has no MLD to compare.
        if (!r.ok) {
            ADD_FAILURE() << Utf8(r.message);
            continue;
        }
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(r.parts, static_cast<int>(c.parts.size()));
        const auto got = ReadParts(r.mld);
        EXPECT_EQ(got.size(), c.parts.size());
        // Only indices both vectors have are compared, so a wrong part count fails the size check
        // without reading past either.
        for (std::size_t p = 0; p < std::min(got.size(), c.parts.size()); ++p) {
            EXPECT_EQ(got[p].text, c.parts[p]) << "part " << p;
            EXPECT_EQ(got[p].tempo, c.tempo);
            // An empty expected title means the MLD carries no title, not an empty one.
            if (c.title.empty())
                EXPECT_FALSE(got[p].title.has_value());
            else
                EXPECT_EQ(got[p].title, c.title);
        }
    }
}

// The program change of a channel becomes its part's timbre.
TEST(FormatsMidiImport, ProgramChangeGivesTheTimbre) {
    // Channel 2 takes program 5 and its note starts at tick 0; channel 1 takes program 71 (47 hex)
    // and its note starts at tick 16, so channel 2 is part 0.
    const Bytes f = Smf(1, 96, {"00 C1 05 00 91 48 64 60 81 48 00", "00 C0 47 10 90 4C 64 60 80 4C 00"});
    const MidiImportResult r = MidiImport(f);
    ASSERT_TRUE(r.ok);
    const auto got = ReadParts(r.mld);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].program, 5);
    EXPECT_EQ(got[1].program, 71);  // above 63: through the bank event
}

// Files that give a message and nothing else.
TEST(FormatsMidiImport, FilesRefusedWithAMessage) {
    const Bytes good = Smf(0, 96, {"00 90 48 64 60 80 48 00"});
    // The good file is 14 header bytes, 8 bytes of MTrk type and length, and 12 event bytes;
    // cut(n) keeps the first n.
    auto cut = [&](std::size_t n) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    };
    Bytes smpte = good;
    // Bytes 12 and 13 are the division; with the high bit set it is SMPTE timing, not ticks a
    // quarter.
    smpte[12] = 0xE7;  // -25 frames a second
    smpte[13] = 0x28;
    Bytes noRunning = Smf(0, 96, {"00 48 64 60 80 48 00"});
    Bytes longLength = good;
    // Byte 21 is the low byte of the MTrk length, so the track claims 127 bytes where 12 exist.
    longLength[21] = 0x7F;  // MTrk length beyond the file
    // In the sysex case the bytes after F0 01 F7 are 00 4A 64, data with no status to run on. In
    // the meta case FF 03 40 declares 64 bytes where one follows. FF FF FF FF 7F is a delta one
    // byte longer than four.
    const struct {
        const char* name;
        Bytes file;
        const char16_t* message;
    } cases[] = {
        {"empty", {}, kMidiNotSmf},
        {"not a MIDI file", HexBytes("52 49 46 46 00 00 00 04 57 41 56 45"), kMidiNotSmf},
        {"format 2", Smf(2, 96, {"00 90 48 64 60 80 48 00"}), kMidiFormat2},
        {"SMPTE division", smpte, kMidiSmpte},
        {"division 0", Smf(0, 0, {"00 90 48 64 60 80 48 00"}), kMidiBroken},
        {"truncated header", cut(12), kMidiBroken},
        {"truncated track chunk", cut(good.size() - 3), kMidiBroken},
        {"track length past the file", longLength, kMidiBroken},
        {"data byte without running status", noRunning, kMidiBroken},
        {"a sysex message ends running status", Smf(0, 96, {"00 90 48 64 60 48 00 00 F0 01 F7 00 4A 64"}),
         kMidiBroken},
        {"meta event longer than its chunk", Smf(0, 96, {"00 FF 03 40 41"}), kMidiBroken},
        {"delta of five bytes", Smf(0, 96, {"FF FF FF FF 7F 90 48 64"}), kMidiBroken},
        {"only drums", Smf(0, 96, {"00 99 24 64 60 89 24 00"}), kMidiNoNotes},
        {"no notes", Smf(1, 96, {kTempo100}), kMidiNoNotes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiImportResult r = MidiImport(c.file);
        EXPECT_FALSE(r.ok);
        // A refused file gives no MLD bytes and no parts, only the message.
        EXPECT_TRUE(r.mld.empty());
        EXPECT_EQ(r.parts, 0);
        EXPECT_EQ(r.message, c.message);
    }
}

// Outside data cannot make the file grow without bound: a note held for an
// hour and a note after a huge pause stay inside a thousand bars.
TEST(FormatsMidiImport, LongTimesStayBounded) {
    // Division 1 makes a tick a quarter note. 8F FF FF 7F is 15 × 2²¹ + 2²¹ − 1 = 33554431 ticks:
    // once before the second note starts, and once more before both notes end.
    const Bytes f = Smf(0, 1, {"00 90 48 64 8F FF FF 7F 90 4A 64 8F FF FF 7F 80 48 00 00 80 4A 00"});
    const MidiImportResult r = MidiImport(f);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(r.mld.size(), 10000u);
    const auto got = ReadParts(r.mld);
    ASSERT_EQ(got.size(), 1u);
    // rfind from position 0 tests that the text begins with a whole note.
    EXPECT_EQ(got[0].text.rfind("A中ド ", 0), 0u);
}

// The codes fit MIDI key minus 45, moved by whole octaves into 15..50: 60 is 15 and 95 is 50; 59
// gives 14 and folds up to 26; 96 gives 51 and folds down to 39; 0 rises five octaves to 15 and
// 127 drops three to 46.
TEST(FormatsMidiImport, PitchFolding) {
    const struct {
        int midi, code;
    } cases[] = {{60, 15}, {95, 50}, {72, 27}, {59, 26}, {0, 15}, {127, 46}, {96, 39}, {48, 15}};
    for (const auto& c : cases) EXPECT_EQ(MidiPitchCode(c.midi), c.code) << "MIDI " << c.midi;
}

// The melody moves by whole octaves so that most notes fall in 中 and 高
// (which every family plays): a MIDI file's middle C (60) is 低ド as the
// program sounds it, so a melody around it goes up an octave.
TEST(FormatsMidiImport, MelodyMovesIntoTheMiddleAndHighOctaves) {
    // A track of quarter notes at division 96 (delta 60 hex), each struck with velocity 100 (64
    // hex) and released before the next.
    auto notes = [](std::initializer_list<int> keys) {
        std::string t;
        for (int k : keys) {
            char b[64];
            std::snprintf(b, sizeof b, "00 90 %02X 64 60 80 %02X 00 ", k, k);
            t += b;
        }
        return t;
    };
    const struct {
        const char* name;
        std::string track;
        int shift;
        const char* text;
    } cases[] = {
        {"C4 .. C5 goes up one", notes({60, 62, 64, 65, 67, 69, 71, 72}), 1,
         "C中ド C中レ C中ミ C中フ C中ソ C中ラ C中シ C高ド "},
        {"C5 .. B6 stays", notes({72, 76, 79, 84, 95}), 0, "C中ド C中ミ C中ソ C高ド C高シ "},
        {"C7 .. G7 goes down one", notes({96, 100, 103}), -1, "C高ド C高ミ C高ソ "},
        {"C2 .. E2 goes up three", notes({36, 40}), 3, "C中ド C中ミ "},
        {"the most notes decide: two low, one high", notes({48, 50, 88}), 2, "C中ド C中レ C高ミ "},
        {"equal in 中 and 高: the move that folds fewer notes", notes({60, 84}), 0, "C低ド C高ド "},
        {"equal every way: up rather than down", notes({60, 96}), 1, "C中ド C高ド "},
        {"equal but the size: the smaller move", notes({72, 108}), 0, "C中ド C高ド "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiImportResult r = MidiImport(Smf(0, 96, {c.track}));
        ASSERT_TRUE(r.ok) << Utf8(r.message);
        // octaveShift is how many octaves the importer moved every note; the text shows the notes
        // after that move and any folding.
        EXPECT_EQ(r.octaveShift, c.shift);
        const auto got = ReadParts(r.mld);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.text);
    }
    // All parts move together, so a bass keeps its place under the tune.
    const MidiImportResult two = MidiImport(
        Smf(1, 96, {"00 90 3C 64 60 80 3C 00 00 90 3E 64 60 80 3E 00", "00 91 30 64 60 81 30 00"}));
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.octaveShift, 2);
    const auto parts = ReadParts(two.mld);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, "C高ド C高レ ");
    EXPECT_EQ(parts[1].text, "C中ド ");
}
