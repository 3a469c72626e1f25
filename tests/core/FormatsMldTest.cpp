// MLD files: the writer's bytes, the two readers, and what survives a trip
// through both.
#include <gtest/gtest.h>

#include "FormatsTestUtil.h"
#include "formats/Mld.h"
#include "platform/Mime.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// Bytes of the events after the fixed head (tempo, D0, four E2) and the
// timbre and bank events of `parts` parts.
std::string NoteEvents(const Bytes& file, std::size_t titleLen, int parts) {
    const std::size_t first = 44 + titleLen + 4 * 6 + 8 * static_cast<std::size_t>(parts);
    return HexRange(file, first, file.size());
}

std::u16string Repeat(std::string_view token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += U(token);
    return s;
}

// A hand-built file: header with title "T", then the given track events.
Bytes FileWithTrack(std::string_view eventsHex) {
    Bytes track = HexBytes(eventsHex);
    Bytes b = HexBytes(
        "6D 65 6C 6F 00 00 00 00 00 1B 01 01 01 73 6F 72 63 00 01 01 74 69 74 6C 00 01 54 "
        "76 65 72 73 00 04 30 31 30 30 74 72 61 63");
    const std::size_t n = track.size();
    b.insert(b.end(), {0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    b.insert(b.end(), track.begin(), track.end());
    SetNumBytes(b, 4, static_cast<std::uint32_t>(b.size() - 8), 4);
    return b;
}

}  // namespace

// The two quarter notes at 100 bpm titled "AB", byte for byte, and back.
TEST(FormatsMld, WorkedExampleTwoQuarters) {
    const auto r = EncodeMld({{U("C中ド C中レ "), 0}}, u"AB", 100, false);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.cut);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(Hex(r.bytes),
              "6D 65 6C 6F 00 00 00 50 00 1C 01 01 01 73 6F 72 63 00 01 01 "
              "74 69 74 6C 00 02 41 42 76 65 72 73 00 04 30 31 30 30 74 72 61 63 00 00 00 2A "
              "00 FF C3 64 00 FF D0 00 00 FF E2 3F 00 FF E2 7F 00 FF E2 BF 00 FF E2 FF "
              "00 FF E0 00 00 FF E1 02 00 1B 30 30 1D 30 30 FF DF 00");

    const auto mail = DecodeMldMail(Base64Encode(r.bytes), 0);
    const auto parsed = ParseMld(r.bytes, 0);
    for (const auto* m : {&mail, &parsed}) {
        EXPECT_TRUE(m->ok);
        EXPECT_EQ(Utf8(m->text), "C中ド C中レ ");
        EXPECT_EQ(m->tempo, 100);
        EXPECT_EQ(m->title, u"AB");
        EXPECT_EQ(m->gRecvNeiro, u"0");
    }
}

TEST(FormatsMld, SetNumBytesIsBigEndianRightAligned) {
    Bytes b(6, 0xAA);
    SetNumBytes(b, 1, 0x1234, 4);
    EXPECT_EQ(Hex(b), "AA 00 00 12 34 AA");
    SetNumBytes(b, 0, 0x50, 2);
    EXPECT_EQ(Hex(b), "00 50 00 12 34 AA");
}

// The note events the writer produces, one case per rule.
TEST(FormatsMld, WriterEvents) {
    struct Case {
        const char* name;
        std::vector<MldPartText> parts;
        std::string events;  // note events and end
    };
    const std::vector<Case> cases = {
        {"a rest before the first note sets its delta", {{U("H C中ド "), 0}}, "30 1B 30 30 FF DF 00"},
        {"gap of 300 ticks: a filler, then delta 45",
         {{U("F G J C中ド "), 0}},
         "FF 1B 00 2D 1B 30 30 FF DF 00"},
        {"two parts starting together: part 0 first, part 1 with delta 0",
         {{U("C中ド "), 0}, {U("D中ミ "), 0}},
         "00 1B 30 00 5F 18 18 FF DF 00"},
        {"parts interleave in time",
         {{U("B中ド "), 0}, {U("C中ミ C中ソ "), 0}},
         "00 1B 60 00 5F 30 30 62 30 30 FF DF 00"},
        {"ties multiply the ticks", {{U("C中ド ^ D中レ "), 0}}, "00 1B 60 60 1D 18 18 FF DF 00"},
        {"a dotted sixteenth is 18 ticks", {{U("E.中ド "), 0}}, "00 1B 12 12 FF DF 00"},
        {"tuplets: 2 = 32, 3 = 16, 5 = 16, 6 = 8",
         {{U("2中ド 3中ド 5中ド 6中ド "), 0}},
         "00 1B 20 20 1B 10 10 1B 10 10 1B 08 08 FF DF 00"},
        {"a dotted whole note (288 ticks) is split into whole and half",
         {{U("A.中ド "), 0}},
         "00 1B C0 C0 1B 60 60 FF DF 00"},
        {"a tied whole note (384 ticks) is two whole notes",
         {{U("A中ド ^ "), 0}},
         "00 1B C0 C0 1B C0 C0 FF DF 00"},
        {"低ド is 15, 高シ is 50", {{U("C低ド C高シ "), 0}}, "00 0F 30 30 32 30 30 FF DF 00"},
        {"a part with only rests writes no notes", {{U("F G "), 0}}, "00 FF DF 00"},
    };
    for (const auto& c : cases) {
        const auto r = EncodeMld(c.parts, u"", 120, true);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(NoteEvents(r.bytes, 0, static_cast<int>(c.parts.size())), c.events) << c.name;
    }
}

TEST(FormatsMld, SplitNotesAndClampedTempoWarn) {
    const auto r = EncodeMld({{U("A.中ド C中レ "), 0}}, u"", 300, true);
    EXPECT_TRUE(r.HasWarning(FormatWarning::NoteSplit));
    EXPECT_TRUE(r.HasWarning(FormatWarning::TempoClamped));
    EXPECT_EQ(HexRange(r.bytes, 44, 48), "00 FF C3 FF");
    const auto m = DecodeMldMailBytes(r.bytes, 0);
    EXPECT_EQ(Utf8(m.text), "A中ド B中ド C中レ ");
    EXPECT_EQ(m.tempo, 255);
}

// Program numbers 64 and up go into the bank event; each part has its bits.
TEST(FormatsMld, TimbresPerPart) {
    const auto r = EncodeMld({{U("C中ド "), 70}, {U("C中レ "), 5}}, u"", 120, true);
    EXPECT_EQ(HexRange(r.bytes, 44 + 24, 44 + 40), "00 FF E0 06 00 FF E0 45 00 FF E1 03 00 FF E1 42");
    struct Case {
        int part;
        int program;
        const char* text;
    };
    for (const Case& c : {Case{0, 70, "C中ド "}, Case{1, 5, "C中レ "}}) {
        for (const auto& m : {ParseMld(r.bytes, c.part), DecodeMldMailBytes(r.bytes, c.part)}) {
            EXPECT_EQ(m.program, c.program) << "part " << c.part;
            EXPECT_EQ(m.gRecvNeiro, DecimalText(c.program)) << "part " << c.part;
            EXPECT_EQ(Utf8(m.text), c.text) << "part " << c.part;
        }
    }
}

// Five songs: four parts, the E2 events for all four also with one part.
TEST(FormatsMld, FiveSongsMakeFourParts) {
    std::vector<MldPartText> five;
    const char* notes[5] = {"C中ド ", "C中レ ", "C中ミ ", "C中フ ", "C中ソ "};
    for (int p = 0; p < 5; ++p) five.push_back({U(notes[p]), p});
    const auto r = EncodeMld(five, u"", 120, true);
    EXPECT_TRUE(r.HasWarning(FormatWarning::PartsDropped));
    EXPECT_EQ(HexRange(r.bytes, 44 + 8, 44 + 24), "00 FF E2 3F 00 FF E2 7F 00 FF E2 BF 00 FF E2 FF");
    EXPECT_EQ(NoteEvents(r.bytes, 0, 4), "00 1B 30 00 5D 30 00 9F 30 00 E0 30 30 FF DF 00");
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Utf8(ParseMld(r.bytes, p).text), notes[p]) << p;

    const auto one = EncodeMld({{U("C中ド "), 0}}, u"", 120, true);
    EXPECT_EQ(HexRange(one.bytes, 44 + 8, 44 + 24), HexRange(r.bytes, 44 + 8, 44 + 24));
}

// Without the unlimited flag the notes stop after 358 bytes; the cut file is
// complete and reads back as the start of the melody.
TEST(FormatsMld, LongMelodyCutAtMailSize) {
    const std::u16string melody = Repeat("D中ド D中レ D中ミ D中フ ", 40);
    const auto cut = EncodeMld({{melody, 0}}, u"AB", 120, false);
    const auto whole = EncodeMld({{melody, 0}}, u"AB", 120, true);
    ASSERT_TRUE(cut.ok);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.message, kMldSizeOver);
    EXPECT_FALSE(whole.cut);
    EXPECT_TRUE(whole.message.empty());
    EXPECT_GT(cut.bytes.size(), kMldMailLimit);
    EXPECT_LE(cut.bytes.size(), kMldMailLimit + 3 + 4);
    EXPECT_EQ(whole.bytes.size(), 44 + 2 + 32 + 3 * 160 + 4u);
    // Lengths in the cut file agree with its size.
    EXPECT_EQ(HexRange(cut.bytes, 4, 8), Hex({0, 0, static_cast<std::uint8_t>((cut.bytes.size() - 8) >> 8),
                                              static_cast<std::uint8_t>(cut.bytes.size() - 8)}));
    EXPECT_EQ(HexRange(cut.bytes, cut.bytes.size() - 3, cut.bytes.size()), "FF DF 00");

    const auto back = ParseMld(cut.bytes, 0);
    ASSERT_TRUE(back.ok);
    const std::size_t notes = (cut.bytes.size() - (44 + 2 + 32 + 4)) / 3;
    EXPECT_EQ(back.text, melody.substr(0, back.text.size()));
    EXPECT_EQ(back.text.size(), notes * 4);
    EXPECT_EQ(ParseMld(whole.bytes, 0).text, melody);
}

// DecodeMldMail: rests and lengths by its tables.
TEST(FormatsMld, MailReaderTables) {
    struct Case {
        const char* name;
        const char* events;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"gap of 250 gives A, C and 6 rests", "FA 1B 30", "F H ` C中ド "},
        {"gap of 10 gives one 6 rest", "0A 1B 30", "` C中ド "},
        {"exact gap of 36 is a dotted rest", "24 1B 30", "I. C中ド "},
        {"length 110 is B, 30 is 3, 19 is 6", "00 1B 6E 6E 1D 1E 1E 1F 13", "B中ド 3中レ 6中ミ "},
        {"exact lengths", "00 1B C0 C0 1B 90 90 1B 48 48 1B 24 24 1B 20",
         "A中ド B.中ド C.中ド D.中ド 2中ド "},
        {"two notes on one tick are both written", "00 1B 30 00 1F 30", "C中ド C中ミ "},
        {"sharps name the natural plus #", "00 10 30 30 23 30", "C低ド# C中ソ# "},
        {"a filler only moves the time", "FF 1B 00 2D 1B 30", "F G J C中ド "},
        {"notes of other parts are ignored", "00 5B 30 30 1B 30", "H C中ド "},
        {"FF C2 is skipped, pitch 51 is no note", "00 FF C2 50 00 33 30 30 1B 30", "H C中ド "},
    };
    for (const auto& c : cases) {
        const auto m = DecodeMldMailBytes(FileWithTrack(c.events), 0);
        EXPECT_EQ(Utf8(m.text), c.text) << c.name;
        EXPECT_TRUE(IsFormatNoteText(m.text)) << c.name;
    }
}

// ParseMld: the 48- and 24-tick tables and merging.
TEST(FormatsMld, ParseReaderTables) {
    struct Case {
        const char* name;
        const char* events;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no tempo event: 24-tick mode", "00 1B 17 17 1D 0B", "C中ド D中レ "},
        {"FF C2: 24-tick mode, 47 is B, 25 is B", "00 FF C2 50 00 1B 2F 2F 1D 19", "B中ド B中レ "},
        {"24-tick rests: 23 is C", "00 FF C2 50 17 1B 17", "H C中ド "},
        {"48-tick mode adds 2 to each length: 46 + 2 is C", "00 FF C3 50 00 1B 2E", "C中ド "},
        {"48-tick gap of 5 or less gives no rest", "00 FF C3 50 00 1B 30 37 1D 30", "C中ド C中レ "},
        {"48-tick gap of 46 is a quarter rest", "00 FF C3 50 00 1B 30 60 1D 30", "C中ド H C中レ "},
        {"48-tick: a quarter triplet (32 + 2) reads as D.", "00 FF C3 50 00 1B 20", "D.中ド "},
        {"same tick: the later one in list order (higher pitch) stays", "00 FF C3 50 00 1F 30 00 1B 18",
         "C中ミ "},
        {"overlap: merged from the first start to the second end", "00 FF C3 50 00 1B 60 30 1F 30", "B中ミ "},
        // The note after a merged chord starts where the chord ends.
        {"a note after a merge keeps its place", "00 FF C3 50 00 1B 5E 30 1F 2E 30 22 2E 30 23 2E",
         "B中ミ C中ソ C中ソ# "},
    };
    for (const auto& c : cases) {
        const auto m = ParseMld(FileWithTrack(c.events), 0);
        EXPECT_EQ(Utf8(m.text), c.text) << c.name;
        EXPECT_TRUE(IsFormatNoteText(m.text)) << c.name;
    }
}

// The title goes full width as the mail's subject does (and the Alpha5 and
// SMD titles); a character outside the BMP is one "?".
TEST(FormatsMld, TitleIsMadeFullWidth) {
    const struct {
        const char* name;
        std::u16string title;
        const char* bytes;  // the title in the file
        std::u16string read;
    } cases[] = {
        {"half-width kana with voiced marks", u"ｶﾞｲﾄﾞ", "83 4B 83 43 83 68", u"ガイド"},
        {"a pair is one character", u"\U00020BB7A", "3F 41", u"?A"},
    };
    for (const auto& c : cases) {
        const auto r = EncodeMld({{U("C中ド "), 0}}, c.title, 120, false);
        const std::size_t n = (std::string_view(c.bytes).size() + 1) / 3;
        EXPECT_EQ(HexRange(r.bytes, 24, 26 + n), Hex(Bytes{0, static_cast<std::uint8_t>(n)}) + " " + c.bytes)
            << c.name;
        EXPECT_EQ(ParseMld(r.bytes, 0).title, c.read) << c.name;
        EXPECT_EQ(DecodeMldMail(Base64Encode(r.bytes), 0).title, c.read) << c.name;
    }
}

TEST(FormatsMld, TitleTempoAndTimbreFromTheFile) {
    // Title "T" cut at 0x0F by ParseMld only; E1 with an even value keeps the program below 64.
    Bytes b =
        FileWithTrack("00 FF C3 64 00 FF E0 05 00 FF E1 02 00 FF E0 47 00 FF E1 43 00 FF E1 43 00 1B 30");
    b[26] = 0x0F;
    const auto parsed = ParseMld(b, 0);
    const auto mail = DecodeMldMailBytes(b, 0);
    EXPECT_FALSE(parsed.title.has_value());
    EXPECT_EQ(mail.title, u"\u000F");
    EXPECT_EQ(parsed.program, 5);
    EXPECT_EQ(ParseMld(b, 1).program, 71);  // two odd bank events set the bank once
    EXPECT_EQ(parsed.tempo, 100);

    const auto none = ParseMld(FileWithTrack("00 1B 30"), 2);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.text.empty());
    EXPECT_FALSE(none.tempo.has_value());
    EXPECT_EQ(none.gRecvNeiro, u"0");
}

TEST(FormatsMld, Base64FailureMessage) {
    for (const char16_t* text : {u"", u"!!!!", u"\r\n"}) {
        const auto m = DecodeMldMail(text, 0);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.message, kBase64DecodeFailed);
    }
}

// Malformed files never read past the data: every prefix of a good file,
// lengths pointing past the end, a title length beyond the header.
TEST(FormatsMld, MalformedFilesAreBounded) {
    const auto good = EncodeMld({{Repeat("C中ド D中レ ", 20), 3}}, u"曲名", 100, true).bytes;
    for (std::size_t n = 0; n <= good.size(); ++n) {
        const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        for (const auto& m : {ParseMld(prefix, 0), DecodeMldMailBytes(prefix, 0)}) {
            EXPECT_TRUE(IsFormatNoteText(m.text)) << "prefix " << n;
        }
    }
    Bytes bad = good;
    SetNumBytes(bad, 8, 0xFFFF, 2);
    EXPECT_FALSE(ParseMld(bad, 0).ok);
    bad = good;
    SetNumBytes(bad, 24, 0x8000, 2);  // title length 32768
    EXPECT_FALSE(ParseMld(bad, 0).title.has_value());
    EXPECT_TRUE(ParseMld(bad, 0).ok);
    bad = good;
    SetNumBytes(bad, 40 + 4, 0xFFFFFFFFu, 4);  // track length beyond the data
    EXPECT_EQ(ParseMld(bad, 0).text, ParseMld(good, 0).text);
}
