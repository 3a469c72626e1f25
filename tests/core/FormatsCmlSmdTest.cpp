#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "codecs/CodecCommon.h"
#include "formats/Cml.h"
#include "formats/ImportReaders.h"
#include "formats/Smd.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

std::u16string U(const char* s) { return FromUtf8(s); }

Bytes Hex(const char* s) { return HexBytes(s); }

std::string HexOf(const Bytes& b) { return ToUtf8(byte2Str(b)); }

void ExpectGrammar(const std::u16string& text, const std::string& what) {
    std::string why;
    EXPECT_TRUE(IsStrictNoteText(text, &why)) << what << ": " << why << " in \"" << ToUtf8(text) << "\"";
}

// A random melody of the given tokens, each closed by a blank.
std::u16string RandomMelody(std::mt19937& rng, const std::vector<const char*>& lens, bool withRests,
                            const std::vector<const char*>& octaves, int count) {
    static const char* names[] = {"ド",  "ド#", "レ",  "レ#", "ミ",  "フ",
                                  "フ#", "ソ",  "ソ#", "ラ",  "ラ#", "シ"};
    std::string s;
    for (int i = 0; i < count; ++i) {
        const std::string len = lens[rng() % lens.size()];
        if (withRests && rng() % 5 == 0) {
            std::string rest = len;
            rest[0] = static_cast<char>(rest[0] + 5);
            s += rest + " ";
        } else {
            s += len + octaves[rng() % octaves.size()] + names[rng() % 12] + " ";
        }
    }
    return FromUtf8(s);
}

}  // namespace

// --- CML mail text ---------------------------------------------------------

TEST(CmlText, WritesAndReadsTheWorkedExample) {
    const auto line = EncodeCharaMail(U("C中ド C.中ド# D高シ J "), 100);
    ASSERT_TRUE(line);
    EXPECT_EQ(ToUtf8(*line), "]]3415516277100");
    const CmlDecoded d = DecodeCharaMail(U("3415516277100"));
    EXPECT_EQ(ToUtf8(d.noteText), "C中ド C.中ド# D高シ J ");
    ASSERT_TRUE(d.tempo);
    EXPECT_EQ(*d.tempo, 96);
}

TEST(CmlText, TempoDigits) {
    struct Case {
        double bpm;
        int digit;
    } cases[] = {
        {40, 0},  {65, 0},  {65.5, 1}, {75, 1},  {87, 2},  {100, 3}, {100.5, 4},
        {110, 4}, {119, 5}, {130, 6},  {143, 7}, {158, 8}, {159, 9}, {300, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(CmlTempoDigit(c.bpm), c.digit) << c.bpm;
    EXPECT_FALSE(DecodeCharaMail(U("x100")).tempo) << "no tempo digit leaves the tempo";
}

TEST(CmlText, Readings) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // Digits 8 and 9 of the length column read as D and C.
        {"3815915", "D中ド C中ド "},
        // A digit outside its column keeps the field of the note before.
        {"3415895", "C中ド D中ド "},
        // An incomplete trailing group is ignored.
        {"341541", "C中ド "},
        {"34154", "C中ド "},
        // A dotted rest.
        {"3700", "G. "},
        // ミ# and シ# of the table read as the note the sharp names.
        {"3434436476478", "C低フ C中フ C高ド C高シ "},
        {"3", ""},
    };
    for (const auto& c : cases) {
        const auto d = DecodeCharaMail(U(c.in));
        EXPECT_EQ(ToUtf8(d.noteText), c.out) << c.in;
        ExpectGrammar(d.noteText, c.in);
    }
}

TEST(CmlText, WriterRefusesWhatHasNoDigits) {
    EXPECT_FALSE(EncodeCharaMail(U("C中ド 2中レ "), 120)) << "a triplet";
    EXPECT_FALSE(EncodeCharaMail(U("\\ "), 120)) << "a triplet rest";
    const auto tied = EncodeCharaMail(U("C中ド ^ "), 120);
    ASSERT_TRUE(tied);
    EXPECT_EQ(ToUtf8(*tied), "]]6415") << "ties are not carried";
}

TEST(CmlText, RoundTripAndLosses) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const auto m =
            RandomMelody(rng, {"A", "B", "B.", "C", "C.", "D", "D.", "E"}, true, {"低", "中", "高"}, 30);
        const auto line = EncodeCharaMail(m, 120);
        ASSERT_TRUE(line) << ToUtf8(m);
        EXPECT_EQ(ToUtf8(DecodeCharaMail(line->substr(2)).noteText), ToUtf8(m));
    }
    struct Loss {
        const char* in;
        const char* out;
    } losses[] = {
        {"A.中ド ", "A中ド "},
        {"E.中ド ", "E中ド "},
        {"C中ド ^ ^ ", "C中ド "},
    };
    for (const auto& l : losses) {
        const auto line = EncodeCharaMail(U(l.in), 120);
        ASSERT_TRUE(line) << l.in;
        EXPECT_EQ(ToUtf8(DecodeCharaMail(line->substr(2)).noteText), l.out) << l.in;
    }
}

// --- SMD -------------------------------------------------------------------

TEST(SmdFormat, WriterExamples) {
    struct Case {
        const char* text;
        double tempo;
        const char* bytes;
    } cases[] = {
        {"A中ド H ", 140, "1B 24 44 37 22 37 25 0F"},
        {"C低ド C中ド ", 140, "1B 24 44 21 23 36 21 24 36 0F"},
        {"C高シ C高ド ", 140, "1B 24 44 21 22 62 21 24 66 0F"},
        // Tempo codes on half-open ranges.
        {"C中ド ", 100, "1B 24 44 21 2B 36 0F"},
        {"C中ド ", 100.5, "1B 24 44 21 2A 36 0F"},
        {"C中ド ", 120, "1B 24 44 21 2A 36 0F"},
        {"C中ド ", 148, "1B 24 44 36 0F"},
        {"C中ド ", 149, "1B 24 44 21 28 36 0F"},
        // Low ラ to シ stay in the middle region; high フ# jumps up.
        {"D低ラ D高フ D高フ# ", 140, "1B 24 44 29 79 21 22 4D 0F"},
        // From the high region straight to the low one.
        {"D高シ D低ド ", 140, "1B 24 44 21 22 61 21 24 21 23 35 0F"},
        // Dotted lengths as two events; a dotted whole as three.
        {"C.中レ D.中ミ ", 140, "1B 24 44 3E 22 3D 45 22 44 0F"},
        {"A.中ド ", 140, "1B 24 44 37 22 37 22 37 0F"},
        // A tie continues the note with its pitch; a tied rest with its rest byte.
        {"C中ド ^ H ^ ", 140, "1B 24 44 36 22 36 25 22 25 0F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexOf(EncodeSmd({U(c.text)}, u"", c.tempo)), c.bytes) << c.text << " at " << c.tempo;
}

// The writer's length table, dotted lengths among them: a dotted length the
// table does not list is "any other" (class 0, rest byte 23), so "2." is not
// written as "2".
TEST(SmdFormat, WriterLengthTable) {
    struct Case {
        const char* len;
        const char* note;  // the event bytes of 中ド
        const char* rest;  // the event bytes of the rest of that length
    } cases[] = {
        {"A", "37 22 37", "26 22 26"},
        {"B.", "37 22 36", "26 22 25"},
        {"B", "37", "26"},
        {"C.", "36 22 35", "25 22 24"},
        {"C", "36", "25"},
        {"D.", "35 22 34", "24 22 23"},
        {"2", "35", "24"},
        {"D", "35", "24"},
        {"E", "34", "23"},
        {"3", "34", "23"},
        {"5", "34", "23"},
        {"6", "34", "23"},
        {"2.", "34", "23"},
        {"3.", "34", "23"},
        {"5.", "34", "23"},
        {"6.", "34", "23"},
        {"E.", "34", "23"},
    };
    for (const auto& c : cases) {
        std::u16string rest = U(c.len);
        rest[0] = rest[0] >= u'A' ? static_cast<char16_t>(rest[0] + 5) : static_cast<char16_t>(rest[0] + 42);
        EXPECT_EQ(HexOf(EncodeSmd({U(c.len) + U("中ド ")}, u"", 140)),
                  std::string("1B 24 44 ") + c.note + " 0F")
            << c.len;
        EXPECT_EQ(HexOf(EncodeSmd({rest + u" "}, u"", 140)), std::string("1B 24 44 ") + c.rest + " 0F")
            << ToUtf8(rest);
    }
}

// The title's first nine characters, counted as characters: a character
// outside the BMP is one, and a half-width voiced mark joins its kana first.
TEST(SmdFormat, TitleCountsCharacters) {
    struct Case {
        const char* name;
        std::u16string title;
        std::u16string sent;  // the title as it goes out
    } cases[] = {
        {"a character outside the BMP counts once", u"\U00020BB7abcdefghij", u"?abcdefgh"},
        {"a pair at the cut is not split", u"1234567\U00020BB7x", u"1234567?x"},
        {"half-width kana go full width before the cut", u"ｱｲｳｴｵｶｷｸｹﾞｺ", u"アイウエオカキクゲ"},
        {"an IBM-extension kanji has no JIS code: 〓", u"髙橋", u"〓橋"},
    };
    for (const auto& c : cases) {
        Bytes want;
        StrToJisBytes(c.sent, want);
        want.insert(want.end(), {0x1B, 0x24, 0x44, 0x36, 0x0F});
        const Bytes b = EncodeSmd({U("C中ド ")}, c.title, 140);
        EXPECT_EQ(HexOf(b), HexOf(want)) << c.name;
        EXPECT_EQ(std::count(b.begin(), b.end(), 0), 0) << c.name;
        EXPECT_EQ(ParseSmd(b, 0).name, c.sent) << c.name;
    }
}

TEST(SmdFormat, TitleAndParts) {
    const Bytes b = EncodeSmd({U("C中ド "), U("D中レ "), U("E中ミ "), U("B中フ "), U("C中ソ ")},
                              U("あいうえおかきくけこ"), 140);
    Bytes title;
    StrToJisBytes(U("あいうえおかきくけ"), title);
    ASSERT_GE(b.size(), title.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(title.size())), title)
        << "nine characters of title";
    struct Case {
        int part;
        bool ok;
        const char* text;
    } cases[] = {
        {0, true, "C中ド "}, {1, true, "D中レ "}, {2, true, "E中ミ "}, {3, true, "B中フ "}, {4, false, ""},
    };
    for (const auto& c : cases) {
        const SmdRead r = ParseSmd(b, c.part);
        EXPECT_EQ(r.ok, c.ok) << c.part;
        EXPECT_EQ(ToUtf8(r.noteText), c.text) << c.part;
        EXPECT_EQ(ToUtf8(r.name), "あいうえおかきくけ") << c.part;
    }
    // Part 3 of a three-part file does not exist.
    EXPECT_FALSE(ParseSmd(EncodeSmd({U("C中ド "), U("C中ド "), U("C中ド ")}, u"", 140), 3).ok);
}

TEST(SmdFormat, ReaderExamples) {
    struct Case {
        const char* bytes;
        bool ok;
        const char* text;
        const char* tempo;
    } cases[] = {
        {"1B 24 44 21 2A 36 0F", true, "C中ド ", "120"},
        {"1B 24 44 36 0F", true, "C中ド ", "140"},
        {"1B 24 44 21 28 36 0F", true, "C中ド ", "160"},
        // T = 216: a whole note and an eighth rest.
        {"1B 24 44 37 22 37 22 35 0F", true, "A中ド I ", "140"},
        // A rest byte as continuation makes the event a rest.
        {"1B 24 44 36 22 25 0F", true, "G ", "140"},
        // Three steps up from 中: up from 高高 steps back to 高.
        {"1B 24 44 21 22 21 22 21 22 36 0F", true, "C高ド ", "140"},
        // 高高 is no octave: the note is a rest.
        {"1B 24 44 21 22 21 22 36 21 24 0F", true, "H ", "140"},
        // Down below 低: ラ of the octave below 低 is out of range.
        {"1B 24 44 21 23 2A 0F", true, "H ", "140"},
        // Triplet prefixes.
        {"1B 24 44 21 26 35 35 35 0F", true, "3中ド 3中ド 3中ド ", "140"},
        {"1B 24 44 21 25 35 0F", true, "3中ド 3中ド 3中ド ", "140"},
        // No 0F before the end, an empty part, no part at all.
        {"1B 24 44 36", false, "", "140"},
        {"1B 24 44 0F", false, "", "140"},
        {"36 0F", false, "", ""},
        // Bytes no writer makes are passed over.
        {"1B 24 44 00 27 FF 22 36 0F", true, "C中ド ", "140"},
    };
    for (const auto& c : cases) {
        const SmdRead r = ParseSmd(Hex(c.bytes), 0);
        EXPECT_EQ(r.ok, c.ok) << c.bytes;
        EXPECT_EQ(ToUtf8(r.noteText), c.text) << c.bytes;
        EXPECT_EQ(ToUtf8(r.tempo), c.tempo) << c.bytes;
    }
}

TEST(SmdFormat, RoundTripAndLosses) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        const auto m =
            RandomMelody(rng, {"A", "B", "B.", "C", "C.", "D", "D.", "E"}, true, {"低", "中", "高"}, 40);
        const SmdRead r = ParseSmd(EncodeSmd({m}, u"", 120), 0);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(ToUtf8(r.noteText), ToUtf8(m));
        EXPECT_EQ(ToUtf8(r.tempo), "120");
    }
    struct Loss {
        const char* in;
        const char* out;
    } losses[] = {
        {"C中ド ^ ", "B中ド "},   // a tie reads back as the longer note
        {"A.中ド ", "A中ド G "},  // a dotted whole: whole note and half rest
        {"E.中ド ", "E中ド "},    // no dotted sixteenth
        {"2中ド ", "D中ド "},     // tuplets are written as straight lengths
    };
    for (const auto& l : losses)
        EXPECT_EQ(ToUtf8(ParseSmd(EncodeSmd({U(l.in)}, u"", 120), 0).noteText), l.out) << l.in;
    struct TempoCase {
        double in;
        const char* out;
    } tempos[] = {{60, "100"}, {110, "120"}, {130, "140"}, {200, "160"}};
    for (const auto& t : tempos)
        EXPECT_EQ(ToUtf8(ParseSmd(EncodeSmd({U("C中ド ")}, u"", t.in), 0).tempo), t.out) << t.in;
}

TEST(SmdFormat, MailAttachment) {
    const Bytes b = EncodeSmd({U("C中ド "), U("D中レ ")}, U("歌"), 140);
    const SmdMail m = DecodeSmdMail(Base64Encode(b), 1);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(ToUtf8(m.read.noteText), "D中レ ");
    EXPECT_EQ(ToUtf8(m.read.name), "歌");
    const SmdMail bad = DecodeSmdMail(u"!!!!", 0);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, kSmdBase64Error);
}

TEST(SmdFormat, RandomAndCutBytesGiveOnlyGrammar) {
    std::mt19937 rng(3);
    const Bytes good = EncodeSmd({U("C中ド D.高レ# ^ I 2低ラ ")}, U("t"), 120);
    for (std::size_t n = 0; n <= good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        ExpectGrammar(ParseSmd(cut, 0).noteText, "cut at " + std::to_string(n));
    }
    for (int i = 0; i < 2000; ++i) {
        Bytes b{0x1B, 0x24, 0x44};
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k)
            b.push_back(static_cast<std::uint8_t>(rng() % 2 ? 0x20 + rng() % 0x60 : rng()));
        b.push_back(0x0F);
        ExpectGrammar(ParseSmd(b, 0).noteText, HexOf(b));
    }
}

// --- Import readers --------------------------------------------------------

TEST(ImportReaders, KedAndCodeText) {
    EXPECT_EQ(ToUtf8(ImportMmlText(U("C4D8.+E16R2bB1"))), "C中ド D.中レ E高ミ G A中ラ# ");
    EXPECT_EQ(ToUtf8(ImportMmlText(u"")), "");
    const std::u16string code = CodeFromLine(U("[\"<d\", \">d\", \" d\", \"Hp\"]"));
    EXPECT_EQ(ToUtf8(code), "<d>d dHp");
    EXPECT_EQ(ToUtf8(ImportCodeText(code)), "C中ド C中レ H A高ド ");
    EXPECT_EQ(ToUtf8(ImportCodeText(u"")), "");
    struct Case {
        const char* line;
        const char* title;
        const char* singer;
    } cases[] = {
        {"曲名／歌手", "曲名", "歌手"},
        {"曲名だけ", "曲名だけ", ""},
        {"a／b／c", "a", "b／c"},
    };
    for (const auto& c : cases) {
        const TitleSinger ts = SplitTitleSinger(U(c.line));
        EXPECT_EQ(ToUtf8(ts.title), c.title) << c.line;
        EXPECT_EQ(ToUtf8(ts.singer), c.singer) << c.line;
    }
}

TEST(ImportReaders, SmdPartsAndBinFiles) {
    const Bytes b = EncodeSmd({U("C中ド ")}, U("ファイル"), 100);
    ImportedPart p = ImportSmd(b, 0, u"120", u"file");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(ToUtf8(p.noteText), "C中ド ");
    EXPECT_EQ(ToUtf8(p.tempo), "100");
    EXPECT_EQ(ToUtf8(p.name), "ファイル");
    p = ImportSmd(EncodeSmd({U("C中ド ")}, u"", 140), 1, u"120", u"file");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(ToUtf8(p.name), "file") << "a file without title keeps the name";

    const auto dir = std::filesystem::temp_directory_path() / ("fonel-bin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "x.smd", std::ios::binary).write("\x1b\x24\x44\x36\x0f", 5);
    std::ofstream(dir / "empty.smd", std::ios::binary);
    BinFile f = ReadBinFile(dir / "x.smd");
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.data.size(), 5u);
    struct Bad {
        const char* name;
        const char* reason;
    } bad[] = {
        {"none.smd", "No such file"},
        {"empty.smd", "空のファイル"},
        {".", "directory"},
    };
    for (const auto& c : bad) {
        f = ReadBinFile(dir / c.name);
        EXPECT_FALSE(f.ok) << c.name;
        const std::string msg = ToUtf8(f.message);
        EXPECT_NE(msg.find((dir / c.name).string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    }
    std::filesystem::remove_all(dir);
}
