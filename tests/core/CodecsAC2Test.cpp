// Type-AC melody bytes of the second protocol (D502i): the four blocks of a
// write, the 256-record limit and the blocks' room, titles, slots, and the
// nibble decoder that hands the rebuilt MLD file to ParseMld.
#include "CodecsAAtoADTestUtil.h"

#include "codecs/TypeAC.h"
#include "codecs/TypeAC2.h"
#include "formats/Mld.h"

using namespace fonel;
using namespace fonel::test;

namespace {

constexpr std::size_t kRecordsAt[3] = {108, 140, 172};  // first record of each part in its block

std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

TypeAC2Image Encode(std::vector<std::u16string> parts, std::u16string_view title = u"", int slot = 1,
                    CommTempo tempo = CommTempo::Whole(120)) {
    return OnpuToCommTypeAC2(parts, tempo, slot, title);
}

// Records of a part that are not filler, counted in the block where it begins.
std::size_t Used(const TypeAC2Image& img, std::size_t part) {
    const Bytes& b = img.blocks[part];
    std::size_t k = 0;
    while (kRecordsAt[part] + 4 * k + 4 <= 1008 && b[kRecordsAt[part] + 4 * k + 2] != 15) ++k;
    return k;
}

int Field09(const TypeAC2Image& img) {
    const Bytes& b = img.blocks[0];
    return (b[88] * 16 + b[89]) + 256 * (b[90] * 16 + b[91]);
}

TEST(CodecsAC2Test, TenQuarterNotesMakeFourBlocks) {
    const TypeAC2Image img = Encode({Repeat(u"C中ド ", 10)}, u"abc", 1);
    for (std::size_t b = 0; b < 4; ++b) {
        ASSERT_EQ(img.blocks[b].size(), kTypeAC2BlockSize) << "block " << b;
        EXPECT_EQ(img.blocks[b][1008], 0x17) << "block " << b;
    }
    EXPECT_EQ(Hex(img.blocks[0], 0, 10), "FE 0F 07 00 00 00 01 16 00 02");
    EXPECT_EQ(Hex(img.blocks[1], 0, 8), "FE 0F 07 00 01 00 01 16");
    // Fields 0x00 .. 0x0A: 0x02 is 0x0C, 0x07 is 0x01, the tempo code of 120 is 0x0C.
    EXPECT_EQ(Hex(img.blocks[0], 10, 8), "00 00 00 01 00 00 00 01");
    EXPECT_EQ(Hex(img.blocks[0], 26, 8), "00 02 00 01 00 00 00 0C");
    EXPECT_EQ(Hex(img.blocks[0], 34, 8), "00 03 00 01 00 00 00 0C");
    EXPECT_EQ(Hex(img.blocks[0], 66, 8), "00 07 00 01 00 00 00 01");
    EXPECT_EQ(Hex(img.blocks[0], 82, 10), "00 09 00 02 00 00 02 08 00 00");
    EXPECT_EQ(Hex(img.blocks[0], 100, 8), "00 0B 00 01 00 02 00 02");
    EXPECT_EQ(Field09(img), 40);
    EXPECT_EQ(Used(img, 0), 40u);
    EXPECT_EQ(Hex(img.blocks[0], 108, 16), "04 01 08 00 04 01 00 00 04 01 00 00 04 01 04 00");
    // Blocks 1 and 2: filler around the part heads.
    EXPECT_EQ(img.blocks[1][131], 0x0F);
    EXPECT_EQ(Hex(img.blocks[1], 132, 8), "00 0C 00 01 00 02 00 02");
    EXPECT_EQ(Hex(img.blocks[2], 164, 8), "00 0D 00 01 00 02 00 02");
    EXPECT_EQ(Used(img, 1), 0u);
    EXPECT_EQ(Used(img, 2), 0u);
    // Block 3: filler, the title field, the end, zeros.
    EXPECT_EQ(img.blocks[3][195], 0x0F);
    EXPECT_EQ(Hex(img.blocks[3], 196, 6), "00 0E 04 00 00 00");
    EXPECT_EQ(Hex(img.blocks[3], 202, 12), "06 01 00 00 06 02 00 00 06 03 00 00");
    EXPECT_EQ(Hex(img.blocks[3], 214, 4), "00 00 00 00");
    EXPECT_EQ(Hex(img.blocks[3], 330, 15), "00 0F 00 01 00 00 00 00 01 00 00 01 00 00 01");
    EXPECT_EQ(img.blocks[3][345], 0);
    EXPECT_EQ(img.blocks[3][1007], 0);
    EXPECT_EQ(img.count, 0) << "no third part";
    EXPECT_FALSE(img.truncated);
    EXPECT_TRUE(img.message.empty());
}

TEST(CodecsAC2Test, SlotNibblesInEveryBlock) {
    const struct {
        int slot;
        const char* nibbles;
    } cases[] = {{1, "00 01"}, {3, "00 03"}, {16, "01 00"}, {18, "01 02"}, {20, "01 04"}};
    for (const auto& c : cases) {
        const TypeAC2Image img = Encode({u"C中ド "}, u"", c.slot);
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(Hex(img.blocks[b], 5, 2), c.nibbles) << "slot " << c.slot << " block " << b;
    }
}

// The limit counts sixteenths (records), not tokens, and never cuts a note:
// a part stops before the token that would pass 256 records or the room of
// the block where it begins (225, 217, 209 records).
TEST(CodecsAC2Test, LimitCountsSixteenthsAndNeverCutsANote) {
    const struct {
        const char* name;
        std::u16string text;
        std::size_t part;
        std::size_t used;
        bool message, truncated;
    } cases[] = {
        {"64 quarters are 256 records: no message, the block's room cuts", Repeat(u"C中ド ", 64), 0, 224,
         false, true},
        {"65 quarters pass 256 records", Repeat(u"C中ド ", 65), 0, 224, true, true},
        {"200 sixteenths fit", Repeat(u"E中ド ", 200), 0, 200, false, false},
        {"300 sixteenths", Repeat(u"E中ド ", 300), 0, 225, true, true},
        {"224 sixteenths and a quarter: the quarter stays out whole", Repeat(u"E中ド ", 224) + u"C中レ ", 0,
         224, false, true},
        {"a whole note at 210 in part 3 stays out", Repeat(u"E中ド ", 200) + u"A中レ ", 2, 200, false, true},
        {"part 2 holds 217", Repeat(u"E中ド ", 217), 1, 217, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> parts(c.part + 1, u"C中ド ");
        parts[c.part] = c.text;
        const TypeAC2Image img = Encode(parts);
        EXPECT_EQ(Used(img, c.part), c.used) << c.name;
        EXPECT_EQ(!img.message.empty(), c.message) << c.name;
        EXPECT_EQ(img.truncated, c.truncated) << c.name;
        EXPECT_EQ(Field09(img), static_cast<int>(std::max<std::size_t>(c.used, 4))) << c.name;
        // The records end on a last-sixteenth flag: no note is cut.
        const Bytes& b = img.blocks[c.part];
        const std::size_t last = kRecordsAt[c.part] + 4 * (c.used - 1);
        EXPECT_TRUE(b[last + 2] == 4 || b[last + 2] == 12) << c.name;
        if (last + 6 < 1008) { EXPECT_EQ(b[last + 6], 15) << c.name << ": filler after the last note"; }
    }
    EXPECT_EQ(std::u16string(kTypeAC2LimitMessage),
              u"音数が２５６音を超えたので、制限により２５６音までしか書き込みません。m(_ _)m");
}

TEST(CodecsAC2Test, RecordsMatchTheD208Image) {
    // The records are the D208's: a part as written here equals the D208 part.
    std::mt19937 g(7);
    for (int round = 0; round < 20; ++round) {
        const std::u16string text = RandomMelody(g, 40, 200);
        const std::u16string parts[3] = {text, text, text};
        const EncodeResult d208 = OnpuToCommTypeAC(parts, CommTempo::Whole(120), 1, u"");
        const TypeAC2Image img = OnpuToCommTypeAC2(parts, CommTempo::Whole(120), 1, u"");
        const std::size_t d208At[3] = {111, 1143, 2175};
        for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t n = 4 * Used(img, p);
            EXPECT_EQ(Hex(img.blocks[p], kRecordsAt[p], n), Hex(d208.buf, d208At[p], n)) << ToUtf8(text);
        }
        EXPECT_EQ(img.count, static_cast<long>(Used(img, 2)));
    }
}

TEST(CodecsAC2Test, Titles) {
    const struct {
        const char* name;
        std::u16string title;
        std::string head;      // the first places
        std::size_t zeroFrom;  // first place of 0x0000
    } cases[] = {
        {"three ASCII", u"abc", "06 01 00 00 06 02 00 00 06 03 00 00", 3},
        {"two-byte character: trail, then lead", u"ド", "06 08 08 03", 1},
        {"40 characters cut after 32", std::u16string(40, u'x'), "07 08 00 00", 32},
        {"empty", u"", "00 00 00 00", 0},
    };
    for (const auto& c : cases) {
        const TypeAC2Image img = Encode({u"C中ド "}, c.title);
        const Bytes& b = img.blocks[3];
        EXPECT_EQ(Hex(b, 202, (c.head.size() + 1) / 3), c.head) << c.name;
        for (std::size_t place = c.zeroFrom; place < 32; ++place)
            EXPECT_EQ(Hex(b, 202 + 4 * place, 4), "00 00 00 00") << c.name << " place " << place;
        EXPECT_EQ(b[330 + 1], 0x0F) << c.name << ": the end field stays in place";
    }
}

Bytes Nibbles(const Bytes& bytes, std::size_t padTo = 0) {
    Bytes n;
    for (std::uint8_t b : bytes) {
        n.push_back(b >> 4);
        n.push_back(b & 15);
    }
    if (n.size() < padTo) n.resize(padTo, 0);
    return n;
}

TEST(CodecsAC2Test, DecoderRefusesWhatIsNoNibbleStream) {
    const struct {
        const char* name;
        Bytes in;
    } cases[] = {
        {"empty", {}}, {"odd count", {1, 2, 3}}, {"a byte above 15", {1, 2, 16, 0}}, {"FF", {0xFF, 0}}};
    for (const auto& c : cases) {
        const TypeAC2Decoded d = CommToOnpuTypeAC2(c.in);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.message, kConvertError) << c.name;
        EXPECT_TRUE(d.tracks.empty()) << c.name;
    }
}

TEST(CodecsAC2Test, DecoderReadsTheTracksThroughParseMld) {
    std::vector<MldPartText> in = {{u"C中ド D中レ E中ミ ", 0}, {u"B低ソ G B高ド ", 40}};
    const FormatBytes mld = EncodeMld(in, u"うた", 150, true);
    ASSERT_TRUE(mld.ok);
    // The handset pads the file to its five blocks.
    const TypeAC2Decoded d = CommToOnpuTypeAC2(Nibbles(mld.bytes, 4862));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.mld.size(), 2431u);
    ASSERT_EQ(d.tracks.size(), 2u);
    EXPECT_EQ(d.tracks[0].track, 1) << "track 1 before track 0";
    EXPECT_EQ(d.tracks[1].track, 0);
    for (const auto& t : d.tracks) {
        const FormatMelody direct = ParseMld(mld.bytes, t.track);
        EXPECT_EQ(t.melody.text, direct.text) << "track " << t.track;
        EXPECT_EQ(t.melody.title, std::optional<std::u16string>(u"うた"));
        EXPECT_EQ(t.melody.tempo, std::optional<int>(150));
    }
    EXPECT_EQ(d.tracks[1].melody.text, u"C中ド D中レ E中ミ ");
}

// Whatever the handset sends, the decoder ends, and what it gives is note text.
TEST(CodecsAC2Test, DecoderOnGarbage) {
    std::mt19937 g(11);
    for (int round = 0; round < 300; ++round) {
        Bytes n(static_cast<std::size_t>(2 * Pick(g, 0, 300)));
        for (auto& b : n) b = static_cast<std::uint8_t>(Pick(g, 0, round % 3 == 0 ? 20 : 15));
        const TypeAC2Decoded d = CommToOnpuTypeAC2(n);
        for (const auto& t : d.tracks) EXPECT_TRUE(IsFormatNoteText(t.melody.text)) << "round " << round;
    }
}

}  // namespace
