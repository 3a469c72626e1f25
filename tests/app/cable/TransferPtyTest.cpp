// The transfer driver over a real pseudo-terminal through the QSerialPort
// adapter: identification, the handshakes, the handset PIN step, and the
// Type-E and Type-AB steps, against the simulated handsets. The music box is
// a small one in memory that keeps the rename check's rules.
#include <gtest/gtest.h>

#include "HandsetSim.h"
#include "MemoryHost.h"
#include "TransferRig.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "cable/TransferE_AB.h"
#include "codecs/CodecTypeE.h"
#include "codecs/TypeAAtoAD.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using namespace test;
using hs::H;
using hs::ParseTune;
using hs::Sjis;
using Step = PtyHandset::Step;

struct Rig : TransferRig {
    MemoryHost host;
    explicit Rig(CommTiming timing = PtyTiming()) : TransferRig(u"19", timing) {}
    TransferResult Run(Steps steps, int index = 0) { return TransferRig::Run(host, std::move(steps), index); }
    // The handset's user keys the PIN once its question is shown.
    void Wire(HandsetSim& sim) {
        sim.shown = [this] { return host.pins.shown.load(); };
    }
    // A step that stops the transfer when frame comes in: the test has seen
    // what it wanted, and the driver goes to its common ending at once.
    Step StopAt(std::string name, Bytes frame, int baud) {
        Step s;
        s.name = std::move(name);
        s.expect = std::move(frame);
        s.baud = baud;
        s.taken = [this](const Bytes&) { link->Cancel(); };
        return s;
    }
};

const Bytes kEndE = H("1F 07 0D");
const Bytes kEndS = H("D1 06 0F 0F 1F 07 0D");
const char* kQueryE =
    "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 03 09 04 0D 04 01 05 0A 05 0A 09 09 "
    "09 09 09 09";

Step Ident(std::string_view signature) {
    Step s;
    s.name = "identification";
    s.expect = hs::IdentQuery();
    s.replies = {hs::Cat({H("55"), hs::IdentAnswer(signature)})};
    return s;
}

// Each signature selects its family; the longer Type-AA form wins over the
// Type-S one; D502i skips the handshake; an unknown answer keeps the
// selection and says so. The handset stops the transfer at the frame that
// follows identification, so every case ends through the common ending with
// its family's end frame.
TEST(TransferPtyTest, IdentificationSelectsTheFamily) {
    struct Case {
        const char* name;
        std::string_view signature;
        const char16_t* family;  // expected at the end
        Bytes endFrame;
        Bytes next;  // the frame after identification
    };
    const Case cases[] = {
        {"Type-E", hs::kSigE, u"Type-E", kEndE, H("A8")},
        {"Type-S", hs::kSigS, u"Type-S", kEndS, H("A8")},
        {"Type-S long form", hs::kSigAALong, u"Type-AA", kEndS, H("A8")},
        {"Type-AA", hs::kSigAA, u"Type-AA", kEndS, H("A8")},
        {"Type-AD 1", hs::kSigAD1, u"Type-AD", kEndE, H("D1 09 01 00 01")},
        {"Type-AD 2", hs::kSigAD2, u"Type-AD", kEndE, H("D1 09 01 00 01")},
        {"Type-AC", hs::kSigAC, u"Type-AC", kEndE, H("D1 01 0D 00 01 00 00")},
        {"D502i: no handshake", hs::kSigD502i, u"Type-AC", kEndE, H("D1 03 05 04")},
        {"unknown", "6C 0D 00 02 00 07 00 01 00 00 00 01 00 01 00 0D", u"Type-AB", kEndE, H("A8")},
    };
    for (const Case& c : cases) {
        Rig t;
        ASSERT_TRUE(t.handset.ok());
        t.req.cmb = EntryOf(u"Type-AB");
        const TransferResult r = t.Run({Ident(c.signature), t.StopAt("next", c.next, 600)});
        EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), c.family) << c.name;
        EXPECT_NE(r.outcome, TransferOutcome::Done) << c.name;
        EXPECT_EQ(t.handset.StepsDone(), 2) << c.name << "\n" << t.Why();
        EXPECT_EQ(t.After(hs::IdentQuery()), hs::Cat({c.next, c.endFrame})) << c.name;
        EXPECT_EQ(t.Logged(kUnknownHandsetLine), std::string(c.name) == "unknown") << c.name;
        EXPECT_EQ(t.Faults(), "") << c.name;
        EXPECT_FALSE(t.port.IsOpen()) << c.name;
    }
}

// The handset PIN step of a Type-S write: two questions, the speed the
// handset chose, the PIN it keys, never shown in the log, whatever stray or
// lost byte comes with it.
TEST(TransferPtyTest, HandsetPinStepOfATypeSWrite) {
    struct Case {
        const char* name;
        Bytes keyed;  // what the handset sends after the second question
        bool goesOn;  // the eight bytes hold 64 03: the step goes on
    } cases[] = {
        {"the PIN frame", hs::PinFrame("7295"), true},
        {"a stray byte first", hs::Cat({H("00"), hs::PinFrame("7295")}), true},
        {"the header's 64 lost", hs::Cat({H("03 97 92 99 95 64 04 00")}), false},
    };
    for (const auto& c : cases) {
        Rig t;
        HandsetSim sim(Family::S);
        sim.speedCode = 4;
        t.Wire(sim);
        t.host.current = {u"曲", u"C中ド "};
        Steps steps = sim.Greeting(true);
        for (Step& s : steps)
            if (s.name == "speed ack") s.then = {c.keyed};
        if (!c.goesOn) steps.resize(steps.size() - 2);  // no PIN ack, no hello
        steps.push_back(t.StopAt("hello answer", H("6C 0D 00 02 00 07 00 0F"), 4800));
        steps.push_back(sim.End());
        const TransferResult r = t.Run(steps, 1);
        std::vector<std::u16string> asked;
        for (auto& a : t.host.prompt.asked) asked.push_back(a.text);
        ASSERT_GE(asked.size(), 2u) << c.name << "\n" << t.Why();
        EXPECT_EQ(asked[0], kPinEnterMessage) << c.name;
        EXPECT_EQ(asked[1], kPinAgainMessage) << c.name;
        EXPECT_EQ(asked.size(), 2u) << c.name << ": no further message";
        EXPECT_EQ(FamilyAt(r.cmb), "Type-S") << c.name;
        EXPECT_EQ(t.port.Asked().baud, 4800) << c.name;
        EXPECT_TRUE(t.EndsWith(kEndS)) << c.name;
        EXPECT_EQ(t.Count(H("6C 03")), c.goesOn ? 1u : 0u) << c.name;
        EXPECT_EQ(t.Faults(), "") << c.name << "\n" << t.Why();
        for (const char16_t* digit : {u"97", u"92", u"99", u"95"})
            EXPECT_EQ(t.log.Text().find(digit), std::u16string::npos) << c.name << ": " << t.Log();
    }

    // The user never keys the PIN: the message, the end frame, nothing more.
    Rig silent;
    silent.host.current = {u"曲", u"C中ド "};
    const TransferResult q = silent.Run(
        {Ident(hs::kSigS), Answer("A8", H("A8"), {H("64 01")}), Answer("6C 01", H("6C 01"), {H("A3")})}, 1);
    EXPECT_EQ(q.outcome, TransferOutcome::Failed);
    ASSERT_EQ(silent.host.prompt.asked.size(), 2u) << silent.Why();
    EXPECT_EQ(silent.host.prompt.asked[1].text, kPinNotEnteredMessage);
    EXPECT_TRUE(silent.EndsWith(kEndS));
}

// The handshakes of Type-AC (read and write) and Type-AD end at 9600, where
// the family step's first frame comes in.
TEST(TransferPtyTest, HandshakesOfTypeACAndAD) {
    struct Case {
        const char* name;
        Family family;
        int index;
        Bytes first;  // the family step's first frame
    } cases[] = {
        {"Type-AC read", Family::AC, 0, H("D1 01 0D 08 04 00 00 00 00 00 00 00 00")},
        {"Type-AC write", Family::AC, 1, H("D1 01 0D 00 06 0C")},
        {"Type-AD", Family::AD, 0, H("D1 09 01 01 00 00 00 00 00")},
    };
    for (const Case& c : cases) {
        Rig t;
        HandsetSim sim(c.family);
        sim.pin = "1234";  // the Type-AC read frame carries the PIN box's digits
        t.req.txtPass = u"1234";
        t.host.current = {u"曲", u"C中ド "};
        const TransferResult r =
            t.Run(sim.Greeting(c.index == 1) + t.StopAt("first frame", c.first, 9600) + sim.End(), c.index);
        EXPECT_EQ(t.handset.StepsDone(), static_cast<int>(sim.Greeting(c.index == 1).size()) + 2)
            << c.name << "\n"
            << t.Why();
        EXPECT_EQ(t.port.Asked().baud, 9600) << c.name;
        EXPECT_EQ(t.Faults(), "") << c.name;
        EXPECT_NE(r.outcome, TransferOutcome::Done) << c.name;
        EXPECT_TRUE(t.EndsWith(kEndE)) << c.name;
    }
}

// The same read twice: the second asks for a new name; the first song stays.
TEST(TransferPtyTest, SecondReadOfTheSameSlotAsksForANewName) {
    const std::u16string first = u"C中ド ", second = u"D中レ ";
    MemoryHost box;
    auto read = [&](const std::u16string& melody) {
        Rig t;
        HandsetSim sim(Family::E);
        sim.E[1] = hs::TypeEData(120, ParseTune(melody));
        t.host.songs = box.songs;
        t.host.renames = box.renames;
        t.Run(sim.Read(1));
        box.songs = t.host.songs;
        box.renameAsked = t.host.renameAsked;
        box.added = t.host.added;
    };
    read(first);
    ASSERT_EQ(box.added, std::vector<std::u16string>{u"着信音１"});
    EXPECT_TRUE(box.renameAsked.empty());

    box.renames = {u"着信音１ (2)"};
    read(second);
    EXPECT_EQ(box.renameAsked, std::vector<std::u16string>{u"着信音１"});
    EXPECT_EQ(box.added, std::vector<std::u16string>{u"着信音１ (2)"});
    EXPECT_EQ(box.songs[u"着信音１"].text, first);
    EXPECT_EQ(box.songs[u"着信音１ (2)"].text, second);

    // Discarding in the rename dialog stores nothing.
    box.renames.clear();
    read(second);
    EXPECT_TRUE(box.added.empty());
    EXPECT_EQ(box.songs.size(), 2u);
}

// The PIN frames as the handshake sends them, at the speed the handset
// chose; the handset checks the line as each frame comes in.
TEST(TransferPtyTest, PinFramesAndSpeedChange) {
    struct Case {
        const char16_t* txtPass;
        const char* handsetPin;  // what the frame must carry
        int speedCode;
    };
    const Case cases[] = {
        {u"7295", "7295", 5}, {u"1020", "1020", 5},   {u"", "7295", 3},
        {u"0000", "7295", 4}, {u"123456", "1234", 6},  // code 6 keeps 600
    };
    for (const Case& c : cases) {
        Rig t;
        HandsetSim sim(Family::E);
        sim.pin = c.handsetPin;
        sim.speedCode = c.speedCode;
        t.req.txtPass = c.txtPass;
        t.Run(sim.Greeting(false) + t.StopAt("query", H(kQueryE), sim.Baud()) + sim.End());
        EXPECT_EQ(t.handset.StepsDone(), static_cast<int>(sim.Greeting(false).size()) + 2)
            << ToUtf8(c.txtPass) << "\n"
            << t.Why();
        EXPECT_EQ(t.Faults(), "") << ToUtf8(c.txtPass);
        EXPECT_EQ(t.port.Asked().baud, sim.Baud()) << ToUtf8(c.txtPass);
        EXPECT_TRUE(t.Logged(u"3秒待ち")) << ToUtf8(c.txtPass);
        EXPECT_TRUE(t.EndsWith(kEndE)) << ToUtf8(c.txtPass);
    }
}

TEST(TransferPtyTest, WrongPinTimesOutSendsTheEndFrameAndStoresNothing) {
    Rig t;
    HandsetSim sim(Family::E);  // its PIN is 7295
    t.req.txtPass = u"1111";
    const TransferResult r = t.Run(sim.Greeting(false) + sim.End());
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_TRUE(t.Logged(kTimeOutLine)) << t.Log();
    EXPECT_EQ(t.Count(H("64 03 91 91 91 91 64 04")), 4u) << "the PIN and three re-sends";
    EXPECT_TRUE(t.EndsWith(kEndE));
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_EQ(t.Faults(), "");
}

// Type-AB: probe B switches the family; the middle part is empty; the
// tempo code gives the tempo; the extra part is dated without the time.
TEST(TransferPtyTest, TypeABReadSplitsThePartsAndSwitchesTheFamily) {
    Rig t;
    HandsetSim sim(Family::AB);
    const auto p0 = ParseTune(u"C中ド D中レ "), p2 = ParseTune(u"E高ミ B低フ# ");
    sim.AB[1] =
        hs::TypeABBuffer(1, Sjis(u" テスト曲 "), 0x8A, {hs::TypeABEvents(p0), {}, hs::TypeABEvents(p2)});
    t.req.cmb = EntryOf(u"Type-E");
    const TransferResult r = t.Run(sim.Read(1));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(FamilyAt(r.cmb), "Type-AB");
    EXPECT_EQ(t.host.shown.back(), EntryOf(u"Type-AB"));
    EXPECT_EQ(t.host.added, (std::vector<std::u16string>{u"テスト曲-Sub2", u"テスト曲"}));
    EXPECT_EQ(t.host.songs[u"テスト曲"].text, u"C中ド D中レ ");
    EXPECT_EQ(t.host.songs[u"テスト曲-Sub2"].text, u"E高ミ B低フ# ");
    EXPECT_EQ(t.host.songs[u"テスト曲"].header.Tenpo, u"120");
    EXPECT_EQ(t.host.songs[u"テスト曲"].header.From, u"Type-AB [P208]");
    EXPECT_EQ(t.host.songs[u"テスト曲"].header.Date, u"2026/12/12 10:30");
    EXPECT_EQ(t.host.songs[u"テスト曲-Sub2"].header.Date, u"2026/12/12");
    EXPECT_TRUE(t.EndsWith(kEndE));
    EXPECT_EQ(t.Faults(), "");
}

// The receivers never read past what came: a Type-AB stream cut inside its
// title or before its parts, a Type-E stream without its count. A title
// that names a path is stored under its safe form.
TEST(TransferPtyTest, ShortReceptionsFailWithTheTimeOutLine) {
    const Bytes ab = hs::TypeABStream(
        hs::TypeABBuffer(1, Sjis(u"長い題名"), 0x8A, {hs::TypeABEvents(ParseTune(u"C中ド ")), {}, {}}));
    const Bytes e = hs::TypeEStream(1, hs::TypeEData(120, ParseTune(u"C中ド D中レ ")));
    struct Case {
        const char* name;
        Family family;
        Bytes stream;
    } cases[] = {
        {"AB cut in the title", Family::AB, Bytes(ab.begin(), ab.begin() + 24)},
        {"AB cut before the parts", Family::AB, Bytes(ab.begin(), ab.end() - 13)},
        {"E without its count", Family::E, Bytes(e.begin(), e.begin() + 12)},
    };
    for (const Case& c : cases) {
        Rig t;
        HandsetSim sim(c.family);
        Steps steps = sim.Read(1);
        for (Step& s : steps)
            if (s.name == "read request") s.replies = {c.stream};
        const TransferResult r = t.Run(steps);
        EXPECT_EQ(r.outcome, TransferOutcome::Failed) << c.name;
        EXPECT_TRUE(t.Logged(kTimeOutLine)) << c.name << "\n" << t.Why();
        EXPECT_TRUE(t.host.added.empty()) << c.name;
        EXPECT_TRUE(t.EndsWith(kEndE)) << c.name;
    }

    Rig t;
    HandsetSim sim(Family::AB);
    sim.AB[1] = hs::TypeABBuffer(1, Sjis(u"../../x"), 0x8A, {hs::TypeABEvents(ParseTune(u"C中ド ")), {}, {}});
    t.Run(sim.Read(1));
    ASSERT_EQ(t.host.added.size(), 1u) << t.Why();
    EXPECT_EQ(t.host.added[0], ToSafeFileName(u"../../x"));
    EXPECT_EQ(t.host.added[0].find(u'/'), std::u16string::npos);
}

// Parts of a received stream by their markers, the reset between receptions
// included: lengths of an earlier reception never leak into the next.
TEST(TransferPtyTest, RecvMelodyABResetsThePartLengths) {
    Rig t;
    t.handset.Start();
    ASSERT_TRUE(t.link->OpenPort(t.handset.SlavePath(), u"600,E,8,1"));
    CommRecord rec;
    rec.gCommPartLen = {7, 7, 7};
    Bytes stream = hs::TypeABStream(
        hs::TypeABBuffer(2, Sjis(u"t"), 0x98, {hs::TypeABEvents(ParseTune(u"C中ド ")), {}, {}}));
    stream.erase(stream.end() - 2, stream.end());  // the last marker never comes
    t.handset.Send(stream);
    ASSERT_TRUE(RecvMelodyAB(*t.link, rec, 2)) << t.Log();
    EXPECT_EQ(rec.gMusicName, u"t");
    EXPECT_EQ(rec.gCommTempo, 96);
    EXPECT_GT(rec.gCommPartLen[0], 0);
    EXPECT_EQ(rec.gCommPartLen[1], 0) << "0F 01 right after 0F 00: part 1 is empty";
    EXPECT_EQ(rec.gCommPartLen[2], 4) << "the last part keeps what came (the two markers)";
}

// Type-AB writes: four selected songs ask once and write three parts; No
// sends nothing but the end frame; the 256-note limit line.
TEST(TransferPtyTest, TypeABWrites) {
    const std::vector<std::u16string> names = {u"Aaaa", u"Bb", u"Ccc", u"Dd"};
    auto setUp = [&](Rig& t) {
        t.req.MELODYNO = 4;
        t.host.current = {u"Current", u"C中ド "};
        for (const auto& n : names) {
            t.host.songs[n].text = u"D中レ ";
            t.host.selected.push_back(n);
        }
        t.host.songs[u"Ccc"].text = u"E高ミ E高ミ ";
    };
    {
        Rig t;
        HandsetSim sim(Family::AB);
        setUp(t);
        t.host.prompt.answers = {PromptAnswer::Yes};
        const TransferResult r = t.Run(sim.Write(5), 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
        ASSERT_EQ(t.host.prompt.asked.size(), 1u);
        EXPECT_EQ(t.host.prompt.asked[0].text, kThreePartsQuestion);
        const hs::TypeABSong kept = hs::ReadTypeABBuffer(sim.AB[5]);
        EXPECT_TRUE(kept.whole);
        EXPECT_EQ(Cp932Decode(kept.title), u"Bb");
        EXPECT_EQ(hs::TuneText(hs::TypeABTune(kept.parts[2])), u"E高ミ E高ミ ");
        EXPECT_TRUE(t.Logged(kSentLine));
        EXPECT_FALSE(t.Logged(kLimitLine));
        EXPECT_EQ(t.Faults(), "");
    }
    {
        Rig t;
        HandsetSim sim(Family::AB);
        setUp(t);
        t.host.prompt.answers = {PromptAnswer::No};
        Steps steps = sim.Greeting(false) + sim.FamilyWrite(5);
        steps.back() = sim.End();  // no write comes
        const TransferResult r = t.Run(steps, 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Declined);
        EXPECT_EQ(t.Count(H("D1 01 0C 08 02 04")), 0u);
        EXPECT_TRUE(t.EndsWith(kEndE));
        EXPECT_FALSE(t.Logged(kSentLine));
    }
    for (int notes : {256, 257}) {
        Rig t;
        HandsetSim sim(Family::AB);
        t.host.current = {u"Long", u"C中ド "};
        std::u16string text;
        for (int i = 0; i < notes; ++i) text += u"C中ド ";
        t.host.songs[u"Long"].text = text;
        t.host.selected = {u"Long"};
        t.Run(sim.Write(1), 1);
        EXPECT_TRUE(t.Logged(kSentLine)) << notes << "\n" << t.Why();
        EXPECT_EQ(t.Logged(kLimitLine), notes == 257) << notes;
        EXPECT_EQ(hs::TypeABTune(hs::ReadTypeABBuffer(sim.AB[1]).parts[0]).size(), 256u) << notes;
        const std::u16string log = t.log.Text();
        if (notes == 257) { EXPECT_LT(log.find(kSentLine), log.find(kLimitLine)); }
    }
}

// Type-E writes: the song as the family carries it; a song past the
// handset's 110 notes is cut there and the log says so, as for the other
// families; an empty editor opens no port.
TEST(TransferPtyTest, TypeEWrites) {
    {
        Rig t;
        HandsetSim sim(Family::E);
        t.host.current = {u"曲", u"C中ド D中レ "};
        const TransferResult r = t.Run(sim.Write(1), 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
        EXPECT_EQ(hs::TuneText(hs::TypeETune(sim.E[1])), u"C中ド D中レ ");
        EXPECT_TRUE(t.Logged(kSentLine));
        EXPECT_FALSE(t.Logged(kLimitLineE));
    }
    {
        // Triplets and a dot: the song goes out as the family's key text
        // carries it, which the encoder always takes.
        Rig t;
        HandsetSim sim(Family::E);
        const std::u16string text = u"3中ド 3中レ 3中ミ C.中フ ";
        const std::u16string prepared = PrepareNoteText(u"Type-E", text);
        EXPECT_NE(prepared, text);
        t.host.current = {u"曲", text};
        const TransferResult r = t.Run(sim.Write(1), 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
        EXPECT_EQ(hs::TuneText(hs::TypeETune(sim.E[1])), prepared);
    }
    for (int notes : {110, 111, 300}) {
        Rig t;
        HandsetSim sim(Family::E);
        std::u16string text;
        for (int i = 0; i < notes; ++i) text += i % 2 ? u"D中レ " : u"C中ド ";
        t.host.current = {u"曲", text};
        const TransferResult r = t.Run(sim.Write(1), 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << notes << "\n" << t.Why();
        EXPECT_EQ(hs::TypeETune(sim.E[1]).size(), 110u) << notes;
        EXPECT_EQ(t.Logged(kLimitLineE), notes > 110) << notes << "\n" << t.Log();
        const std::u16string log = t.log.Text();
        if (notes > 110) { EXPECT_LT(log.find(kSentLine), log.find(kLimitLineE)) << notes; }
    }
    {
        // An empty editor: the message, and no port is opened.
        Rig t;
        t.host.current = {u"曲", u""};
        const TransferResult r = t.Run({}, 1);
        EXPECT_EQ(r.outcome, TransferOutcome::NotStarted);
        EXPECT_EQ(t.host.prompt.asked.at(0).text, kEmptySongMessage);
        EXPECT_EQ(t.port.Asked().baud, 0);
    }
}

// A stop during a long write takes effect between its 50-byte blocks: at
// 600 baud the rest of the write never goes out, the end frame still does.
// The stop comes as the write's first block has gone out, however long the
// handset takes to see it.
TEST(TransferPtyTest, StopEndsALongWriteBetweenBlocks) {
    Rig t;
    HandsetSim sim(Family::AB);
    sim.speedCode = 1;  // 600 baud: a block takes most of a second
    std::u16string text;
    for (int i = 0; i < 250; ++i) text += i % 2 ? u"D中レ " : u"C高ド ";
    t.host.current = {u"Long", text};
    t.host.songs[u"Long"].text = text;
    t.host.selected = {u"Long"};
    Steps steps = sim.Greeting(false) + sim.FamilyWrite(1);
    steps.pop_back();  // the write is not taken whole
    steps.push_back(Answer("write", H("D1 01 0C 08 02 04"), {}, 600));
    steps.push_back(sim.End());
    const Bytes head = H("D1 01 0C 08 02 04");
    t.port.wrote = [&](const Bytes& block) {
        if (block.size() >= head.size() && std::equal(head.begin(), head.end(), block.begin()))
            t.link->Cancel();
    };
    const TransferResult r = t.Run(steps, 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    const Bytes write = t.After(H("D1 01 0C 08 02 04"));
    const std::size_t whole = hs::DigitsAt(write, 0, 4) + 2;
    EXPECT_GT(whole, 400u) << t.Why();
    EXPECT_LT(write.size(), 200u) << "the rest of the " << whole << " bytes stayed back";
    EXPECT_EQ(r.outcome, TransferOutcome::Failed) << t.Why();
    EXPECT_TRUE(t.Logged(kCancelLine));
    EXPECT_FALSE(t.Logged(kSentLine));
    EXPECT_TRUE(t.EndsWith(kEndE));
}

}  // namespace
}  // namespace fonel
