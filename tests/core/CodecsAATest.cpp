// Type-AA melody bytes: block chains, note records, tempo classes, the
// 255-note limit, round trips and garbage into the decoder.
#include "CodecsAAtoADTestUtil.h"

#include "codecs/TypeAA.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Builds the encoder input at a whole-number tempo, so most tests only vary the text, title and
// slot.
MelodyIn In(std::u16string_view text, std::u16string_view title = u"", int slot = 1, int bpm = 120) {
    return MelodyIn{text, CommTempo::Whole(bpm), slot, title};
}

// Concatenates token n times; an n of zero or less gives an empty string, which the empty-text
// cases rely on.
std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

// One block of the chain as the handset walks it.
struct Block {
    // pos is the block's offset in the whole buffer and size its byte count; following is the pair
    // read at pos + 14, which Walk requires to count down to 0 at the last block; notes is the
    // number of four-byte records in the block.
    std::size_t pos, size;
    int following, notes;
};

// Walks the chain by each block's length field, checks every fixed head and
// gathers the note records as the receiver hands them to the decoder.
std::vector<Block> Walk(const Bytes& b, std::size_t T, Bytes* records = nullptr) {
    // The loop always advances, because size is at least 14. A length field that points past the
    // end leaves the loop with pos beyond b.size(), which the check after it catches.
    std::vector<Block> blocks;
    std::size_t pos = 0;
    while (pos < b.size()) {
        const bool first = blocks.empty();
        // The two fixed heads differ only in their tenth byte, 00 for the first block and 01 for
        // every later one. Byte 11, the slot byte, is left out and checked by the callers.
        EXPECT_EQ(Hex(b, pos, 11),
                  first ? "D1 06 0F 05 00 01 00 08 00 00 00" : "D1 06 0F 05 00 01 00 08 00 01 00");
        // The length pair counts the two-byte units after the first 14 bytes. For example, the
        // field 98 of a full first block gives 14 + 2 * 98 = 210 bytes.
        const std::size_t size = 14 + 2 * static_cast<std::size_t>(GetPair(b, pos + 12));
        // In the first block, the note count follows a 24-byte head plus the title's 2T bytes,
        // since each title byte is sent as a nibble pair. Later blocks put the count at offset 16.
        // T is therefore a byte count, not a character count.
        const std::size_t dataAt = pos + (first ? 24 + 2 * T : 16);
        // The count pair holds two per note, so halving it gives the number of records.
        const int notes = GetPair(b, dataAt) / 2;
        // A block must end right after its two-byte count and four bytes per record. For 46 notes
        // with T = 0 that is 24 + 2 + 184 = 210, matching the length field.
        EXPECT_EQ(dataAt + 2 + 4 * static_cast<std::size_t>(notes), pos + size) << "block at " << pos;
        // Only the records are kept; heads and count pairs are dropped. The concatenation across
        // blocks is therefore the plain record stream that CommToOnpuTypeAA decodes.
        if (records)
            records->insert(records->end(), b.begin() + static_cast<long>(dataAt + 2),
                            b.begin() + static_cast<long>(pos + size));
        blocks.push_back({pos, size, GetPair(b, pos + 14), notes});
        pos += size;
    }
    // The chain must cover the buffer exactly, with no bytes left over and no overrun.
    EXPECT_EQ(pos, b.size());
    // With three blocks, the first must say 2 following, the second 1 and the last 0.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].following, static_cast<int>(blocks.size() - 1 - i));
    return blocks;
}

}  // namespace

// Each case pins the whole buffer; none comes near the 255-note limit, so truncated must stay
// false.
TEST(CodecsAA, WorkedExamplesByteForByte) {
    struct Case {
        const char* name;
        MelodyIn in;
        const char* hex;
    };
    const Case cases[] = {
        {"empty text: one block of 26 + 2T bytes, block length 6 + T", In(u"", u"", 3, 126),
         "D1 06 0F 05 00 01 00 08 00 00 00 02 00 06 00 00 00 00 00 00 00 00 00 06 00 00"},
        {"title AB, 中ド 高シ, quarter rest, dotted eighth rest", In(u"C中ド E高シ H I. ", u"AB", 1, 120),
         "D1 06 0F 05 00 01 00 08 00 00 00 00 01 00 00 00 00 02 04 01 04 02 00 00 00 04 00 06 00 08 "
         "01 01 00 04 02 0C 00 09 00 00 00 04 00 00 00 05"},
        {"中ミ# goes out as a rest of its length", In(u"D中ミ# "),
         "D1 06 0F 05 00 01 00 08 00 00 00 00 00 08 00 00 00 00 00 00 00 01 00 06 00 02 00 00 00 07"},
        {"every length value", In(u"A低ド B.低ド# B低レ C.中レ# C中ミ D.中フ D高フ# E高ラ# "),
         "D1 06 0F 05 00 01 00 08 00 00 00 00 01 06 00 00 00 00 00 00 00 08 00 06 01 00 "
         "00 01 00 00 00 02 00 01 00 03 00 02 01 04 00 03 01 05 00 04 01 06 00 05 02 07 00 07 02 0B 00 09"},
        {"ties are not sent", In(u"C中ド ^ ^ "),
         "D1 06 0F 05 00 01 00 08 00 00 00 00 00 08 00 00 00 00 00 00 00 01 00 06 00 02 01 01 00 04"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAA(c.in);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.buf), c.hex) << c.name;
        EXPECT_FALSE(r.truncated) << c.name;
    }
}

// The length pair at offset 16 holds the title's byte count as two nibbles (01 02 for 18, 01 01
// for 17). Every byte then adds two bytes to the 26-byte empty buffer.
TEST(CodecsAA, Titles) {
    struct Case {
        const char* name;
        std::u16string title;
        const char* lengthPair;
        std::size_t titleBytes;
    };
    const Case cases[] = {
        {"20 single-byte characters: the first 18", u"ABCDEFGHIJKLMNOPQRST", "01 02", 18},
        {"empty", u"", "00 00", 0},
        {"nine double-byte characters fill 18 bytes", u"曲名曲名曲名曲名曲", "01 02", 18},
        // The 18th byte would be half of a character: the title ends before it.
        {"one byte then nine double-byte characters", u"A曲名曲名曲名曲名曲", "01 01", 17},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAA(In(u"", c.title));
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.buf, 16, 2), c.lengthPair) << c.name;
        EXPECT_EQ(r.buf.size(), 26 + 2 * c.titleBytes) << c.name;
    }
    const EncodeResult r = OnpuToCommTypeAA(In(u"", u"ソ"));
    EXPECT_EQ(Hex(r.buf, 16, 6), "00 02 08 03 05 0C") << "ソ is 83 5C";
}

// Each class is tested at both of its edges. The half-beat tempos 75.5, 100.5 and 145.5 stay in
// the lower class, so a fractional tempo is never pushed up across an edge. The class is then read
// back from the pair at offset 22 of an empty-title buffer.
TEST(CodecsAA, TempoClassEdges) {
    struct Case {
        CommTempo t;
        int cls;
    };
    const Case cases[] = {
        {CommTempo::Whole(40), 1},      {CommTempo::Whole(75), 1},
        {CommTempo::FromBpm(75.5), 1},  {CommTempo::Whole(76), 2},
        {CommTempo::Whole(87), 2},      {CommTempo::Whole(88), 3},
        {CommTempo::FromBpm(100.5), 3}, {CommTempo::Whole(101), 4},
        {CommTempo::Whole(110), 4},     {CommTempo::FromSetting(110, 40), 4},
        {CommTempo::Whole(111), 5},     {CommTempo::Whole(119), 5},
        {CommTempo::Whole(120), 6},     {CommTempo::Whole(130), 6},
        {CommTempo::Whole(131), 7},     {CommTempo::Whole(145), 7},
        {CommTempo::FromBpm(145.5), 7}, {CommTempo::Whole(146), 8},
        {CommTempo::Whole(240), 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypeAATempoClass(c.t), c.cls) << c.t.Bpm();
        const EncodeResult r = OnpuToCommTypeAA(MelodyIn{u"", c.t, 1, u""});
        EXPECT_EQ(GetPair(r.buf, 22), c.cls) << c.t.Bpm();
    }
}

// The first block's capacity follows the title: 46 - ceil(T / 2) notes.
TEST(CodecsAA, BlockChains) {
    struct Case {
        const char* name;
        int notes;
        std::u16string title;
        std::vector<int> perBlock;
        std::vector<std::size_t> sizes;
    };
    const std::u16string t5 = u"ABCDE", t18 = u"ABCDEFGHIJKLMNOPQR";
    const Case cases[] = {
        {"45 notes: one block", 45, u"", {45}, {206}},
        {"46 notes fill the first block, an empty second follows", 46, u"", {46, 0}, {210, 18}},
        {"47 notes: two blocks", 47, u"", {46, 1}, {210, 22}},
        {"T = 5: the first block takes 43", 44, t5, {43, 1}, {208, 22}},
        {"T = 18: the first block takes 37", 84, t18, {37, 46, 1}, {210, 202, 22}},
        {"three blocks", 100, u"", {46, 46, 8}, {210, 202, 50}},
        {"139 notes: three full blocks and an empty fourth", 139, u"", {46, 46, 47, 0}, {210, 202, 206, 18}},
    };
    for (const Case& c : cases) {
        // Slot 2 is passed on purpose: the check below expects byte 11 of every block to hold the
        // slot minus one. The first worked example agrees, where slot 3 gives 02.
        const EncodeResult r = OnpuToCommTypeAA(In(Repeat(u"C中ド ", c.notes), c.title, 2));
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.count, c.notes) << c.name;
        // title.size() can serve as T here only because these titles are ASCII, one byte per
        // character.
        const auto blocks = Walk(r.buf, c.title.size());
        ASSERT_EQ(blocks.size(), c.perBlock.size()) << c.name;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].notes, c.perBlock[i]) << c.name << " block " << i;
            EXPECT_EQ(blocks[i].size, c.sizes[i]) << c.name << " block " << i;
            EXPECT_EQ(r.buf[blocks[i].pos + 11], 1) << c.name << " slot byte";
        }
        // The note total for the whole chain sits in the first block at 20 + 2T. For example, it
        // reads 139 even though the records are spread over four blocks.
        EXPECT_EQ(GetPair(r.buf, 20 + 2 * c.title.size()), c.notes) << c.name << " note total";
    }
    // Block length fields of the edge case: 98, then 2 for the empty block.
    const EncodeResult r = OnpuToCommTypeAA(In(Repeat(u"C中ド ", 46)));
    // After the length pair comes the count of following blocks: 1 after the full first block,
    // then 0 in the empty second block, whose note count is also 0.
    EXPECT_EQ(Hex(r.buf, 12, 4), "06 02 00 01");
    EXPECT_EQ(Hex(r.buf, 210 + 12, 6), "00 02 00 00 00 00");
}

// The note total is one nibble pair: 255 notes at most, never a total of 00.
TEST(CodecsAA, NoteLimit) {
    // Each token is one note, so tokens beyond 255 are dropped rather than failing the encode.
    // Written is what the note total and the record stream must both show.
    struct Case {
        int tokens;
        long written;
        bool truncated;
    };
    const Case cases[] = {{254, 254, false}, {255, 255, false}, {256, 255, true}, {300, 255, true}};
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAA(In(Repeat(u"D高ソ ", c.tokens)));
        ASSERT_TRUE(r.ok) << c.tokens;
        EXPECT_EQ(r.count, c.written) << c.tokens;
        EXPECT_EQ(r.truncated, c.truncated) << c.tokens;
        EXPECT_EQ(r.message, c.truncated ? TypeAALimitLine(255) : u"") << c.tokens;
        EXPECT_EQ(GetPair(r.buf, 20), c.written) << c.tokens << " note total";
        Bytes records;
        // The blocks themselves are not inspected, but Walk still checks the chain's heads,
        // lengths and following counts for every case.
        const auto blocks = Walk(r.buf, 0, &records);
        EXPECT_EQ(records.size(), 4 * static_cast<std::size_t>(c.written)) << c.tokens;
    }
}

// Each text holds a token with no length value in this family. The whole encode fails with no
// bytes, and failedToken is the 1-based position of the first such token, so "C中ド 3中ド " fails at
// 2.
TEST(CodecsAA, LengthsWithoutAValueFailWithNoBytes) {
    struct Case {
        std::u16string text;
        int failedToken;
    };
    const Case cases[] = {
        {u"C中ド 3中ド ", 2}, {u"2中ド ", 1}, {u"C中ド ] ", 2}, {u"A.中ド ", 1},
        {u"E.中ド ", 1},      {u"F. ", 1},    {u"J. ", 1},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAA(In(c.text));
        EXPECT_FALSE(r.ok) << ToUtf8(c.text);
        EXPECT_TRUE(r.buf.empty()) << ToUtf8(c.text);
        EXPECT_EQ(r.message, kConvertError) << ToUtf8(c.text);
        EXPECT_EQ(r.failedToken, c.failedToken) << ToUtf8(c.text);
    }
}

// Records are four bytes each. dropped counts the records whose length has no token, and a
// trailing record shorter than four bytes adds nothing to the text.
TEST(CodecsAA, DecodeRecords) {
    struct Case {
        const char* name;
        const char* hex;
        const char* text;
        int dropped;
    };
    const Case cases[] = {
        {"pitch 0x1D is no pitch: a quarter rest", "01 0D 00 04", "H ", 0},
        {"2, 10, 0, 1: dotted half 高ラ", "02 0A 00 01", "B.高ラ ", 0},
        {"rests keep their dot", "00 00 00 05 00 00 00 03", "I. H. ", 0},
        {"every pitch row of an octave",
         "00 01 00 09 00 02 00 09 00 03 00 09 00 04 00 09 00 05 00 09 00 06 00 09 "
         "00 07 00 09 00 08 00 09 00 09 00 09 00 0A 00 09 00 0B 00 09 00 0C 00 09",
         "E低ド E低ド# E低レ E低レ# E低ミ E低フ E低フ# E低ソ E低ソ# E低ラ E低ラ# E低シ ", 0},
        {"positions 0, 13 to 15 and values past 0x2C are rests",
         "01 00 00 00 01 0D 00 07 02 0F 00 02 03 01 00 04", "F I G H ", 0},
        {"lengths 6, 8 and 10 have no token", "01 01 00 06 01 01 00 08 01 01 00 0A 01 01 00 04", "C中ド ", 3},
        {"a trailing partial record is ignored", "01 01 00 04 01 01 00", "C中ド ", 0},
    };
    for (const Case& c : cases) {
        const DecodeResult d = CommToOnpuTypeAA(B(c.hex));
        EXPECT_EQ(ToUtf8(d.noteText), c.text) << c.name;
        EXPECT_EQ(d.dropped, c.dropped) << c.name;
    }
    // No bytes decode to no text.
    EXPECT_EQ(CommToOnpuTypeAA(B("")).noteText, u"");
}

// The fixed seed makes every run the same. Melodies of at most 255 tokens stay under the note
// limit, so nothing is truncated. Walk gets the title's byte count after TitleBytes cuts it, since
// double-byte characters take two bytes each.
TEST(CodecsAA, RoundTripInsideTheDomain) {
    std::mt19937 g(105);
    for (int i = 0; i < 1500; ++i) {
        const std::u16string m = RandomMelody(g, 255), title = RandomTitle(g, 12);
        const EncodeResult r =
            OnpuToCommTypeAA(MelodyIn{m, CommTempo::Whole(Pick(g, 40, 240)), Pick(g, 1, 20), title});
        ASSERT_TRUE(r.ok) << ToUtf8(m);
        Bytes records;
        Walk(r.buf, TitleBytes(title, kTypeAATitleMax).size(), &records);
        ASSERT_EQ(CommToOnpuTypeAA(records).noteText, m);
    }
}

TEST(CodecsAA, DocumentedLosses) {
    struct Case {
        const char* what;
        std::u16string in, out;
    };
    const Case cases[] = {
        {"a tie is dropped", u"C中ド ^ D高レ ", u"C中ド D高レ "},
        {"中ミ# and 中シ# are rests", u"C中ミ# D.高シ# ", u"H I. "},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAA(In(c.in));
        ASSERT_TRUE(r.ok) << c.what;
        Bytes records;
        Walk(r.buf, 0, &records);
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAA(records).noteText), ToUtf8(c.out)) << c.what;
    }
}

// Half the rounds keep every byte in 0..15, which looks like nibble data, and the other half use
// the full byte range. In both, the decoder's output must be strict grammar.
TEST(CodecsAA, GarbageAndCutBytesGiveGrammarTokens) {
    std::mt19937 g(1105);
    for (int i = 0; i < 3000; ++i) {
        const Bytes b = RandomBytes(g, 120, i % 2 ? 255 : 15);
        const DecodeResult d = CommToOnpuTypeAA(b);
        ASSERT_TRUE(IsStrictNoteText(d.noteText)) << Why(d.noteText);
    }
    const EncodeResult r = OnpuToCommTypeAA(In(RandomMelody(g, 120)));
    Bytes records;
    Walk(r.buf, 0, &records);
    // Every prefix of a real record stream is decoded, including the empty one. The count must
    // equal n / 4, so a cut tail never produces a token.
    for (std::size_t n = 0; n <= records.size(); ++n) {
        const DecodeResult d = CommToOnpuTypeAA(ByteView(records.data(), n));
        ASSERT_TRUE(IsStrictNoteText(d.noteText)) << n << ": " << Why(d.noteText);
        ASSERT_EQ(d.count, static_cast<long>(n / 4));
    }
}
