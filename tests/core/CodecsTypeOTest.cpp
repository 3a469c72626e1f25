/*
 * Checks the Type-O frame and its step model. A frame is 16 header bytes, then 54 step pairs at
 * bytes 16 to 123, a title-length pair at 124, and each title byte as a pair, so an untitled frame
 * is 126 bytes. Each step is one sixteenth holding 0 for silence or a pitch from 1 to 24. Encoding
 * spreads every token over its length in steps; decoding walks runs of equal values, splits them
 * into grammar lengths and closes with J when silence follows. Most cases also re-encode the
 * decoded text and compare the steps.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codecs/CodecTypeO.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {
using Runs = std::vector<std::pair<int, int>>;  // step value, number of steps

// 54 steps from runs, zero after them.
std::vector<int> StepsOf(const Runs& runs) {
    std::vector<int> s;
    for (auto [v, n] : runs) s.insert(s.end(), static_cast<std::size_t>(n), v);
    // Pads or cuts to exactly 54 steps, so a short run list is followed by silence.
    s.resize(kTypeOSteps, 0);
    return s;
}

std::vector<int> StepsOfFrame(const Bytes& frame) {
    std::vector<int> s;
    // Step k is read from the pair at byte 16 + 2k.
    for (int k = 0; k < kTypeOSteps; ++k) s.push_back(GetPair(frame, 16 + 2 * static_cast<std::size_t>(k)));
    return s;
}

Bytes StepBytes(const std::vector<int>& steps) {
    Bytes b;
    // Builds pairs only, with no header, which is the input CommToOnpuTypeO takes.
    for (int v : steps) PutPair(b, b.size(), v);
    return b;
}

std::u16string Repeat(std::u16string_view tok, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += tok;
    return s;
}
}  // namespace

TEST(CodecsTypeO, Encode) {
    struct Case {
        const char* name;
        std::u16string text;
        Runs steps;  // empty with ok false: the run fails
        bool ok;
    };
    // Pitch values are 12 × (octave − 1) + semitone + 1, so 中ド is 1, 中シ 12, 高ド 13 and 高シ 24. Steps
    // follow the lengths E 1, D 2, C 4, B 8 and A 16, and a dot adds half. Tied dotted sixteenths
    // give 1.5 + 1.5 = 3 steps, while a lone one is refused. In the last-token case, 48 steps
    // leave 6 for the final half note.
    const Case cases[] = {
        {"four sixteenths", u"E中ド E中レ E中ミ E中フ ", {{1, 1}, {3, 1}, {5, 1}, {6, 1}}, true},
        {"four quarters take four steps each",
         u"C中ド C中レ C中ミ C中フ ",
         {{1, 4}, {3, 4}, {5, 4}, {6, 4}},
         true},
        {"two equal notes are equal steps", u"E中ド E中ド ", {{1, 2}}, true},
        {"a 低 note is silence", u"E中ド D低ソ E中ミ ", {{1, 1}, {0, 2}, {5, 1}}, true},
        {"中シ 高ド 高シ and a sharp",
         u"E中シ E高ド E高シ E高ソ# ",
         {{12, 1}, {13, 1}, {24, 1}, {21, 1}},
         true},
        {"every length",
         u"A中ド B.中レ B中ミ C.中フ C中ソ D.中ラ D中シ E高ド ",
         {{1, 16}, {3, 12}, {5, 8}, {6, 6}, {8, 4}, {10, 3}, {12, 2}, {13, 1}},
         true},
        {"rests take their length", u"E中ド H. E中ミ ", {{1, 1}, {0, 6}, {5, 1}}, true},
        {"ties add the length", u"C中ド ^ ^ E中レ ", {{1, 12}, {3, 1}}, true},
        {"tied triplets fill whole steps", u"2中ド ^ ^ E中レ ", {{1, 8}, {3, 1}}, true},
        {"tied dotted sixteenth", u"E.中ド ^ ", {{1, 3}}, true},
        {"the last token is cut at step 54",
         u"A中ド A中レ A中ミ B中フ ",
         {{1, 16}, {3, 16}, {5, 16}, {6, 6}},
         true},
        {"triplet fails", u"C中ド 2中ド ", {}, false},
        {"dotted sixteenth fails", u"E.中ド ", {}, false},
        {"sextuplet rest fails", u"` ", {}, false},
        {"leading tie fails", u"^ C中ド ", {}, false},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeO({c.text, CommTempo::Whole(120), 1, u""});
        if (!c.ok) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(r.buf.empty()) << c.name << ": nothing half-built";
            EXPECT_EQ(r.message, u"変換エラー！") << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name;
        // 16 + 108 + 2 = 126 bytes with an empty title.
        ASSERT_EQ(r.buf.size(), 126u) << c.name;
        EXPECT_EQ(StepsOfFrame(r.buf), StepsOf(c.steps)) << c.name;
        // r.count is the number of steps filled, which is the sum of the run lengths.
        long n = 0;
        for (auto [v, k] : c.steps) n += k;
        EXPECT_EQ(r.count, n) << c.name;
    }
}

TEST(CodecsTypeO, Frame) {
    struct Case {
        const char* name;
        std::u16string title;
        int slot;
        std::size_t size;
        const char* start;  // bytes 0 .. 15
        int T;
    };
    // Bytes 8 and 9 hold the slot, and bytes 10 and 11 hold 0x39 plus the title length T: 0x39
    // with no title, 0x3D for 4 bytes, 0xFF for 198. Each title byte takes two bytes. 'a' plus 100
    // double-byte characters is 201 bytes, which is cut to 197 so no character is split.
    const Case cases[] = {
        {"no title", u"", 1, 126, "D1 06 0F 05 01 00 00 05 00 01 03 09 00 01 00 00", 0},
        {"four single bytes, slot 7", u"Fone", 7, 134, "D1 06 0F 05 01 00 00 05 00 07 03 0D 00 01 00 00", 4},
        {"198 bytes fit", std::u16string(198, u'x'), 1, 126 + 396,
         "D1 06 0F 05 01 00 00 05 00 01 0F 0F 00 01 00 00", 198},
        {"longer titles are cut", std::u16string(250, u'x'), 1, 126 + 396,
         "D1 06 0F 05 01 00 00 05 00 01 0F 0F 00 01 00 00", 198},
        {"double-byte characters are not split", u"a" + Repeat(u"曲", 100), 1, 126 + 394,
         "D1 06 0F 05 01 00 00 05 00 01 0F 0E 00 01 00 00", 197},
    };
    for (const Case& c : cases) {
        const EncodeResult r = OnpuToCommTypeO({u"E中ド ", CommTempo::Whole(120), c.slot, c.title});
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.buf.size(), c.size) << c.name;
        EXPECT_EQ(ToUtf8(byte2Str(Bytes(r.buf.begin(), r.buf.begin() + 16))), c.start) << c.name;
        // Pair 124 is T, the title byte count after cutting.
        EXPECT_EQ(GetPair(r.buf, 124), c.T) << c.name;
        const DecodeResult d = DecodeTypeO(r.buf);
        // The decoded title must be a prefix of the one given, which covers the cut cases.
        EXPECT_EQ(*d.title, c.title.substr(0, d.title->size())) << c.name;
        EXPECT_EQ(d.noteText, u"E中ド J ") << c.name;
    }
    const EncodeResult r = OnpuToCommTypeO({u"", CommTempo::Whole(120), 1, u"Fone"});
    // For the title Fone: the T pair 00 04, then each byte as its high and low nibble, with F
    // being 04 06.
    EXPECT_EQ(ToUtf8(byte2Str(Bytes(r.buf.begin() + 124, r.buf.end()))), "00 04 04 06 06 0F 06 0E 06 05");
}

TEST(CodecsTypeO, StepLimit) {
    // 56 one-step tokens: the limit keeps 54, the last being E中レ with value 3 at step index 53.
    // The title ab gives T = 2.
    const EncodeResult r = OnpuToCommTypeO({Repeat(u"E中ド E中レ ", 28), CommTempo::Whole(120), 1, u"ab"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.count, 54);
    EXPECT_EQ(GetPair(r.buf, 16 + 2 * 53), 3);
    EXPECT_EQ(GetPair(r.buf, 124), 2);
    // Reading stops at the limit: a token the family cannot store after it is not met.
    EXPECT_TRUE(OnpuToCommTypeO({Repeat(u"C中ド ", 14) + u"2中ド ", CommTempo::Whole(120), 1, u""}).ok);
}

TEST(CodecsTypeO, Decode) {
    struct Case {
        const char* name;
        Runs steps;
        const char* text;
    };
    // A run that is no single length is split greedily into the largest length that fits: 5 is C
    // then E, 10 is B then D, 13 is B. then E, and 20 is A then C. Silence is split the same way,
    // so 53 silent steps are F F F H J = 48 + 4 + 1. A J closes the text when silence follows the
    // last note, and none appears when a note reaches step 54.
    const Case cases[] = {
        {"four single steps", {{1, 1}, {3, 1}, {5, 1}, {6, 1}}, "E中ド E中レ E中ミ E中フ J "},
        {"two equal steps", {{1, 2}}, "D中ド J "},
        {"dotted eighth, dotted eighth rest", {{1, 3}, {0, 3}, {5, 1}}, "D.中ド I. E中ミ J "},
        {"all silence", {}, "J "},
        {"every listed run",
         {{1, 16}, {3, 12}, {5, 8}, {6, 6}, {8, 4}, {10, 3}, {12, 2}, {13, 1}},
         "A中ド B.中レ B中ミ C.中フ C中ソ D.中ラ D中シ E高ド J "},
        {"高 octave and sharps", {{24, 1}, {21, 2}, {2, 4}}, "E高シ D高ソ# C中ド# J "},
        {"run of 5 is split", {{1, 5}, {3, 1}}, "C中ド E中ド E中レ J "},
        {"runs of 7 and 9", {{1, 7}, {3, 9}}, "C.中ド E中ド B中レ E中レ J "},
        {"runs of 10, 11, 13", {{1, 10}, {3, 11}, {5, 13}}, "B中ド D中ド B中レ D.中レ B.中ミ E中ミ J "},
        {"silence of 5 inside", {{1, 1}, {0, 5}, {3, 1}}, "E中ド H J E中レ J "},
        {"a run of 20", {{1, 20}}, "A中ド C中ド J "},
        {"one note over all 54 steps", {{1, 54}}, "A中ド A中ド A中ド C.中ド "},
        {"54 filled ends in a note", {{0, 53}, {5, 1}}, "F F F H J E中ミ "},
        {"silence from step 53", {{1, 53}}, "A中ド A中ド A中ド C中ド E中ド J "},
        {"values above 24 are silence", {{1, 1}, {25, 2}, {255, 1}, {3, 1}}, "E中ド I. E中レ J "},
        // The walk ends only where every step left is 0: a silence of
        // values above 24 at the end is a rest of its own length.
        {"trailing silence above 24", {{1, 1}, {25, 5}}, "E中ド H. "},
        {"a 25 in the last step", {{1, 1}, {0, 52}, {25, 1}}, "E中ド F F F H J "},
    };
    for (const Case& c : cases) {
        const DecodeResult d = CommToOnpuTypeO(StepBytes(StepsOf(c.steps)));
        EXPECT_EQ(ToUtf8(d.noteText), c.text) << c.name;
        // Every case reads all 54 steps.
        EXPECT_EQ(d.count, 54) << c.name;
        // What was read back sends the same steps again (above 24 is silence).
        std::vector<int> want = StepsOf(c.steps);
        // Values above 24 decode as silence, so they re-encode as 0.
        for (int& v : want)
            if (v > 24) v = 0;
        const EncodeResult r = OnpuToCommTypeO({d.noteText, CommTempo::Whole(120), 1, u""});
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(StepsOfFrame(r.buf), want) << c.name;
    }
}

TEST(CodecsTypeO, ShortInput) {
    // Short step data is read only as far as complete pairs go: 00 01 00 01 gives two steps of 1
    // (D中ド) and the lone trailing byte is ignored, while steps 1, 0, 1 give E中ド J E中ド. Three bytes
    // cannot hold a frame header, so DecodeTypeO fails.
    EXPECT_EQ(CommToOnpuTypeO(Bytes{}).noteText, u"");
    EXPECT_EQ(CommToOnpuTypeO(HexBytes("00 01 00 01 00")).noteText, u"D中ド ");
    EXPECT_EQ(CommToOnpuTypeO(HexBytes("00 01 00 00 00 01")).noteText, u"E中ド J E中ド ");
    EXPECT_FALSE(DecodeTypeO(HexBytes("D1 06 0F")).ok);
}
