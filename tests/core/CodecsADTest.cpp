// Type-AD melody bytes: the write image with its hex-digit fields, note
// events, separators, the 255-event parts, round trips and garbage into the
// decoder.
#include "CodecsAAtoADTestUtil.h"

#include "codecs/TypeAD.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Checks the type-AD encoder, whose image stores one hex digit per byte, and the decoder that
// reads each part's events back. Parts walks an image as the receiver does: the 4-digit length
// field, the title length and title, a header with the first part's event count, then each part's
// 4-byte events, with a 10-byte separator before parts 1 and 2. It checks every fixed byte on the
// way and that the walk ends exactly at the image's end. The decoder gets those slices,
// hand-written events, random bytes and slices cut at every length.
std::u16string Repeat(std::u16string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

// Unlike type AC, this encoder takes no tempo.
EncodeResult Encode(std::vector<std::u16string> parts, std::u16string_view title = u"", int slot = 1) {
    return OnpuToCommTypeAD(parts, slot, title);
}

int Digits(const Bytes& b, std::size_t at, std::size_t n) {
    int v = 0;
    // High digit first: 00 00 02 0E gives 0x2E = 46.
    for (std::size_t k = 0; k < n; ++k) v = v * 16 + b[at + k];
    return v;
}

// Walks the image by its count fields and hands back each part's events, as
// the receiver leaves them; the counts and the length field must agree.
std::array<Bytes, 3> Parts(const Bytes& img) {
    std::array<Bytes, 3> parts;
    // The length field counts every byte after its own four.
    EXPECT_EQ(static_cast<std::size_t>(Digits(img, 0, 4)), img.size() - 4) << "length field";
    // Each title byte takes two digit bytes, so "abc" moves pos to 8 + 2*3 = 14.
    std::size_t pos = 8 + 2 * static_cast<std::size_t>(Digits(img, 6, 2));
    EXPECT_EQ(Hex(img, pos, 6), "00 03 00 00 00 00");
    std::size_t count = static_cast<std::size_t>(Digits(img, pos + 6, 2));
    EXPECT_EQ(Hex(img, pos + 8, 4), "00 02 00 00");
    // The 12 header bytes also hold the first part's count at pos+6 and pos+7.
    pos += 12;
    for (std::size_t p = 0; p < 3; ++p) {
        parts[p].assign(img.begin() + static_cast<long>(pos),
                        img.begin() + static_cast<long>(pos + 4 * count));
        pos += 4 * count;
        // Part 2 has no separator after it, so the walk ends here.
        if (p == 2) break;
        // The separator's bytes counted from 1: byte 2 the part that follows,
        // bytes 5-6 its event count.
        EXPECT_EQ(Hex(img, pos, 4), p == 0 ? "00 01 00 00" : "00 02 00 00")
            << "separator before part " << p + 1;
        count = static_cast<std::size_t>(Digits(img, pos + 4, 2));
        EXPECT_EQ(img[pos + 6], 0);
        EXPECT_EQ(Hex(img, pos + 8, 2), "00 00");
        pos += 10;
    }
    EXPECT_EQ(pos, img.size());
    return parts;
}

PartViews Views(const std::array<Bytes, 3>& parts) {
    return {ByteView(parts[0]), ByteView(parts[1]), ByteView(parts[2])};
}

}  // namespace

TEST(CodecsAD, WriteImageByteForByte) {
    struct Case {
        const char* name;
        std::vector<std::u16string> parts;
        std::u16string title;
        int slot;
        const char* hex;
    };
    // Bytes 4-5 hold the slot less one as two digits: slot 1 gives 00 00, slot 5 gives 00 04. In
    // the first case the length 02 0E = 46 is the 50 bytes less 4.
    const Case cases[] = {
        {"one song, a 3-byte title, two separators with byte 8 = 1",
         {u"C中ド "},
         u"abc",
         1,
         "00 00 02 0E 00 00 00 03 06 01 06 02 06 03 00 03 00 00 00 00 00 01 00 02 00 00 "
         "06 00 00 04 00 01 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 01 00 00"},
        {"three songs: byte 8 = 2",
         {u"C中ド ", u"D高ラ# ", u"G "},
         u"",
         5,
         "00 00 03 00 00 04 00 00 00 03 00 00 00 00 00 01 00 02 00 00 06 00 00 04 "
         "00 01 00 00 00 01 00 02 00 00 08 0E 00 06 00 02 00 00 00 01 00 02 00 00 01 01 00 02"},
        {"two songs, the second empty",
         {u"C中シ ", u""},
         u"",
         1,
         "00 00 02 08 00 00 00 00 00 03 00 00 00 00 00 01 00 02 00 00 07 00 00 04 "
         "00 01 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 01 00 00"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode(c.parts, c.title, c.slot);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.buf), c.hex) << c.name;
        // Called for its checks of the structure; the slices are not used.
        Parts(r.buf);
    }
}

TEST(CodecsAD, NoteEvents) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* events;
    };
    // An event is octave byte, pitch byte, 00, length code; 01 01 is a rest. Length codes: A 0, B.
    // 1, B 2, C. 3, C 4, D. 5, D 6, E 8.
    const Case cases[] = {
        {"quarter 中ド", u"C中ド ", "06 00 00 04"},
        {"中シ takes the odd octave byte", u"C中シ ", "07 00 00 04"},
        {"eighth 高ラ#", u"D高ラ# ", "08 0E 00 06"},
        {"half rest", u"G ", "01 01 00 02"},
        {"every pitch byte", u"E低ド E低ド# E低レ E低レ# E低ミ E低フ E低フ# E低ソ E低ソ# E低ラ E低ラ# E低シ ",
         "04 00 00 08 04 01 00 08 04 03 00 08 04 04 00 08 04 06 00 08 04 07 00 08 "
         "04 08 00 08 04 0A 00 08 04 0B 00 08 04 0D 00 08 04 0E 00 08 05 00 00 08"},
        {"every length code", u"A中ド B.中ド B中ド C.中ド C中ド D.中ド D中ド E中ド ",
         "06 00 00 00 06 00 00 01 06 00 00 02 06 00 00 03 06 00 00 04 06 00 00 05 06 00 00 06 06 00 00 08"},
        {"dotted whole: whole then half", u"A.中ド ", "06 00 00 00 06 00 00 02"},
        {"a tie: two quarter events", u"C中ド ^ ", "06 00 00 04 06 00 00 04"},
        {"dotted whole rest", u"F. ", "01 01 00 00 01 01 00 02"},
        {"tuplets", u"2中ド 3中レ \\ ] ", "06 00 00 05 06 03 00 08 01 01 00 05 01 01 00 08"},
        {"E. and J.", u"E.高シ J. ", "09 00 00 08 01 01 00 08"},
        {"中ミ# is a rest", u"C中ミ# ", "01 01 00 04"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode({c.text});
        ASSERT_TRUE(r.ok) << c.name;
        const auto parts = Parts(r.buf);
        EXPECT_EQ(Hex(parts[0]), c.events) << c.name;
        // With one song, the count is part 0's events.
        EXPECT_EQ(r.count, static_cast<long>(parts[0].size() / 4)) << c.name;
    }
}

// The event count has two hex digits: a part takes 255 events, and a token
// that would pass them is left out whole.
TEST(CodecsAD, EventLimit) {
    struct Case {
        const char* name;
        std::u16string text;
        long events;
        bool truncated;
    };
    // The dotted whole is 2 events and the tied note with five ties 6, so 254+2 and 250+6 would
    // each make 256; each piece is dropped whole though part of it would fit.
    const Case cases[] = {
        {"254 quarters", Repeat(u"C中ド ", 254), 254, false},
        {"255 quarters", Repeat(u"C中ド ", 255), 255, false},
        {"256 quarters", Repeat(u"C中ド ", 256), 255, true},
        {"a dotted whole at 254", Repeat(u"C中ド ", 254) + u"A.中レ ", 254, true},
        {"a tied note at 250", Repeat(u"C中ド ", 250) + u"C中レ ^ ^ ^ ^ ^ ", 250, true},
    };
    for (const Case& c : cases) {
        const EncodeResult r = Encode({c.text, u"C中レ "});
        ASSERT_TRUE(r.ok) << c.name;
        const auto parts = Parts(r.buf);
        EXPECT_EQ(static_cast<long>(parts[0].size() / 4), c.events) << c.name;
        EXPECT_EQ(parts[1].size(), 4u) << c.name << ": part 1 whole";
        EXPECT_EQ(r.truncated, c.truncated) << c.name;
        EXPECT_EQ(r.message, c.truncated ? kLimitLine : u"") << c.name;
        EXPECT_EQ(r.count, 1) << c.name << ": count of the last song";
    }
}

TEST(CodecsAD, Titles) {
    // 曲 is 2 title bytes, so bytes 6-7 read 00 02 and its two bytes follow as four digits.
    EXPECT_EQ(Hex(Encode({u""}, u"曲").buf, 6, 6), "00 02 08 0B 0C 08");
    // Past the two-digit length the title is cut to 255 bytes, whole characters.
    const EncodeResult r = Encode({u""}, std::u16string(200, u'曲'));
    // 200 two-byte characters are 400 bytes; 255 would split one, so 127 whole characters give
    // 254.
    EXPECT_EQ(Digits(r.buf, 6, 2), 254);
    Parts(r.buf);
}

TEST(CodecsAD, DecodeEvents) {
    struct Case {
        const char* name;
        const char* hex;
        const char* text;
    };
    // The decoder carries the last length across events. Code 0 after a dotted code reads as a
    // plain whole, a code outside the table repeats the last length, and before any valid code an
    // event is an eighth. A pitch outside the table makes a rest of the same length: H quarter, G
    // half, J sixteenth.
    const Case cases[] = {
        {"4, 0, 0, 0 is a whole 低ド", "04 00 00 00", "A低ド "},
        {"code 0 clears the dot after a dotted note", "06 00 00 01 04 00 00 00", "B.中ド A低ド "},
        {"1, 1, 0, 4 is a quarter rest", "01 01 00 04", "H "},
        {"the first event without a length code is an eighth", "06 00 00 09", "D中ド "},
        {"a code outside the table keeps the length", "06 00 00 03 06 03 00 07", "C.中ド C.中レ "},
        {"even octave byte with pitch 0 is ド, odd is シ", "08 00 00 08 09 00 00 08", "E高ド E高シ "},
        {"an odd octave byte with another pitch", "05 03 00 04", "C低レ "},
        {"a pitch byte outside the table is a rest", "06 02 00 04 06 0F 00 02 07 22 00 08", "H G J "},
        {"a rest keeps its dot", "01 01 00 05", "I. "},
        {"an octave byte outside 1, 4..9 ends the part", "06 00 00 04 02 00 00 04 06 00 00 04", "C中ド "},
        {"a partial event is not read", "06 00 00 04 06 00", "C中ド "},
    };
    for (const Case& c : cases) {
        const std::array<Bytes, 3> parts{B(c.hex), {}, {}};
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAD(Views(parts)).parts[0]), c.text) << c.name;
    }
}

TEST(CodecsAD, EmptyParts) {
    struct Case {
        const char* name;
        std::array<Bytes, 3> parts;
        std::array<const char*, 3> texts;
        bool firstEmpty, allEmpty;
    };
    // Bytes{6} is one byte, less than an event, so the middle part is empty; octave byte 0 ends
    // part 0 before any event.
    const Case cases[] = {
        {"an empty middle part",
         {B("06 00 00 04"), Bytes{6}, B("01 01 00 08")},
         {"C中ド ", "", "J "},
         false,
         false},
        {"part 0 empty", {Bytes{}, B("06 00 00 04"), Bytes{}}, {"", "C中ド ", ""}, true, false},
        {"part 0 ends at once", {B("00 00 00 00"), Bytes{}, Bytes{}}, {"", "", ""}, true, true},
        {"nothing", {Bytes{}, Bytes{}, Bytes{}}, {"", "", ""}, true, true},
    };
    for (const Case& c : cases) {
        const PartsDecoded d = CommToOnpuTypeAD(Views(c.parts));
        for (std::size_t p = 0; p < 3; ++p)
            EXPECT_EQ(ToUtf8(d.parts[p]), c.texts[p]) << c.name << " part " << p;
        EXPECT_EQ(d.FirstEmpty(), c.firstEmpty) << c.name;
        EXPECT_EQ(d.AllEmpty(), c.allEmpty) << c.name;
    }
}

TEST(CodecsAD, RoundTripInsideTheDomain) {
    std::mt19937 g(109);
    for (int i = 0; i < 1000; ++i) {
        std::vector<std::u16string> parts;
        for (int n = Pick(g, 1, 3); n > 0; --n) parts.push_back(RandomMelody(g, 255));
        // Titles of up to 40 characters stay under the 255-byte cut, so no title is shortened
        // here.
        const EncodeResult r = Encode(parts, RandomTitle(g, 40), Pick(g, 1, 20));
        ASSERT_TRUE(r.ok);
        ASSERT_FALSE(r.truncated);
        const PartsDecoded d = CommToOnpuTypeAD(Views(Parts(r.buf)));
        for (std::size_t p = 0; p < 3; ++p)
            ASSERT_EQ(ToUtf8(d.parts[p]), ToUtf8(p < parts.size() ? parts[p] : u"")) << "part " << p;
    }
}

TEST(CodecsAD, DocumentedLosses) {
    for (const PieceLoss& c : SharedPieceLosses()) {
        const EncodeResult r = Encode({c.in});
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(ToUtf8(CommToOnpuTypeAD(Views(Parts(r.buf))).parts[0]), ToUtf8(c.out)) << c.what;
    }
}

TEST(CodecsAD, GarbageAndCutBytesGiveGrammarTokens) {
    std::mt19937 g(1109);
    for (int i = 0; i < 2000; ++i) {
        Bytes b(static_cast<std::size_t>(Pick(g, 0, 300)));
        for (std::size_t k = 0; k < b.size(); ++k)
            b[k] = static_cast<std::uint8_t>(i % 4 == 0   ? Pick(g, 0, 255)
                                             : k % 4 == 0 ? Pick(g, 1, 9)
                                                          : Pick(g, 0, 15));
        const std::array<Bytes, 3> parts{b, RandomBytes(g, 5, 255), RandomBytes(g, 50, 15)};
        ExpectGrammar(CommToOnpuTypeAD(Views(parts)), "random");
    }
    const EncodeResult r = Encode({RandomMelody(g, 100), RandomMelody(g, 100), RandomMelody(g, 100)});
    const auto whole = Parts(r.buf);
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t n = 0; n <= whole[p].size(); ++n) {
            std::array<Bytes, 3> cut = whole;
            cut[p].resize(n);
            ExpectGrammar(CommToOnpuTypeAD(Views(cut)), "cut part " + std::to_string(p));
        }
}
