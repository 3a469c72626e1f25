// The Type-AD and Type-AC transfers over a real pseudo-terminal through the
// QSerialPort adapter, against the simulated handsets. Received songs go
// into a song store in a temporary folder through the rename check.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <fstream>

#include "HandsetSim.h"
#include "TransferRig.h"
#include "cable/CommSettings.h"
#include "cable/ReceivedTakeBack.h"
#include "cable/TransferAD_AC.h"
#include "cable/TransferDriver.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace fonel {
namespace {

using namespace test;
using hs::H;
using hs::ParseTune;
using hs::Sjis;
using hs::Tune;
using Step = PtyHandset::Step;
namespace fs = std::filesystem;

// The music box as song files in a store: the rename check asks for a name
// the store already has; songs are written as the window writes them.
class StoreHost : public TransferHost {
public:
    explicit StoreHost(const fs::path& root) : store(root) { store.EnsureFolders(); }
    UserPrompt& Prompt() override { return pins; }
    TransferSong CurrentSong() override { return current; }
    bool EditorModified() override { return false; }
    bool SaveCurrent() override { return false; }
    void RevertEditor() override {}
    std::vector<std::u16string> SelectedSongNames() override { return selected; }
    std::u16string SongMusic(const std::u16string& name) override { return store.LoadMusic(name); }
    bool ChkMusicName(std::u16string& name) override {
        return CheckReceivedName(
            name, [&](std::u16string_view n) { return store.SongExists(n); },
            [&](std::u16string_view n) {
                renameAsked.emplace_back(n);
                if (onAsk) onAsk();
                if (renames.empty()) return MNameAnswer{0, u""};
                MNameAnswer a = renames.front();
                renames.pop_front();
                return a;
            });
    }
    // All or none, as the window stores them.
    SongsStored AddMusicBoxItems(const std::vector<ReceivedSong>& songs) override {
        SongsStored r{true, false, {}, {}};
        ReceivedTakeBack undo(store);
        for (const ReceivedSong& s : songs) {
            added.push_back(s.name);
            undo.Before(s.name);
            if (!store
                     .SaveSong(s.name, std::u16string(1, static_cast<char16_t>(u'0' + s.icon)), s.header,
                               s.noteText, {}, DefaultFamilyTextMaker())
                     .songWritten) {
                r.failed = s.name;
                r.left = undo.TakeBack({}, DefaultFamilyTextMaker());
                return r;
            }
            undo.Stored();
        }
        r.all = true;
        return r;
    }
    void SelectFamily(int) override {}

    SongStore store;
    ScriptedPrompt prompt;
    PinPrompts pins{prompt};
    TransferSong current;
    std::vector<std::u16string> selected;
    std::vector<std::u16string> added;
    std::deque<MNameAnswer> renames;  // answers of the rename dialog; none: discard
    std::vector<std::u16string> renameAsked;
    std::function<void()> onAsk;  // while the rename dialog is up
};

struct Rig : TransferRig {
    QTemporaryDir dir;
    StoreHost host{fs::path(dir.path().toStdString())};

    Rig() : TransferRig(u"ピアノ") {}
    TransferResult Run(HandsetSim& sim, Steps steps, int index = 0) {
        sim.shown = [this] { return host.pins.shown.load(); };
        return TransferRig::Run(host, std::move(steps), index);
    }
    std::u16string Stored(std::u16string_view name, std::u16string_view key) const {
        return IniFile::ReadValue(host.store.SongPath(name), kSongSection, key);
    }
};

const Bytes kEnd = H("1F 07 0D");

// ---------------------------------------------------------------- Type-AD

// Reading slot 3 walks songs 1 to 3 and keeps only the third: its title, its
// tempo code 2 as 150, and its parts split with an empty middle part. Only
// its bytes stand in the log.
TEST(TransferADACPtyTest, TypeADReadOfSlot3) {
    Rig t;
    ASSERT_TRUE(t.handset.ok());
    HandsetSim sim(Family::AD);
    sim.AD[1] = {Sjis(u"one"), 1, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
    sim.AD[2] = {Sjis(u"two"), 1, {hs::EventsAD(ParseTune(u"D中レ ")), {}, {}}};
    sim.AD[3] = {Sjis(u"さん"),
                 2,
                 {hs::EventsAD(ParseTune(u"C中ド D中レ ")), {}, hs::EventsAD(ParseTune(u"E高ミ B.低ソ "))}};
    t.req.MELODYNO = 2;
    const TransferResult r = t.Run(sim, sim.Read(3));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(FamilyOf(t.req.families[static_cast<std::size_t>(r.cmb)]), u"Type-AD");
    EXPECT_EQ(t.host.added, (std::vector<std::u16string>{u"さん-Sub2", u"さん"}));
    EXPECT_EQ(t.host.store.LoadMusic(u"さん"), u"C中ド D中レ ");
    EXPECT_EQ(t.host.store.LoadMusic(u"さん-Sub2"), u"E高ミ B.低ソ ");
    EXPECT_FALSE(t.host.store.SongExists(u"one"));
    EXPECT_FALSE(t.host.store.SongExists(u"さん-Sub1")) << "the empty part adds no song";
    EXPECT_EQ(t.Stored(u"さん", u"Tenpo"), u"150");
    EXPECT_EQ(t.Stored(u"さん", u"From"), u"Type-AD [F208,F502i]");
    EXPECT_EQ(t.Stored(u"さん", u"Date"), u"2026/12/12 10:30");
    EXPECT_EQ(t.Stored(u"さん-Sub2", u"Date"), u"2026/12/12");
    EXPECT_EQ(t.Stored(u"さん", u"Neiro"), u"ピアノ");
    EXPECT_EQ(t.Count(H("D1 09 01 01 01 00 00 00 00")), 1u);
    EXPECT_EQ(t.Count(H("D1 09 01 01 02 00 00 00 00")), 2u);
    const std::string log = t.Log();
    EXPECT_EQ(log.find(" 06 0F 06 0E 06 05"), std::string::npos) << "title \"one\" of song 1 is not logged";
    EXPECT_NE(log.find(" D1 09 01 01 01"), std::string::npos);
    EXPECT_TRUE(t.Logged(kReceivedLine));
    EXPECT_TRUE(t.Logged(u"完了"));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// A song that stops short of its length: the time-out line, nothing stored,
// the end frame still goes out.
TEST(TransferADACPtyTest, TypeADShortSongStoresNothing) {
    Rig t;
    HandsetSim sim(Family::AD);
    sim.AD[1] = {Sjis(u"x"), 2, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
    Steps steps = sim.Read(1);
    for (Step& s : steps)
        if (s.name == "first song") s.replies[0].erase(s.replies[0].end() - 3, s.replies[0].end());
    const TransferResult r = t.Run(sim, steps);
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_TRUE(t.Logged(kTimeOutLine)) << t.Log();
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_TRUE(t.EndsWith(kEnd));
}

// One song: the image still holds two separators, each with its part number
// in byte 2, a count of 0 in bytes 5-6 and 1 in byte 8 (bytes counted from 1).
TEST(TransferADACPtyTest, TypeADWriteOfOneSong) {
    Rig t;
    HandsetSim sim(Family::AD);
    t.req.MELODYNO = 4;
    t.host.current = {u"曲", u"C中ド D中レ "};
    const TransferResult r = t.Run(sim, sim.Write(5), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    const Bytes& img = sim.ADWritten[5];
    const hs::TypeADImage kept = hs::ReadTypeADImage(img);
    EXPECT_TRUE(kept.whole);
    EXPECT_EQ(kept.counts, (std::array<int, 3>{2, 0, 0}));
    EXPECT_EQ(kept.partNumbers, (std::array<int, 2>{1, 2}));
    EXPECT_EQ(kept.songsMark, (std::array<int, 2>{1, 1}));
    EXPECT_EQ(hs::TuneText(hs::TuneOfEventsAD(kept.song.parts[0])), u"C中ド D中レ ");
    EXPECT_EQ(Cp932Decode(kept.song.title), u"曲");
    EXPECT_EQ(Bytes(img.end() - 20, img.end()),
              H("00 01 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 01 00 00"));
    EXPECT_TRUE(t.Logged(kSentLine));
    EXPECT_FALSE(t.Logged(kLimitLine));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// ---------------------------------------------------------------- Type-AC (D208)

TEST(TransferADACPtyTest, TypeACReadSlotsTitlesAndSteps) {
    const std::array<hs::Tune, 3> parts = {ParseTune(u"C中ド D中レ "), {}, ParseTune(u"E高ミ ")};
    const struct {
        int slot;
        const char16_t* title;
        bool noTitle;
        const char16_t* stored;
    } cases[] = {
        {1, u"abc", false, u"abc"},
        {16, u"ドレミ", false, u"ドレミ"},
        {20, u"", true, u"着信音00"},
    };
    for (const auto& c : cases) {
        Rig t;
        HandsetSim sim(Family::AC);
        sim.pin = "1204";
        Bytes img = hs::TypeACImage(c.slot, 0x0A, c.title, parts);
        if (c.noTitle) img[3207] = img[3208] = 0x0F;  // the first title byte is FF
        sim.AC[c.slot] = img;
        t.req.MELODYNO = c.slot - 1;
        t.req.txtPass = u"1204";
        const TransferResult r = t.Run(sim, sim.Read(c.slot));
        const std::string name = ToUtf8(c.stored);
        ASSERT_EQ(r.outcome, TransferOutcome::Done) << name << "\n" << t.Why();
        EXPECT_EQ(t.host.added, (std::vector<std::u16string>{std::u16string(c.stored) + u"-Sub2", c.stored}))
            << name;
        EXPECT_EQ(t.host.store.LoadMusic(c.stored), u"C中ド D中レ ") << name;
        EXPECT_EQ(t.Stored(c.stored, u"Tenpo"), u"150") << name;
        EXPECT_EQ(t.Stored(c.stored, u"From"), u"Type-AC [D208,D502i]") << name;
        // Every frame of the chain came in its order (the handset answers
        // each only after the one before), once.
        EXPECT_EQ(t.handset.StepsDone(), static_cast<int>(sim.Read(c.slot).size())) << name;
        EXPECT_EQ(t.Count(H("D1 01 0D 08 02 00 01 00 0F")), 1u) << name;
        EXPECT_TRUE(t.EndsWith(kEnd)) << name;
        EXPECT_EQ(t.Faults(), "") << name;
    }
}

TEST(TransferADACPtyTest, TypeACWrite) {
    Rig t;
    HandsetSim sim(Family::AC);
    t.req.MELODYNO = 1;
    t.host.current = {u"曲", u"C中ド D中レ "};
    const TransferResult r = t.Run(sim, sim.Write(2), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    ASSERT_FALSE(t.host.prompt.asked.empty());
    EXPECT_EQ(t.host.prompt.asked[0].text, kPinEnterMessage);
    const hs::TypeACSong kept = hs::ReadTypeACImage(sim.AC[2]);
    EXPECT_EQ(kept.slot, 2);
    EXPECT_EQ(kept.count09, 6) << "records of part 1: a quarter and an eighth";
    EXPECT_EQ(hs::TuneText(kept.parts[0]), u"C中ド D中レ ");
    EXPECT_TRUE(kept.parts[1].empty());
    EXPECT_TRUE(t.Logged(kSentLine));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// ---------------------------------------------------------------- Type-AC (D502i)

TEST(TransferADACPtyTest, TypeAC2ReadWalksToTheSlot) {
    Rig t;
    HandsetSim sim(Family::AC2);
    sim.pin = "1203";
    sim.AC2[1] = hs::MldFile(u"other", 120, {ParseTune(u"C中ド ")});
    sim.AC2[2] = hs::MldFile(u"other", 120, {ParseTune(u"C中ド ")});
    sim.AC2[3] = hs::MldFile(u"うた", 150, {ParseTune(u"C中ド D中レ E中ミ "), ParseTune(u"B低ソ G B高ド ")});
    t.req.MELODYNO = 2;
    t.req.txtPass = u"1203";
    const TransferResult r = t.Run(sim, sim.Read(3));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    // Track 1 first, then track 0 under the title.
    EXPECT_EQ(t.host.added, (std::vector<std::u16string>{u"うた-Sub1", u"うた"}));
    EXPECT_EQ(t.host.store.LoadMusic(u"うた"), u"C中ド D中レ E中ミ ");
    EXPECT_EQ(t.host.store.LoadMusic(u"うた-Sub1"), u"B低ソ G B高ド ");
    EXPECT_EQ(t.Stored(u"うた", u"Tenpo"), u"150");
    EXPECT_EQ(t.Count(H("FE 0F 07 02")), 1u);
    EXPECT_EQ(t.Count(H("FE 0F 07 01 00")), 14u) << "4 blocks a song, 2 next songs";
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// A slot the handset has no song of: the walk comes round to the first song
// again, and the slot is empty. A handset that falls silent on the way is a
// failed read, not an empty slot.
TEST(TransferADACPtyTest, TypeAC2ReadOfAMissingSlot) {
    struct Case {
        const char* name;
        bool silentAfterItsSongs;
        TransferOutcome outcome;
        bool emptyLine, notReadableLine;
    };
    const Case cases[] = {
        {"the walk comes round", false, TransferOutcome::EmptySlot, true, false},
        {"silent after its songs", true, TransferOutcome::Failed, false, true},
    };
    for (const Case& c : cases) {
        Rig t;
        HandsetSim sim(Family::AC2);
        sim.AC2[1] = hs::MldFile(u"other", 120, {ParseTune(u"C中ド ")});
        sim.AC2[2] = hs::MldFile(u"other", 120, {ParseTune(u"C中ド ")});
        t.req.MELODYNO = 2;
        Steps steps = sim.Read(3);
        if (c.silentAfterItsSongs) {
            // In place of the first song again: nothing after the next-song request.
            auto again = std::find_if(steps.begin() + 1, steps.end(),
                                      [](const Step& s) { return s.name == "song 1 block 0"; });
            again = std::find_if(again + 1, steps.end(),
                                 [](const Step& s) { return s.name == "song 1 block 0"; });
            ASSERT_NE(again, steps.end()) << "the walk comes round in the script";
            again = steps.erase(again, again + 5);
            steps.insert(again, Answer("no next song", H("FE 0F 07 01 00"), {}, 9600));
        }
        const TransferResult r = t.Run(sim, steps);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << "\n" << t.Why();
        EXPECT_EQ(t.Logged(u"携帯電話に3曲目がはいっていません。"), c.emptyLine) << c.name << "\n" << t.Why();
        EXPECT_EQ(t.Logged(u"着信音３は、読み込める曲ではありませんでした。"), c.notReadableLine)
            << c.name << "\n"
            << t.Why();
        EXPECT_EQ(t.Logged(kTimeOutLine), c.silentAfterItsSongs) << c.name;
        EXPECT_TRUE(t.host.added.empty()) << c.name;
        EXPECT_EQ(t.Count(H("A9 01")), 1u) << c.name << ": the close still goes out";
        EXPECT_TRUE(t.EndsWith(kEnd)) << c.name;
    }
}

TEST(TransferADACPtyTest, TypeAC2WriteStreamsAcknowledgedBlocks) {
    Rig t;
    HandsetSim sim(Family::AC2);
    t.req.MELODYNO = 17;
    t.host.current = {u"Song", u"C中ド "};
    t.host.store.SaveSong(u"Song", u"1", {}, u"C中ド D中レ ", {}, DefaultFamilyTextMaker());
    t.host.selected = {u"Song"};
    const TransferResult r = t.Run(sim, sim.Write(18), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
    const hs::TypeAC2Write w = hs::ReadTypeAC2Blocks(sim.AC2Written[18]);
    EXPECT_TRUE(w.framed);
    EXPECT_EQ(sim.AC2Written[18][0][5], 1);
    EXPECT_EQ(sim.AC2Written[18][0][6], 2);
    EXPECT_EQ(hs::TuneText(w.parts[0]), u"C中ド D中レ ");
    EXPECT_EQ(w.count09, 6);
    EXPECT_EQ(Cp932Decode(w.title), u"Song");
    EXPECT_TRUE(t.Logged(kSentLine));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// ---------------------------------------------------------------- received names

// A title that clashes asks for a new name; an empty or hostile title is
// stored under a safe name inside the song folder.
TEST(TransferADACPtyTest, ReceivedNames) {
    const struct {
        const char* what;
        std::u16string title;
        std::u16string expected;
        bool clash;
    } cases[] = {
        {"clash, renamed", u"dup", u"dup (2)", true},
        {"empty", u"", u"着信音１", false},
        {"parent path", u"../x", ToSafeFileName(u"../x"), false},
        {"slash", u"a/b", u"a／b", false},
        {"NUL", std::u16string(u"a\0b", 3), u"a b", false},
        {"blanks", u"   ", u"着信音１", false},
        {"control characters around", u"\x01歌\x02", u"歌", false},
        {"control characters only", u"\x01\x02", u"着信音１", false},
        {"a control character after a taken name", u"dup\x01", u"dup (2)", true},
    };
    for (const auto& c : cases) {
        Rig t;
        HandsetSim sim(Family::AD);
        sim.AD[1] = {Sjis(c.title), 1, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
        if (c.clash) {
            t.host.store.SaveSong(u"dup", u"1", {}, u"F中フ ", {}, DefaultFamilyTextMaker());
            t.host.renames = {MNameAnswer{2, u"dup (2)"}};
        }
        const TransferResult r = t.Run(sim, sim.Read(1));
        ASSERT_EQ(r.outcome, TransferOutcome::Done) << c.what << "\n" << t.Why();
        ASSERT_EQ(t.host.added, std::vector<std::u16string>{c.expected}) << c.what;
        EXPECT_EQ(t.host.renameAsked.size(), c.clash ? 1u : 0u) << c.what;
        const fs::path p = t.host.store.SongPath(c.expected);
        EXPECT_TRUE(fs::exists(p)) << c.what;
        EXPECT_EQ(p.parent_path(), t.host.store.LogDir()) << c.what;
        if (c.clash) { EXPECT_EQ(t.host.store.LoadMusic(u"dup"), u"F中フ ") << "the old song stays"; }
    }
    // Discarding in the rename dialog stores nothing and replaces nothing.
    Rig t;
    HandsetSim sim(Family::AD);
    sim.AD[1] = {Sjis(u"dup"), 1, {hs::EventsAD(ParseTune(u"C中ド ")), {}, {}}};
    t.host.store.SaveSong(u"dup", u"1", {}, u"F中フ ", {}, DefaultFamilyTextMaker());
    const TransferResult r = t.Run(sim, sim.Read(1));
    EXPECT_EQ(r.outcome, TransferOutcome::Declined);
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_EQ(t.host.store.LoadMusic(u"dup"), u"F中フ ");
}

// A read of three parts of the song "歌" some of whose names the store
// holds, in every family whose songs have parts. Every part's name is
// settled before any part is stored (the "-Sub2" part is asked about
// first). A part the user discards, or renames to a name another part of
// the song takes, is left out and the log names it by the name it came
// with; a part under its own name is never the one left out. The run then
// does not say "完了"; a stop in the rename dialog stores no part at all
// and asks nothing more.
// The handset holds one song of three parts in slot 1, titled title, in the
// family's own bytes.
void HoldThreeParts(HandsetSim& sim, Family f, std::u16string_view title, const std::array<Tune, 3>& tunes) {
    switch (f) {
        case Family::AD:
            sim.AD[1] = {
                Sjis(title), 2, {hs::EventsAD(tunes[0]), hs::EventsAD(tunes[1]), hs::EventsAD(tunes[2])}};
            break;
        case Family::AB:
            sim.AB[1] = hs::TypeABBuffer(
                1, Sjis(title), 0x8A,
                {hs::TypeABEvents(tunes[0]), hs::TypeABEvents(tunes[1]), hs::TypeABEvents(tunes[2])});
            break;
        case Family::AC: sim.AC[1] = hs::TypeACImage(1, 0x0A, std::u16string(title), tunes); break;
        default: sim.AC2[1] = hs::MldFile(std::u16string(title), 150, {tunes[0], tunes[1], tunes[2]}); break;
    }
}

class ThreePartRead : public testing::TestWithParam<Family> {};

TEST_P(ThreePartRead, PartsLeftOut) {
    const Family f = GetParam();
    const std::u16string p0 = u"C中ド D中レ ", p1 = u"E中ミ ", p2 = u"B低ソ ", old = u"F中フ ";
    struct Case {
        const char* what;
        std::vector<std::u16string> held;   // songs in the store before, each with the old melody
        std::vector<MNameAnswer> answers;   // of the rename dialog, in the order asked
        std::vector<std::u16string> asked;  // the names the dialog asked about
        bool stopInDialog;
        TransferOutcome outcome;
        std::vector<std::u16string> added;                             // in the order stored
        std::vector<std::pair<std::u16string, std::u16string>> after;  // songs and their melodies
        std::u16string leftOut;                                        // named in the log; empty: "完了"
    };
    const Case cases[] = {
        {"discarded",
         {u"歌-Sub1"},
         {MNameAnswer{0, u""}},
         {u"歌-Sub1"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub2", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"歌-Sub1", old}},
         u"歌-Sub1"},
        {"renamed to the title",
         {u"歌-Sub1"},
         {MNameAnswer{2, u"歌"}},
         {u"歌-Sub1"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub2", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"歌-Sub1", old}},
         u"歌-Sub1"},
        {"renamed to the part asked before, in other letters",
         {u"歌-Sub1"},
         {MNameAnswer{2, u"歌-SUB2"}},
         {u"歌-Sub1"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub2", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"歌-Sub1", old}},
         u"歌-Sub1"},
        {"renamed to the part asked after, never asked itself",
         {u"歌-Sub2"},
         {MNameAnswer{2, u"歌-Sub1"}},
         {u"歌-Sub2"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub1", u"歌"},
         {{u"歌", p0}, {u"歌-Sub1", p1}, {u"歌-Sub2", old}},
         u"歌-Sub2"},
        {"renamed to the part asked after, in other letters",
         {u"歌-Sub2"},
         {MNameAnswer{2, u"歌-sub1"}},
         {u"歌-Sub2"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub1", u"歌"},
         {{u"歌", p0}, {u"歌-Sub1", p1}, {u"歌-Sub2", old}},
         u"歌-Sub2"},
        {"renamed to the part asked after, which keeps its name",
         {u"歌-Sub1", u"歌-Sub2"},
         {MNameAnswer{2, u"歌-Sub1"}, MNameAnswer{1, u""}, MNameAnswer{1, u""}},
         {u"歌-Sub2", u"歌-Sub1", u"歌-Sub1"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub1", u"歌"},
         {{u"歌", p0}, {u"歌-Sub1", p1}, {u"歌-Sub2", old}},
         u"歌-Sub2"},
        {"renamed to the part asked before, which kept its name",
         {u"歌-Sub1", u"歌-Sub2"},
         {MNameAnswer{1, u""}, MNameAnswer{2, u"歌-Sub2"}, MNameAnswer{1, u""}},
         {u"歌-Sub2", u"歌-Sub1", u"歌-Sub2"},
         false,
         TransferOutcome::Declined,
         {u"歌-Sub2", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"歌-Sub1", old}},
         u"歌-Sub1"},
        {"two parts renamed to each other's names",
         {u"歌-Sub1", u"歌-Sub2"},
         {MNameAnswer{2, u"歌-Sub1"}, MNameAnswer{1, u""}, MNameAnswer{2, u"歌-Sub2"}, MNameAnswer{1, u""}},
         {u"歌-Sub2", u"歌-Sub1", u"歌-Sub1", u"歌-Sub2"},
         false,
         TransferOutcome::Done,
         {u"歌-Sub1", u"歌-Sub2", u"歌"},
         {{u"歌", p0}, {u"歌-Sub1", p2}, {u"歌-Sub2", p1}},
         u""},
        {"two parts renamed to one new name",
         {u"歌-Sub1", u"歌-Sub2"},
         {MNameAnswer{2, u"新しい歌"}, MNameAnswer{2, u"新しい歌"}},
         {u"歌-Sub2", u"歌-Sub1"},
         false,
         TransferOutcome::Declined,
         {u"新しい歌", u"歌"},
         {{u"歌", p0}, {u"新しい歌", p2}, {u"歌-Sub1", old}, {u"歌-Sub2", old}},
         u"歌-Sub1"},
        {"renamed onto another song of the store",
         {u"歌-Sub2", u"別の歌"},
         {MNameAnswer{2, u"別の歌"}, MNameAnswer{1, u""}},
         {u"歌-Sub2", u"別の歌"},
         false,
         TransferOutcome::Done,
         {u"別の歌", u"歌-Sub1", u"歌"},
         {{u"歌", p0}, {u"別の歌", p2}, {u"歌-Sub1", p1}, {u"歌-Sub2", old}},
         u""},
        {"stopped in the dialog",
         {u"歌-Sub1"},
         {MNameAnswer{2, u"新しい歌"}},
         {u"歌-Sub1"},
         true,
         TransferOutcome::Failed,
         {},
         {{u"歌-Sub1", old}},
         u""},
        // The question about the other part never comes.
        {"stopped in the first of two dialogs",
         {u"歌-Sub1", u"歌-Sub2"},
         {MNameAnswer{2, u"新しい歌"}, MNameAnswer{2, u"別の名"}},
         {u"歌-Sub2"},
         true,
         TransferOutcome::Failed,
         {},
         {{u"歌-Sub1", old}, {u"歌-Sub2", old}},
         u""},
        {"renamed to a free name",
         {u"歌-Sub1"},
         {MNameAnswer{2, u"新しい歌"}},
         {u"歌-Sub1"},
         false,
         TransferOutcome::Done,
         {u"歌-Sub2", u"新しい歌", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"新しい歌", p1}, {u"歌-Sub1", old}},
         u""},
        {"overwrite",
         {u"歌-Sub1"},
         {MNameAnswer{1, u""}},
         {u"歌-Sub1"},
         false,
         TransferOutcome::Done,
         {u"歌-Sub2", u"歌-Sub1", u"歌"},
         {{u"歌", p0}, {u"歌-Sub2", p2}, {u"歌-Sub1", p1}},
         u""},
    };
    const std::array<Tune, 3> tunes = {ParseTune(p0), ParseTune(p1), ParseTune(p2)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig t;
        ASSERT_TRUE(t.handset.ok());
        HandsetSim sim(f);
        HoldThreeParts(sim, f, u"歌", tunes);
        for (const std::u16string& name : c.held)
            ASSERT_TRUE(t.host.store.SaveSong(name, u"1", {}, old, {}, DefaultFamilyTextMaker()).songWritten);
        t.host.renames.assign(c.answers.begin(), c.answers.end());
        if (c.stopInDialog) t.host.onAsk = [&t] { t.link->Cancel(); };
        const TransferResult r = t.Run(sim, sim.Read(1));
        EXPECT_EQ(r.outcome, c.outcome) << t.Why();
        EXPECT_EQ(t.host.renameAsked, c.asked);
        EXPECT_EQ(t.host.added, c.added) << t.Why();
        EXPECT_EQ(r.stored, c.added);
        for (const auto& [name, melody] : c.after)
            EXPECT_EQ(t.host.store.LoadMusic(name), melody) << ToUtf8(name);
        if (c.added.empty()) {
            for (const char16_t* name : {u"歌", u"歌-Sub2", u"新しい歌", u"別の名"})
                if (std::find(c.held.begin(), c.held.end(), name) == c.held.end()) {
                    EXPECT_FALSE(t.host.store.SongExists(name)) << ToUtf8(name);
                }
            EXPECT_TRUE(t.Logged(kCancelLine)) << t.Log();
        }
        EXPECT_EQ(t.Logged(u"書込み中．．．完了"), c.outcome == TransferOutcome::Done) << t.Log();
        if (!c.leftOut.empty()) {
            EXPECT_TRUE(t.Logged(std::u16string(kPartsNotStoredLine) + c.leftOut + u"\r\n")) << t.Log();
        }
        EXPECT_TRUE(t.EndsWith(kEnd));
    }
}

// A read of three parts under a long name: each part keeps its own "-Sub"
// however long the title (its name is cut before the suffix, on a whole
// character), no two parts share a name, none is left out, and every name
// cut to fit is said in the log. The title field of the Type-AC (D208)
// handset holds twelve characters, so only the rename reaches a long name there.
TEST_P(ThreePartRead, LongNamesKeepTheirParts) {
    const Family f = GetParam();
    const std::u16string p0 = u"C中ド D中レ ", p1 = u"E中ミ ", p2 = u"B低ソ ", old = u"F中フ ";
    const std::u16string b229(229, u'B'), a229(229, u'A'), bo76(76, u'ボ');
    struct Case {
        const char* what;
        std::u16string title;  // sent by the handset
        bool longTitle;        // beyond the D208 title field
        std::vector<std::u16string> held;
        std::vector<MNameAnswer> answers;
        std::vector<std::u16string> asked;
        std::vector<std::u16string> added;  // parts 2, 1 and 0
        std::vector<std::u16string> cut;    // named as cut, in the order stored
    };
    const Case cases[] = {
        {"240 B",
         std::u16string(240, u'B'),
         true,
         {},
         {},
         {},
         {b229 + u"-Sub2", b229 + u"-Sub1", std::u16string(234, u'B')},
         {b229 + u"-Sub2", b229 + u"-Sub1", std::u16string(234, u'B')}},
        {"a title cut right after its own part's suffix",
         b229 + u"-Sub1BBBBBB",
         true,
         {},
         {},
         {},
         {b229 + u"-Sub2", std::u16string(228, u'B') + u"-Sub1", b229 + u"-Sub1"},
         {b229 + u"-Sub2", std::u16string(228, u'B') + u"-Sub1", b229 + u"-Sub1"}},
        {"cut on a whole character",
         std::u16string(120, u'ボ'),
         true,
         {},
         {},
         {},
         {bo76 + u"-Sub2", bo76 + u"-Sub1", std::u16string(78, u'ボ')},
         {bo76 + u"-Sub2", bo76 + u"-Sub1", std::u16string(78, u'ボ')}},
        {"the title renamed to 232 A",
         u"歌",
         false,
         {u"歌"},
         {MNameAnswer{2, std::u16string(232, u'A')}},
         {u"歌"},
         {a229 + u"-Sub2", a229 + u"-Sub1", std::u16string(232, u'A')},
         {a229 + u"-Sub2", a229 + u"-Sub1"}},
        {"a cut part renamed is not said to be cut",
         std::u16string(240, u'B'),
         true,
         {b229 + u"-Sub1"},
         {MNameAnswer{2, u"別の歌"}},
         {b229 + u"-Sub1"},
         {b229 + u"-Sub2", u"別の歌", std::u16string(234, u'B')},
         {b229 + u"-Sub2", std::u16string(234, u'B')}},
    };
    const std::array<Tune, 3> tunes = {ParseTune(p0), ParseTune(p1), ParseTune(p2)};
    for (const Case& c : cases) {
        if (c.longTitle && f == Family::AC) continue;
        SCOPED_TRACE(c.what);
        Rig t;
        ASSERT_TRUE(t.handset.ok());
        HandsetSim sim(f);
        HoldThreeParts(sim, f, c.title, tunes);
        for (const std::u16string& name : c.held)
            ASSERT_TRUE(t.host.store.SaveSong(name, u"1", {}, old, {}, DefaultFamilyTextMaker()).songWritten);
        t.host.renames.assign(c.answers.begin(), c.answers.end());
        const TransferResult r = t.Run(sim, sim.Read(1));
        EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Why();
        EXPECT_EQ(t.host.renameAsked, c.asked);
        ASSERT_EQ(t.host.added, c.added) << t.Why();
        EXPECT_EQ(t.host.store.LoadMusic(c.added[0]), p2);
        EXPECT_EQ(t.host.store.LoadMusic(c.added[1]), p1);
        EXPECT_EQ(t.host.store.LoadMusic(c.added[2]), p0);
        for (const std::u16string& name : c.held)
            EXPECT_EQ(t.host.store.LoadMusic(name), old) << ToUtf8(name);
        std::u16string line = u"※次の曲は、曲名が長すぎるため短くして登録しました：";
        for (std::size_t i = 0; i < c.cut.size(); ++i) line += (i ? u"、" : u"") + c.cut[i];
        EXPECT_TRUE(t.Logged(u"書込み中．．．完了\r\n" + line + u"\r\n")) << t.Log();
        EXPECT_FALSE(t.Logged(kPartsNotStoredLine)) << t.Log();
        EXPECT_TRUE(t.EndsWith(kEnd));
    }
}

// A part that cannot be written (a folder stands where its song file goes)
// leaves none of the read in the store: the parts written before it go
// again, a song one of them replaced is back with its own melody and values
// (a song file as an older store holds it: CP932 text, a key of its own,
// perhaps a CP932 file name), the log names every part in place of "完了",
// and the run has failed.
TEST_P(ThreePartRead, APartNotWrittenKeepsNoneOfTheRead) {
    const Family f = GetParam();
    const std::u16string p0 = u"C中ド D中レ ", p1 = u"E中ミ ", p2 = u"B低ソ ", old = u"F中フ ";
    enum Held { None, Utf8Name, Cp932Name };  // "歌-Sub2" in the store; the user overwrites it
    const struct {
        const char* what;
        const char* blocked;
        Held held;
    } cases[] = {
        {"the title part", "歌.ini", None},
        {"the second part", "歌-Sub1.ini", None},
        {"after a part that replaced a song", "歌.ini", Utf8Name},
        {"after a part that replaced a song of a CP932 file name", "歌.ini", Cp932Name},
    };
    const std::vector<std::pair<std::u16string, std::u16string>> oldValues = {
        {u"Icon", u"3"},       {u"Kashu", u"歌手"}, {u"From", u"ふぉね"}, {u"Date", u"2020/01/02 03:04"},
        {u"Jan", u"J-POP"},    {u"Body", u"サビ"},  {u"Tenpo", u"120"},   {u"Neiro", u"5"},
        {u"Name", u"歌-Sub2"}, {u"Music", old},     {u"Extra", u"1"},
    };
    const auto cp932 = [](std::u16string_view text) {
        const Bytes b = Cp932Encode(text);
        return std::string(b.begin(), b.end());
    };
    const std::array<Tune, 3> tunes = {ParseTune(p0), ParseTune(p1), ParseTune(p2)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig t;
        ASSERT_TRUE(t.handset.ok());
        HandsetSim sim(f);
        HoldThreeParts(sim, f, u"歌", tunes);
        const fs::path log = fs::path(t.dir.path().toStdString()) / "log";
        if (c.held != None) {
            std::string text = cp932(u"[曲情報]") + "\r\n";
            for (const auto& [key, value] : oldValues) text += cp932(key + u"=" + value) + "\r\n";
            const std::string file =
                (c.held == Cp932Name ? cp932(u"歌-Sub2") : std::string("歌-Sub2")) + ".ini";
            std::ofstream(log / file, std::ios::binary) << text;
            t.host.renames = {MNameAnswer{1, u""}};
        }
        fs::create_directories(log / std::string(c.blocked));
        const TransferResult r = t.Run(sim, sim.Read(1));
        EXPECT_EQ(r.outcome, TransferOutcome::Failed) << t.Why();
        EXPECT_TRUE(r.stored.empty());
        EXPECT_FALSE(t.host.store.SongExists(u"歌-Sub1")) << t.Why();
        EXPECT_EQ(t.host.store.SongExists(u"歌-Sub2"), c.held != None);
        if (c.held != None) {
            EXPECT_EQ(t.host.store.LoadMusic(u"歌-Sub2"), old);
            EXPECT_EQ(t.host.store.ListedName(u"歌-Sub2"), u"歌-Sub2");
            for (const auto& [key, value] : oldValues) {
                if (key == u"Music") continue;
                EXPECT_EQ(t.Stored(u"歌-Sub2", key), value) << ToUtf8(key);
            }
        }
        EXPECT_TRUE(t.Logged(u"書込み中．．．\r\n" + std::u16string(kPartsNotStoredLine) +
                             u"歌-Sub2、歌-Sub1、歌\r\n"))
            << t.Log();
        EXPECT_FALSE(t.Logged(u"完了\r\n")) << t.Log();
        EXPECT_FALSE(t.Logged(kPartsNotTakenBackLine)) << t.Log();
        EXPECT_TRUE(t.EndsWith(kEnd));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFamilyOfParts, ThreePartRead,
                         testing::Values(Family::AD, Family::AB, Family::AC, Family::AC2),
                         [](const testing::TestParamInfo<Family>& info) {
                             std::string name;
                             for (const char ch : std::string(FamilyName(info.param)))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

}  // namespace
}  // namespace fonel
