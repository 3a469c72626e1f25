// Type-S, Type-O and Type-AA transfers over a pseudo-terminal: the driver
// opens the slave through the real serial adapter, the simulated handset
// answers on the master.
#include <gtest/gtest.h>

#include "HandsetSim.h"
#include "MemoryHost.h"
#include "TransferRig.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "cable/TransferS_O_AA.h"
#include "codecs/TypeAA.h"
#include "codecs/TypeAAtoAD.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using namespace test;
using hs::H;
using hs::ParseTune;
using hs::Sjis;
using Step = PtyHandset::Step;

// Every test in this file expects the handset's received bytes to end with this frame, whether the
// transfer ends Done or Failed.
const Bytes kEndFrame = H("D1 06 0F 0F 1F 07 0D");

// The rig with an in-memory host, keeping the last result in a field so a test can read it after
// Run.
struct PtyTransfer : TransferRig {
    MemoryHost host;
    TransferResult result;
    PtyTransfer() : TransferRig(u"") {
        req.now = [] { return std::u16string(u"2026/12/12 23:00"); };
    }
    // The slot is one-based and goes to MELODYNO one lower (slot 1 → 0). The request starts from
    // the Type-E entry, and the result's cmb then names the family found, which the Type-AA write
    // test checks. In this file Index 0 goes with read scripts and 1 with write scripts.
    TransferResult Run(HandsetSim& sim, int Index, int slot, Steps script) {
        // The simulated handset keys the PIN only once the host's PIN question has been counted as
        // shown.
        sim.shown = [this] { return host.pins.shown.load(); };
        req.MELODYNO = slot - 1;
        req.cmb = EntryOf(u"Type-E");
        return result = TransferRig::Run(host, std::move(script), Index);
    }
    // Every prompt text in the order asked, including the two PIN questions.
    std::vector<std::string> Asked() const {
        std::vector<std::string> out;
        for (const auto& a : host.prompt.asked) out.push_back(ToUtf8(a.text));
        return out;
    }
    // The same texts without the PIN questions, so a test can check the failure message alone even
    // when a PIN was asked for.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& a : host.prompt.asked)
            if (a.text != kPinEnterMessage && a.text != kPinAgainMessage) out.push_back(ToUtf8(a.text));
        return out;
    }
};

// Returns the offset of b in sent at or after from, or npos. A from past the end is clamped to the
// size, so the search range is empty. This makes Find(sent, x, npos) also return npos, which lets
// a missing first frame carry through the nested search at the Type-AA open.
std::size_t Find(const Bytes& sent, const Bytes& b, std::size_t from = 0) {
    const auto it = std::search(sent.begin() + static_cast<long>(std::min(from, sent.size())), sent.end(),
                                b.begin(), b.end());
    return it == sent.end() ? std::string::npos : static_cast<std::size_t>(it - sent.begin());
}

// The greeting and the two family-read steps are scripted, with the second reply altered, then the
// end. The unknown model must fail with its message alone, still send the end frame, and never
// send the select frame.
TEST(TransferSOAAPtyTest, UnknownModelEndsWithTheMessage) {
    PtyTransfer t;
    HandsetSim sim(Family::S);
    Steps script = sim.Greeting(false);
    Steps read = sim.FamilyRead(1);
    read[1].replies = {H("D1 06 0F 04 05 0E")};  // model byte 05
    script.push_back(read[0]);
    script.push_back(read[1]);
    script.push_back(sim.End());
    t.Run(sim, 0, 1, script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked(), std::vector<std::string>{"N????のどれだか不明エラー"});
    EXPECT_TRUE(t.EndsWith(kEndFrame)) << t.Why();
    EXPECT_EQ(Find(t.handset.Received(), H("D1 06 0F 02 01 00 00 01 00 01")), std::string::npos)
        << "no select";
}

// Type-S writes: slots 1 to 3 with their frame bytes, the 60-note line.
TEST(TransferSOAAPtyTest, TypeSWriteSlotsOneToThree) {
    // The cases expect the 60-note limit line for 61 notes and also for exactly 60, but not for 5.
    struct Case {
        int slot;
        const char* head;  // the header frame's first ten bytes
        int notes;
        bool limitLine;
    } cases[] = {
        {1, "D1 06 0F 05 01 00 00 06 00 07", 5, false},
        {2, "D1 06 0F 05 01 00 00 06 00 09", 61, true},
        {3, "D1 06 0F 05 01 00 00 06 00 0B", 60, true},
    };
    for (const auto& c : cases) {
        PtyTransfer t;
        HandsetSim sim(Family::S);
        std::u16string text;
        // Even k adds "C高ド " and odd k adds "D中ミ ", so 5 notes give C, D, C, D, C.
        for (int k = 0; k < c.notes; ++k) text += k % 2 ? u"D中ミ " : u"C高ド ";
        t.host.current = {u"S曲", text};
        t.Run(sim, 1, c.slot, sim.Write(c.slot));
        EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << "slot " << c.slot << "\n" << t.Why();
        EXPECT_EQ(t.Faults(), "") << "slot " << c.slot;
        const Bytes sent = t.handset.Received();
        Bytes data = H(c.head);
        // The data frame is the header with its tenth byte one higher: slot 1's 07 becomes 08, and
        // slot 2's 09 becomes 0A.
        data[9] = static_cast<std::uint8_t>(data[9] + 1);
        const std::size_t at = Find(sent, H(c.head));
        EXPECT_NE(at, std::string::npos) << "slot " << c.slot << ": header frame";
        EXPECT_GT(Find(sent, data), at) << "slot " << c.slot << ": data frame after it";
        // Part 0 of what the handset kept for the slot is the header, whose fourth byte must be
        // the slot number. Part 1 holds the tune, capped at 60 notes: 61 → 60, and 5 stays 5.
        const auto& kept = sim.S[c.slot];
        EXPECT_EQ(kept[0][3], c.slot) << "slot " << c.slot << ": the slot in the header part";
        EXPECT_EQ(hs::TypeSTune(kept[1]).size(), static_cast<std::size_t>(std::min(c.notes, 60)));
        EXPECT_EQ(t.Logged(u"※携帯電話の制限で６０音までしか書き込めませんでした。"), c.limitLine)
            << "slot " << c.slot;
        EXPECT_TRUE(t.EndsWith(kEndFrame)) << "slot " << c.slot;
    }
}

// Only the first step of the slot-4 write is scripted. The driver must refuse with the Type-S slot
// message alone and send neither of the two frame heads searched for below.
TEST(TransferSOAAPtyTest, TypeSWriteToSlotFourIsRefusedBeforeAnySlotFrame) {
    PtyTransfer t;
    HandsetSim sim(Family::S);
    t.host.current = {u"S曲", u"C中ド "};
    Steps write = sim.FamilyWrite(4);
    t.Run(sim, 1, 4, sim.Greeting(true) + write.front() + sim.End());
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Messages(), std::vector<std::string>{ToUtf8(kTypeSSlotMessage)}) << t.Why();
    const Bytes sent = t.handset.Received();
    EXPECT_EQ(Find(sent, H("D1 06 0F 04 01 00")), std::string::npos);
    EXPECT_EQ(Find(sent, H("D1 06 0F 05")), std::string::npos) << "no slot frame";
    EXPECT_TRUE(t.EndsWith(kEndFrame));
}

// A Type-AA write to slot 4 of a handset whose slots 1 and 7 hold songs
// reads every slot back first, then sends the images of slots 1, 4 and 7 in
// that order, the close and the end frame. 300 notes go out as 255 with the
// family's limit line.
TEST(TransferSOAAPtyTest, TypeAAWriteSendsEverySlotBack) {
    PtyTransfer t;
    HandsetSim sim(Family::AA);
    std::u16string longSong;
    for (int k = 0; k < 300; ++k) longSong += u"D中ソ ";
    t.host.current = {u"新曲", longSong};
    // Fifty copies of the one parsed note, so slot 7 holds an untitled song.
    hs::Tune two;
    for (int k = 0; k < 50; ++k) two.push_back(ParseTune(u"C高レ ")[0]);
    sim.AA[1] = hs::TypeAAImage(1, Sjis(u"一曲目"), 3, ParseTune(u"C中ド D中ミ "));
    sim.AA[7] = hs::TypeAAImage(7, {}, 3, two);
    // Copies taken before the run, so the test can check that slots 1 and 7 come back unchanged.
    const Bytes one = sim.AA[1], seven = sim.AA[7];
    t.Run(sim, 1, 4, sim.Write(4));
    EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(t.Faults(), "");
    EXPECT_EQ(FamilyAt(t.result.cmb), "Type-AA");
    const Bytes sent = t.handset.Received();
    // The second frame is searched for only from where the first was found.
    const std::size_t open = Find(sent, H("D1 06 0F 0E 08 00"), Find(sent, H("D1 06 0F 04 08 00")));
    ASSERT_NE(open, std::string::npos) << t.Why();
    Bytes expected = one;
    expected.insert(expected.end(), sim.AA[4].begin(), sim.AA[4].end());
    expected.insert(expected.end(), seven.begin(), seven.end());
    for (auto b : H("D1 06 0F 0E 00 01 00 08")) expected.push_back(b);
    for (auto b : kEndFrame) expected.push_back(b);
    // Skipping the six matched bytes, everything after must be exactly slot 1, the new slot 4,
    // slot 7, the close frame and the end frame, with nothing else between them.
    EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(open + 6), sent.end()), expected)
        << "slot 1, the new slot 4, slot 7, the close and the end frame";
    EXPECT_EQ(sim.AA[1], one);
    EXPECT_EQ(sim.AA[7], seven);
    const hs::TypeAASong kept = hs::ReadTypeAAImage(sim.AA[4]);
    // The 300 notes sent are kept as 255.
    EXPECT_EQ(kept.tune.size(), 255u);
    EXPECT_EQ(Cp932Decode(kept.title), u"新曲");
    EXPECT_TRUE(t.Logged(TypeAALimitLine(255))) << t.Why();
    EXPECT_FALSE(t.Logged(u"※携帯電話の制限で６０音"));
}

// The number a limit line names ("...N音までしか..."), half- or full-width
// digits; -1 when the log has no limit line.
int LimitLineNumber(std::u16string_view log) {
    const std::u16string_view head = u"※携帯電話の制限で";
    const std::size_t at = log.find(head);
    if (at == std::u16string_view::npos) return -1;
    int n = 0;
    bool digits = false;
    // Digits are read right after the head, half- or full-width, until the first other character.
    // For example, "２５５音…" gives 2, then 25, then 255.
    for (std::size_t i = at + head.size(); i < log.size(); ++i) {
        const char16_t c = log[i];
        const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'０' && c <= u'９' ? c - u'０' : -1;
        if (d < 0) break;
        n = n * 10 + d;
        digits = true;
    }
    // The number counts only if at least one digit was read and the closing phrase appears
    // somewhere after the head; otherwise the result is -1.
    return digits && log.substr(at + head.size()).find(u"音までしか書き込めませんでした。") !=
                         std::u16string::npos
               ? n
               : -1;
}

// A Type-AA song longer than the handset keeps: the limit line names the
// number of notes the handset holds after the write, by its note total and
// by its records; a song that fits has no limit line.
TEST(TransferSOAAPtyTest, TypeAALimitLineNamesTheNotesKept) {
    struct Case {
        int notes;
        bool limited;
    };
    // A 255-note song fits; 300 notes are cut.
    for (const Case c : {Case{255, false}, Case{300, true}}) {
        PtyTransfer t;
        HandsetSim sim(Family::AA);
        std::u16string song;
        for (int k = 0; k < c.notes; ++k) song += u"E高ラ ";
        t.host.current = {u"長い曲", song};
        t.Run(sim, 1, 2, sim.Write(2));
        ASSERT_EQ(t.result.outcome, TransferOutcome::Done) << c.notes << "\n" << t.Why();
        const hs::TypeAASong kept = hs::ReadTypeAAImage(sim.AA[2]);
        // The note total must equal the record count, so a named number equal to the total matches
        // both.
        EXPECT_EQ(kept.total, static_cast<int>(kept.tune.size())) << c.notes;
        const int named = LimitLineNumber(t.log.Text());
        if (c.limited)
            EXPECT_EQ(named, kept.total) << c.notes << " notes: the line names what the handset holds\n"
                                         << t.Log();
        else
            EXPECT_EQ(named, -1) << c.notes << " notes fit: no limit line\n" << t.Log();
        EXPECT_EQ(t.Faults(), "") << c.notes;
    }
}

TEST(TransferSOAAPtyTest, TypeAAReadBackTimeOutAbortsBeforeAnySlotFrame) {
    PtyTransfer t;
    HandsetSim sim(Family::AA);
    t.host.current = {u"新曲", u"C中ド "};
    sim.AA[1] = hs::TypeAAImage(1, Sjis(u"a"), 3, ParseTune(u"C中ド "));
    Steps script = sim.Greeting(true);
    // With its replies cleared, the handset stays silent at slot 7. The rig's quiet port passes
    // that wait on the clock at once.
    for (Step& s : script)
        if (s.name == "slot 7 (empty)") s.replies.clear();  // the handset stays silent there
    t.Run(sim, 1, 4, script);
    // The read-back failure must end the transfer with its message alone, before any later slot
    // request or write open, and still send the end frame.
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Messages(), std::vector<std::string>{ToUtf8(kReadBackFailedMessage)}) << t.Why();
    const Bytes sent = t.handset.Received();
    EXPECT_EQ(Find(sent, H("D1 06 0F 02 00 01 00 08 00 00 00 07")), std::string::npos) << "no slot after 7";
    EXPECT_EQ(Find(sent, H("D1 06 0F 04 08 00")), std::string::npos) << "no write begun";
    EXPECT_TRUE(t.EndsWith(kEndFrame));
}

TEST(TransferSOAAPtyTest, TypeAAWriteAboveSlotTenIsRefusedBeforeAnyFrameOfTheFamily) {
    PtyTransfer t;
    HandsetSim sim(Family::AA);
    t.host.current = {u"新曲", u"C中ド "};
    Steps script = sim.Greeting(true);
    script.resize(3);  // identification, A8, 6C 01
    // Only the first three greeting steps and the end are scripted, because slot 11 must be
    // refused before the Type-AA handshake bytes go out.
    t.Run(sim, 1, 11, script + sim.End());
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked(), std::vector<std::string>{ToUtf8(kTypeAASlotMessage)}) << t.Why();
    EXPECT_EQ(Find(t.handset.Received(), H("64 02 07")), std::string::npos) << "not even the handshake";
    EXPECT_TRUE(t.EndsWith(kEndFrame));
}

// Type-AA reads of one- and two-block slots; a stray byte before the slot.
TEST(TransferSOAAPtyTest, TypeAAReadsOfOneAndTwoBlockSlots) {
    struct Case {
        const char* name;
        int slot;
        int notes;
        const char16_t* title;
        bool lead;  // a stray byte before the slot
        const char16_t* stored;
        std::size_t requests;  // next-block requests
    } cases[] = {
        {"one block after a stray byte", 2, 9, u"着メロ", true, u"着メロ", 0},
        {"two blocks, untitled", 5, 50, u"", false, u"5オリジナル着信音", 1},
    };
    for (const auto& c : cases) {
        PtyTransfer t;
        HandsetSim sim(Family::AA);
        std::u16string text;
        // Even k adds "G " and odd k adds "B.中ソ# ".
        for (int k = 0; k < c.notes; ++k) text += k % 2 ? u"B.中ソ# " : u"G ";
        sim.AA[c.slot] = hs::TypeAAImage(c.slot, Sjis(c.title), 3, ParseTune(text));
        Steps script = sim.Read(c.slot);
        // The stray 0x00 goes before the first reply of the slot's step.
        if (c.lead)
            for (Step& s : script)
                if (s.name == "slot " + std::to_string(c.slot))
                    s.replies[0].insert(s.replies[0].begin(), 0x00);
        t.Run(sim, 0, c.slot, script);
        EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << c.name << "\n" << t.Why();
        EXPECT_EQ(t.Faults(), "") << c.name;
        // A titled song is stored under its title. The untitled slot-5 song is stored under
        // "5オリジナル着信音".
        ASSERT_EQ(t.host.songs.count(c.stored), 1u) << c.name << "\n" << t.Why();
        EXPECT_EQ(ToUtf8(t.host.songs[c.stored].text), ToUtf8(text)) << c.name;
        // Both cases expect the stored tempo text to be "96".
        EXPECT_EQ(ToUtf8(t.host.songs[c.stored].header.Tenpo), "96") << c.name;
        Bytes next = H("D1 06 0F 02 00 01 00 08 00 01 00 00");
        // The last byte of the next-block request is set to slot − 1 (slot 5 → 04). The 9-note
        // slot must get no such request and the 50-note slot exactly one.
        next[11] = static_cast<std::uint8_t>(c.slot - 1);
        EXPECT_EQ(t.Count(next), c.requests) << c.name;
        EXPECT_TRUE(t.EndsWith(kEndFrame)) << c.name;
    }
}

}  // namespace
}  // namespace fonel
