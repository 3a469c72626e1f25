// Whole Type-S, Type-O and Type-AA transfers over a pseudo-terminal: the
// driver opens the slave through the real serial adapter, the simulated
// handset answers on the master. Timing at a twentieth.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "HandsetScriptsSAA.h"
#include "PtyHandset.h"
#include "TransferRig.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "cable/TransferS_O_AA.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"
#include "codecs/TypeAA.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "support/ScriptedPrompt.h"

namespace fonel {
namespace {

using namespace test;

// The editor and music box of a transfer, in memory.
class MemoryHost : public TransferHost {
public:
    UserPrompt& Prompt() override { return prompt; }
    TransferSong CurrentSong() override { return song; }
    std::vector<std::u16string> SelectedSongNames() override { return {}; }
    std::u16string SongMusic(const std::u16string& name) override { return box[name]; }
    bool ChkMusicName(std::u16string& name) override {
        checked.push_back(name);
        return true;
    }
    bool AddMusicBoxItem(const std::u16string& name, const std::u16string& noteText, const SongHeader& h,
                         int) override {
        box[name] = noteText;
        tempo[name] = h.Tenpo;
        return true;
    }
    void SelectFamily(int index) override { families.push_back(index); }

    ScriptedPrompt prompt;
    TransferSong song;
    std::map<std::u16string, std::u16string> box;
    std::map<std::u16string, std::u16string> tempo;
    std::vector<std::u16string> checked;
    std::vector<int> families;
};

int FamilyIndex(std::u16string_view family) {
    const auto entries = CommFamilyEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (FamilyOf(entries[i]) == family) return static_cast<int>(i);
    return -1;
}

struct PtyTransfer : TransferRig {
    MemoryHost host;
    TransferResult result;

    PtyTransfer() : TransferRig(u"", 0.05) {
        req.now = [] { return std::u16string(u"2026/12/12 23:00"); };
    }

    TransferResult Run(int Index, int slot, std::u16string_view cmbFamily, Steps script) {
        req.MELODYNO = slot - 1;
        req.cmb = FamilyIndex(cmbFamily);
        return result = TransferRig::Run(host, std::move(script), Index);
    }
    std::string Why() const { return "faults:\n" + Faults() + "log:\n" + Log(); }
    std::string Family() const {
        const auto entries = CommFamilyEntries();
        return result.cmb < 0 ? "" : ToUtf8(FamilyOf(entries[static_cast<std::size_t>(result.cmb)]));
    }
    std::vector<std::string> Asked() const {
        std::vector<std::string> out;
        for (const auto& a : host.prompt.asked) out.push_back(ToUtf8(a.text));
        return out;
    }
};

Bytes H(std::string_view hex) { return HexBytes(hex); }

const Bytes kEndFrame = H("D1 06 0F 0F 1F 07 0D");

bool EndsWith(const Bytes& b, const Bytes& tail) {
    return b.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), b.end() - static_cast<long>(tail.size()));
}

// 1. A Type-O handset identifies as Type-S; the model probe switches the
// family before any slot frame, and the end frame is that of these families.
TEST(TransferSOAAPtyTest, TypeOIdentifiedAsTypeSIsReadAsTypeO) {
    PtyTransfer t;
    ASSERT_TRUE(t.handset.ok());
    SlotFrames f;
    f.o = OnpuToCommTypeO(MelodyIn{u"C中ド C中レ D高ミ ", CommTempo::Whole(120), 3, u"O/Song"}).buf;
    Steps script = IdentifySteps(Signature::TypeS);
    script += OpeningSteps(false);
    script += SpeedAndPinSteps();
    script += ReadSOSteps(3, 0x01, f);
    t.Run(0, 3, u"Type-E", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(t.Family(), "Type-O");
    EXPECT_EQ(t.Faults(), "");
    const Bytes sent = t.handset.Received();
    const std::size_t probe = Find(sent, H("D1 06 0F 01 01 00"));
    ASSERT_NE(probe, kNotFound);
    EXPECT_EQ(Find(sent, H("D1 06 0F 02 01 00 00 06 00")), kNotFound) << "no Type-S slot frame";
    EXPECT_GT(Find(sent, H("D1 06 0F 02 01 00 00 05 00 03")), probe) << "the O read request after the probe";
    EXPECT_TRUE(EndsWith(sent, kEndFrame));
    // The title from the handset reaches the music box as a safe file name.
    EXPECT_EQ(t.host.checked, std::vector<std::u16string>{u"O／Song"});
    ASSERT_EQ(t.host.box.count(u"O／Song"), 1u) << t.Why();
    EXPECT_EQ(ToUtf8(t.host.box[u"O／Song"]).rfind("C中ド C中レ D高ミ ", 0), 0u);
}

TEST(TransferSOAAPtyTest, TypeOWriteAfterTheModelReply) {
    PtyTransfer t;
    t.host.song = {u"Oの曲", u"C中ド C中レ "};
    Steps script = IdentifySteps(Signature::TypeS);
    script += OpeningSteps(true);
    script += HandsetPinSteps();
    script += WriteSOSteps(7, 0x01);
    t.Run(1, 7, u"Type-S", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(t.Family(), "Type-O");
    EXPECT_EQ(t.Faults(), "");
    const Bytes sent = t.handset.Received();
    const Bytes frame = OnpuToCommTypeO(MelodyIn{u"C中ド C中レ ", CommTempo::Whole(120), 7, u"Oの曲"}).buf;
    EXPECT_NE(Find(sent, frame), kNotFound) << "the whole Type-O frame for slot 7";
    EXPECT_EQ(Find(sent, H("D1 06 0F 05 01 00 00 06 00")), kNotFound) << "no Type-S slot frame";
    EXPECT_TRUE(EndsWith(sent, kEndFrame));
    EXPECT_NE(t.Log().find("♪♪♪ 送信完了 ♪♪♪"), std::string::npos);
}

TEST(TransferSOAAPtyTest, UnknownModelEndsWithTheMessage) {
    PtyTransfer t;
    Steps script = IdentifySteps(Signature::TypeS);
    script += OpeningSteps(false);
    script += SpeedAndPinSteps();
    Steps read = ReadSOSteps(1, 0x05, {});
    script.insert(script.end(), read.begin(), read.begin() + 2);
    script += {PtyHandset::Step{"end frame", kEndFrame, {}, 0, 0, 9600}};
    t.Run(0, 1, u"Type-S", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked(), std::vector<std::string>{"N????のどれだか不明エラー"});
    EXPECT_TRUE(EndsWith(t.handset.Received(), kEndFrame)) << t.Why();
}

// 4. Type-S writes: stored 1 to 3 with their frame bytes, the 60-note line.
TEST(TransferSOAAPtyTest, TypeSWriteSlotsOneToThree) {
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
        std::u16string text;
        for (int k = 0; k < c.notes; ++k) text += k % 2 ? u"D中ミ " : u"C高ド ";
        t.host.song = {u"S曲", text};
        Steps script = IdentifySteps(Signature::TypeS);
        script += OpeningSteps(true);
        script += HandsetPinSteps();
        script += WriteSOSteps(c.slot, 0x07);
        t.Run(1, c.slot, u"Type-S", script);
        EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << "slot " << c.slot << "\n" << t.Why();
        EXPECT_EQ(t.Faults(), "") << "slot " << c.slot;
        const Bytes sent = t.handset.Received();
        // Encoded at the driver's tempo; the data frame's byte 9 follows the header's.
        const EncodeResult r = OnpuToCommTypeS(MelodyIn{text, CommTempo::Whole(120), c.slot, u"S曲"});
        Bytes head = H(c.head), data = H(c.head);
        data[9] = static_cast<std::uint8_t>(data[9] + 1);
        head.insert(head.end(), r.bufS.begin(), r.bufS.end());
        data.insert(data.end(), r.buf.begin(), r.buf.end());
        const std::size_t at = Find(sent, head);
        EXPECT_NE(at, kNotFound) << "slot " << c.slot << ": header frame";
        EXPECT_GT(Find(sent, data), at) << "slot " << c.slot << ": data frame after it";
        EXPECT_EQ(t.Log().find("※携帯電話の制限で６０音までしか書き込めませんでした。") != std::string::npos,
                  c.limitLine)
            << "slot " << c.slot;
        EXPECT_TRUE(EndsWith(sent, kEndFrame)) << "slot " << c.slot;
    }
}

TEST(TransferSOAAPtyTest, TypeSWriteToSlotFourIsRefusedBeforeAnySlotFrame) {
    PtyTransfer t;
    t.host.song = {u"S曲", u"C中ド "};
    Steps script = IdentifySteps(Signature::TypeS);
    script += OpeningSteps(true);
    script += HandsetPinSteps();
    Steps write = WriteSOSteps(4, 0x07);
    script.push_back(write.front());
    script.push_back(write.back());
    t.Run(1, 4, u"Type-S", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked().back(), ToUtf8(kTypeSSlotMessage)) << t.Why();
    const Bytes sent = t.handset.Received();
    EXPECT_EQ(Find(sent, H("D1 06 0F 04 01 00")), kNotFound);
    EXPECT_EQ(Find(sent, H("D1 06 0F 05")), kNotFound) << "no slot frame";
    EXPECT_TRUE(EndsWith(sent, kEndFrame));
}

// 3. A Type-AA write to slot 4 of a handset whose stored 1 and 7 hold songs
// sends the images of stored 1, 4 and 7, then the close.
TEST(TransferSOAAPtyTest, TypeAAWriteSendsEverySlotBack) {
    PtyTransfer t;
    std::u16string longSong;
    for (int k = 0; k < 300; ++k) longSong += u"D中ソ ";
    t.host.song = {u"新曲", longSong};
    std::array<Bytes, 10> stored;
    auto song = [](std::u16string_view text, std::u16string_view title, int slot) {
        return OnpuToCommTypeAA(MelodyIn{text, CommTempo::Whole(96), slot, title}).buf;
    };
    std::u16string two;
    for (int k = 0; k < 50; ++k) two += u"C高レ ";
    stored[0] = song(u"C中ド D中ミ ", u"一曲目", 1);
    stored[6] = song(two, u"", 7);  // two blocks
    Steps script = IdentifySteps(Signature::TypeAA);
    script += OpeningSteps(false);
    script += SpeedAndPinSteps();
    script += ReadBackSteps(stored);
    script += HandsetPinSteps();
    script += WriteAASteps(3);
    t.Run(1, 4, u"Type-AA", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << t.Why();
    EXPECT_EQ(t.Faults(), "");
    EXPECT_EQ(t.Family(), "Type-AA");
    const Bytes sent = t.handset.Received();
    const std::size_t open = Find(sent, H("D1 06 0F 0E 08 00"), Find(sent, H("D1 06 0F 04 08 00")));
    ASSERT_NE(open, kNotFound) << t.Why();
    const Bytes mine = OnpuToCommTypeAA(MelodyIn{longSong, CommTempo::Whole(120), 4, u"新曲"}).buf;
    Bytes expected = stored[0];
    expected.insert(expected.end(), mine.begin(), mine.end());
    expected.insert(expected.end(), stored[6].begin(), stored[6].end());
    for (auto b : H("D1 06 0F 0E 00 01 00 08")) expected.push_back(b);
    for (auto b : kEndFrame) expected.push_back(b);
    EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(open + 6), sent.end()), expected)
        << "slot 1, the new slot 4, slot 7, the close and the end frame";
    EXPECT_NE(t.Log().find("※携帯電話の制限で256音までしか書き込めませんでした。"), std::string::npos)
        << t.Why();
    EXPECT_EQ(t.Log().find("※携帯電話の制限で６０音"), std::string::npos);
}

TEST(TransferSOAAPtyTest, TypeAAReadBackTimeOutAbortsBeforeAnySlotFrame) {
    PtyTransfer t;
    t.host.song = {u"新曲", u"C中ド "};
    std::array<Bytes, 10> stored;
    stored[0] = OnpuToCommTypeAA(MelodyIn{u"C中ド ", CommTempo::Whole(96), 1, u"a"}).buf;
    stored[6] = OnpuToCommTypeAA(MelodyIn{u"C中レ ", CommTempo::Whole(96), 7, u"b"}).buf;
    Steps script = IdentifySteps(Signature::TypeAA);
    script += OpeningSteps(false);
    script += SpeedAndPinSteps();
    script += ReadBackSteps(stored, 6);
    t.Run(1, 4, u"Type-AA", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked(), std::vector<std::string>{ToUtf8(kReadBackFailedMessage)}) << t.Why();
    const Bytes sent = t.handset.Received();
    EXPECT_EQ(Find(sent, H("D1 06 0F 05")), kNotFound) << "no slot frame";
    EXPECT_EQ(Find(sent, H("D1 06 0F 04 08 00")), kNotFound) << "no write begun";
    EXPECT_TRUE(EndsWith(sent, kEndFrame));
}

TEST(TransferSOAAPtyTest, TypeAAWriteAboveSlotTenIsRefusedBeforeAnyFrameOfTheFamily) {
    PtyTransfer t;
    t.host.song = {u"新曲", u"C中ド "};
    Steps script = IdentifySteps(Signature::TypeAA);
    script += OpeningSteps(false);
    script += {PtyHandset::Step{"end frame", kEndFrame, {}, 0, 0, 600}};
    t.Run(1, 11, u"Type-AA", script);
    EXPECT_EQ(t.result.outcome, TransferOutcome::Failed);
    EXPECT_EQ(t.Asked(), std::vector<std::string>{ToUtf8(kTypeAASlotMessage)}) << t.Why();
    const Bytes sent = t.handset.Received();
    EXPECT_EQ(Find(sent, H("64 02 07")), kNotFound) << "not even the handshake";
    EXPECT_TRUE(EndsWith(sent, kEndFrame));
}

// 2 over the line: Type-AA reads of one- and two-block slots.
TEST(TransferSOAAPtyTest, TypeAAReadsOfOneAndTwoBlockSlots) {
    struct Case {
        const char* name;
        int slot;
        int notes;
        const char16_t* title;
        Bytes lead;  // a stray byte before the slot
        const char16_t* stored;
        std::size_t requests;  // next-block requests
    } cases[] = {
        {"one block after a stray byte", 2, 9, u"着メロ", Bytes{0x00}, u"着メロ", 0},
        {"two blocks, untitled", 5, 50, u"", Bytes{}, u"5オリジナル着信音", 1},
    };
    for (const auto& c : cases) {
        PtyTransfer t;
        std::u16string text;
        for (int k = 0; k < c.notes; ++k) text += k % 2 ? u"B.中ソ# " : u"G ";
        const Bytes image = OnpuToCommTypeAA(MelodyIn{text, CommTempo::Whole(96), c.slot, c.title}).buf;
        Steps script = IdentifySteps(Signature::TypeAA);
        script += OpeningSteps(false);
        script += SpeedAndPinSteps();
        Steps rb = ReadBackSteps({});
        script.insert(script.end(), rb.begin(), rb.begin() + 5);  // query, open, mode, menu, keys
        script += AASlotSteps(c.slot - 1, &image, c.lead);
        script += {PtyHandset::Step{"end frame", kEndFrame, {}, 0, 0, 9600}};
        t.Run(0, c.slot, u"Type-AA", script);
        EXPECT_EQ(t.result.outcome, TransferOutcome::Done) << c.name << "\n" << t.Why();
        EXPECT_EQ(t.Faults(), "") << c.name;
        ASSERT_EQ(t.host.box.count(c.stored), 1u) << c.name << "\n" << t.Why();
        EXPECT_EQ(ToUtf8(t.host.box[c.stored]), ToUtf8(text)) << c.name;
        EXPECT_EQ(ToUtf8(t.host.tempo[c.stored]), "96") << c.name;
        Bytes next = H("D1 06 0F 02 00 01 00 08 00 01 00 00");
        next[11] = static_cast<std::uint8_t>(c.slot - 1);
        EXPECT_EQ(FramesStarting(t.handset.Received(), next, 12).size(), c.requests) << c.name;
        EXPECT_TRUE(EndsWith(t.handset.Received(), kEndFrame)) << c.name;
    }
}

}  // namespace
}  // namespace fonel
