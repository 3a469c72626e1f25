// The Type-AD and Type-AC receivers over a scripted port on a fake clock:
// songs split over reads, titles, tempo codes, parts, and streams that stop
// short of what their header promises.
#include <gtest/gtest.h>

#include <random>

#include "CableTestSupport.h"
#include "HandsetData.h"
#include "cable/TransferAD_AC.h"
#include "codecs/TypeAC.h"
#include "codecs/TypeAD.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"

namespace fonel {
namespace {

using namespace test;

// Each test builds its own fixture. The fake clock drives the scripted port. The link opens that
// port at construction, so a receiver can read at once. Nothing is shared between cases, because
// every loop body makes a fresh fixture.
struct RecvFixture {
    FakeClock clock;
    ScriptedSerialPort port{clock};
    CommLog log;
    // Link timings are scaled by 0.1, so a receiver's wait for silence passes in little fake time.
    // The short-stream test relies on this when it holds the clock to at most 1000 after a
    // timeout.
    CommTiming timing = CommTiming{}.Scaled(0.1);
    CommLink link{port, clock, log, timing};
    CommRecord rec;
    RecvFixture() {
        link.OpenPort("/dev/ttyS0", u"9600,E,8,1");
        // The log is cleared after opening, so Log() and TimedOut() see only what the receiver
        // under test wrote.
        log.LogClr();
    }
    // The stream arrives in pieces of at most `piece` bytes, 5 ms apart.
    void Arrive(const Bytes& s, std::size_t piece) {
        // The first piece lands 5 ms after now, and each later piece 5 ms after the one before.
        // For example, 10 bytes in pieces of 4 arrive as bytes 0–3 at now+5, 4–7 at now+10 and 8–9
        // at now+15.
        std::int64_t at = clock.now + 5;
        for (std::size_t i = 0; i < s.size(); i += piece, at += 5)
            port.ArriveAt(at, Bytes(s.begin() + static_cast<long>(i),
                                    s.begin() + static_cast<long>(std::min(s.size(), i + piece))));
    }
    // Log gives the log as UTF-8 so failure messages can print it. TimedOut looks for the timeout
    // line anywhere in the log.
    std::string Log() const { return ToUtf8(log.Text()); }
    bool TimedOut() const { return log.Text().find(kTimeOutLine) != std::u16string::npos; }
};

// Converts note text to UTF-8 so that a failing EXPECT_EQ shows readable strings.
std::string Str(const std::u16string& s) { return ToUtf8(s); }

// What the handsets send, from their own layouts.
Bytes ADEvents(std::u16string_view text) { return hs::EventsAD(hs::ParseTune(text)); }
// Drops the last `cut` bytes of the stream to make a short one. The cut is capped at the stream's
// size, so a cut that is too large leaves an empty stream instead of erasing before begin().
Bytes ADSong(std::u16string_view title, int tempoCode, const std::array<Bytes, 3>& parts,
             std::size_t cut = 0) {
    Bytes s = hs::TypeADSongStream({hs::Sjis(title), tempoCode, parts});
    s.erase(s.end() - static_cast<long>(std::min(cut, s.size())), s.end());
    return s;
}
// Only the first three texts become parts, and missing ones stay default tunes. noTitle overwrites
// image bytes 3207 and 3208 before the image is wrapped into a stream, and `cut` shortens the
// stream as in ADSong.
Bytes ACSong(const std::vector<std::u16string>& texts, std::u16string_view title, int tempoCode,
             bool noTitle = false, std::size_t cut = 0) {
    std::array<hs::Tune, 3> parts;
    for (std::size_t p = 0; p < texts.size() && p < 3; ++p) parts[p] = hs::ParseTune(texts[p]);
    Bytes img = hs::TypeACImage(1, tempoCode, title, parts);
    if (noTitle) img[3207] = img[3208] = 0x0F;  // the first title byte is FF
    Bytes s = hs::TypeACSongStream(img);
    s.erase(s.end() - static_cast<long>(std::min(cut, s.size())), s.end());
    return s;
}

// Per the cases, tempo code 2 reads as 150, code 1 as 126 and code 3 as 0. A read whose `last` is
// false keeps no tempo, no title and no parts.
TEST(ReceiversADAC, TypeADSong) {
    const Bytes p0 = ADEvents(u"C中ド D中レ "), p2 = ADEvents(u"E高ミ ");
    const struct {
        const char* name;
        std::u16string title;
        int tempoCode;
        std::array<Bytes, 3> parts;
        std::size_t piece;
        bool last;
        double tempo;
        std::array<std::string, 3> texts;
    } cases[] = {
        {"three parts in small pieces",
         u"うた",
         2,
         {p0, ADEvents(u"B低ソ "), p2},
         7,
         true,
         150,
         {"C中ド D中レ ", "B低ソ ", "E高ミ "}},
        {"an empty part between two",
         u"うた",
         1,
         {p0, {}, p2},
         1000,
         true,
         126,
         {"C中ド D中レ ", "", "E高ミ "}},
        {"tempo code 3 leaves the tempo at 0", u"x", 3, {p0, {}, {}}, 50, true, 0, {"C中ド D中レ ", "", ""}},
        {"no title: the tempo is still read", u"", 2, {p0, {}, {}}, 50, true, 150, {"C中ド D中レ ", "", ""}},
        {"a song before the slot is only received", u"うた", 2, {p0, {}, {}}, 50, false, 0, {"", "", ""}},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        // The receiver has to skip these leading bytes, including the D1 09 that starts like a
        // header, before it reaches the real song.
        Bytes stream = HexBytes("00 55 D1 09");  // noise, a false start
        const Bytes song = ADSong(c.title, c.tempoCode, c.parts);
        stream.insert(stream.end(), song.begin(), song.end());
        f.Arrive(stream, c.piece);
        // The name is preset so the test can show that it is replaced: by the title when `last` is
        // set (even an empty one), and by an empty string when it is not.
        f.rec.gMusicName = u"着信音３";
        ASSERT_TRUE(RecvMelodyAD(f.link, f.rec, c.last)) << c.name << "\n" << f.Log();
        EXPECT_EQ(f.rec.gCommTempo, c.tempo) << c.name;
        EXPECT_EQ(f.rec.gMusicName, c.last ? c.title : u"") << c.name;
        const PartsDecoded d = CommToOnpuTypeAD(ReceivedParts(f.rec));
        for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(Str(d.parts[p]), c.texts[p]) << c.name << " part " << p;
        // Only the song of the slot shows its bytes in the log.
        EXPECT_EQ(f.Log().find(" D1 09 01 01 01") != std::string::npos, c.last) << c.name;
        // The empty arrival queue shows that the receiver read every piece that was scheduled and
        // stopped at the song's end.
        EXPECT_TRUE(f.port.arrivals.empty()) << c.name;
    }
}

// A write image, kept by the handset as its layout reads it (the part block
// and the two separators, bytes counted from 1) and sent back for a read of
// the same slot, gives back the parts that were written.
TEST(ReceiversADAC, TypeADWriteReadsBack) {
    const std::vector<std::vector<std::u16string>> writes = {
        {u"C中ド D中レ "},
        {u"C中ド D中レ ", u"", u"E高ミ B.低ソ "},
        {u"A中ド ", u"G H E低シ ", u"D.高ラ# "},
    };
    // Each write is encoded as an image and read back through the handset's layout. It is then
    // sent again in 7-byte pieces, so the parts must survive both directions unchanged.
    for (const auto& parts : writes) {
        const EncodeResult img = OnpuToCommTypeAD(parts, 3, u"うた");
        ASSERT_TRUE(img.ok);
        const hs::TypeADImage kept = hs::ReadTypeADImage(img.buf);
        EXPECT_TRUE(kept.whole) << "the counts fill the image";
        // The expectation is that the two separators sit before parts 1 and 2.
        EXPECT_EQ(kept.partNumbers, (std::array<int, 2>{1, 2}));
        RecvFixture f;
        f.Arrive(hs::TypeADSongStream(kept.song), 7);
        ASSERT_TRUE(RecvMelodyAD(f.link, f.rec, true)) << f.Log();
        EXPECT_EQ(f.rec.gMusicName, u"うた");
        const PartsDecoded d = CommToOnpuTypeAD(ReceivedParts(f.rec));
        for (std::size_t p = 0; p < 3; ++p)
            EXPECT_EQ(Str(d.parts[p]), Str(p < parts.size() ? parts[p] : u"")) << "part " << p;
    }
}

TEST(ReceiversADAC, StreamsShorterThanTheirHeaderTimeOut) {
    const Bytes p0 = ADEvents(u"C中ド D中レ ");
    // Dropping the last byte of the first MLD block gives a Type-AC2 stream one byte shorter than
    // its block.
    Bytes block0 = hs::MldBlocks(hs::MldFile(u"t", 120, {hs::ParseTune(u"C中ド ")}), 1)[0];
    block0.pop_back();
    struct Case {
        const char* name;
        std::function<bool(RecvFixture&)> run;
        Bytes stream;
    } cases[] = {
        {"Type-AD one byte short", [](RecvFixture& f) { return RecvMelodyAD(f.link, f.rec, true); },
         ADSong(u"t", 2, {p0, {}, {}}, 1)},
        {"Type-AD header only", [](RecvFixture& f) { return RecvMelodyAD(f.link, f.rec, true); },
         HexBytes("D1 09 01 01 01 0F 0F 0F 0F 00")},
        {"Type-AD nothing", [](RecvFixture& f) { return RecvMelodyAD(f.link, f.rec, false); }, {}},
        {"Type-AC title record short", [](RecvFixture& f) { return RecvMelodyAC(f.link, f.rec); },
         ACSong({u"C中ド "}, u"ab", 0x0C, false, 10)},
        {"Type-AC parts short", [](RecvFixture& f) { return RecvMelodyAC(f.link, f.rec); },
         ACSong({u"C中ド "}, u"ab", 0x0C, false, 200)},
        {"Type-AC2 block short", [](RecvFixture& f) { return RecvMelodyAC2(f.link, f.rec, 1) >= 0; }, block0},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        f.Arrive(c.stream, 64);
        // The buffer is preset so the test can check that a failed read leaves it untouched and
        // keeps every part length at zero.
        f.rec.gCommBuf = {1, 2};
        EXPECT_FALSE(c.run(f)) << c.name;
        EXPECT_TRUE(f.TimedOut()) << c.name << "\n" << f.Log();
        EXPECT_EQ(f.rec.gCommPartLen, (std::array<long, 3>{0, 0, 0})) << c.name;
        EXPECT_EQ(f.rec.gCommBuf, (Bytes{1, 2})) << c.name;
        EXPECT_LE(f.clock.now, 1000) << c.name << ": one tick of silence ends it";
    }
}

// Per the cases, tempo code 0C reads as 126, 08 as 188, 12 as 84, and 09 as 0. A title made only
// of blanks gives an empty name, and every part comes back 1024 bytes long.
TEST(ReceiversADAC, TypeACSong) {
    const std::vector<std::u16string> texts = {u"C中ド D中レ ", u"E中ミ ", u"G B高ド "};
    const struct {
        const char* name;
        std::u16string title;
        int tempoCode;
        bool noTitle;
        double tempo;
        std::u16string name_;
    } cases[] = {
        {"title and tempo 0C", u"ab", 0x0C, false, 126, u"ab"},
        {"two-byte title, tempo 08", u"ドレミ", 0x08, false, 188, u"ドレミ"},
        {"no title, tempo 09 unknown", u"zz", 0x09, true, 0, u""},
        {"a title of blanks", u"   ", 0x12, false, 84, u""},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        Bytes stream = HexBytes("D1 01 0D 00 06");  // a false start
        const Bytes song = ACSong(texts, c.title, c.tempoCode, c.noTitle);
        stream.insert(stream.end(), song.begin(), song.end());
        f.Arrive(stream, 333);
        ASSERT_TRUE(RecvMelodyAC(f.link, f.rec)) << c.name << "\n" << f.Log();
        EXPECT_EQ(f.rec.gCommTempo, c.tempo) << c.name;
        EXPECT_EQ(f.rec.gMusicName, c.name_) << c.name;
        EXPECT_EQ(f.rec.gCommPartLen, (std::array<long, 3>{1024, 1024, 1024})) << c.name;
        const PartsDecoded d = CommToOnpuTypeAC(ReceivedParts(f.rec));
        EXPECT_EQ(d.parts[0], texts[0]) << c.name;
        EXPECT_EQ(d.parts[1], texts[1]) << c.name;
        EXPECT_EQ(d.parts[2], u"G B高ド ") << c.name;
        EXPECT_EQ(f.Log().find("D1"), std::string::npos) << c.name << ": the song's bytes are not logged";
    }
}

// Title bytes go two by two in swapped order; zeros are left out and the
// first FF ends the title.
TEST(ReceiversADAC, TypeACTitleRecord) {
    Bytes song = ACSong({u"C中ド "}, u"", 0x0C);
    // t is 3199. Decoded byte k is placed with PutPair at t + 6 + 2k, so the eight values start at
    // stream offsets 3205, 3207, … 3219.
    const std::size_t t = 103 + 3096;
    // Decoded bytes 0, 'a', 0, 'b', 'c', FF, 'd', 'e': the title reads "abc"
    // up to FF ('c' is placed before FF by the swap).
    const int decoded[] = {0, 'a', 0, 'b', 0xFF, 'c', 'e', 'd'};
    for (std::size_t k = 0; k < std::size(decoded); ++k) PutPair(song, t + 6 + 2 * k, decoded[k]);
    RecvFixture f;
    f.Arrive(song, 1000);
    ASSERT_TRUE(RecvMelodyAC(f.link, f.rec)) << f.Log();
    EXPECT_EQ(f.rec.gMusicName, u"abc");
}

TEST(ReceiversADAC, TypeAC2Song) {
    const Bytes mld = hs::MldFile(u"うた", 150, {hs::ParseTune(u"C中ド D中レ ")});
    // The receiver is asked for song 3. Number 3 matches it, and number 4 is a different song that
    // must still be read through to its end.
    for (int number : {3, 4}) {
        RecvFixture f;
        const auto blocks = hs::MldBlocks(mld, number);
        std::size_t next = 1;
        // Each "next block" brings the next block; the first comes unasked.
        f.port.onWrite = [&](const Bytes& w) {
            // Only the exact "next block" request brings a block. The bound on next keeps further
            // requests from scheduling anything past the last block.
            if (w == HexBytes("FE 0F 07 01 00") && next < blocks.size()) f.Arrive(blocks[next++], 300);
        };
        f.Arrive(blocks[0], 300);
        f.rec.gCommBuf = {9};
        EXPECT_EQ(RecvMelodyAC2(f.link, f.rec, 3), number);
        // Both the matching song and the other one expect the same four requests, so the request
        // count does not depend on whether the song is kept.
        EXPECT_EQ(f.port.writes, std::vector<Bytes>(4, HexBytes("FE 0F 07 01 00"))) << number;
        if (number == 3) {
            // Only the requested song fills the buffer, here with 4862 bytes, and that buffer
            // decodes to one track with the written melody and title.
            ASSERT_EQ(f.rec.gCommBuf.size(), 4862u);
            const TypeAC2Decoded d = CommToOnpuTypeAC2(f.rec.gCommBuf);
            ASSERT_EQ(d.tracks.size(), 1u);
            EXPECT_EQ(d.tracks[0].melody.text, u"C中ド D中レ ");
            EXPECT_EQ(d.tracks[0].melody.title, std::optional<std::u16string>(u"うた"));
        } else {
            EXPECT_EQ(f.rec.gCommBuf, Bytes{9}) << "another song leaves the buffer as it was";
        }
    }
}

// Whatever follows a header, a receiver ends, keeps its parts inside what
// came, and the decoders give note text.
TEST(ReceiversADAC, GarbageAfterTheHeader) {
    // The fixed seed makes all 200 rounds repeat exactly from run to run.
    std::mt19937 g(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    for (int round = 0; round < 200; ++round) {
        RecvFixture f;
        const bool ad = round % 2 == 0;
        // Even rounds feed Type-AD and odd rounds Type-AC. The AC garbage length of 3190 to 3400
        // bytes lies around the size the receiver expects, so both short and long streams are
        // tried.
        Bytes s = HexBytes(ad ? "D1 09 01 01 01" : "D1 01 0D 00 06 00 0E 05 08 00 06 00 02");
        const int n = ad ? pick(0, 400) : pick(3190, 3400);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<std::uint8_t>(pick(0, 3) ? pick(0, 15) : pick(0, 255)));
        if (ad && s.size() > 9) {
            // A length that mostly fits what follows.
            const std::size_t len = s.size() - 8 - static_cast<std::size_t>(pick(0, 2) ? 0 : pick(0, 20));
            // The length goes into header bytes 5 to 8, one 4-bit digit each with the highest
            // first. For example, len 92 (0x5C) gives 0, 0, 5, C.
            for (int k = 0; k < 4; ++k)
                s[8 - static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((len >> (4 * k)) & 15);
        }
        f.Arrive(s, static_cast<std::size_t>(pick(1, 500)));
        const bool ok = ad ? RecvMelodyAD(f.link, f.rec, true) : RecvMelodyAC(f.link, f.rec);
        // A failed read must end by timing out, not in some other way.
        if (!ok) { EXPECT_TRUE(f.TimedOut()) << "round " << round; }
        for (std::size_t p = 0; p < 3; ++p) {
            // Each part length must stay within its buffer, and no buffer may grow beyond the
            // bytes that arrived.
            EXPECT_LE(static_cast<std::size_t>(f.rec.gCommPartLen[p]), f.rec.gCommPartBuf[p].size())
                << "round " << round;
            EXPECT_LE(f.rec.gCommPartBuf[p].size(), s.size()) << "round " << round;
        }
        const PartsDecoded d =
            ad ? CommToOnpuTypeAD(ReceivedParts(f.rec)) : CommToOnpuTypeAC(ReceivedParts(f.rec));
        // Whatever the receiver kept, decoding must still give strict note text.
        for (const auto& text : d.parts) EXPECT_TRUE(IsStrictNoteText(text)) << "round " << round;
    }
}

// Per the cases, an empty PIN and 0000 give the same frames. In 1204 the 0 goes out as 0A in the
// first frame and as 9A in the second. From 98765 only 9876 appears.
TEST(ReceiversADAC, PinFrames) {
    const struct {
        const char* pin;
        const char* d208;
        const char* d502i;
    } cases[] = {
        {"", "D1 01 0D 00 05 07 02 09 05", "A2 01 97 92 99 95 A2 02 A2 03"},
        {"0000", "D1 01 0D 00 05 07 02 09 05", "A2 01 97 92 99 95 A2 02 A2 03"},
        {"1204", "D1 01 0D 00 05 01 02 0A 04", "A2 01 91 92 9A 94 A2 02 A2 03"},
        {"98765", "D1 01 0D 00 05 09 08 07 06", "A2 01 99 98 97 96 A2 02 A2 03"},
    };
    for (const auto& c : cases) {
        const PinCode pin = CodePin(FromUtf8(c.pin));
        EXPECT_EQ(ToUtf8(byte2Str(TypeACReadPinFrame(pin))), c.d208) << c.pin;
        EXPECT_EQ(ToUtf8(byte2Str(TypeAC2PinFrame(pin))), c.d502i) << c.pin;
    }
}

}  // namespace
}  // namespace fonel
