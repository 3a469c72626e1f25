// The transfer driver over a real pseudo-terminal through the QSerialPort
// adapter, against the simulated Type-E and Type-AB handsets. The music box
// is a small one in memory that keeps the rename check's rules.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <map>

#include "HandsetScripts.h"
#include "TransferRig.h"
#include "cable/CommSettings.h"
#include "cable/CommLog.h"
#include "cable/TransferDriver.h"
#include "cable/TransferE_AB.h"
#include "codecs/CodecTypeE.h"
#include "codecs/TypeAB.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace fonel {
namespace {

using namespace test;

class MemoryHost : public TransferHost {
public:
    UserPrompt& Prompt() override { return prompt; }
    TransferSong CurrentSong() override { return current; }
    std::vector<std::u16string> SelectedSongNames() override { return selected; }
    std::u16string SongMusic(const std::u16string& name) override {
        auto it = songs.find(name);
        return it == songs.end() ? u"" : it->second.text;
    }
    bool ChkMusicName(std::u16string& name) override {
        return CheckReceivedName(
            name, [&](std::u16string_view n) { return songs.count(std::u16string(n)) > 0; },
            [&](std::u16string_view n) {
                renameAsked.emplace_back(n);
                if (renames.empty()) return MNameAnswer{0, u""};
                MNameAnswer a{2, renames.front()};
                renames.pop_front();
                return a;
            });
    }
    bool AddMusicBoxItem(const std::u16string& name, const std::u16string& noteText, const SongHeader& h,
                         int icon) override {
        songs[name] = {noteText, h, icon};
        added.push_back(name);
        return true;
    }
    void SelectFamily(int index) override { shown.push_back(index); }

    struct Song {
        std::u16string text;
        SongHeader header;
        int icon = 0;
    };
    ScriptedPrompt prompt;
    TransferSong current;
    std::vector<std::u16string> selected;
    std::map<std::u16string, Song> songs;
    std::vector<std::u16string> added;
    std::deque<std::u16string> renames;  // names given in the rename dialog; none: discard
    std::vector<std::u16string> renameAsked;
    std::vector<int> shown;
};

int EntryOf(std::u16string_view family) { return SelComboByType(CommFamilyEntries(), -1, family); }

struct Rig : TransferRig {
    MemoryHost host;

    explicit Rig(double scale = 0.05) : TransferRig(u"19", scale) {}
    TransferResult Run(Steps steps, int index = 0) { return TransferRig::Run(host, std::move(steps), index); }
};

const Bytes kPin7295 = HexBytes("64 03 97 92 99 95 64 04");
const Bytes kEndE = HexBytes("1F 07 0D");
const Bytes kEndS = HexBytes("D1 06 0F 0F 1F 07 0D");

Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Steps operator+(Steps a, const PtyHandset::Step& b) {
    a.push_back(b);
    return a;
}

// Each signature selects its family; the longer Type-AA form wins over the
// Type-S one; D502i skips the handshake; an unknown answer keeps the
// selection and says so. The handset goes silent after identification, so
// every case ends through the common ending with its family's end frame.
TEST(TransferPtyTest, IdentificationSelectsTheFamily) {
    struct Case {
        const char* name;
        std::string_view signature;
        const char16_t* family;  // expected at the end
        Bytes endFrame;
        bool straightToEnd;  // no handshake between identification and the family step
    };
    const Case cases[] = {
        {"Type-E", kSigE, u"Type-E", kEndE, false},
        {"Type-S", kSigS, u"Type-S", kEndS, false},
        {"Type-S long form", kSigAALong, u"Type-AA", kEndS, false},
        {"Type-AA", kSigAA, u"Type-AA", kEndS, false},
        {"Type-AD 1", kSigAD1, u"Type-AD", kEndE, false},
        {"Type-AD 2", kSigAD2, u"Type-AD", kEndE, false},
        {"Type-AC", kSigAC, u"Type-AC", kEndE, false},
        {"D502i", kSigD502i, u"Type-AC", kEndE, true},
        {"unknown", "6C 0D 00 02 00 07 00 01 00 00 00 01 00 01 00 0D", u"Type-AB", kEndE, false},
    };
    for (const Case& c : cases) {
        Rig t(0.02);
        ASSERT_TRUE(t.handset.ok());
        t.req.cmb = EntryOf(u"Type-AB");
        const TransferResult r = t.Run(Identification(c.signature));
        EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), c.family) << c.name;
        EXPECT_NE(r.outcome, TransferOutcome::Done) << c.name;
        EXPECT_TRUE(t.EndsWith(c.endFrame)) << c.name << "\n" << t.Log();
        if (c.straightToEnd) {
            // No handshake: the D502i step opens with its own frame.
            const Bytes after = t.After(IdentQuery());
            EXPECT_EQ(Bytes(after.begin(),
                            after.begin() + static_cast<long>(std::min<std::size_t>(4, after.size()))),
                      HexBytes("D1 03 05 04"))
                << c.name;
        }
        EXPECT_EQ(t.Logged(kUnknownHandsetLine), std::string(c.name) == "unknown") << c.name;
        EXPECT_EQ(t.Faults(), "") << c.name;
        EXPECT_FALSE(t.port.IsOpen()) << c.name;
    }
}

// The handset PIN step of a Type-S write: two prompts, the speed the handset
// chose, the PIN it echoes (never logged), then the family's end frame.
TEST(TransferPtyTest, HandsetPinStepOfATypeSWrite) {
    Rig t;
    t.host.current = {u"曲", u"C中ド "};
    Steps steps = Identification(kSigS);
    steps.push_back({"A8", HexBytes("A8"), {HexBytes("64 01")}, 0, 0, 600});
    // After A3 the user keys the PIN: the handset's first key frame follows.
    steps.push_back({"6C 01", HexBytes("6C 01"), {HexBytes("A3"), HexBytes("64 02 04")}, 0, 80, 600});
    steps.push_back({"speed ack",
                     HexBytes("6C 02 04"),
                     {HexBytes("64 03 97 92"), HexBytes("99 95 64 04")},
                     150,
                     20,
                     600});
    steps.push_back({"PIN ack", HexBytes("6C 03"), {HexBytes("64 0E 02")}, 0, 0, 4800});
    steps.push_back({"6C 0E 02", HexBytes("6C 0E 02"), {}, 0, 0, 4800});
    PtyHandset::Step end = Takes("end frame", kEndS, 4800);
    end.checkLine = false;
    steps.push_back(end);
    const TransferResult r = t.Run(steps, 1);
    EXPECT_TRUE(t.handset.WaitSteps(7, 500)) << t.Log();
    std::vector<std::u16string> asked;
    for (auto& a : t.host.prompt.asked) asked.push_back(a.text);
    ASSERT_GE(asked.size(), 2u) << t.Log();
    EXPECT_EQ(asked[0], kPinEnterMessage);
    EXPECT_EQ(asked[1], kPinAgainMessage);
    EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), u"Type-S");
    EXPECT_TRUE(t.EndsWith(kEndS));
    EXPECT_EQ(t.Faults(), "");
    EXPECT_EQ(t.log.Text().find(u"97 92"), std::u16string::npos) << t.Log();
    EXPECT_NE(t.log.Text().find(u"64 03 ** ** ** ** 64 04"), std::u16string::npos) << t.Log();

    // The user never keys the PIN: the message, the end frame, nothing more.
    Rig silent(0.02);
    silent.host.current = {u"曲", u"C中ド "};
    Steps quiet = Identification(kSigS);
    quiet.push_back({"A8", HexBytes("A8"), {HexBytes("64 01")}, 0, 0, 600});
    quiet.push_back({"6C 01", HexBytes("6C 01"), {HexBytes("A3")}, 0, 0, 600});
    const TransferResult q = silent.Run(quiet, 1);
    EXPECT_EQ(q.outcome, TransferOutcome::Failed);
    ASSERT_EQ(silent.host.prompt.asked.size(), 2u);
    EXPECT_EQ(silent.host.prompt.asked[1].text, kPinNotEnteredMessage);
    EXPECT_TRUE(silent.EndsWith(kEndS));
}

// The handshakes of Type-AC (read and write) and Type-AD end at 9600.
TEST(TransferPtyTest, HandshakesOfTypeACAndAD) {
    struct Case {
        const char* name;
        std::string_view signature;
        int index;
        Steps handshake;
    };
    const Case cases[] = {
        {"Type-AC read",
         kSigAC,
         0,
         {{"open",
           HexBytes("D1 01 0D 00 01 00 00"),
           {HexBytes("D1 01 0D 08 01 00 00 D1 01 0D 00 02 00 00 00 0B A3")}},
          {"PIN", HexBytes("D1 01 0D 00 05 01 02 03 04"), {HexBytes("D1 01 0D 08 05 00 01")}},
          {"speed", HexBytes("D1 01 0D 08 02 00 01 00 0F"), {}}}},
        {"Type-AC write",
         kSigAC,
         1,
         {{"open", HexBytes("D1 01 0D 00 01 00 01"), {HexBytes("D1 01 0D 08 01 00 00")}},
          {"speed",
           HexBytes("D1 01 0D 00 02 00 00 00 0F"),
           {HexBytes("D1 01 0D 08 02 00 01 00 0F"), HexBytes("A3")},
           0,
           250}}},
        {"Type-AD", kSigAD1, 0, {{"open", HexBytes("D1 09 01 00 01"), {HexBytes("A3")}}}},
    };
    for (const Case& c : cases) {
        Rig t(0.05);
        t.host.current = {u"曲", u"C中ド "};
        t.req.txtPass = u"1234";  // the Type-AC read frame carries the PIN box's digits
        const TransferResult r = t.Run(Identification(c.signature) + c.handshake + EndFrame(9600), c.index);
        EXPECT_TRUE(t.handset.WaitSteps(static_cast<int>(c.handshake.size()) + 2, 500)) << c.name << "\n"
                                                                                        << t.Log();
        EXPECT_EQ(t.port.Asked().baud, 9600) << c.name;
        EXPECT_EQ(t.Faults(), "") << c.name;
        EXPECT_NE(r.outcome, TransferOutcome::Done) << c.name << ": the handset stops after the handshake";
        EXPECT_TRUE(t.EndsWith(kEndE)) << c.name;
    }
}

// A Type-E read: the canned stream becomes a new music-box song.
TEST(TransferPtyTest, TypeEReadStoresTheSong) {
    Rig t;
    ASSERT_TRUE(t.handset.ok());
    t.req.MELODYNO = 2;  // "着信音３", slot 3
    t.req.cmb = EntryOf(u"Type-AB");
    const std::u16string melody = u"C中ド D中レ# E高ミ H B低ソ ";
    const EncodeResult enc = OnpuToCommTypeE(MelodyIn{melody, CommTempo::Whole(144), 3, u""});
    ASSERT_TRUE(enc.ok);
    const Bytes stream = TypeEStream(3, enc.buf);
    const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(false, 9600) +
                                   ReadReply(3, CutInto(stream, {7, 15}), 9600) + EndFrame(9600));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
    EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), u"Type-E");
    ASSERT_EQ(t.host.added, std::vector<std::u16string>{u"着信音３"});
    const auto& song = t.host.songs[u"着信音３"];
    EXPECT_EQ(ToUtf8(song.text), ToUtf8(melody));
    EXPECT_EQ(song.header.Tenpo, u"144");
    EXPECT_EQ(song.header.From, u"Type-E [P207,P601ev,P157,P501i,531G,537G,D101P,EB-PD500S]");
    EXPECT_EQ(song.header.Date, u"2026/12/12 10:30");
    EXPECT_EQ(song.header.Neiro, u"19");
    EXPECT_EQ(song.icon, 1);
    EXPECT_TRUE(t.EndsWith(kEndE));
    EXPECT_TRUE(t.Logged(kReceivedLine));
    EXPECT_TRUE(t.Logged(u"完了"));
    EXPECT_EQ(t.Faults(), "");
}

// The same read twice: the second asks for a new name; the first song stays.
TEST(TransferPtyTest, SecondReadOfTheSameSlotAsksForANewName) {
    const std::u16string first = u"C中ド ", second = u"D中レ ";
    auto read = [](MemoryHost& host, const std::u16string& melody) {
        Rig t;
        t.host.songs = host.songs;
        t.host.renames = host.renames;
        const Bytes stream =
            TypeEStream(1, OnpuToCommTypeE(MelodyIn{melody, CommTempo::Whole(120), 1, u""}).buf);
        t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(false, 9600) + ReadReply(1, {stream}, 9600) +
              EndFrame(9600));
        host.songs = t.host.songs;
        host.renameAsked = t.host.renameAsked;
        host.added = t.host.added;
    };
    MemoryHost host;
    read(host, first);
    ASSERT_EQ(host.added, std::vector<std::u16string>{u"着信音１"});
    EXPECT_TRUE(host.renameAsked.empty());

    host.renames = {u"着信音１ (2)"};
    read(host, second);
    EXPECT_EQ(host.renameAsked, std::vector<std::u16string>{u"着信音１"});
    EXPECT_EQ(host.added, std::vector<std::u16string>{u"着信音１ (2)"});
    EXPECT_EQ(host.songs[u"着信音１"].text, first);
    EXPECT_EQ(host.songs[u"着信音１ (2)"].text, second);

    // Discarding in the rename dialog stores nothing.
    host.renames.clear();
    read(host, second);
    EXPECT_TRUE(host.added.empty());
    EXPECT_EQ(host.songs.size(), 2u);
}

// The PIN frames as the handshake sends them, at the speed the handset
// chose; the handset checks the slave's line settings at every frame.
TEST(TransferPtyTest, PinFramesAndSpeedChange) {
    struct Case {
        const char16_t* txtPass;
        const char* pinFrame;
        int speedCode;
    };
    const Case cases[] = {
        {u"7295", "64 03 97 92 99 95 64 04", 5},   {u"1020", "64 03 91 9A 92 9A 64 04", 5},
        {u"", "64 03 97 92 99 95 64 04", 3},       {u"0000", "64 03 97 92 99 95 64 04", 4},
        {u"123456", "64 03 91 92 93 94 64 04", 6},  // code 6 keeps 600
    };
    for (const Case& c : cases) {
        Rig t(0.02);
        t.req.txtPass = c.txtPass;
        const int baud = c.speedCode == 6 ? 600 : BaudOf(c.speedCode);
        // The handset stops after the handshake: the family step fails at once.
        t.Run(Greeting(kSigE, c.speedCode, HexBytes(c.pinFrame)));
        EXPECT_TRUE(t.handset.StepsDone() >= 6) << ToUtf8(c.txtPass) << "\n" << t.Log();
        EXPECT_EQ(t.Faults(), "") << ToUtf8(c.txtPass);
        EXPECT_EQ(t.port.Asked().baud, baud) << ToUtf8(c.txtPass);
        EXPECT_TRUE(t.Logged(u"3秒待ち")) << ToUtf8(c.txtPass);
        EXPECT_TRUE(t.EndsWith(kEndE)) << ToUtf8(c.txtPass);
    }
}

TEST(TransferPtyTest, WrongPinTimesOutSendsTheEndFrameAndStoresNothing) {
    Rig t(0.02);
    t.req.txtPass = u"1111";
    const TransferResult r =
        t.Run(Greeting(kSigE, 5, HexBytes("64 03 91 91 91 91 64 04"), false) + EndFrame(9600));
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_TRUE(t.Logged(kTimeOutLine)) << t.Log();
    EXPECT_TRUE(t.handset.WaitSteps(9, 1000)) << "PIN, three re-sends, end frame";
    EXPECT_TRUE(t.EndsWith(kEndE));
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_EQ(t.Faults(), "");
    EXPECT_EQ(t.log.Text().find(u"91 91"), std::u16string::npos) << "the PIN is never logged";
}

// Type-AB: probe B switches the family; the title comes in two reads; the
// middle part is empty; the tempo code gives the tempo.
TEST(TransferPtyTest, TypeABReadSplitsThePartsAndSwitchesTheFamily) {
    Rig t;
    ASSERT_TRUE(t.handset.ok());
    t.req.cmb = EntryOf(u"Type-E");
    const std::vector<std::u16string> parts = {u"C中ド D中レ ", u"", u"E高ミ B低フ# "};
    const EncodeResult enc = OnpuToCommTypeAB(parts, CommTempo::Whole(120), 1, u" テスト曲 ");
    ASSERT_TRUE(enc.ok);
    const Bytes stream = TypeABStream(1, enc.buf);
    // The title starts at 20 and is 16 bytes long: cut in its middle.
    const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(true, 9600) +
                                   ReadReply(1, CutInto(stream, {5, 27}), 9600) + EndFrame(9600));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
    EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), u"Type-AB");
    EXPECT_EQ(t.host.shown.back(), EntryOf(u"Type-AB"));
    EXPECT_EQ(t.host.added, (std::vector<std::u16string>{u"テスト曲-Sub2", u"テスト曲"}));
    EXPECT_EQ(t.host.songs[u"テスト曲"].text, parts[0]);
    EXPECT_EQ(t.host.songs[u"テスト曲-Sub2"].text, parts[2]);
    EXPECT_EQ(t.host.songs[u"テスト曲"].header.Tenpo, u"120");
    EXPECT_EQ(t.host.songs[u"テスト曲"].header.From, u"Type-AB [P208]");
    EXPECT_EQ(t.host.songs[u"テスト曲-Sub2"].header.Date, u"2026/12/12");
    EXPECT_TRUE(t.EndsWith(kEndE));
    EXPECT_EQ(t.Faults(), "");
}

// The receivers never read past what came: a Type-AB stream cut inside its
// title, a header of which only D1 01 matches, a Type-E stream without its
// count, and a title that would leave the song folder.
TEST(TransferPtyTest, ShortOrForeignReceptionsFailWithTheTimeOutLine) {
    const EncodeResult ab =
        OnpuToCommTypeAB(std::vector<std::u16string>{u"C中ド "}, CommTempo::Whole(120), 1, u"長い題名");
    const Bytes abStream = TypeABStream(1, ab.buf);
    struct Case {
        const char* name;
        bool typeAB;
        Bytes stream;
    };
    Bytes foreign = abStream;
    foreign[2] = 0x0E;  // D1 01 0E ...: only two header bytes match
    const Case cases[] = {
        {"AB cut in the title", true, Bytes(abStream.begin(), abStream.begin() + 24)},
        {"AB cut before the parts", true, Bytes(abStream.begin(), abStream.end() - 13)},
        {"AB foreign header", true, foreign},
        {"E without its count", false, Bytes(abStream.begin(), abStream.begin() + 12)},
    };
    for (const Case& c : cases) {
        Rig t;
        const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(c.typeAB, 9600) +
                                       ReadReply(1, {c.stream}, 9600) + EndFrame(9600));
        EXPECT_EQ(r.outcome, TransferOutcome::Failed) << c.name;
        EXPECT_TRUE(t.Logged(kTimeOutLine)) << c.name;
        EXPECT_TRUE(t.host.added.empty()) << c.name;
        EXPECT_TRUE(t.EndsWith(kEndE)) << c.name;
    }

    // A title that names a path is stored under its safe form.
    Rig t;
    const Bytes evil = TypeABStream(
        1,
        OnpuToCommTypeAB(std::vector<std::u16string>{u"C中ド "}, CommTempo::Whole(120), 1, u"../../x").buf);
    t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(true, 9600) + ReadReply(1, {evil}, 9600) + EndFrame(9600));
    ASSERT_EQ(t.host.added.size(), 1u) << t.Log();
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
    const EncodeResult enc =
        OnpuToCommTypeAB(std::vector<std::u16string>{u"C中ド "}, CommTempo::Whole(96), 2, u"t");
    Bytes stream = TypeABStream(2, enc.buf);
    stream.resize(stream.size() - 2);  // the last marker never comes
    t.handset.Send(stream);
    ASSERT_TRUE(RecvMelodyAB(*t.link, rec, 2)) << t.Log();
    EXPECT_EQ(rec.gMusicName, u"t");
    EXPECT_EQ(rec.gCommTempo, 96);
    EXPECT_GT(rec.gCommPartLen[0], 0);
    EXPECT_EQ(rec.gCommPartLen[1], 0) << "0F 01 right after 0F 00: part 1 is empty";
    EXPECT_EQ(rec.gCommPartLen[2], 4) << "the last part keeps what came (the two markers)";
}

// Type-AB writes: four selected songs ask once and send three parts; No
// sends nothing but the end frame; the 256-note limit line.
TEST(TransferPtyTest, TypeABWrites) {
    const std::vector<std::u16string> names = {u"Aaaa", u"Bb", u"Ccc", u"Dd"};
    auto setUp = [&](Rig& t) {
        t.req.MELODYNO = 4;
        t.host.current = {u"Current", u"C中ド "};
        for (std::size_t i = 0; i < names.size(); ++i) {
            t.host.songs[names[i]].text = u"D中レ ";
            t.host.selected.push_back(names[i]);
        }
        t.host.songs[u"Ccc"].text = u"E高ミ E高ミ ";
    };
    {
        Rig t;
        setUp(t);
        t.host.prompt.answers = {PromptAnswer::Yes};
        const std::vector<std::u16string> three = {u"D中レ ", u"D中レ ", u"E高ミ E高ミ "};
        const EncodeResult enc = OnpuToCommTypeAB(three, CommTempo::Whole(120), 5, u"Bb");
        Bytes frame = HexBytes("D1 01 0C 08 02 04");
        frame.insert(frame.end(), enc.buf.begin(), enc.buf.end());
        const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(true, 9600) +
                                           Takes("write", frame, 9600) + EndFrame(9600),
                                       1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
        ASSERT_EQ(t.host.prompt.asked.size(), 1u);
        EXPECT_EQ(t.host.prompt.asked[0].text, kThreePartsQuestion);
        EXPECT_TRUE(t.handset.WaitSteps(11, 1000)) << "the three parts went out whole\n" << t.Log();
        EXPECT_TRUE(t.Logged(kSentLine));
        EXPECT_FALSE(t.Logged(kLimitLine));
        EXPECT_EQ(t.Faults(), "");
    }
    {
        Rig t;
        setUp(t);
        t.host.prompt.answers = {PromptAnswer::No};
        const TransferResult r =
            t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(true, 9600) + EndFrame(9600), 1);
        EXPECT_EQ(r.outcome, TransferOutcome::Declined);
        EXPECT_EQ(t.After(HexBytes("D1 01 0D 08 02 01")).size(), 0u);
        EXPECT_TRUE(t.EndsWith(kEndE));
        EXPECT_FALSE(t.Logged(kSentLine));
    }
    for (int notes : {256, 257}) {
        Rig t;
        t.host.current = {u"Long", u"C中ド "};
        std::u16string text;
        for (int i = 0; i < notes; ++i) text += u"C中ド ";
        t.host.songs[u"Long"].text = text;
        t.host.selected = {u"Long"};
        t.req.cmb = EntryOf(u"Type-AB");
        t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(true, 9600) + EndFrame(9600), 1);
        EXPECT_TRUE(t.Logged(kSentLine)) << notes;
        EXPECT_EQ(t.Logged(kLimitLine), notes == 257) << notes;
        const std::u16string log = t.log.Text();
        if (notes == 257) { EXPECT_LT(log.find(kSentLine), log.find(kLimitLine)); }
    }
}

// Type-E writes: the song as the family carries it after the write header;
// an encoder failure sends no melody.
TEST(TransferPtyTest, TypeEWrites) {
    {
        Rig t;
        t.req.MELODYNO = 0;
        t.host.current = {u"曲", u"C中ド D中レ "};
        const EncodeResult enc = OnpuToCommTypeE(MelodyIn{u"C中ド D中レ ", CommTempo::Whole(120), 1, u""});
        Bytes frame = HexBytes("D1 01 0C 08 02 04 00 01 00 00");
        frame.insert(frame.end(), enc.buf.begin(), enc.buf.end());
        const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(false, 9600) +
                                           Takes("write", frame, 9600) + EndFrame(9600),
                                       1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
        EXPECT_TRUE(t.handset.WaitSteps(11, 1000)) << t.Log();
        EXPECT_TRUE(t.Logged(kSentLine));
    }
    {
        // Triplets and a dot: the song goes out as the family's key text
        // carries it, which the encoder always takes.
        Rig t;
        const std::u16string text = u"3中ド 3中レ 3中ミ C.中フ ";
        const std::u16string prepared = PrepareNoteText(u"Type-E", text);
        EXPECT_NE(prepared, text);
        t.host.current = {u"曲", text};
        const EncodeResult enc = OnpuToCommTypeE(MelodyIn{prepared, CommTempo::Whole(120), 1, u""});
        ASSERT_TRUE(enc.ok) << ToUtf8(prepared);
        Bytes frame = HexBytes("D1 01 0C 08 02 04 00 01 00 00");
        frame.insert(frame.end(), enc.buf.begin(), enc.buf.end());
        const TransferResult r = t.Run(Greeting(kSigE, 5, kPin7295) + OpenStep(false, 9600) +
                                           Takes("write", frame, 9600) + EndFrame(9600),
                                       1);
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
        EXPECT_TRUE(t.handset.WaitSteps(11, 1000)) << t.Log();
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

}  // namespace
}  // namespace fonel
