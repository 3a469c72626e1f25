/*
 * Pins the Type-E codec to exact bytes. Each value travels as a pair of bytes holding its high and
 * low nibble, so 120 is 07 08. A buffer starts with a tempo pair and a note-count pair, then holds
 * one pitch pair and one length pair per token. The encode cases cover tempo rounding to 120 or
 * 144, every length, rests and refused tokens. The decode cases give bare records and a count to
 * CommToOnpuTypeE, while DecodeTypeE reads a whole buffer with its header.
 */
#include <gtest/gtest.h>

#include "codecs/CodecTypeE.h"
#include "codecs/CommRecord.h"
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

TEST(CodecsTypeE, Encode) {
    struct Case {
        const char* name;
        std::u16string text;
        CommTempo tempo;
        const char* hex;  // nullptr: the run fails
        long count;
    };
    const CommTempo t120 = CommTempo::Whole(120);
    // Expected hex is the tempo pair, the count pair, then a pitch pair and a length pair per
    // token: 中ド is 00 0F, the C length is 00 08, and lengths run from 00 02 for A up to 02 00 for
    // E.
    const Case cases[] = {
        {"empty text", u"", t120, "07 08 00 00", 0},
        {"tempo 130 is 144", u"", CommTempo::Whole(130), "09 00 00 00", 0},
        {"tempo just below 130 is 120", u"", CommTempo::FromBpm(129.9999), "07 08 00 00", 0},
        {"ド of each octave and 中ド#", u"C低ド C中ド C高ド C中ド# ", t120,
         "07 08 00 04 00 03 00 08 00 0F 00 08 01 0F 00 08 01 04 00 08", 4},
        {"every length", u"A中レ B中ミ C中フ# D高シ E低ラ# ", t120,
         "07 08 00 05 01 05 00 02 01 07 00 04 01 09 00 08 02 0E 01 00 00 0D 02 00", 5},
        {"half rest", u"G ", t120, "07 08 00 01 00 00 00 04", 1},
        {"rests of every length", u"F H. I J ", t120,
         "07 08 00 04 00 00 00 02 00 00 00 08 00 00 01 00 00 00 02 00", 4},
        {"dotted quarter goes out as a quarter", u"C.中レ ", t120, "07 08 00 01 01 05 00 08", 1},
        {"tie not carried", u"D高ミ ^ ^ ", t120, "07 08 00 01 02 07 01 00", 1},
        {"no pitch is a rest", u"C中ミ# ", t120, "07 08 00 01 00 00 00 08", 1},
        {"triplet fails", u"C中ド 2中ド ", t120, nullptr, 0},
        {"tuplet rest fails", u"\\ ", t120, nullptr, 0},
        {"leading tie fails", u"^ C中ド ", t120, nullptr, 0},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeE({c.text, c.tempo, 1, u""});
        // A refused melody must leave no bytes at all and carry the fixed error message.
        if (!c.hex) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(r.buf.empty()) << c.name << ": nothing half-built";
            EXPECT_EQ(r.message, u"変換エラー！") << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.buf), c.hex) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
    }
}

TEST(CodecsTypeE, FailureNamesTheToken) {
    // Tokens count from 1: 3中ミ is the third token and the first one Type-E cannot store.
    const EncodeResult r = OnpuToCommTypeE({u"C中ド D中レ 3中ミ E中ド ", CommTempo::Whole(120), 1, u""});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedToken, 3);
    CommRecord rec;
    // StoreEncoded with a failed result must empty a buffer that still held earlier bytes.
    rec.gCommBuf = {1, 2, 3};
    StoreEncoded(r, rec);
    EXPECT_TRUE(rec.gCommBuf.empty());
}

TEST(CodecsTypeE, NoteLimit) {
    // With 111 notes, 110 are kept and truncated is set. The buffer is 4 + 4 × 110 = 444 bytes,
    // and the count pair 06 0E is 0x6E = 110.
    const EncodeResult r = OnpuToCommTypeE({Repeat(u"E中ド ", 111), CommTempo::Whole(120), 1, u""});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 110);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.buf.size(), 4u + 4 * 110);
    EXPECT_EQ(r.buf[2], 6);
    EXPECT_EQ(r.buf[3], 14);
    // The limit stops reading: a token the family cannot store after it is not met.
    EXPECT_TRUE(OnpuToCommTypeE({Repeat(u"E中ド ", 110) + u"2中ド ", CommTempo::Whole(120), 1, u""}).ok);
}

TEST(CodecsTypeE, TempoEdges) {
    struct Case {
        const char* name;
        CommTempo tempo;
        int sent;
    };
    // The cut between 120 and 144 is made on the effective tempo, not the setting. 173 at unit 30
    // is 129.75 and goes out as 120; 65 at unit 80 is 130 and goes out as 144. The tempo-unit case
    // checks that a value rebuilt through CalcTenpoUnit still lands on 144.
    const Case cases[] = {
        {"129", CommTempo::Whole(129), 120},
        {"130", CommTempo::Whole(130), 144},
        {"129.75 (173 dotted eighth)", CommTempo::FromSetting(173, 30), 120},
        {"130 as 65 half notes", CommTempo::FromSetting(65, 80), 144},
        {"130 through the tempo unit", CommTempo::FromBpm(60 / CalcTenpoUnit(130, 40) / 4), 144},
        {"240 dotted whole", CommTempo::FromSetting(240, 240), 144},
        {"40 sixteenths", CommTempo::FromSetting(40, 10), 120},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeE({u"", c.tempo, 1, u""});
        // Pair 0 is the tempo actually sent, and r.tempo must report that same value as a whole
        // tempo.
        EXPECT_EQ(GetPair(r.buf, 0), c.sent) << c.name;
        EXPECT_EQ(r.tempo, CommTempo::Whole(c.sent)) << c.name;
    }
}

TEST(CodecsTypeE, Decode) {
    struct Case {
        const char* name;
        const char* records;
        long count;
        const char* text;
        int dropped;
    };
    // Bare records with a count: reading stops at the count or at the last complete four-byte
    // record. A record with an unknown length is skipped and counted in dropped, and a negative
    // count reads nothing.
    const Case cases[] = {
        {"count 0", "00 03 00 08", 0, "", 0},
        {"pitch 0x13 is a rest", "01 03 00 08", 1, "H ", 0},
        {"ド of each octave", "00 03 00 02 00 0F 00 04 01 0F 00 08 01 04 00 10", 4,
         "A低ド B中ド C高ド D中ド# ", 0},
        {"sharps and sixteenth", "00 0D 02 00 02 0E 00 08", 2, "E低ラ# C高シ ", 0},
        {"no-pitch values are rests", "00 01 00 02 00 02 00 04 01 10 00 08 02 0F 00 10 03 00 02 00", 5,
         "F G H I J ", 0},
        {"count above the records reads what is there", "00 03 00 08", 5, "C低ド ", 0},
        {"unknown length left out", "00 03 00 03 00 05 00 08", 2, "C低レ ", 1},
        {"half record ignored", "00 03 00 08 00 05", 2, "C低ド ", 0},
        {"negative count", "00 03 00 08", -1, "", 0},
    };
    for (const Case& c : cases) {
        const Bytes b = HexBytes(c.records);
        const DecodeResult d = CommToOnpuTypeE(b, c.count);
        EXPECT_EQ(ToUtf8(d.noteText), c.text) << c.name;
        EXPECT_EQ(d.dropped, c.dropped) << c.name;
    }
}

TEST(CodecsTypeE, DecodeWholeData) {
    // Header 09 00 is tempo 144 and 00 02 is the count, followed by two records. Three bytes are
    // too short for the header, so ok is false.
    const DecodeResult d = DecodeTypeE(HexBytes("09 00 00 02 00 0F 00 08 00 00 00 04"));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.noteText, u"C中ド G ");
    EXPECT_EQ(d.tempo, CommTempo::Whole(144));
    EXPECT_FALSE(DecodeTypeE(HexBytes("09 00 00")).ok);
}
