// Write, then read back: random melodies inside each format's lossless domain
// come back unchanged; outside it, the documented losses.
#include <gtest/gtest.h>

#include <functional>

#include "FormatsTestUtil.h"
#include "codecs/CodecTypeO.h"
#include "formats/Alpha5.h"
#include "formats/Mld.h"
#include "formats/PmailDX.h"
#include "formats/Smd.h"
#include "platform/Mime.h"

using namespace fonel;
using namespace fonel::test;

namespace {

// This is the number of random melodies each round-trip test tries. Each test seeds its own
// mt19937 with a fixed value, so a failing melody index repeats on every run.
constexpr int kMelodies = 300;

// These are all fourteen length tokens. PmailDX carries every one of them, for notes and rests
// alike.
const std::vector<std::string> kAllLens = {"A",  "A.", "B",  "B.", "C", "C.", "D",
                                           "D.", "E",  "E.", "2",  "5", "3",  "6"};

}  // namespace

// Tempos are drawn only from the six values the PmailDX reader maps its classes back to, so the
// tempo must survive exactly. The index cycles through them with i % 6.
TEST(FormatsRoundTrip, PmailDXDomain) {
    std::mt19937 rng(20261212);
    const MelodyDomain domain{kAllLens, kAllLens, 0.3, 1, 60};
    const int tempos[6] = {60, 70, 80, 100, 120, 160};
    for (int i = 0; i < kMelodies; ++i) {
        const std::u16string melody = RandomMelody(rng, domain);
        const int tempo = tempos[i % 6];
        const auto bytes = EncodePmailDX(melody, tempo);
        ASSERT_TRUE(bytes.ok);
        // No warnings is required, so a length in kAllLens that the writer had to change would
        // fail here as well as in the text comparison.
        ASSERT_TRUE(bytes.warnings.empty());
        // Reading goes through base64, so the mail-text path of the reader is covered too.
        const auto m = DecodePmailDX(Base64Encode(bytes.bytes));
        ASSERT_EQ(Utf8(m.text), Utf8(melody)) << "melody " << i;
        ASSERT_EQ(m.tempo, tempo) << "melody " << i;
    }
}

TEST(FormatsRoundTrip, Alpha5Domain) {
    std::mt19937 rng(1212);
    // The lengths leave out A., E., 2 and 5, which DocumentedLosses shows Alpha5 changing into A,
    // 3, D. and 3.
    const std::vector<std::string> lens = {"A", "B.", "B", "C.", "C", "D.", "D", "3", "6", "E"};
    const MelodyDomain domain{lens, lens, 0.3, 1, 200};
    const char* titles[] = {"", "AB", "着信メロ", "二回寄", "ｱｲ"};
    // This is the expected title for each entry of titles. Only the half-width ｱｲ changes, coming
    // back full width as アイ.
    const char* titlesBack[] = {"", "AB", "着信メロ", "二回寄", "アイ"};
    for (int i = 0; i < kMelodies; ++i) {
        const std::u16string melody = RandomMelody(rng, domain);
        // The tempo is even, from 2 to 378. DocumentedLosses shows odd tempos moving to a
        // neighbour, 101 to 100 and 103 to 104, so only even ones are expected back unchanged.
        const int tempo = 2 * std::uniform_int_distribution<int>(1, 189)(rng);  // even: exact
        const auto bytes = EncodeAlpha5(melody, tempo, U(titles[i % 5]));
        ASSERT_TRUE(bytes.warnings.empty());
        const auto m = DecodeAlpha5(Base64Encode(bytes.bytes));
        ASSERT_EQ(Utf8(m.text), Utf8(melody)) << "melody " << i;
        ASSERT_EQ(m.tempo, tempo) << "melody " << i;
        // value_or(u"") makes a missing title and an empty title compare the same for the ""
        // entry.
        ASSERT_EQ(Utf8(m.title.value_or(u"")), titlesBack[i % 5]) << "melody " << i;
    }
}

// Up to four parts, each read back on its own, by both readers within the
// lengths and rests each one rebuilds exactly.
TEST(FormatsRoundTrip, MldDomains) {
    // Each reader is paired with the note and rest lengths it rebuilds exactly, so one loop tests
    // both readers on melodies suited to each.
    struct Reader {
        const char* name;
        MelodyDomain domain;
        std::function<FormatMelody(const Bytes&, int)> read;
    };
    // The first list holds note lengths and the second holds rest lengths. For DecodeMldMail both
    // leave out A., E. and 5, which DocumentedLosses shows turning into A plus B, 6 and 3.
    // ParseMld notes leave out 2, which reads as D., and its rests leave out 3 and E, which read
    // as E and 6.
    const std::vector<Reader> readers = {
        {"DecodeMldMail",
         {{"A", "B.", "B", "C.", "C", "D.", "D", "E", "2", "3", "6"},
          {"A", "B.", "B", "C.", "C", "D.", "D", "E", "2", "3", "6"},
          0.3,
          1,
          30},
         [](const Bytes& b, int part) { return DecodeMldMail(Base64Encode(b), part); }},
        {"ParseMld",
         {{"A", "B.", "B", "C.", "C", "D.", "D", "E", "3", "6"},
          {"A", "B.", "B", "C.", "C", "D.", "D", "2", "6"},
          0.3,
          1,
          30},
         [](const Bytes& b, int part) { return ParseMld(b, part); }},
    };
    for (const auto& reader : readers) {
        // The generator is reseeded for each reader with the same seed. The domains differ, so the
        // two readers still see different melodies.
        std::mt19937 rng(4242);
        for (int i = 0; i < kMelodies; ++i) {
            // The part count cycles from one to four, so every count from one to four is tried.
            const int parts = 1 + i % 4;
            std::vector<MldPartText> songs;
            for (int p = 0; p < parts; ++p)
                songs.push_back(
                    {RandomMelody(rng, reader.domain), std::uniform_int_distribution<int>(0, 127)(rng)});
            // The tempo is a whole number from 1 to 255. Here the writer should raise no
            // TempoClamped warning, and the read tempo must match exactly.
            const int tempo = std::uniform_int_distribution<int>(1, 255)(rng);
            // The unlimited flag is true, so a long random melody is never cut at the mail size.
            const auto file = EncodeMld(songs, u"曲", tempo, true);
            ASSERT_TRUE(file.warnings.empty()) << reader.name << " melody " << i;
            for (int p = 0; p < parts; ++p) {
                // Each part is read on its own by its index. Its text, the shared tempo, its own
                // program and the title must all come back.
                const auto m = reader.read(file.bytes, p);
                ASSERT_EQ(Utf8(m.text), Utf8(songs[static_cast<std::size_t>(p)].noteText))
                    << reader.name << " melody " << i << " part " << p;
                ASSERT_EQ(m.tempo, tempo) << reader.name << " melody " << i;
                ASSERT_EQ(m.program, songs[static_cast<std::size_t>(p)].program)
                    << reader.name << " melody " << i << " part " << p;
                ASSERT_EQ(m.title, u"曲");
            }
        }
    }
}

// What each format loses, by design.
TEST(FormatsRoundTrip, DocumentedLosses) {
    using Trip = std::function<FormatMelody(const std::u16string&, double)>;
    // Each Trip encodes and decodes raw bytes, with no base64. The MLD trips write a single part
    // with program 0 and the unlimited flag.
    const Trip pmail = [](const std::u16string& t, double tempo) {
        return DecodePmailDXBytes(EncodePmailDX(t, tempo).bytes);
    };
    const Trip alpha5 = [](const std::u16string& t, double tempo) {
        return DecodeAlpha5Bytes(EncodeAlpha5(t, tempo, u"").bytes);
    };
    const Trip mail = [](const std::u16string& t, double tempo) {
        return DecodeMldMailBytes(EncodeMld({{t, 0}}, u"", tempo, true).bytes, 0);
    };
    const Trip parse = [](const std::u16string& t, double tempo) {
        return ParseMld(EncodeMld({{t, 0}}, u"", tempo, true).bytes, 0);
    };
    struct Case {
        const char* name;
        const Trip* trip;
        const char* text;
        double tempo;
        const char* want;
        int wantTempo;
    };
    // Each case gives the input text and tempo, then the text and tempo the trip must return.
    const std::vector<Case> cases = {
        {"PmailDX: tempo quantised to its class", &pmail, "C中ド ", 90, "C中ド ", 100},
        {"PmailDX: 130 reads as 120", &pmail, "C中ド ", 130, "C中ド ", 120},
        {"PmailDX: a tie is dropped", &pmail, "C中ド ^ C中レ ", 100, "C中ド C中レ ", 100},
        {"Alpha5: odd tempo 101 reads as 100", &alpha5, "C中ド ", 101, "C中ド ", 100},
        {"Alpha5: odd tempo 103 reads as 104", &alpha5, "C中ド ", 103, "C中ド ", 104},
        {"Alpha5: a tie is dropped", &alpha5, "C中ド ^ ", 100, "C中ド ", 100},
        {"Alpha5: 2 becomes D.", &alpha5, "2中ド ", 100, "D.中ド ", 100},
        {"Alpha5: 5 becomes 3", &alpha5, "5中ド ", 100, "3中ド ", 100},
        {"Alpha5: A. becomes A", &alpha5, "A.中ド ", 100, "A中ド ", 100},
        {"Alpha5: E. becomes 3", &alpha5, "E.中ド ", 100, "3中ド ", 100},
        {"MLD: tempo rounded halves to even", &mail, "C中ド ", 100.5, "C中ド ", 100},
        {"MLD: a tie becomes one longer note", &mail, "C中ド ^ ", 100, "B中ド ", 100},
        {"MLD: two ties make a dotted half", &mail, "C中ド ^ ^ ", 100, "B.中ド ", 100},
        {"MLD: a tied whole note is two whole notes", &mail, "A中ド ^ ", 100, "A中ド A中ド ", 100},
        {"MLD: A. is a whole and a half note", &mail, "A.中ド ", 100, "A中ド B中ド ", 100},
        {"MLD: E. (18 ticks) reads as 6", &mail, "E.中ド ", 100, "6中ド ", 100},
        {"MLD: 5 reads as 3", &mail, "5中ド ", 100, "3中ド ", 100},
        {"MLD: two rests in a row become one", &mail, "H I C中ド ", 100, "H. C中ド ", 100},
        {"MLD: trailing rests are dropped", &mail, "C中ド H ", 100, "C中ド ", 100},
        {"MLD: tempo above 255 is clamped", &mail, "C中ド ", 300, "C中ド ", 255},
        {"ParseMld: 2 (32 + 2 ticks) reads as D.", &parse, "2中ド ", 100, "D.中ド ", 100},
        {"ParseMld: a 3 rest after a note reads as E", &parse, "C中ド ] C中レ ", 100, "C中ド J C中レ ", 100},
        {"ParseMld: an E rest after a note reads as 6", &parse, "C中ド J C中レ ", 100, "C中ド ` C中レ ", 100},
    };
    for (const auto& c : cases) {
        const auto m = (*c.trip)(U(c.text), c.tempo);
        EXPECT_EQ(Utf8(m.text), c.want) << c.name;
        EXPECT_EQ(m.tempo, c.wantTempo) << c.name;
    }
}

// A song named from a file keeps bytes CP932 has no character for
// (U+EF00 + the byte). In a title of melody bytes each goes as "?": none can
// end Alpha5's title early as FD F1 (the tempo read back as 374 and the first
// note lost), nor join the byte after it into another character.
TEST(FormatTitles, KeptBytesGoAsQuestionMarks) {
    // Each title holds kept bytes, written as U+EF00 plus the byte. alpha5 gives the bytes
    // expected in the Alpha5 data, and read gives the title every reader must return.
    const struct {
        const char* name;
        std::u16string title;
        const char* alpha5;  // the title's bytes in the Alpha5 data
        std::u16string read;
    } titles[] = {
        {"kept FD then F1", u"\uEFFD\uEFF1", "3F 3F", u"??"},
        {"a kept lead byte before あ", u"\uEF82\u3042", "3F 82 A0", u"?\u3042"},
        {"an undefined byte", u"\uEF80x", "3F 78", u"?x"},
        {"a kept lead byte last", u"x\uEF82", "78 3F", u"x?"},
    };
    const std::u16string melody = U("C中ド D中レ ");
    for (const auto& t : titles) {
        SCOPED_TRACE(t.name);
        const Bytes a = EncodeAlpha5(melody, 100, t.title).bytes;
        // The title sits between E1 F0 and FD F1. Each kept byte becomes one 3F, while a real
        // character such as あ keeps both its bytes, 82 A0.
        EXPECT_EQ(Hex(a), std::string("E1 F0 ") + t.alpha5 + " FD F1 74 C4 33 C6 35 FF");
        const FormatMelody back = DecodeAlpha5Bytes(a);
        EXPECT_EQ(back.tempo, 100);
        EXPECT_EQ(Utf8(back.text), Utf8(melody));
        EXPECT_EQ(back.title, t.read);

        // The same title then goes through MLD, SMD, TitleBytes with a limit of 255, and Type-O.
        // Each must give the same "?" form, and the melody must be unchanged where it is checked.
        const Bytes mld = EncodeMld({{melody, 0}}, t.title, 100, true).bytes;
        EXPECT_EQ(ParseMld(mld, 0).title, t.read);
        EXPECT_EQ(Utf8(ParseMld(mld, 0).text), Utf8(melody));

        const SmdRead smd = ParseSmd(EncodeSmd({melody}, t.title, 100), 0);
        EXPECT_EQ(smd.name, t.read);
        EXPECT_EQ(Utf8(smd.noteText), Utf8(melody));

        // The cable families' titles, Type-O's among them.
        EXPECT_EQ(Cp932Decode(TitleBytes(t.title, 255)), t.read);
        const DecodeResult o = DecodeTypeO(OnpuToCommTypeO({melody, CommTempo{}, 1, t.title}).buf);
        EXPECT_EQ(o.title, t.read);
        // rfind(..., 0) == 0 checks only that Type-O's note text starts with the melody. Anything
        // after it is allowed.
        EXPECT_EQ(Utf8(o.noteText).rfind(Utf8(melody), 0), 0u) << Utf8(o.noteText);
    }
}

// Outside data: valid files with random bytes changed and cut short at random
// give only note-text tokens (the fuzz targets run the same check longer).
TEST(FormatsReaders, DamagedDataGivesOnlyTokens) {
    std::mt19937 rng(77);
    std::u16string melody;
    for (int i = 0; i < 30; ++i) melody += U("C中ド H D.高ラ# ");
    // There is one valid file per format. The MLD seed has two parts, with programs 3 and 70.
    const std::vector<Bytes> seeds = {
        EncodeMld({{melody, 3}, {melody, 70}}, u"AB", 100, true).bytes,
        EncodePmailDX(melody, 100).bytes,
        EncodeAlpha5(melody, 100, U("二")).bytes,
    };
    using Read = std::function<std::vector<FormatMelody>(const Bytes&)>;
    // readers[f] reads seeds[f]. The MLD entry reads part indices 0 to 3 with both readers, so it
    // also reads parts the seed never wrote.
    const std::vector<Read> readers = {
        [](const Bytes& b) {
            std::vector<FormatMelody> out;
            for (int p = 0; p < 4; ++p) {
                out.push_back(ParseMld(b, p));
                out.push_back(DecodeMldMailBytes(b, p));
            }
            return out;
        },
        [](const Bytes& b) { return std::vector<FormatMelody>{DecodePmailDXBytes(b)}; },
        [](const Bytes& b) { return std::vector<FormatMelody>{DecodeAlpha5Bytes(b)}; },
    };
    const char* names[3] = {"MLD", "PmailDX", "Alpha5"};
    for (std::size_t f = 0; f < seeds.size(); ++f) {
        for (int i = 0; i < 2000; ++i) {
            Bytes b = seeds[f];
            // Up to eight random positions are overwritten. Then the data is cut to a random
            // length from zero to its full size, so empty input is tried as well.
            const int changes = std::uniform_int_distribution<int>(0, 8)(rng);
            for (int k = 0; k < changes; ++k)
                b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)] =
                    static_cast<std::uint8_t>(rng());
            b.resize(std::uniform_int_distribution<std::size_t>(0, b.size())(rng));
            for (const auto& m : readers[f](b)) {
                ASSERT_TRUE(IsFormatNoteText(m.text)) << names[f] << " case " << i << ": " << Utf8(m.text);
                // For every reader, ok must be true exactly when some text came back.
                ASSERT_EQ(m.ok, !m.text.empty()) << names[f] << " case " << i;
            }
        }
    }
}
