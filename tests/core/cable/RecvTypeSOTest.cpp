// The Type-S and Type-O receivers over a scripted port: the frames a handset
// sends back, as it keeps them.
#include <gtest/gtest.h>

#include "CableTestSupport.h"
#include "HandsetData.h"
#include "cable/RecvCommon.h"
#include "cable/RecvTypeSO.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"

namespace fonel {
namespace {

using test::ScriptedSerialPort;

// Same link setup as the Type-AA fixture. The name is preset so the tests can tell when a receive
// replaces it and when it leaves it alone.
struct RecvFixture {
    FakeClock clock;
    ScriptedSerialPort port{clock};
    CommLog log;
    CommTiming timing = CommTiming{}.Scaled(0.1);  // tick 300 ms
    CommLink link{port, clock, log, timing};
    CommRecord rec;
    RecvFixture() {
        link.sleep = [this](std::int64_t ms) { clock.Advance(ms); };
        link.OpenPort("/dev/ttyS0", u"600,E,8,1");
        log.LogClr();
        rec.gMusicName = u"着信音１";
    }
    // Skips the first logged line. With no line end, npos + 2 wraps to 1.
    std::string Lines() const {
        std::u16string t = log.Text();
        return ToUtf8(t.substr(t.find(u"\r\n") + 2));
    }
    // Arrives in pieces of at most piece bytes, gapMs apart.
    void Arrive(const Bytes& b, std::size_t piece, std::int64_t gapMs = 20) {
        // The ith piece (counting from 1) arrives at gapMs × i, and the last may be shorter. For
        // example, 23 bytes in pieces of 7 arrive as 7, 7, 7 and 2 bytes at 20, 40, 60 and 80 ms.
        // piece must be non-zero, or at never advances.
        for (std::size_t at = 0, i = 1; at < b.size(); at += piece, ++i)
            port.ArriveIn(gapMs * static_cast<std::int64_t>(i),
                          Bytes(b.begin() + static_cast<long>(at),
                                b.begin() + static_cast<long>(std::min(b.size(), at + piece))));
    }
};

// Joins the parts in order, with no separators.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The two Type-S frames a handset sends back for slot, as written to it.
struct TypeSFrames {
    Bytes head, data;
};
// The header frame carries the slot, the note count, the tempo class and the title. The data frame
// uses the next head byte and carries the notes.
TypeSFrames SFrames(std::u16string_view text, std::u16string_view title, int slot, int tempoClass) {
    namespace hs = test::hs;
    const hs::Tune t = hs::ParseTune(text);
    return {hs::TypeSFrame(hs::HeadByteS(slot),
                           hs::TypeSHead(slot, static_cast<int>(t.size()), tempoClass, hs::Sjis(title))),
            hs::TypeSFrame(hs::HeadByteS(slot) + 1, hs::TypeSNotes(t))};
}
// The Type-O slot frame of slot as the handset keeps it.
Bytes OFrame(std::u16string_view text, int slot, std::u16string_view title) {
    namespace hs = test::hs;
    return hs::TypeOFrame(slot, hs::StepsOf(hs::ParseTune(text)), hs::Sjis(title));
}

TEST(RecvTypeSTest, HeaderFieldsAfterStrayBytesAndReturnsOnceTitleIsIn) {
    struct Case {
        const char* name;
        int slot;
        int tempoClass;
        const char16_t* title;
        double tempo;  // as read back
    } cases[] = {
        {"slot 1, code 5 is 114", 1, 5, u"テスト", 114},
        {"slot 2 header byte 09", 2, 0, u"ABC", 60},
        {"slot 3 header byte 0B", 3, 7, u"曲", 138},
        {"slot 4 shares slot 1's byte", 4, 3, u"x", 96},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        const TypeSFrames fr = SFrames(u"C中ド D中レ E高ミ ", c.title, c.slot, c.tempoClass);
        // The end of an earlier reply before the header; the frame in small pieces.
        f.Arrive(Cat({HexBytes("6C 0E 02 D1 06"), fr.head}), 7);
        // Time is taken after the bytes are scheduled, so the bound below measures the receive
        // alone.
        const std::int64_t start = f.clock.now;
        ASSERT_TRUE(RecvHeadS(f.link, c.slot, f.rec)) << c.name << "\n" << f.Lines();
        EXPECT_EQ(f.rec.gCommCount, 3) << c.name;
        EXPECT_EQ(f.rec.gCommTempo, c.tempo) << c.name;
        EXPECT_EQ(ToUtf8(f.rec.gMusicName), ToUtf8(c.title)) << c.name;
        // Return must come within one tick of the title's end, not after a wait for silence.
        EXPECT_LT(f.clock.now - start, f.timing.tickMs) << c.name << ": returned without waiting for silence";
        // The received bytes are logged as one line that starts with "<" and ends with a line end.
        EXPECT_EQ(f.Lines().substr(0, 1), "<") << c.name;
        EXPECT_EQ(f.Lines().substr(f.Lines().size() - 2), "\r\n") << c.name;
    }
}

// Every failure must leave the count and tempo at 0, keep the preset name, and log the time-out
// line.
TEST(RecvTypeSTest, HeaderFailsUnlessHeaderAndTitleAreWhole) {
    struct Case {
        const char* name;
        std::size_t keep;  // bytes of the header frame that arrive; 0 = none
        bool wrongSlot;
    } cases[] = {
        {"silent handset", 0, false},
        {"title cut short", 24, false},
        {"only the header", 10, false},
        {"the frame of another slot", 999, true},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        TypeSFrames fr = SFrames(u"C中ド ", u"テスト", 1, 6);
        // Offset 9 of the frame holds the slot byte, so this marks the frame as slot 2's.
        if (c.wrongSlot) fr.head[9] = SlotByteHeadS(2);
        // A keep of 999 is larger than any frame here, so that case gets the whole frame.
        fr.head.resize(std::min(c.keep, fr.head.size()));
        // A keep of 0 schedules nothing: the handset stays silent.
        if (!fr.head.empty()) f.Arrive(fr.head, 5);
        EXPECT_FALSE(RecvHeadS(f.link, 1, f.rec)) << c.name;
        EXPECT_EQ(f.rec.gCommCount, 0) << c.name;
        EXPECT_EQ(f.rec.gCommTempo, 0) << c.name;
        EXPECT_EQ(ToUtf8(f.rec.gMusicName), "着信音１") << c.name << ": the name before stays";
        EXPECT_NE(f.Lines().find(ToUtf8(kTimeOutLine)), std::string::npos) << c.name << "\n" << f.Lines();
    }
}

TEST(RecvTypeSTest, HeaderCodeWithoutTempoAndUntitledSong) {
    RecvFixture f;
    TypeSFrames fr = SFrames(u"C中ド ", u"", 1, 6);
    fr.head[10 + 7] = 9;  // tempo code 9
    f.Arrive(fr.head, 50);
    ASSERT_TRUE(RecvHeadS(f.link, 1, f.rec)) << f.Lines();
    EXPECT_EQ(f.rec.gCommTempo, 0);
    EXPECT_EQ(ToUtf8(f.rec.gMusicName), "着信音１") << "an untitled song keeps the slot's name";
}

// The receive ends only after a tick of silence. It keeps the frame whose slot byte matches and
// passes over the cut frame of the other slot ahead of it.
TEST(RecvTypeSTest, MelodyGathersUntilSilenceFromTheRightHeader) {
    for (int slot : {1, 2, 3}) {
        RecvFixture f;
        const std::u16string text = u"C中ド D中レ E高ミ I. B高シ ";
        const TypeSFrames fr = SFrames(text, u"t", slot, 6);
        // The data frame of another slot first: only the requested one counts.
        Bytes other = fr.data;
        // Another slot's melody byte at offset 9, cut to 11 bytes.
        other[9] = SlotByteMelodyS(slot == 1 ? 2 : 1);
        other.resize(11);
        f.Arrive(Cat({other, fr.data}), 9);
        const std::int64_t start = f.clock.now;
        ASSERT_TRUE(RecvMelodyS(f.link, slot, f.rec)) << "slot " << slot << "\n" << f.Lines();
        EXPECT_GE(f.clock.now - start, f.timing.tickMs) << "slot " << slot << ": ends on silence";
        // The data are the frame's bytes from offset 12 to its end.
        EXPECT_EQ(f.rec.gCommBuf, Bytes(fr.data.begin() + 12, fr.data.end())) << "slot " << slot;
        EXPECT_EQ(ToUtf8(CommToOnpuTypeS(f.rec.gCommBuf, 5).noteText), ToUtf8(text)) << "slot " << slot;
    }
}

// The bytes carry no valid header, so the receive runs into its time-out.
TEST(RecvTypeSTest, MelodyWithoutHeaderIsATimeOut) {
    RecvFixture f;
    f.rec.gCommBuf = {1, 2, 3};
    f.Arrive(HexBytes("D1 06 0F 05 01 00 00 06 00 07 00 01"), 4);
    EXPECT_FALSE(RecvMelodyS(f.link, 1, f.rec));
    EXPECT_NE(f.Lines().find(ToUtf8(kTimeOutLine)), std::string::npos) << f.Lines();
}

// Two stray zero bytes come first, and the frame arrives in pieces of 11. A frame cut inside the
// steps or the title fails and keeps the preset name.
TEST(RecvTypeOTest, SlotFrameStepsAndTitle) {
    struct Case {
        const char* name;
        const char16_t* title;
        std::size_t cut;  // bytes of the frame that arrive (0 = all)
        bool ok;
        const char* name_after;
    } cases[] = {
        {"titled, blanks trimmed", u"  Melody ", 0, true, "Melody"},
        {"untitled keeps the name", u"", 0, true, "着信音１"},
        {"double-byte title", u"着メロ", 0, true, "着メロ"},
        {"frame ends inside the steps", u"abc", 60, false, "着信音１"},
        {"frame ends inside the title", u"abcdef", 130, false, "着信音１"},
    };
    for (const auto& c : cases) {
        RecvFixture f;
        const Bytes whole = OFrame(u"C中ド C中レ D高ミ ", 5, c.title);
        Bytes frame = whole;
        if (c.cut) frame.resize(c.cut);
        f.Arrive(Cat({HexBytes("00 00"), frame}), 11);
        EXPECT_EQ(RecvMelodyO(f.link, 5, f.rec), c.ok) << c.name << "\n" << f.Lines();
        EXPECT_EQ(ToUtf8(f.rec.gMusicName), c.name_after) << c.name;
        if (c.ok) {
            // Steps are bytes 16 up to 124 of the whole frame, 108 bytes, whatever the title.
            EXPECT_EQ(f.rec.gCommBuf, Bytes(whole.begin() + 16, whole.begin() + 124)) << c.name;
            // rfind at 0 tests for a prefix: the decoded text must begin with the three notes, and
            // more may follow.
            EXPECT_EQ(ToUtf8(CommToOnpuTypeO(f.rec.gCommBuf).noteText).rfind("C中ド C中レ D高ミ ", 0), 0u)
                << c.name;
        } else {
            EXPECT_NE(f.Lines().find(ToUtf8(kTimeOutLine)), std::string::npos) << c.name;
        }
    }
}

// The same frame fails for slot 11 and passes for slot 12. Each receive uses its own fixture,
// because the first one has already consumed its scheduled bytes.
TEST(RecvTypeOTest, PatternCarriesTheSlotNumber) {
    RecvFixture f;
    const Bytes frame = OFrame(u"C中ド ", 12, u"x");
    f.Arrive(frame, 40);
    EXPECT_FALSE(RecvMelodyO(f.link, 11, f.rec)) << "slot 12's frame is not slot 11's";
    RecvFixture g;
    g.Arrive(frame, 40);
    EXPECT_TRUE(RecvMelodyO(g.link, 12, g.rec)) << g.Lines();
}

// 400 chunks of 30 bytes, 10 ms apart, never leave a gap as long as the scaled tick. The receive
// must give up with the retry-out line instead of waiting for silence.
TEST(RecvCommonTest, ChatteringHandsetEndsTheReception) {
    RecvFixture f;
    // A handset that never falls silent: far more than any slot holds.
    for (int i = 1; i <= 400; ++i) f.port.ArriveIn(10 * i, Bytes(30, 0x55));
    EXPECT_FALSE(RecvMelodyS(f.link, 1, f.rec));
    EXPECT_NE(f.Lines().find(ToUtf8(kRetryOutLine)), std::string::npos);
}

// A cancel made before the receive starts is enough to end it with the cancel line.
TEST(RecvCommonTest, CancelEndsTheReception) {
    RecvFixture f;
    f.link.Cancel();
    EXPECT_FALSE(RecvMelodyO(f.link, 1, f.rec));
    EXPECT_NE(f.Lines().find(ToUtf8(kCancelLine)), std::string::npos);
}

}  // namespace
}  // namespace fonel
