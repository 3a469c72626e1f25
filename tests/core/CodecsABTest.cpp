// Type-AB melody bytes: one event stream for up to three parts, tempo codes,
// the length field, the cell limit, round trips and garbage into the decoder.
#include "CodecsAAtoADTestUtil.h"

#include "codecs/CommRecord.h"
#include "codecs/TypeAB.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Concatenates token n times; an n of zero or less gives an empty string.
std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

// Takes the parts by value and fixes a whole-number tempo; only the first three parts are ever
// encoded.
EncodeResult Encode(std::vector<std::u16string> parts, std::u16string_view title = u"", int slot = 1,
                    int bpm = 120) {
    return OnpuToCommTypeAB(parts, CommTempo::Whole(bpm), slot, title);
}

// The stream after the header (28 + 2T bytes) as its event values.
std::string Events(const Bytes& buf, std::size_t T) {
    // Events start after the 28 + 2T header, which ends with the tempo code at 24 + 2T. Each
    // nibble pair is folded back into one value and printed as hex. The i + 1 < size test skips a
    // trailing odd byte.
    std::string s;
    for (std::size_t i = 28 + 2 * T; i + 1 < buf.size(); i += 2) {
        if (!s.empty()) s += ' ';
        s += Hex(Bytes{static_cast<std::uint8_t>(GetPair(buf, i))});
    }
    return s;
}

// The stream split as the receiver splits it: each part runs to its end
// marker, and parts 1 and 2 start with the marker before them.
std::array<Bytes, 3> Split(const Bytes& buf, std::size_t T) {
    // p moves on only when the current part's own marker 0xF0 + p appears. The marker stays at the
    // end of its part and is copied to the start of the next. After part 2 nothing moves, so
    // anything past F2 stays in part 2.
    std::array<Bytes, 3> parts;
    std::size_t p = 0;
    for (std::size_t i = 28 + 2 * T; i + 1 < buf.size(); i += 2) {
        parts[p].insert(parts[p].end(), {buf[i], buf[i + 1]});
        if (GetPair(buf, i) == static_cast<int>(0xF0 + p) && p < 2) {
            ++p;
            parts[p].insert(parts[p].end(), {buf[i], buf[i + 1]});
        }
    }
    return parts;
}

// The views point into parts, so the array must outlive the decode. Passing Views(Split(...))
// straight into CommToOnpuTypeAB is fine, because the temporary lives until the end of that full
// expression.
PartViews Views(const std::array<Bytes, 3>& parts) {
    return {ByteView(parts[0]), ByteView(parts[1]), ByteView(parts[2])};
}

// Events as the handset sends them: one nibble pair each.
Bytes Pairs(std::initializer_list<int> values) {
    // Each value becomes one nibble pair through AppendPair, so the decoder tests can state events
    // as single numbers.
    Bytes b;
    for (int v : values) AppendPair(b, v);
    return b;
}

}  // namespace

TEST(CodecsAB, WriteBufferByteForByte) {
    // The encode yields 44 bytes: 28 + 2 * 2 header bytes for the two-byte title, plus six
    // two-byte events (B3 20 A1 F0 F1 F2). The first four bytes hold that size minus two, 42, as
    // four nibbles.
    const EncodeResult r = Encode({u"C中ド "}, u"AB", 2, 120);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Hex(r.buf),
              "00 00 02 0A 00 02 00 02 00 01 00 00 00 02 04 01 04 02 00 02 00 00 00 02 00 00 00 00 "
              "08 0A 0B 09 0B 03 02 00 0A 01 0F 00 0F 01 0F 02");
    // count equals the buffer size, as LengthDigits also checks.
    EXPECT_EQ(r.count, 44);
}

TEST(CodecsAB, PartEvents) {
    struct Case {
        const char* name;
        std::vector<std::u16string> parts;
        const char* events;
    };
    const Case cases[] = {
        {"octave and length events once", {u"C中ド C中レ C中レ "}, "B3 20 A1 A3 A3 F0 F1 F2"},
        {"dotted whole note at the start", {u"A.中ソ "}, "B3 00 A8 10 A8 F0 F1 F2"},
        {"dotted whole rest after a half note", {u"B中ド F. "}, "B3 10 A1 00 A0 10 A0 F0 F1 F2"},
        {"a tie sounds again", {u"C中ド ^ "}, "B3 20 A1 A1 F0 F1 F2"},
        {"a dotted whole tied once: A, B, B, B", {u"A.中ド ^ "}, "B3 00 A1 10 A1 A1 A1 F0 F1 F2"},
        {"eighth triplet as a sixteenth", {u"3中ド "}, "B3 40 A1 F0 F1 F2"},
        {"quarter-triplet rest after a quarter", {u"C中ド \\ "}, "B3 20 A1 34 A0 F0 F1 F2"},
        {"a rest keeps the octave", {u"C高ド H C高レ "}, "B4 20 A1 A0 A3 F0 F1 F2"},
        {"a leading rest has no octave event", {u"H C中ド "}, "20 A0 B3 A1 F0 F1 F2"},
        {"dots, sharps, octaves", {u"B.低ド# D.高シ E中ミ "}, "B2 14 A2 B4 34 AC B3 40 A5 F0 F1 F2"},
        {"E. and J. lose the dot", {u"E.中ド J. "}, "B3 40 A1 A0 F0 F1 F2"},
        {"tuplets", {u"2中ド 5中レ 6中ミ ] _ ` "}, "B3 34 A1 40 A3 A5 A0 A0 A0 F0 F1 F2"},
        {"two songs: each part starts afresh", {u"C中ド ", u"D高レ "}, "B3 20 A1 F0 B4 30 A3 F1 F2"},
        {"three songs, empty middle part", {u"C中ド ", u"", u"D高レ "}, "B3 20 A1 F0 F1 B4 30 A3 F2"},
        {"a fourth song is ignored", {u"C中ド ", u"", u"", u"D高レ "}, "B3 20 A1 F0 F1 F2"},
        {"中ミ# is a rest", {u"C中ミ# "}, "B3 20 A0 F0 F1 F2"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode(c.parts);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Events(r.buf, 0), c.events) << c.name;
        EXPECT_FALSE(r.truncated) << c.name;
    }
}

// Each tempo code is tested on both sides of its edge. The half-beat tempos 100.5 and 130.5 keep
// the lower code. The title 曲 is two bytes, so T = 2 and the code lands at 24 + 2 * 2 = 28.
TEST(CodecsAB, TitleAndTempoCodes) {
    struct Case {
        CommTempo t;
        const char* code;
    };
    const Case cases[] = {
        {CommTempo::Whole(40), "09 08"},      {CommTempo::Whole(100), "09 08"},
        {CommTempo::FromBpm(100.5), "09 08"}, {CommTempo::Whole(101), "08 0A"},
        {CommTempo::Whole(130), "08 0A"},     {CommTempo::FromBpm(130.5), "08 0A"},
        {CommTempo::Whole(131), "09 09"},     {CommTempo::Whole(165), "09 09"},
        {CommTempo::Whole(166), "09 0A"},     {CommTempo::Whole(240), "09 0A"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeAB(std::vector<std::u16string>{u""}, c.t, 1, u"曲");
        ASSERT_TRUE(r.ok);
        // Title 曲 is 8B C8: length 2, then its pairs; the tempo at 24 + 2T.
        EXPECT_EQ(Hex(r.buf, 12, 6), "00 02 08 0B 0C 08") << c.t.Bpm();
        EXPECT_EQ(Hex(r.buf, 28, 4), std::string(c.code) + " 0B 09") << c.t.Bpm();
    }
    // A title past the two-digit length field is cut to 255 bytes, whole characters.
    const EncodeResult r = Encode({u""}, std::u16string(200, u'曲'));
    // 200 × 曲 would be 400 bytes. The cut stops at 254, because a 255th byte would split a
    // character, while 300 single-byte As fill all 255.
    EXPECT_EQ(GetPair(r.buf, 12), 254);
    const EncodeResult a = Encode({u""}, std::u16string(300, u'A'));
    EXPECT_EQ(GetPair(a.buf, 12), 255);
}

TEST(CodecsAB, LengthDigits) {
    struct Case {
        int ties;
        std::size_t size;
        const char* digits;
    };
    // Starting from 40 bytes (28 header plus six events), each tie adds one two-byte event: 40 + 2
    // * 130 = 300, stored as 298 in the digits. In the same way, 40 + 2 * 2480 = 5000, stored as
    // 4998.
    const Case cases[] = {{130, 300, "00 01 02 0A"}, {2480, 5000, "01 03 08 06"}};
    for (const Case& c : cases) {
        std::u16string m = u"C中ド ";
        for (int i = 0; i < c.ties; ++i) m += u"^ ";
        const EncodeResult r = Encode({m});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.buf.size(), c.size);
        EXPECT_EQ(r.count, static_cast<long>(c.size));
        EXPECT_EQ(Hex(r.buf, 0, 4), c.digits);
    }
    // Past the four digits the buffer is refused, never wrapped.
    std::u16string m = u"C中ド ";
    // 33000 ties give 40 + 66000 bytes, more than four hex digits can hold, so the encode must
    // fail with an empty buffer.
    for (int i = 0; i < 33000; ++i) m += u"^ ";
    const EncodeResult r = Encode({m});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.buf.empty());
}

// A part takes no token once it holds more than 255 cells.
TEST(CodecsAB, CellLimit) {
    struct Case {
        int tokens;
        std::size_t cells;
        bool truncated;
    };
    // 256 cells are allowed, the 257th token is refused, and from then on the part takes nothing
    // more. The case of exactly 256 must pass without truncation or message.
    const Case cases[] = {{255, 255, false}, {256, 256, false}, {257, 256, true}, {300, 256, true}};
    for (const Case& c : cases) {
        const EncodeResult r = Encode({Repeat(u"C中ド ", c.tokens), u"D高レ "});
        ASSERT_TRUE(r.ok) << c.tokens;
        const PartsDecoded d = CommToOnpuTypeAB(Views(Split(r.buf, 0)));
        EXPECT_EQ(d.parts[0], Repeat(u"C中ド ", static_cast<int>(c.cells))) << c.tokens;
        // The cut in part 0 must not shift the marker split, or part 1 would come back damaged.
        EXPECT_EQ(d.parts[1], u"D高レ ") << "the next part is whole";
        EXPECT_EQ(r.truncated, c.truncated) << c.tokens;
        EXPECT_EQ(r.message, c.truncated ? kLimitLine : u"") << c.tokens;
    }
}

TEST(CodecsAB, ThreeSongsInThreeTextsOut) {
    const std::vector<std::u16string> songs{u"C中ド D.高ミ H B低シ ", u"E中ソ ^ A.中ラ ", u"I. C.低レ "};
    // The tempo is 144, which the code table puts in the 131..165 range.
    const EncodeResult r = OnpuToCommTypeAB(songs, CommTempo::Whole(144), 7, u"春の曲");
    ASSERT_TRUE(r.ok);
    // Unlike Type-AA's slot byte, byte 5 here holds the slot number itself.
    EXPECT_EQ(r.buf[5], 7);
    EXPECT_EQ(GetPair(r.buf, 12), 6) << "春の曲 is six bytes";
    // T is 6, so the tempo code sits at 24 + 12. For 144 it reads back as 0x99, the 09 09 code of
    // the 131..165 range.
    EXPECT_EQ(GetPair(r.buf, 24 + 12), 0x99);
    const PartsDecoded d = CommToOnpuTypeAB(Views(Split(r.buf, 6)));
    EXPECT_EQ(ToUtf8(d.parts[0]), ToUtf8(songs[0]));
    EXPECT_EQ(ToUtf8(d.parts[1]), "E中ソ E中ソ A中ラ B中ラ ") << "tie and dotted whole split";
    EXPECT_EQ(ToUtf8(d.parts[2]), ToUtf8(songs[2]));
    EXPECT_FALSE(d.FirstEmpty());
}

TEST(CodecsAB, DecodeParts) {
    struct Case {
        const char* name;
        std::array<Bytes, 3> parts;
        std::array<const char*, 3> texts;
    };
    // A note before any length or octave event takes an eighth in 中 by default. A length or octave
    // event then holds for the following notes until another one replaces it.
    const Case cases[] = {
        {"a note before any length or octave event: eighth, 中", {Pairs({0xA1}), {}, {}}, {"D中ド ", "", ""}},
        {"the whole-note length event clears the dot",
         {Pairs({0x14, 0xA1, 0x00, 0xA1}), {}, {}},
         {"B.中ド A中ド ", "", ""}},
        {"three parts, markers ignored",
         {Pairs({0xB2, 0x20, 0xA1, 0xF0}), Pairs({0xF0, 0xB4, 0x40, 0xAC, 0xA0, 0xF1}),
          Pairs({0xF1, 0x34, 0xA0, 0xAB, 0xF2})},
         {"C低ド ", "E高シ J ", "I. D.中ラ# "}},
        {"an empty middle part",
         {Pairs({0xA1, 0xF0}), Pairs({0xF0}), Pairs({0xF1, 0xA3, 0xF2})},
         {"D中ド ", "", "D中レ "}},
        {"a part of one byte is empty", {Pairs({0xA1}), Bytes{0x0A}, Bytes{}}, {"D中ド ", "", ""}},
        {"values outside the table are ignored",
         {Pairs({0x50, 0xAD, 0xB5, 0x44, 0xA2, 0xFF}), {}, {}},
         {"D中ド# ", "", ""}},
    };
    for (const Case& c : cases) {
        const PartsDecoded d = CommToOnpuTypeAB(Views(c.parts));
        for (std::size_t p = 0; p < 3; ++p)
            EXPECT_EQ(ToUtf8(d.parts[p]), c.texts[p]) << c.name << " part " << p;
    }
}

// An empty part 0 is said so: its note text never comes from another part.
TEST(CodecsAB, EmptyPartsAreReported) {
    struct Case {
        const char* name;
        std::array<Bytes, 3> parts;
        bool firstEmpty, allEmpty;
    };
    const Case cases[] = {
        {"part 0 only markers",
         {Pairs({0xF0}), Pairs({0xF0, 0xA1, 0xF1}), Pairs({0xF1, 0xA1, 0xF2})},
         true,
         false},
        {"nothing received", {Bytes{}, Bytes{}, Bytes{}}, true, true},
        {"only markers", {Pairs({0xF0}), Pairs({0xF0, 0xF1}), Pairs({0xF1, 0xF2})}, true, true},
        {"part 0 holds a note", {Pairs({0xA1}), Bytes{}, Bytes{}}, false, false},
    };
    for (const Case& c : cases) {
        const PartsDecoded d = CommToOnpuTypeAB(Views(c.parts));
        EXPECT_EQ(d.FirstEmpty(), c.firstEmpty) << c.name;
        EXPECT_EQ(d.AllEmpty(), c.allEmpty) << c.name;
        if (c.firstEmpty) { EXPECT_EQ(d.parts[0], u"") << c.name; }
    }
}

// The received count bounds each part, whatever the buffer holds.
TEST(CodecsAB, ReceivedPartsKeepToTheirCounts) {
    CommRecord rec;
    rec.gCommPartBuf = {Pairs({0xA1, 0xA3, 0xA5}), Pairs({0xA1}), Pairs({0xA1})};
    // Part 0's count of 4 keeps two of its three events. Part 1's 100 runs past its two-byte
    // buffer and yields only the one event present. Part 2's negative count yields nothing.
    rec.gCommPartLen = {4, 100, -5};
    const PartsDecoded d = CommToOnpuTypeAB(ReceivedParts(rec));
    EXPECT_EQ(d.parts[0], u"D中ド D中レ ");
    EXPECT_EQ(d.parts[1], u"D中ド ");
    EXPECT_EQ(d.parts[2], u"");
}

TEST(CodecsAB, RoundTripInsideTheDomain) {
    // The fixed seed makes every run the same. Each token of RandomMelody takes one cell, so up to
    // 256 tokens stay within the cell limit and truncated must stay false. Parts never given must
    // decode empty.
    std::mt19937 g(106);
    for (int i = 0; i < 1000; ++i) {
        std::vector<std::u16string> parts;
        for (int n = Pick(g, 1, 3); n > 0; --n) parts.push_back(RandomMelody(g, 256));
        const std::u16string title = RandomTitle(g, 40);
        const EncodeResult r =
            OnpuToCommTypeAB(parts, CommTempo::Whole(Pick(g, 40, 240)), Pick(g, 1, 20), title);
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.truncated);
        // The events are located with the title's byte count after TitleBytes cuts it to 255.
        const PartsDecoded d = CommToOnpuTypeAB(Views(Split(r.buf, TitleBytes(title, 255).size())));
        for (std::size_t p = 0; p < 3; ++p)
            ASSERT_EQ(ToUtf8(d.parts[p]), ToUtf8(p < parts.size() ? parts[p] : u"")) << "part " << p;
    }
}

TEST(CodecsAB, DocumentedLosses) {
    struct Case {
        const char* what;
        std::u16string in, out;
    };
    const Case cases[] = {
        {"a tie sounds again", u"C中ド ^ ^ ", u"C中ド C中ド C中ド "},
        {"dotted whole note: whole then half", u"A.高ミ ", u"A高ミ B高ミ "},
        {"dotted whole rest: whole then half", u"F. ", u"F G "},
        {"dotted sixteenth note and rest", u"E.中ド J. ", u"E中ド J "},
        {"quarter triplet as a dotted eighth", u"2中ド \\ ", u"D.中ド I. "},
        {"eighth and sixteenth triplets as sixteenths", u"3中ド 5中レ 6中ミ ] _ ` ",
         u"E中ド E中レ E中ミ J J J "},
        {"中ミ# and 中シ# are rests", u"C中ミ# D中シ# ", u"H I "},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode({c.in});
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAB(Views(Split(r.buf, 0))).parts[0]), ToUtf8(c.out)) << c.what;
    }
}

TEST(CodecsAB, GarbageAndCutBytesGiveGrammarTokens) {
    std::mt19937 g(1106);
    // The three parts get different length caps and value ranges, so markers, odd byte counts and
    // out-of-table values all turn up.
    for (int i = 0; i < 2000; ++i) {
        const std::array<Bytes, 3> parts{RandomBytes(g, 200, i % 2 ? 255 : 15), RandomBytes(g, 9, 255),
                                         RandomBytes(g, 60, 15)};
        ExpectGrammar(CommToOnpuTypeAB(Views(parts)), "random");
    }
    const EncodeResult r = Encode({RandomMelody(g, 100), RandomMelody(g, 100), RandomMelody(g, 100)});
    const auto whole = Split(r.buf, 0);
    // Every prefix of every part of a real encoding is decoded, including the empty one, while the
    // other two parts stay whole.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t n = 0; n <= whole[p].size(); ++n) {
            std::array<Bytes, 3> cut = whole;
            cut[p].resize(n);
            ExpectGrammar(CommToOnpuTypeAB(Views(cut)), "cut part " + std::to_string(p));
        }
}
