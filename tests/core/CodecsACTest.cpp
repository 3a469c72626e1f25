// Type-AC melody bytes (D208): the fixed 3261-byte image, sixteenth-note
// records, tempo codes, titles, the 256-record parts, round trips and garbage
// into the decoder.
#include "CodecsAAtoADTestUtil.h"

#include "codecs/TypeAC.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Checks the type-AC encoder and decoder against fixed images. The encoder fills a 3261-byte image
// whose three parts start at these offsets, each 1024 bytes holding 256 records of 4 bytes, with a
// record's flag in byte 2. The decoder is fed only the record bytes cut out of such an image,
// which Parts and Views prepare. An 8-byte field follows each of the first two parts: 111+1024 =
// 1135 and 1135+8 = 1143. The last part ends at 3199, and 62 tail bytes bring the image to 3261.
constexpr std::size_t kPartAt[3] = {111, 1143, 2175};

std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

// Fills in slot 1, 120 bpm and an empty title, so a test only passes what it checks; the vector
// may hold fewer than three parts.
EncodeResult Encode(std::vector<std::u16string> parts, std::u16string_view title = u"", int slot = 1,
                    CommTempo tempo = CommTempo::Whole(120)) {
    return OnpuToCommTypeAC(parts, tempo, slot, title);
}

// The flags of a part's first n records ("8 0 0 4").
std::string Flags(const Bytes& image, std::size_t part, std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        if (k) s += ' ';
        // Record k of a part starts at kPartAt[part] + 4k. Its flag prints in decimal, so one
        // quarter note reads "8 0 0 4".
        s += std::to_string(image[kPartAt[part] + 4 * k + 2]);
    }
    return s;
}

// Records of a part that are not filler.
std::size_t Used(const Bytes& image, std::size_t part) {
    std::size_t k = 0;
    while (k < 256 && image[kPartAt[part] + 4 * k + 2] != 15) ++k;
    return k;
}

// The parts as the receiver stores them: the wire bytes of their records.
std::array<Bytes, 3> Parts(const Bytes& image) {
    std::array<Bytes, 3> p;
    // Each slice is 1024 bytes, 256 records; the 8-byte fields between parts stay out, as the
    // decoder gets record bytes only.
    for (std::size_t i = 0; i < 3; ++i)
        p[i].assign(image.begin() + static_cast<long>(kPartAt[i]),
                    image.begin() + static_cast<long>(kPartAt[i] + 1024));
    return p;
}

PartViews Views(const std::array<Bytes, 3>& parts) {
    return {ByteView(parts[0]), ByteView(parts[1]), ByteView(parts[2])};
}

// n copies of a hex group, one blank between them.
std::string Times(const std::string& group, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + group;
    return s;
}

// Written in Hex's own format: Filler(2) gives eight "0F" groups, and 216 records are 864 bytes.
std::string Filler(int records) {
    std::string s;
    for (int i = 0; i < records; ++i) s += i ? " 0F 0F 0F 0F" : "0F 0F 0F 0F";
    return s;
}

}  // namespace

TEST(CodecsAC, ImageByteForByte) {
    // Ten quarters make 40 records, so filler starts at 111 + 40*4 = 271 and covers the 216
    // records left; parts 2 and 3 are all filler.
    const EncodeResult r = Encode({Repeat(u"C中ド ", 10)}, u"abc", 3, CommTempo::Whole(100));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.buf.size(), kTypeACImageSize);
    // The slot sits at bytes 35-36 (00 03 for slot 3) and the tempo code at 43-44 (01 00 for 100
    // bpm); later tests read the same offsets.
    EXPECT_EQ(Hex(r.buf, 0, 111),
              "D1 01 0D 00 06 0C 01 05 08 00 06 00 02 "
              "00 00 00 01 00 00 00 01 00 01 00 01 00 00 00 02 00 02 00 01 00 00 00 03 "
              "00 03 00 01 00 00 01 00 00 04 00 01 00 00 00 00 00 05 00 01 00 00 00 02 "
              "00 06 00 01 00 00 00 01 00 07 00 01 00 00 00 00 00 08 00 01 00 00 00 07 "
              "00 09 00 02 00 00 02 08 00 00 00 0A 00 01 00 00 00 01 00 0B 00 01 00 02 00 02");
    EXPECT_EQ(Flags(r.buf, 0, 40), Times("8 0 0 4", 10));
    EXPECT_EQ(Hex(r.buf, 111, 4), "04 01 08 00");
    EXPECT_EQ(Hex(r.buf, 111 + 160, 1024 - 160), Filler(216));
    EXPECT_EQ(Hex(r.buf, 1135, 8), "00 0C 00 01 00 02 00 02");
    EXPECT_EQ(Hex(r.buf, 1143, 1024), Filler(256));
    EXPECT_EQ(Hex(r.buf, 2167, 8), "00 0D 00 01 00 02 00 02");
    EXPECT_EQ(Hex(r.buf, 2175, 1024), Filler(256));
    // From 3199: six bytes, the 12 four-byte title places ("abc" then nine blanks 02 00 00 00),
    // then 8 closing bytes, ending at 3261.
    EXPECT_EQ(Hex(r.buf, 3199, 62), "00 0E 01 08 00 00 06 01 00 00 06 02 00 00 06 03 00 00 " +
                                        Times("02 00 00 00", 9) + " 00 0F 00 01 00 00 00 00");
    EXPECT_EQ(r.count, 0) << "fewer than three songs";
    EXPECT_FALSE(r.truncated);
}

TEST(CodecsAC, Records) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* hex;
    };
    // Byte 0 of a record is the octave code and byte 1 the name code, 00 00 being a rest. Byte 2
    // marks a run of sixteenths: 8 on its first record, 4 on its last, 0 between, 0C when one
    // record is both.
    const Case cases[] = {
        {"quarter 中ド", u"C中ド ", "04 01 08 00 04 01 00 00 04 01 00 00 04 01 04 00"},
        {"sixteenth rest", u"J ", "00 00 0C 00"},
        {"a tie repeats the note", u"C中ド ^ ",
         "04 01 08 00 04 01 00 00 04 01 00 00 04 01 04 00 04 01 08 00 04 01 00 00 04 01 00 00 04 01 04 00"},
        {"triplets", u"3中ド 6中レ 2低ミ ", "04 01 0C 00 04 02 0C 00 02 03 08 00 02 03 00 00 02 03 04 00"},
        {"dotted rest I. and dotted sixteenth E.", u"I. E.高シ ",
         "00 00 08 00 00 00 00 00 00 00 04 00 06 07 0C 00"},
        {"name codes with sharps", u"E低ド# E中レ# E中フ# E高ソ# E高ラ# ",
         "02 09 0C 00 04 0A 0C 00 04 0C 0C 00 06 0D 0C 00 06 0E 0C 00"},
        {"中ミ# is a rest", u"E中ミ# ", "00 00 0C 00"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode({c.text});
        ASSERT_TRUE(r.ok) << c.name;
        // Hex prints n bytes as 3n-1 characters, so (size+1)/3 gives n back: a quarter's 47
        // characters give 16 bytes, 4 records.
        const std::size_t n = (std::string(c.hex).size() + 1) / 3;
        EXPECT_EQ(Hex(r.buf, kPartAt[0], n), c.hex) << c.name;
        EXPECT_EQ(Used(r.buf, 0), n / 4) << c.name;
    }
    // A dotted whole note: 16 records, then 8, each run with its own flags.
    const EncodeResult r = Encode({u"A.中ド "});
    EXPECT_EQ(Flags(r.buf, 0, 24), "8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4 8 0 0 0 0 0 0 4");
}

TEST(CodecsAC, SlotTempoAndTitle) {
    struct TempoCase {
        CommTempo t;
        const char* wire;
    };
    // Tempo falls into bands: under 90 gives 01 02, 90-102 01 00, 103-115 00 0E, 116-139 00 0C,
    // 140-160 00 0A, 161 and up 00 08. The fractional 89.5 and 160.5 stay in the lower band.
    const TempoCase tempos[] = {
        {CommTempo::Whole(40), "01 02"},      {CommTempo::Whole(89), "01 02"},
        {CommTempo::FromBpm(89.5), "01 02"},  {CommTempo::Whole(90), "01 00"},
        {CommTempo::Whole(100), "01 00"},     {CommTempo::Whole(102), "01 00"},
        {CommTempo::Whole(103), "00 0E"},     {CommTempo::Whole(115), "00 0E"},
        {CommTempo::Whole(116), "00 0C"},     {CommTempo::Whole(139), "00 0C"},
        {CommTempo::Whole(140), "00 0A"},     {CommTempo::Whole(160), "00 0A"},
        {CommTempo::FromBpm(160.5), "00 0A"}, {CommTempo::Whole(161), "00 08"},
        {CommTempo::Whole(240), "00 08"},
    };
    for (const TempoCase& c : tempos)
        EXPECT_EQ(Hex(Encode({u""}, u"", 1, c.t).buf, 43, 2), c.wire) << c.t.Bpm();
    // One hex digit per byte: slot 20 is 0x14, written 01 04.
    EXPECT_EQ(Hex(Encode({u""}, u"", 20).buf, 35, 2), "01 04") << "slot 20";

    struct TitleCase {
        const char* name;
        std::u16string title;
        const char* first;  // the first places
        int blanks;         // places of 0x0020 after them
    };
    // A title fills 12 places at 3205, 4 bytes each, one character per place as hex digits, one
    // digit per byte. A single-byte character is padded with 00 00 ('a' gives 06 01 00 00), and
    // unused places get blanks.
    const TitleCase titles[] = {
        {"three ASCII characters", u"abc", "06 01 00 00 06 02 00 00 06 03 00 00", 9},
        {"20 characters are cut after 12", u"ABCDEFGHIJKLMNOPQRST",
         "04 01 00 00 04 02 00 00 04 03 00 00 04 04 00 00 04 05 00 00 04 06 00 00 "
         "04 07 00 00 04 08 00 00 04 09 00 00 04 0A 00 00 04 0B 00 00 04 0C 00 00",
         0},
        {"double-byte characters low byte first", u"曲ソｱ", "0C 08 08 0B 05 0C 08 03 0B 01 00 00", 9},
        {"empty", u"", "", 12},
    };
    for (const TitleCase& c : titles) {
        const EncodeResult r = Encode({u""}, c.title);
        std::string want = c.first;
        // A blank goes only between groups, so an empty first list adds no leading blank.
        for (int i = 0; i < c.blanks; ++i) want += std::string(want.empty() ? "" : " ") + "02 00 00 00";
        // 48 bytes are the 12 places of 4 bytes.
        EXPECT_EQ(Hex(r.buf, 3205, 48), want) << c.name;
        EXPECT_EQ(r.buf.size(), kTypeACImageSize) << c.name;
    }
}

// A part holds 256 records; a token that would run past them is left out
// whole, and field 0x09 still holds the count of part 1.
TEST(CodecsAC, RecordLimit) {
    struct Case {
        const char* name;
        std::u16string text;
        std::size_t used;
        bool truncated;
        const char* field9;
    };
    // Each quarter is 4 records: 63 make 252, 64 make exactly 256, and the 65th cannot fit. After
    // 62 quarters (248), the whole note needs 16 more and is dropped, and the quarter after it is
    // dropped too although 252 would fit. A tied note with its ties goes out as one piece.
    const Case cases[] = {
        {"63 quarters", Repeat(u"C中ド ", 63), 252, false, "0F 0C 00 00"},
        {"64 quarters fill the part", Repeat(u"C中ド ", 64), 256, false, "00 00 00 01"},
        {"65 quarters", Repeat(u"C中ド ", 65), 256, true, "00 00 00 01"},
        {"a whole note past 248 records", Repeat(u"C中ド ", 62) + u"A中レ C中ド ", 248, true, "0F 08 00 00"},
        {"a tied note past the end", Repeat(u"C中ド ", 62) + u"D中レ ^ ^ ^ ^ ", 248, true, "0F 08 00 00"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode({c.text, u"C中レ "});
        ASSERT_TRUE(r.ok) << c.name;
        ASSERT_EQ(r.buf.size(), kTypeACImageSize) << c.name;
        EXPECT_EQ(Used(r.buf, 0), c.used) << c.name;
        EXPECT_EQ(r.truncated, c.truncated) << c.name;
        EXPECT_EQ(r.message, c.truncated ? kLimitLine : u"") << c.name;
        // Four hex digits, low byte first, each byte high digit first: 252 = 0xFC gives 0F 0C 00
        // 00, 256 = 0x100 gives 00 00 00 01.
        EXPECT_EQ(Hex(r.buf, 91, 4), c.field9) << c.name;
        // Whatever part 0 loses, part 1's field stays at 1135 and its one quarter keeps 4 records.
        EXPECT_EQ(Hex(r.buf, 1135, 8), "00 0C 00 01 00 02 00 02") << c.name << ": part 2 in its place";
        EXPECT_EQ(Used(r.buf, 1), 4u) << c.name;
    }
    const EncodeResult three = Encode({u"C中ド ", u"", Repeat(u"D中ド ", 7)});
    EXPECT_EQ(three.count, 14) << "the third part's records";
}

TEST(CodecsAC, DecodeParts) {
    struct Case {
        const char* name;
        std::string hex;
        const char* text;
    };
    // A run from flag 8 to flag 4 becomes tokens whose lengths sum to the run: 5 sixteenths read
    // as a quarter plus a sixteenth, 20 as a whole plus a quarter. An unknown octave, name or flag
    // code ends the part, keeping what came before; a run the bytes cut off ends as read.
    const Case cases[] = {
        {"8 0 0 4 is a quarter", "04 01 08 00 04 01 00 00 04 01 00 00 04 01 04 00 0F 0F 0F 0F", "C中ド "},
        {"a run of 5 is a quarter and a sixteenth",
         "06 07 08 00 06 07 00 00 06 07 00 00 06 07 00 00 06 07 04 00", "C高シ E高シ "},
        {"a run of 20 records", "02 09 08 00 " + Times("02 09 00 00", 18) + " 02 09 04 00", "A低ド# C低ド# "},
        {"rests and notes", "00 00 0C 00 04 0E 08 00 04 0E 04 00 00 00 08 00 00 00 04 00", "J D中ラ# I "},
        {"a name without an octave is a rest", "00 01 0C 00", "J "},
        {"an octave code outside the table ends the part", "04 01 0C 00 03 01 0C 00 04 01 0C 00", "E中ド "},
        {"a name code outside the table ends the part", "04 01 0C 00 04 08 0C 00", "E中ド "},
        {"a flag outside the table ends the part", "04 01 0C 00 04 01 08 00 04 01 05 00", "E中ド "},
        {"a run the bytes cut short ends with them", "04 02 08 00 04 02 00 00", "D中レ "},
        {"a partial record is not read", "04 02 0C 00 04 02", "E中レ "},
    };
    for (const Case& c : cases) {
        const std::array<Bytes, 3> parts{B(c.hex), {}, {}};
        const PartsDecoded d = CommToOnpuTypeAC(Views(parts));
        EXPECT_EQ(ToUtf8(d.parts[0]), c.text) << c.name;
    }
}

// A part whose first flag is 15 is empty, and an empty part 0 is said so.
TEST(CodecsAC, EmptyParts) {
    // Part 0 opens with filler, so its valid record after that is never read; part 2 has only 2 of
    // a record's 4 bytes.
    const std::array<Bytes, 3> parts{B("0F 0F 0F 0F 04 01 0C 00"), B("04 01 0C 00"), B("04 01")};
    const PartsDecoded d = CommToOnpuTypeAC(Views(parts));
    EXPECT_EQ(d.parts[0], u"");
    EXPECT_EQ(d.parts[1], u"E中ド ");
    EXPECT_EQ(d.parts[2], u"") << "fewer bytes than one record";
    EXPECT_TRUE(d.FirstEmpty());
    EXPECT_FALSE(d.AllEmpty());
    const EncodeResult none = Encode({});
    // With no parts every record is filler, so all three parts decode empty.
    EXPECT_TRUE(CommToOnpuTypeAC(Views(Parts(none.buf))).AllEmpty());
}

TEST(CodecsAC, RoundTripInsideTheDomain) {
    // A fixed seed makes a failing round repeat the same input.
    std::mt19937 g(107);
    for (int i = 0; i < 600; ++i) {
        std::vector<std::u16string> parts;
        for (int n = Pick(g, 1, 3); n > 0; --n) parts.push_back(RandomMelody(g, 120, 256));
        const EncodeResult r =
            Encode(parts, RandomTitle(g, 20), Pick(g, 1, 20), CommTempo::Whole(Pick(g, 40, 240)));
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.truncated);
        ASSERT_EQ(r.buf.size(), kTypeACImageSize);
        const PartsDecoded d = CommToOnpuTypeAC(Views(Parts(r.buf)));
        for (std::size_t p = 0; p < 3; ++p)
            ASSERT_EQ(ToUtf8(d.parts[p]), ToUtf8(p < parts.size() ? parts[p] : u"")) << "part " << p;
    }
}

TEST(CodecsAC, DocumentedLosses) {
    // Each pair holds a piece the format cannot keep and the text it comes back as; only part 0 is
    // compared.
    for (const PieceLoss& c : SharedPieceLosses()) {
        const EncodeResult r = Encode({c.in});
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAC(Views(Parts(r.buf))).parts[0]), ToUtf8(c.out)) << c.what;
    }
}

TEST(CodecsAC, GarbageAndCutBytesGiveGrammarTokens) {
    std::mt19937 g(1107);
    for (int i = 0; i < 2000; ++i) {
        // Mostly valid codes so that runs get long; now and then anything.
        Bytes b(static_cast<std::size_t>(Pick(g, 0, 400)));
        for (std::size_t k = 0; k < b.size(); ++k) {
            // Row k % 4 lists likely values for that byte of a record (octave, name, flag, last
            // byte); every fifth round uses any byte.
            static const int codes[4][6] = {
                {0, 2, 4, 6, 6, 9}, {0, 1, 7, 9, 14, 8}, {0, 0, 8, 4, 12, 15}, {0, 0, 0, 0, 0, 3}};
            b[k] = static_cast<std::uint8_t>(i % 5 == 0 ? Pick(g, 0, 255) : codes[k % 4][Pick(g, 0, 5)]);
        }
        const std::array<Bytes, 3> parts{b, RandomBytes(g, 9, 15), RandomBytes(g, 40, 255)};
        ExpectGrammar(CommToOnpuTypeAC(Views(parts)), "random");
    }
    const EncodeResult r =
        Encode({RandomMelody(g, 60, 256), RandomMelody(g, 60, 256), RandomMelody(g, 60, 256)});
    const auto whole = Parts(r.buf);
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t n = 0; n <= whole[p].size(); ++n) {
            std::array<Bytes, 3> cut = whole;
            cut[p].resize(n);
            ExpectGrammar(CommToOnpuTypeAC(Views(cut)), "cut part " + std::to_string(p));
        }
}
