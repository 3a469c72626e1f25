// The Type-AD and Type-AC transfers over a real pseudo-terminal through the
// QSerialPort adapter, against the simulated handsets. Received songs go
// into a song store in a temporary folder through the rename check.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <deque>
#include <thread>

#include "HandsetScriptsADAC.h"
#include "TransferRig.h"
#include "HandsetStreamsADAC.h"
#include "cable/CommSettings.h"
#include "cable/TransferAD_AC.h"
#include "cable/TransferDriver.h"
#include "codecs/TypeAC.h"
#include "codecs/TypeAC2.h"
#include "codecs/TypeAD.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace fonel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The music box as song files in a store: the rename check asks for a name
// the store already has; songs are written as the window writes them.
class StoreHost : public TransferHost {
public:
    explicit StoreHost(const fs::path& root) : store(root) { store.EnsureFolders(); }
    UserPrompt& Prompt() override { return prompt; }
    TransferSong CurrentSong() override { return current; }
    std::vector<std::u16string> SelectedSongNames() override { return selected; }
    std::u16string SongMusic(const std::u16string& name) override { return store.LoadMusic(name); }
    bool ChkMusicName(std::u16string& name) override {
        return CheckReceivedName(
            name, [&](std::u16string_view n) { return store.SongExists(n); },
            [&](std::u16string_view n) {
                renameAsked.emplace_back(n);
                if (renames.empty()) return MNameAnswer{0, u""};
                MNameAnswer a = renames.front();
                renames.pop_front();
                return a;
            });
    }
    bool AddMusicBoxItem(const std::u16string& name, const std::u16string& noteText, const SongHeader& h,
                         int icon) override {
        added.push_back(name);
        return store
            .SaveSong(name, std::u16string(1, static_cast<char16_t>(u'0' + icon)), h, noteText, {},
                      DefaultFamilyTextMaker())
            .songWritten;
    }
    void SelectFamily(int) override {}

    SongStore store;
    ScriptedPrompt prompt;
    TransferSong current;
    std::vector<std::u16string> selected;
    std::vector<std::u16string> added;
    std::deque<MNameAnswer> renames;  // answers of the rename dialog; none: discard
    std::vector<std::u16string> renameAsked;
};

struct Rig : TransferRig {
    QTemporaryDir dir;
    StoreHost host{fs::path(dir.path().toStdString())};

    Rig() : TransferRig(u"ピアノ", 0.05) {}
    TransferResult Run(Steps steps, int index = 0) { return TransferRig::Run(host, std::move(steps), index); }
    std::u16string Stored(std::u16string_view name, std::u16string_view key) const {
        return IniFile::ReadValue(host.store.SongPath(name), kSongSection, key);
    }
};

const Bytes kEnd = HexBytes("1F 07 0D");

// ---------------------------------------------------------------- Type-AD

// Reading slot 3 walks songs 1 to 3 and keeps only the third: its title, its
// tempo code 2 as 150, and its parts split with an empty middle part.
TEST(TransferADACPtyTest, TypeADReadOfSlot3) {
    Rig t;
    ASSERT_TRUE(t.handset.ok());
    t.req.MELODYNO = 2;
    const std::vector<Bytes> songs = {
        ADSong(u"one", 1, {ADEvents(u"C中ド "), {}, {}}),
        ADSong(u"two", 1, {ADEvents(u"D中レ "), {}, {}}),
        ADSong(u"さん", 2, {ADEvents(u"C中ド D中レ "), {}, ADEvents(u"E高ミ B.低ソ ")}),
    };
    const TransferResult r = t.Run(TypeADRead(songs));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Log() << t.Faults();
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
    EXPECT_EQ(t.Count(HexBytes("D1 09 01 01 01 00 00 00 00")), 1u);
    EXPECT_EQ(t.Count(HexBytes("D1 09 01 01 02 00 00 00 00")), 2u);
    // Only the third song's bytes stand in the log.
    const std::string log = t.Log();
    EXPECT_EQ(log.find(" 06 0F 06 05 06 0E"), std::string::npos) << "title \"one\" of song 1 is not logged";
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
    const TransferResult r = t.Run(TypeADRead({ADSong(u"x", 2, {ADEvents(u"C中ド "), {}, {}}, 3)}));
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_TRUE(t.Logged(kTimeOutLine)) << t.Log();
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_TRUE(t.EndsWith(kEnd));
}

TEST(TransferADACPtyTest, TypeADWrite) {
    Rig t;
    t.req.MELODYNO = 4;
    t.host.current = {u"曲", u"C中ド "};
    t.host.store.SaveSong(u"Aaaa", u"1", {}, u"D中レ E中ミ ", {}, DefaultFamilyTextMaker());
    t.host.store.SaveSong(u"Bb", u"1", {}, u"F中フ ", {}, DefaultFamilyTextMaker());
    t.host.selected = {u"Aaaa", u"Bb"};
    const std::vector<std::u16string> parts = {u"D中レ E中ミ ", u"F中フ "};
    // The title is the shortest name among the open song and the rows.
    const EncodeResult enc = OnpuToCommTypeAD(parts, 5, u"曲");
    const TransferResult r = t.Run(TypeADWrite(enc.buf), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
    EXPECT_TRUE(t.handset.WaitSteps(5, 1000)) << "write, echo and write end in order\n" << t.Log();
    EXPECT_TRUE(t.Logged(kSentLine));
    EXPECT_FALSE(t.Logged(kLimitLine));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// ---------------------------------------------------------------- Type-AC (D208)

TEST(TransferADACPtyTest, TypeACReadSlotsTitlesAndSteps) {
    const std::vector<std::u16string> texts = {u"C中ド D中レ ", u"", u"E高ミ "};
    const struct {
        int melodyNo;  // list index of the slot
        int hh, ll;
        const char16_t* title;
        bool noTitle;
        const char16_t* stored;
    } cases[] = {
        {0, 0, 1, u"abc", false, u"abc"},
        {15, 1, 0, u"ドレミ", false, u"ドレミ"},
        {19, 0, 0, u"", true, u"着信音00"},
    };
    for (const auto& c : cases) {
        Rig t;
        t.req.MELODYNO = c.melodyNo;
        t.req.txtPass = u"1204";
        const EncodeResult img = OnpuToCommTypeAC(texts, CommTempo::Whole(120), c.melodyNo + 1, c.title);
        const TransferResult r = t.Run(
            TypeACRead(HexBytes("D1 01 0D 00 05 01 02 0A 04"), c.hh, c.ll, ACSong(img.buf, 0x0A, c.noTitle)));
        const std::string name = ToUtf8(c.stored);
        ASSERT_EQ(r.outcome, TransferOutcome::Done) << name << "\n" << t.Log() << t.Faults();
        EXPECT_EQ(t.host.added, (std::vector<std::u16string>{std::u16string(c.stored) + u"-Sub2", c.stored}))
            << name;
        EXPECT_EQ(t.host.store.LoadMusic(c.stored), texts[0]) << name;
        EXPECT_EQ(t.Stored(c.stored, u"Tenpo"), u"150") << name;
        EXPECT_EQ(t.Stored(c.stored, u"From"), u"Type-AC [D208,D502i]") << name;
        // Every frame of the chain came in its order (the handset answers
        // each only after the one before).
        EXPECT_TRUE(t.handset.WaitSteps(20, 500)) << name;
        EXPECT_EQ(t.Count(HexBytes("D1 01 0D 08 02 00 01 00 0F")), 1u) << name;
        EXPECT_TRUE(t.EndsWith(kEnd)) << name;
        EXPECT_EQ(t.Faults(), "") << name;
    }
}

TEST(TransferADACPtyTest, TypeACWrite) {
    Rig t;
    t.req.MELODYNO = 1;
    t.host.current = {u"曲", u"C中ド D中レ "};
    const std::u16string prepared = PrepareNoteText(u"Type-AC", u"C中ド D中レ ");
    const EncodeResult img =
        OnpuToCommTypeAC(std::vector<std::u16string>{prepared}, CommTempo::Whole(120), 2, u"曲");
    const TransferResult r = t.Run(TypeACWrite(img.buf), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
    ASSERT_FALSE(t.host.prompt.asked.empty());
    EXPECT_EQ(t.host.prompt.asked[0].text, kPinEnterMessage);
    EXPECT_TRUE(t.handset.WaitSteps(6, 1000)) << "write and close acknowledged\n" << t.Log();
    EXPECT_TRUE(t.Logged(kSentLine));
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

// ---------------------------------------------------------------- Type-AC (D502i)

TEST(TransferADACPtyTest, TypeAC2ReadWalksToTheSlot) {
    Rig t;
    t.req.MELODYNO = 2;
    t.req.txtPass = u"1203";
    const Bytes other = MldOf({u"C中ド "}, u"other", 120);
    const Bytes mld = MldOf({u"C中ド D中レ E中ミ ", u"B低ソ G B高ド "}, u"うた", 150);
    const TransferResult r =
        t.Run(TypeAC2Read(HexBytes("A2 01 91 92 9A 93 A2 02 A2 03"),
                          {AC2SongBlocks(other, 1), AC2SongBlocks(other, 2), AC2SongBlocks(mld, 3)}, false));
    ASSERT_EQ(r.outcome, TransferOutcome::Done) << t.Log() << t.Faults();
    // Track 1 first, then track 0 under the title; both as ParseMld reads them.
    EXPECT_EQ(t.host.added, (std::vector<std::u16string>{u"うた-Sub1", u"うた"}));
    EXPECT_EQ(t.host.store.LoadMusic(u"うた"), ParseMld(mld, 0).text);
    EXPECT_EQ(t.host.store.LoadMusic(u"うた-Sub1"), ParseMld(mld, 1).text);
    EXPECT_EQ(t.host.store.LoadMusic(u"うた"), u"C中ド D中レ E中ミ ");
    EXPECT_EQ(t.Stored(u"うた", u"Tenpo"), u"150");
    EXPECT_EQ(t.Count(HexBytes("FE 0F 07 02")), 1u);
    EXPECT_EQ(t.Count(HexBytes("FE 0F 07 01 00")), 14u) << "4 blocks a song, 2 next songs";
    EXPECT_TRUE(t.EndsWith(kEnd));
    EXPECT_EQ(t.Faults(), "");
}

TEST(TransferADACPtyTest, TypeAC2ReadOfAMissingSlot) {
    Rig t;
    t.req.MELODYNO = 2;
    const Bytes other = MldOf({u"C中ド "}, u"other", 120);
    const TransferResult r = t.Run(TypeAC2Read(HexBytes("A2 01 97 92 99 95 A2 02 A2 03"),
                                               {AC2SongBlocks(other, 1), AC2SongBlocks(other, 2)}, true));
    EXPECT_EQ(r.outcome, TransferOutcome::Failed);
    EXPECT_TRUE(t.Logged(u"着信音３は、読み込める曲ではありませんでした。")) << t.Log();
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_EQ(t.Count(HexBytes("A9 01")), 1u) << "the close still goes out";
    EXPECT_TRUE(t.EndsWith(kEnd));
}

TEST(TransferADACPtyTest, TypeAC2WriteStreamsAcknowledgedBlocks) {
    Rig t;
    t.req.MELODYNO = 17;
    t.host.current = {u"Song", u"C中ド "};
    t.host.store.SaveSong(u"Song", u"1", {}, u"C中ド D中レ ", {}, DefaultFamilyTextMaker());
    t.host.selected = {u"Song"};
    const TypeAC2Image img =
        OnpuToCommTypeAC2(std::vector<std::u16string>{u"C中ド D中レ "}, CommTempo::Whole(120), 18, u"Song");
    const TransferResult r = t.Run(TypeAC2Write(img.blocks), 1);
    EXPECT_EQ(r.outcome, TransferOutcome::Done) << t.Log();
    EXPECT_TRUE(t.handset.WaitSteps(9, 1000)) << "four blocks acknowledged and the close\n" << t.Log();
    EXPECT_EQ(img.blocks[0][5], 1);
    EXPECT_EQ(img.blocks[0][6], 2);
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
    };
    for (const auto& c : cases) {
        Rig t;
        if (c.clash) {
            t.host.store.SaveSong(u"dup", u"1", {}, u"F中フ ", {}, DefaultFamilyTextMaker());
            t.host.renames = {MNameAnswer{2, u"dup (2)"}};
        }
        const TransferResult r = t.Run(TypeADRead({ADSong(c.title, 1, {ADEvents(u"C中ド "), {}, {}})}));
        ASSERT_EQ(r.outcome, TransferOutcome::Done) << c.what << "\n" << t.Log();
        ASSERT_EQ(t.host.added, std::vector<std::u16string>{c.expected}) << c.what;
        EXPECT_EQ(t.host.renameAsked.size(), c.clash ? 1u : 0u) << c.what;
        const fs::path p = t.host.store.SongPath(c.expected);
        EXPECT_TRUE(fs::exists(p)) << c.what;
        EXPECT_EQ(p.parent_path(), t.host.store.LogDir()) << c.what;
        if (c.clash) { EXPECT_EQ(t.host.store.LoadMusic(u"dup"), u"F中フ ") << "the old song stays"; }
    }
    // Discarding in the rename dialog stores nothing and replaces nothing.
    Rig t;
    t.host.store.SaveSong(u"dup", u"1", {}, u"F中フ ", {}, DefaultFamilyTextMaker());
    const TransferResult r = t.Run(TypeADRead({ADSong(u"dup", 1, {ADEvents(u"C中ド "), {}, {}})}));
    EXPECT_EQ(r.outcome, TransferOutcome::Declined);
    EXPECT_TRUE(t.host.added.empty());
    EXPECT_EQ(t.host.store.LoadMusic(u"dup"), u"F中フ ");
}

}  // namespace
}  // namespace fonel
