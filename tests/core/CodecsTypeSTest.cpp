/*
 * Checks Type-S, whose result comes in two parts. bufS is the header: total T + 4, slot, note
 * count, the tempo class 0 to 7 in byte 7, the title length T, then each title byte as two nibble
 * bytes, giving 10 + 2T bytes. buf holds the notes: a pair worth twice the count, then a pitch
 * pair and a length pair per note. Decoding reads the header class back as that class's fixed
 * tempo.
 */
#include <gtest/gtest.h>

#include "codecs/CodecTypeS.h"
#include "platform/Cp932.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"

using namespace fonel;

namespace {
std::string Hex(const Bytes& b) { return ToUtf8(byte2Str(b)); }

std::u16string Repeat(std::u16string_view tok, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += tok;
    return s;
}
}  // namespace

TEST(CodecsTypeS, Encode) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* notes;  // note part; nullptr: the run fails
        long count;
    };
    // Pitch is 12 × (octave − 1) + semitone, from 中ド at 0 to 高シ at 23 (01 07), and a rest is 01
    // 09. The length is an index: E 0, D 1, D. 2, C 3, C. 4, B 5, B. 6, A 7. The first pair is
    // twice the count, so 4 notes give 00 08.
    const Case cases[] = {
        {"empty text", u"", "00 00 00", 0},
        {"中ド 中シ 高ド 高シ", u"E中ド D中シ D.高ド C高シ ",
         "00 08 00 00 00 00 00 0B 00 01 00 0C 00 02 01 07 00 03", 4},
        {"sharps and the long lengths", u"C.中ド# B高ラ# B.中ソ A高フ# ",
         "00 08 00 01 00 04 01 06 00 05 00 07 00 06 01 02 00 07", 4},
        {"低ソ goes out as a rest", u"C低ソ ", "00 02 01 09 00 03", 1},
        {"dotted eighth rest", u"I. ", "00 02 01 09 00 02", 1},
        {"rests", u"F G. H J ", "00 08 01 09 00 07 01 09 00 06 01 09 00 03 01 09 00 00", 4},
        {"no pitch is a rest", u"D中シ# ", "00 02 01 09 00 01", 1},
        {"tie not carried", u"C中レ ^ ", "00 02 00 02 00 03", 1},
        {"dotted whole fails", u"C中ド A.中ド ", nullptr, 0},
        {"dotted sixteenth fails", u"E.中ド ", nullptr, 0},
        {"dotted whole rest fails", u"F. ", nullptr, 0},
        {"triplet fails", u"3中ド ", nullptr, 0},
        {"tuplet rest fails", u"` ", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Slot 2 and an empty title are used; GetPair(bufS, 4) must echo the note count.
        const EncodeResult r = OnpuToCommTypeS({c.text, CommTempo::Whole(120), 2, u""});
        if (!c.notes) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(r.buf.empty() && r.bufS.empty()) << c.name << ": nothing half-built";
            EXPECT_EQ(r.message, u"変換エラー！") << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.buf), c.notes) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(GetPair(r.bufS, 4), c.count) << c.name;
    }
}

TEST(CodecsTypeS, Header) {
    struct Case {
        const char* name;
        std::u16string title;
        int slot;
        const char* header;
    };
    // For ab in slot 12: total 00 06 = 2 + 4, slot 00 0C, one note, class 6 for 120, T = 2, then A
    // as 04 01 and B as 04 02.
    const Case cases[] = {
        {"no title", u"", 1, "00 04 00 01 00 01 00 06 00 00"},
        {"ASCII title, slot 12", u"AB", 12, "00 06 00 0C 00 01 00 06 00 02 04 01 04 02"},
        {"three double-byte characters", u"曲名だ", 3,
         "00 0A 00 03 00 01 00 06 00 06 08 0B 0C 08 09 06 0B 0C 08 02 0B 0E"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeS({u"C中ド ", CommTempo::Whole(120), c.slot, c.title});
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.bufS), c.header) << c.name;
    }
    const EncodeResult r = OnpuToCommTypeS({u"", CommTempo::Whole(120), 1, u"曲名だ"});
    // Three double-byte characters are 6 title bytes, so the header is 10 + 2 × 6 = 22 bytes even
    // with no notes.
    EXPECT_EQ(r.bufS.size(), 22u);
}

TEST(CodecsTypeS, LongTitlesAreCutToTheField) {
    struct Case {
        const char* name;
        std::u16string title;
        int T;
    };
    // The title field holds 251 bytes and is cut only at a character boundary. 130 double-byte
    // characters would be 260 bytes and keep 125, so T = 250; one single byte in front allows 251.
    const Case cases[] = {
        {"251 single bytes fit", std::u16string(251, u'a'), 251},
        {"300 single bytes", std::u16string(300, u'a'), 251},
        {"double-byte characters are not split", Repeat(u"曲", 130), 250},
        {"one single byte then double-byte", u"a" + Repeat(u"曲", 130), 251},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeS({u"", CommTempo::Whole(120), 1, c.title});
        EXPECT_EQ(GetPair(r.bufS, 8), c.T) << c.name;
        EXPECT_EQ(GetPair(r.bufS, 0), c.T + 4) << c.name;
        EXPECT_EQ(r.bufS.size(), 10u + 2 * c.T) << c.name;
        const DecodeResult d = DecodeTypeS(r.bufS, r.buf);
        EXPECT_EQ(*d.title, c.title.substr(0, d.title->size())) << c.name;
    }
}

TEST(CodecsTypeS, NoteLimit) {
    // 61 notes keep 60: the note part is 2 + 4 × 60 bytes and opens with 120, twice the count.
    const EncodeResult r = OnpuToCommTypeS({Repeat(u"E中ド ", 61), CommTempo::Whole(120), 1, u""});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.count, 60);
    EXPECT_EQ(GetPair(r.bufS, 4), 60);
    EXPECT_EQ(GetPair(r.buf, 0), 120);
    EXPECT_EQ(r.buf.size(), 2u + 240);
}

TEST(CodecsTypeS, TempoClassEdges) {
    struct Case {
        const char* name;
        CommTempo tempo;
        int cls;
    };
    // Class boundaries are the whole tempos 66, 76, 88, 101, 111, 120 and 131, and a fractional
    // tempo stays in the class below, so 65.5 is class 0 and 130.5 is class 6. The
    // setting-and-unit cases show the effective tempo decides, and tempo 0 is class 0.
    const Case cases[] = {
        {"0", CommTempo{}, 0},
        {"65", CommTempo::Whole(65), 0},
        {"65.5 (131 eighths)", CommTempo::FromSetting(131, 20), 0},
        {"66", CommTempo::Whole(66), 1},
        {"75", CommTempo::Whole(75), 1},
        {"75.75 (101 dotted eighths)", CommTempo::FromSetting(101, 30), 1},
        {"76", CommTempo::Whole(76), 2},
        {"87", CommTempo::Whole(87), 2},
        {"88", CommTempo::Whole(88), 3},
        {"100", CommTempo::Whole(100), 3},
        {"100.5 (67 dotted quarters)", CommTempo::FromSetting(67, 60), 3},
        {"101", CommTempo::Whole(101), 4},
        {"110 quarter", CommTempo::FromSetting(110, 40), 4},
        {"110 quarter through the tempo unit", CommTempo::FromBpm(60 / CalcTenpoUnit(110, 40) / 4), 4},
        {"111", CommTempo::Whole(111), 5},
        {"119", CommTempo::Whole(119), 5},
        {"120", CommTempo::Whole(120), 6},
        {"130", CommTempo::Whole(130), 6},
        {"130.5 (87 dotted quarters)", CommTempo::FromSetting(87, 60), 6},
        {"131", CommTempo::Whole(131), 7},
        {"1440 (240 dotted wholes)", CommTempo::FromSetting(240, 240), 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TempoClassS(c.tempo), c.cls) << c.name;
        const EncodeResult r = OnpuToCommTypeS({u"", c.tempo, 1, u""});
        // Byte 7 of the header is the class.
        EXPECT_EQ(r.bufS[7], c.cls) << c.name;
    }
    // Every class comes back as its fixed tempo, which encodes to the same class.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(TempoClassS(*TempoOfClassS(k)), k) << k;
    // Only classes 0 to 7 have a tempo, so 8 gives an empty result.
    EXPECT_FALSE(TempoOfClassS(8));
}

TEST(CodecsTypeS, Decode) {
    struct Case {
        const char* name;
        const char* records;
        long count;
        const char* text;
        int dropped;
    };
    // Bare records with a count: 01 08, 01 09 and 0F 0F all read as rests. A length above 7 is
    // skipped and counted in dropped, and a count beyond the data reads only the records present.
    const Case cases[] = {
        {"count 0", "00 00 00 03", 0, "", 0},
        {"pitches 0, 11, 12, 23", "00 00 00 00 00 0B 00 01 00 0C 00 07 01 07 00 03", 4,
         "E中ド D中シ A高ド C高シ ", 0},
        {"dotted lengths", "00 01 00 02 00 03 00 04 00 0A 00 06", 3, "D.中ド# C.中レ# B.中ラ# ", 0},
        {"dotted eighth rest", "01 09 00 02", 1, "I. ", 0},
        {"no-pitch values are rests", "01 08 00 03 01 09 00 05 0F 0F 00 04", 3, "H G H. ", 0},
        {"length above 7 left out", "00 00 00 08 00 00 00 00", 2, "E中ド ", 1},
        {"count above the records", "00 00 00 00", 9, "E中ド ", 0},
    };
    for (const Case& c : cases) {
        const DecodeResult d = CommToOnpuTypeS(HexBytes(c.records), c.count);
        EXPECT_EQ(ToUtf8(d.noteText), c.text) << c.name;
        EXPECT_EQ(d.dropped, c.dropped) << c.name;
    }
}

TEST(CodecsTypeS, DecodeBothParts) {
    // Tempo 100 is class 3, which comes back as 96, the fixed tempo of that class; the text and
    // title come back unchanged.
    const EncodeResult r = OnpuToCommTypeS({u"I. C高ソ# ", CommTempo::Whole(100), 4, u"Song"});
    ASSERT_TRUE(r.ok);
    const DecodeResult d = DecodeTypeS(r.bufS, r.buf);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.noteText, u"I. C高ソ# ");
    EXPECT_EQ(d.tempo, CommTempo::Whole(96));
    EXPECT_EQ(d.title, u"Song");
    // A header cut to 7 bytes fails even when the note part is whole.
    EXPECT_FALSE(DecodeTypeS(HexBytes("00 04 00 01 00 01 00"), r.buf).ok);
}
