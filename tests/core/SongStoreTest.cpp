/*
 * Tests the song store and the helpers around it. It covers how song names become file names that
 * fit the byte limit and stay inside the store's folders, and how a song file is written byte for
 * byte in CP932 with CRLF lines. It also covers how key texts and macros of the chosen families
 * are written, and rewritten only where they differ, and how add, retitle and delete change the
 * files given a scripted user's answers. The TempStore fixture gives each test a fresh random
 * folder with FONEL_HOME pointing at it; tests that need several fresh stores in one body call
 * TearDown and SetUp themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "keyentry/KeyMacro.h"
#include "keyentry/MakeKeyText.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"
#include "songstore/SongStore.h"
#include "songstore/StoreMarks.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

// Fixture for tests that touch disk: each test gets its own folder, a store made on it, and a
// scripted prompt whose answers and asked questions the test sets and reads.
class TempStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name takes a random number, so runs at the same time or left-over folders of
        // earlier runs do not collide.
        std::random_device rd;
        root = fs::temp_directory_path() / ("fonel-songstore-" + std::to_string(rd()));
        fs::create_directories(root);
        // FONEL_HOME is set before StoreRoot() is asked for the store's root, so the store is made
        // only after the variable names this test's folder.
        setenv("FONEL_HOME", root.c_str(), 1);
        store = std::make_unique<SongStore>(StoreRoot());
        // Made here so the log and Text folders exist before any test saves; its result is not
        // checked.
        store->EnsureFolders();
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown, which the
        // decision tables also call between cases.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Whole file as raw bytes, with no newline translation, so CRLF and CP932 bytes compare
    // exactly; a missing file reads as an empty string.
    static std::string FileText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The CP932 bytes of a song file made of these lines, each ended by CRLF.
    static std::string Cp932Lines(std::initializer_list<std::u16string_view> lines) {
        // Every line, the last one too, ends with CRLF, which is how the store writes a song file.
        std::string out;
        for (auto l : lines) {
            Bytes b = Cp932Encode(l);
            out.append(b.begin(), b.end());
            out += "\r\n";
        }
        return out;
    }
    void WriteRaw(const std::string& rel, const std::string& bytes) {
        // The path is relative to the test root, so "log/x.ini" lands where the store keeps song
        // files; missing parent folders are made first.
        fs::path p = root / fs::path(rel);
        fs::create_directories(p.parent_path());
        // Overwrites any file already there; writing into a folder's path fails without a word,
        // which tests rely on only where they expect no file.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Built from root and the raw UTF-8 name, not from the store, so it agrees with the store only
    // while StoreRoot() gives back root and the name needs no safe-name change.
    fs::path Log(std::u16string_view name) { return root / "log" / fs::path(ToUtf8(name) + ".ini"); }
    fs::path Text(std::u16string_view name) { return root / "Text" / fs::path(ToUtf8(name)); }

    fs::path root;
    std::unique_ptr<SongStore> store;
    ScriptedPrompt prompt;
};

// A full header for the songs under test; only tempo and tone are varied by callers, and every
// other field has a fixed value the expected file texts repeat.
SongHeader Header(std::u16string tenpo = u"100", std::u16string neiro = u"7") {
    SongHeader h;
    h.Kashu = u"歌手";
    h.From = u"ふぉね";
    h.Date = u"2026/12/12 10:05";
    h.Jan = u"J-POP";
    h.Body = u"サビ";
    h.Tenpo = std::move(tenpo);
    h.Neiro = std::move(neiro);
    return h;
}

// Value-initialised, so every family is off and a save writes no key texts; such saves pass an
// empty maker.
const std::array<bool, 39> kNoFamilies{};

}  // namespace

// Each case is also run through ToSafeFileName a second time, so the mapping must be a fixed
// point: a safe name never changes again.
TEST(SongName, ToSafeFileName) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"a:b/c?", u"a：b／c？"},
        {u"<>\\*|", u"＜＞＼＊｜"},
        {u"普通の曲 1.2", u"普通の曲 1.2"},
        {u"..\\Fonel", u"..＼Fonel"},
        {u"../x", u"..／x"},
        {u"..", u"．．"},
        {u".", u"．"},
        {u"a\r\nb\tc", u"a  b c"},
        {std::u16string(u"x\0y", 3), u"x y"},
        {u"\xD800z", u"\uFFFDz"},
        {u"", u""},
    };
    // Reserved characters become their full-width forms, names made only of dots become full-width
    // dots, each control character or NUL becomes one blank, and a lone surrogate becomes U+FFFD.
    for (const auto& c : cases) {
        EXPECT_EQ(ToSafeFileName(c.in), c.out) << ToUtf8(c.in);
        EXPECT_EQ(ToSafeFileName(c.out), c.out) << "twice: " << ToUtf8(c.in);
    }
    // Long names are cut to a whole character within the file-name limit.
    std::u16string longName(200, u'曲');
    // 200 characters of three UTF-8 bytes each is 600 bytes; the cut keeps whole characters and
    // lands on exactly kMaxSongNameBytes.
    std::u16string cut = ToSafeFileName(longName);
    EXPECT_EQ(ToUtf8(cut).size(), kMaxSongNameBytes);
    // The 4 is the ".ini" that follows the name, so a song name of the longest length plus any
    // temporary suffix still fits a 255-byte file name.
    EXPECT_EQ(kMaxSongNameBytes + 4 + kTempSuffixMaxBytes, 255u) << "the temporary song file fits";
    EXPECT_EQ(ToSafeFileName(cut), cut);
}

// A part's name keeps its "-Sub<k>" whatever the name before it: that name
// is cut on a whole character so the whole fits, and never so that a part
// takes the name itself.
TEST(SongName, PartSongName) {
    // The cases imply a limit of 234 bytes: 229 bytes of name plus the five of "-Sub3" fit
    // exactly, and one byte more forces a cut.
    const std::u16string b228(228, u'B'), b229(229, u'B');
    std::u16string smiles;
    // Each emoji is two UTF-16 units and four UTF-8 bytes: 57 of them make 228 bytes, plus 5 is
    // 233, while a 58th would give 237, so the cut keeps 57.
    for (int i = 0; i < 60; ++i) smiles += u"😀";
    struct Case {
        const char* what;
        std::u16string base;
        int part;
        std::u16string out;
        bool cut;
    } cases[] = {
        {"short", u"歌", 1, u"歌-Sub1", false},
        {"fits exactly", b229, 3, b229 + u"-Sub3", false},
        {"one byte over", b229 + u"B", 1, b229 + u"-Sub1", true},
        {"240 B", std::u16string(240, u'B'), 2, b229 + u"-Sub2", true},
        {"a character of four bytes stays whole", smiles, 1, smiles.substr(0, 2 * 57) + u"-Sub1", true},
        {"no blank before the suffix", b228 + u" " + std::u16string(20, u'C'), 3, b228 + u"-Sub3", true},
        {"cut before its own suffix", b229 + u"-SUB1xyz", 1, b228 + u"-Sub1", true},
        {"cut before another part's suffix", b229 + u"-SUB1xyz", 2, b229 + u"-Sub2", true},
    };
    // In "no blank before the suffix" the 229-byte cut ends on a blank, which is dropped. In "cut
    // before its own suffix" the stored base is already B229 plus "-SUB1", equal to "-Sub1" but
    // for case, so one more byte goes to keep the part from taking that name.
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so the test fails if PartSongName never
        // writes it.
        bool cut = !c.cut;
        const std::u16string out = PartSongName(c.base, c.part, &cut);
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_TRUE(SongNameFits(out)) << c.what;
        EXPECT_EQ(FinalSongName(out), out) << c.what;
        // The part's name must differ, ignoring case, from the name the base itself would be
        // stored as.
        EXPECT_FALSE(EqualsNoCase(out, FinalSongName(c.base))) << c.what;
    }
}

// A name tried for a song file that needs a free one keeps its number
// whatever the name before it, which is cut on a whole character so that
// the whole fits.
TEST(SongName, NumberedSongName) {
    // 57 emoji are 228 bytes, plus three for "(3)" makes 231, which fits; 58 would make 235, over
    // the 234-byte limit.
    std::u16string smiles;
    for (int i = 0; i < 60; ++i) smiles += u"😀";
    const struct {
        const char* what;
        std::u16string name;
        int k;
        std::u16string out;
    } cases[] = {
        {"the name itself, as stored", u" a/b ", 1, u"a／b"},
        {"numbered", u"a1", 2, u"a1(2)"},
        {"fits exactly", std::u16string(231, u'B'), 2, std::u16string(231, u'B') + u"(2)"},
        {"cut for the number", std::u16string(240, u'B'), 12, std::u16string(230, u'B') + u"(12)"},
        {"a character of four bytes stays whole", smiles, 3, smiles.substr(0, 2 * 57) + u"(3)"},
        {"no name", u" ", 2, u""},
    };
    // "cut for the number": 240 bytes go down to 230 so that "(12)" brings the whole to 234; a
    // name that is only blanks gives an empty name, whatever the number.
    for (const auto& c : cases) {
        const std::u16string out = NumberedSongName(c.name, c.k);
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_TRUE(SongNameFits(out)) << c.what;
        EXPECT_EQ(FinalSongName(out), out) << c.what;
    }
}

TEST(SongName, StorePathsStayInsideTheirFolders) {
    // Only path building is tested here, so the store's root need not exist.
    SongStore s("/store");
    // Every hostile name must end up as one file name right under log or Text; none of them may
    // climb out through dots or either kind of slash.
    for (std::u16string name : {u"../x", u"..", u".", u"a/../../b", u"..\\..\\Fonel"}) {
        fs::path song = s.SongPath(name), text = s.TextFolder(name);
        EXPECT_EQ(song.parent_path(), fs::path("/store/log")) << ToUtf8(name);
        EXPECT_EQ(text.parent_path(), fs::path("/store/Text")) << ToUtf8(name);
        EXPECT_NE(text.filename(), "..");
        EXPECT_NE(text.filename(), ".");
    }
    // An empty name has no path at all, which callers can test for before touching the disk.
    EXPECT_TRUE(s.SongPath(u"").empty());
    EXPECT_TRUE(s.TextFolder(u"").empty());
}

TEST(SongFileText, TempoDateFamilyAndMusic) {
    // Tempo 100 counted in "C", "C." and "E", and 52 in "C".
    EXPECT_EQ(TempoText(StoredTempo(100, 40)), u"100");
    // The stored tempo scales with the second figure against 40: 100 times 60 over 40 is 150, and
    // 100 times 10 over 40 is 25.
    EXPECT_EQ(TempoText(StoredTempo(100, 60)), u"150");
    EXPECT_EQ(TempoText(StoredTempo(100, 10)), u"25");
    EXPECT_EQ(TempoText(StoredTempo(52, 40)), u"52");
    // A tempo that works out to a fraction is shown with its decimal, not rounded to a whole
    // number.
    EXPECT_EQ(TempoText(60 / CalcTenpoUnit(75, 20) / 4), u"37.5");
    EXPECT_EQ(DateText(2026, 1, 2, 3, 4), u"2026/01/02 03:04");
    EXPECT_EQ(FamilyShortName(2), u"Type-A");
    EXPECT_EQ(FamilyShortName(27), u"Type-Z");
    // After Type-Z at index 27 the names go on in two letters, as column names do, so index 40 is
    // Type-AM; index 1 has no name.
    EXPECT_EQ(FamilyShortName(28), u"Type-AA");
    EXPECT_EQ(FamilyShortName(40), u"Type-AM");
    EXPECT_EQ(FamilyShortName(1), u"");
    // A stored melody always ends in one blank, added only when missing, so an empty melody is
    // stored as a single blank.
    EXPECT_EQ(MusicToStored(u""), u" ");
    EXPECT_EQ(MusicToStored(u"C中ド"), u"C中ド ");
    EXPECT_EQ(MusicToStored(u"C中ド "), u"C中ド ");
    EXPECT_EQ(MusicFromStored(u""), u"");
    EXPECT_EQ(MusicFromStored(u"C中ド"), u"C中ド ");
    // ParseNumber allows blanks around the digits but fails on letters or an empty text.
    long v = 0;
    EXPECT_TRUE(ParseNumber(u" 4 ", v));
    EXPECT_EQ(v, 4);
    EXPECT_FALSE(ParseNumber(u"x", v));
    EXPECT_FALSE(ParseNumber(u"", v));
}

TEST_F(TempStore, SaveWritesTheSongFileExactly) {
    // No families are chosen, so the empty maker is never called.
    SaveResult r = store->SaveSong(u"abc", u"1", Header(), u"C中ド D.高ソ#", kNoFamilies, {});
    ASSERT_TRUE(r.ok());
    // The key order is fixed by the save: Icon first, then the header fields, Name, and Music last
    // with its trailing blank.
    EXPECT_EQ(FileText(Log(u"abc")),
              Cp932Lines({u"[曲情報]", u"Icon=1", u"Kashu=歌手", u"From=ふぉね", u"Date=2026/12/12 10:05",
                          u"Jan=J-POP", u"Body=サビ", u"Tenpo=100", u"Neiro=7", u"Name=abc",
                          u"Music=C中ド D.高ソ# "}));
    // The melody loads back with the blank the save put after its last note.
    EXPECT_EQ(store->LoadMusic(u"abc"), u"C中ド D.高ソ# ");
    EXPECT_TRUE(fs::is_directory(Text(u"abc")));

    // Saving again replaces the values in place and keeps unknown keys.
    WriteRaw("log/abc.ini", FileText(Log(u"abc")) + "Extra=1\r\n");
    r = store->SaveSong(u"abc", u"1", Header(u"52", u"0"), u"", kNoFamilies, {});
    ASSERT_TRUE(r.ok());
    // Values are replaced where they stand and Extra stays last; the empty melody is stored as
    // "Music= ".
    EXPECT_EQ(FileText(Log(u"abc")),
              Cp932Lines({u"[曲情報]", u"Icon=1", u"Kashu=歌手", u"From=ふぉね", u"Date=2026/12/12 10:05",
                          u"Jan=J-POP", u"Body=サビ", u"Tenpo=52", u"Neiro=0", u"Name=abc", u"Music= ",
                          u"Extra=1"}));
    // The lone stored blank loads back as an empty melody, not a blank.
    EXPECT_EQ(store->LoadMusic(u"abc"), u"");
}

TEST_F(TempStore, LongMelodyLoadsWhole) {
    std::u16string music;
    // 3000 notes of four UTF-16 characters are 12000 characters, and in CP932 six bytes each,
    // 18000 bytes on one line, so any line-length limit in the reader would show here.
    for (int i = 0; i < 3000; ++i) music += u"C中ド ";
    ASSERT_TRUE(store->SaveSong(u"long", u"1", Header(), music, kNoFamilies, {}).ok());
    EXPECT_EQ(store->LoadMusic(u"long"), music);
}

TEST_F(TempStore, FailedWriteIsReported) {
    // A folder where the song file should go makes the write fail without needing file
    // permissions.
    fs::create_directories(root / "log" / "blocked.ini");  // a folder where the file should go
    SaveResult r = store->SaveSong(u"blocked", u"1", Header(), u"C中ド ", kNoFamilies, {});
    EXPECT_FALSE(r.songWritten);
    EXPECT_FALSE(r.ok());
}

TEST_F(TempStore, SaveWritesTheKeyTextsOfTheChosenFamilies) {
    // Array slot i is the family of type index i + 2, so slots 0, 1 and 4 are type indices 2, 3
    // and 6.
    std::array<bool, 39> fam{};
    fam[0] = true;  // Type-A
    fam[4] = true;  // Type-E
    fam[1] = true;  // Type-B: no macro
    const std::u16string note = u"C中ド D中レ E中ミ ";
    SaveResult r = store->SaveSong(u"abc", u"1", Header(), note, fam, DefaultFamilyTextMaker());
    ASSERT_TRUE(r.ok());
    auto utf8 = [](const std::u16string& s) { return ToUtf8(s) + "\r\n"; };
    // Each chosen family's key text must match MakeKeyText for the same note, and its macro file
    // exists only when MakeKeyMacro gives text.
    for (int ti : {2, 3, 6}) {
        std::u16string key = MakeKeyText(ti, note).text;
        EXPECT_EQ(FileText(Text(u"abc") / ToUtf8(FamilyShortName(ti) + u".txt")), utf8(key)) << ti;
        std::u16string mac = MakeKeyMacro(ti, key).text;
        fs::path macPath = Text(u"abc") / ToUtf8(u"Mac" + FamilyShortName(ti) + u".txt");
        if (mac.empty())
            EXPECT_FALSE(fs::exists(macPath)) << ti;
        else
            EXPECT_EQ(FileText(macPath), utf8(mac)) << ti;
    }
    // The second macro is checked only when it has text; its absence is not asserted here.
    std::u16string mac2 = MakeKeyMacro2(6, MakeKeyText(6, note).text).text;
    fs::path mac2Path = Text(u"abc") / "MacType-E2.txt";
    if (!mac2.empty()) { EXPECT_EQ(FileText(mac2Path), utf8(mac2)); }
    // Type-C, slot 2, was not chosen, so no file of it may appear.
    EXPECT_FALSE(fs::exists(Text(u"abc") / "Type-C.txt"));
}

// Every family chosen (the settings' default): the key texts are made by
// several threads at once, each file as the writers give it.
TEST_F(TempStore, SaveWritesEveryFamilyChosen) {
    std::array<bool, 39> fam;
    fam.fill(true);
    std::u16string note;
    for (int i = 0; i < 60; ++i) note += i % 3 ? u"D中ミ " : u"C.高ド# ";
    ASSERT_TRUE(store->SaveSong(u"all", u"1", Header(), note, fam, DefaultFamilyTextMaker()).ok());
    auto utf8 = [](const std::u16string& s) { return ToUtf8(s) + "\r\n"; };
    // Counts the files the makers say should exist, so that the folder listing below shows the
    // save left nothing else behind, such as temporary files.
    int files = 0;
    // Type indices 2 through 40 are the 39 families the array of every family covers.
    for (int ti = 2; ti <= 40; ++ti) {
        const std::u16string family = FamilyShortName(ti);
        const std::u16string key = MakeKeyText(ti, note).text;
        EXPECT_EQ(FileText(Text(u"all") / ToUtf8(family + u".txt")), utf8(key)) << ti;
        const std::u16string mac = MakeKeyMacro(ti, key).text, mac2 = MakeKeyMacro2(ti, key).text;
        EXPECT_EQ(fs::exists(Text(u"all") / ToUtf8(u"Mac" + family + u".txt")), !mac.empty()) << ti;
        if (!mac.empty()) {
            EXPECT_EQ(FileText(Text(u"all") / ToUtf8(u"Mac" + family + u".txt")), utf8(mac)) << ti;
        }
        if (!mac2.empty()) {
            EXPECT_EQ(FileText(Text(u"all") / ToUtf8(u"Mac" + family + u"2.txt")), utf8(mac2)) << ti;
        }
        // Each family gives its key text plus one file for each macro that is not empty.
        files += 1 + !mac.empty() + !mac2.empty();
    }
    int listed = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Text(u"all"))) ++listed;
    EXPECT_EQ(listed, files);
}

TEST_F(TempStore, SaveWritesMacroFilesOnlyWhenNotEmpty) {
    std::array<bool, 39> fam{};
    fam[0] = fam[1] = true;
    // The three functions are, in order, the key text, the first macro and the second macro maker;
    // the second macro maker here ignores the key text.
    FamilyTextMaker maker{
        [](int ti, std::u16string_view note) { return FamilyShortName(ti) + u":" + std::u16string(note); },
        [](int ti, std::u16string_view key) { return ti == 2 ? u"M1 " + std::u16string(key) : u""; },
        [](int ti, std::u16string_view) { return ti == 2 ? std::u16string(u"M2") : u""; },
    };
    // Slots 0 and 1 are Type-A and Type-B; only Type-A, index 2, gets macros.
    ASSERT_TRUE(store->SaveSong(u"s", u"1", Header(), u"C中ド ", fam, maker).ok());
    EXPECT_EQ(FileText(Text(u"s") / "Type-A.txt"), "Type-A:C中ド \r\n");
    EXPECT_EQ(FileText(Text(u"s") / "MacType-A.txt"), "M1 Type-A:C中ド \r\n");
    EXPECT_EQ(FileText(Text(u"s") / "MacType-A2.txt"), "M2\r\n");
    EXPECT_EQ(FileText(Text(u"s") / "Type-B.txt"), "Type-B:C中ド \r\n");
    EXPECT_FALSE(fs::exists(Text(u"s") / "MacType-B.txt"));
}

// The key texts and macros are made from the song file again at every save:
// one that already holds what the save makes is left alone (not even its
// time changes), one that is missing or was edited is written again, and a
// link or a second name of another file is replaced, never written through.
TEST_F(TempStore, SaveRewritesOnlyTheKeyTextsThatDiffer) {
    std::array<bool, 39> fam{};
    fam[0] = true;  // Type-A: key text and macro
    fam[1] = true;  // Type-B: key text only
    const std::u16string note = u"C中ド D中レ E中ミ ";
    ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), note, fam, DefaultFamilyTextMaker()).ok());
    const fs::path a = Text(u"abc") / "Type-A.txt", mac = Text(u"abc") / "MacType-A.txt",
                   b = Text(u"abc") / "Type-B.txt";
    // These bytes are what every later save with the same note must leave in the files.
    const std::string wantA = FileText(a), wantMac = FileText(mac), wantB = FileText(b);
    ASSERT_FALSE(wantA.empty());
    ASSERT_FALSE(wantMac.empty());

    // A time five years back marks a file as untouched: any write by the save gives it the present
    // time.
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 5);
    struct Case {
        const char* what;
        std::function<void()> before;  // what happens to the folder between the saves
        bool aRewritten;               // Type-A.txt gets a new time
    } cases[] = {
        {"nothing changed", [] {}, false},
        {"edited, same length", [&] { WriteRaw("Text/abc/Type-A.txt", std::string(wantA.size(), 'x')); },
         true},
        {"edited, longer", [&] { WriteRaw("Text/abc/Type-A.txt", wantA + "more"); }, true},
        {"edited, shorter", [&] { WriteRaw("Text/abc/Type-A.txt", "x"); }, true},
        {"removed", [&] { fs::remove(a); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three files get the old time before each case, so each case starts from the same
        // state.
        for (const fs::path& p : {a, mac, b}) fs::last_write_time(p, old);
        c.before();
        // The edit in before() itself changes the time, so it is set back; only a write by the
        // save can then make the time new.
        if (fs::exists(a)) fs::last_write_time(a, old);
        // "edited, same length" shows the save compares contents, not only sizes.
        ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), note, fam, DefaultFamilyTextMaker()).ok());
        EXPECT_EQ(FileText(a), wantA);
        EXPECT_EQ(FileText(mac), wantMac);
        EXPECT_EQ(FileText(b), wantB);
        // Only Type-A.txt was touched, so only it may be written; the macro and Type-B stay
        // untouched.
        EXPECT_EQ(fs::last_write_time(a) != old, c.aRewritten);
        EXPECT_EQ(fs::last_write_time(mac), old) << "an unchanged file is not written";
        EXPECT_EQ(fs::last_write_time(b), old) << "an unchanged file is not written";
    }

    // A new melody writes every file again.
    ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), u"C中ソ ", fam, DefaultFamilyTextMaker()).ok());
    EXPECT_NE(FileText(a), wantA);
    EXPECT_NE(fs::last_write_time(b), old);

    // A link and a second name are replaced; what they point to keeps its bytes.
    const fs::path outside = root / "outside.txt", other = root / "other.txt";
    WriteRaw("outside.txt", "theirs");
    WriteRaw("other.txt", "theirs too");
    fs::remove(a);
    // Type-A becomes a link to a file outside the store, and Type-B a second name of another file.
    fs::create_symlink(outside, a);
    fs::remove(b);
    fs::create_hard_link(other, b);
    ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), note, fam, DefaultFamilyTextMaker()).ok());
    EXPECT_FALSE(fs::is_symlink(a));
    EXPECT_EQ(FileText(a), wantA);
    EXPECT_EQ(FileText(b), wantB);
    // A link count of one shows Type-B is now a file of its own and no longer shares its bytes
    // with other.txt.
    EXPECT_EQ(fs::hard_link_count(b), 1u);
    EXPECT_EQ(FileText(outside), "theirs");
    EXPECT_EQ(FileText(other), "theirs too");
}

// The store operations as a decision table: the store before, the operation
// with the user's answer, and the files after.
TEST_F(TempStore, StoreOperationsDecisionTable) {
    // The song as it stands before an operation: icon 4, an old header and its own melody.
    const std::string existingSong =
        Cp932Lines({u"[曲情報]", u"Icon=4", u"Kashu=old", u"From=x", u"Date=2001/01/01 00:00", u"Jan=",
                    u"Body=", u"Tenpo=120", u"Neiro=0", u"Name=abc", u"Music=E中ミ "});
    // What a new song writes: Name comes right after Icon and there is no Music key.
    const std::string newHeader =
        Cp932Lines({u"[曲情報]", u"Icon=1", u"Name=abc", u"Kashu=歌手", u"From=ふぉね",
                    u"Date=2026/12/12 10:05", u"Jan=J-POP", u"Body=サビ", u"Tenpo=100", u"Neiro=7"});
    // Confirmed overwriting starts the new song empty: the old melody goes.
    const std::string overwrittenHeader =
        Cp932Lines({u"[曲情報]", u"Icon=1", u"Kashu=歌手", u"From=ふぉね", u"Date=2026/12/12 10:05",
                    u"Jan=J-POP", u"Body=サビ", u"Tenpo=100", u"Neiro=7", u"Name=abc"});
    // Each case gives the files before, the operation, the scripted answers, the outcome, how many
    // questions were asked, and which files remain.
    enum Op { Add, Retitle, Delete };
    struct Case {
        const char* what;
        bool songBefore, otherBefore, keyTextBefore;
        Op op;
        std::deque<PromptAnswer> answers;
        StoreOutcome outcome;
        int questions;
        const char* abcAfter;  // expected content name: "", "existing", "new", "overwritten"
        bool xyzAfter;         // song xyz exists after
        bool keyTextAfter;     // Text/abc/Type-A.txt exists after
    } cases[] = {
        {"new song", false, false, false, Add, {}, StoreOutcome::Done, 0, "new", false, false},
        {"new over existing, No",
         true,
         false,
         true,
         Add,
         {PromptAnswer::No},
         StoreOutcome::Declined,
         1,
         "existing",
         false,
         true},
        {"new over existing, Yes",
         true,
         false,
         true,
         Add,
         {PromptAnswer::Yes},
         StoreOutcome::Done,
         1,
         "overwritten",
         false,
         false},
        {"new over file without Text folder asks",
         true,
         false,
         false,
         Add,
         {PromptAnswer::No},
         StoreOutcome::Declined,
         1,
         "existing",
         false,
         false},
        {"retitle abc to free xyz", true, false, true, Retitle, {}, StoreOutcome::Done, 0, "", true, false},
        {"retitle onto xyz is refused",
         true,
         true,
         true,
         Retitle,
         {PromptAnswer::Yes},
         StoreOutcome::Declined,
         1,
         "existing",
         true,
         true},
        {"delete", true, true, true, Delete, {}, StoreOutcome::Done, 0, "", true, false},
    };
    // Each case gets a fresh folder and store by calling TearDown and SetUp, so no case sees
    // another's files.
    for (auto& c : cases) {
        TearDown();
        SetUp();
        if (c.songBefore) WriteRaw("log/abc.ini", existingSong);
        if (c.otherBefore) WriteRaw("log/xyz.ini", Cp932Lines({u"[曲情報]", u"Name=xyz", u"Music=G中ソ "}));
        if (c.keyTextBefore) WriteRaw("Text/abc/Type-A.txt", "old\r\n");
        // The answers are used in order, one per question asked; asked records every question, so
        // its size checks the count.
        prompt.answers = c.answers;
        prompt.asked.clear();
        // The switch sets got in every case; the start value only keeps it defined.
        StoreOutcome got = StoreOutcome::Done;
        SongHeader h = Header();
        switch (c.op) {
            case Add: got = store->AddSong(u"abc", h, prompt); break;
            case Retitle: got = store->RetitleSong(u"abc", u"xyz", h, false, prompt); break;
            // DeleteSong gives a bool, which is mapped onto the outcomes so that every row is
            // checked the same way.
            case Delete: got = store->DeleteSong(u"abc") ? StoreOutcome::Done : StoreOutcome::Failed; break;
        }
        // Cast to int so that gtest can print the outcome when it fails.
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.outcome)) << c.what;
        EXPECT_EQ(static_cast<int>(prompt.asked.size()), c.questions) << c.what;
        // An empty expected text means the song file abc must be gone.
        std::string want = std::string(c.abcAfter) == "existing"      ? existingSong
                           : std::string(c.abcAfter) == "new"         ? newHeader
                           : std::string(c.abcAfter) == "overwritten" ? overwrittenHeader
                                                                      : "";
        if (want.empty())
            EXPECT_FALSE(fs::exists(Log(u"abc"))) << c.what;
        else
            EXPECT_EQ(FileText(Log(u"abc")), want) << c.what;
        EXPECT_EQ(fs::exists(Log(u"xyz")), c.xyzAfter) << c.what;
        // A confirmed overwrite or a delete removes the old key text; a refusal leaves it.
        EXPECT_EQ(fs::exists(Text(u"abc") / "Type-A.txt"), c.keyTextAfter) << c.what;
        if (c.op == Retitle && c.outcome == StoreOutcome::Done) {
            // The retitled song keeps its melody, icon and date.
            IniFile f(Log(u"xyz"));
            f.Load();
            // The melody is as written by hand, with no trailing blank, so the retitle copied the
            // old value without storing it again.
            EXPECT_EQ(f.Get(kSongSection, u"Music"), u"E中ミ") << c.what;
            EXPECT_EQ(f.Get(kSongSection, u"Name"), u"xyz") << c.what;
            // The icon and melody come from the old file, while the header, Kashu here, comes from
            // the new one.
            EXPECT_EQ(f.Get(kSongSection, u"Icon"), u"4") << c.what;
            EXPECT_EQ(f.Get(kSongSection, u"Kashu"), u"歌手") << c.what;
            EXPECT_TRUE(fs::exists(Text(u"xyz") / "Type-A.txt")) << c.what;
        }
        // A delete takes the song's Text folder along with its song file.
        if (c.op == Delete) { EXPECT_FALSE(fs::exists(Text(u"abc"))) << c.what; }
    }
}

TEST_F(TempStore, RetitleKeepingTheNameChangesOnlyTheHeader) {
    // Saved with icon "4", so that keeping the icon can be told apart from the header's defaults.
    ASSERT_TRUE(store->SaveSong(u"abc", u"4", Header(), u"C中ド ", kNoFamilies, {}).ok());
    SongHeader h = Header(u"150", u"1");
    h.Kashu = u"別";
    // Retitling to the same name asks nothing; only the header changes.
    EXPECT_EQ(store->RetitleSong(u"abc", u"abc", h, false, prompt), StoreOutcome::Done);
    EXPECT_TRUE(prompt.asked.empty());
    SongRow row = store->ReadRow(u"abc");
    EXPECT_EQ(row.Icon, 4);
    EXPECT_EQ(row.Header.Kashu, u"別");
    EXPECT_EQ(row.Header.Tenpo, u"150");
    EXPECT_EQ(row.Header.Neiro, u"1");
    EXPECT_EQ(store->LoadMusic(u"abc"), u"C中ド ");
}

TEST_F(TempStore, RetitleOntoAVisibleRowIsRefusedEvenWithoutAFile) {
    ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), u"C中ド ", kNoFamilies, {}).ok());
    // The fifth argument says the name is already shown in the song list, so the retitle is
    // refused with one OK-only message though no xyz file exists.
    EXPECT_EQ(store->RetitleSong(u"abc", u"xyz", Header(), true, prompt), StoreOutcome::Declined);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"既に同じ曲名が存在します。");
    EXPECT_EQ(prompt.asked[0].buttons, PromptButtons::Ok);
    EXPECT_TRUE(fs::exists(Log(u"abc")));
    EXPECT_FALSE(fs::exists(Log(u"xyz")));
}

// A Text folder that no song file has (as a crash of an older version could
// leave one) is no song: a new song or a retitle takes the name without a
// question, and what the folder held goes.
TEST_F(TempStore, ATextFolderWithoutItsSongTakesNoName) {
    // Only slot 0, Type-A, is chosen, so abc has one key text of its own.
    std::array<bool, 39> typeA{};
    typeA[0] = true;
    ASSERT_TRUE(store->SaveSong(u"abc", u"1", Header(), u"C中ド ", typeA, DefaultFamilyTextMaker()).ok());
    const std::string keys = FileText(Text(u"abc") / "Type-A.txt");
    // Both stray folders hold a Type-A the song would also write and a Type-B it would not, so
    // what remains shows which files the store kept.
    for (const char* stray : {"xyz", "new"}) {
        WriteRaw(std::string("Text/") + stray + "/Type-B.txt", "left\r\n");
        WriteRaw(std::string("Text/") + stray + "/Type-A.txt", "left\r\n");
    }

    // Taking over the stray xyz folder asks nothing; afterwards it holds only abc's own key text.
    EXPECT_EQ(store->RetitleSong(u"abc", u"xyz", Header(), false, prompt), StoreOutcome::Done);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_FALSE(fs::exists(Text(u"abc")));
    EXPECT_EQ(FileText(Text(u"xyz") / "Type-A.txt"), keys) << "the song's own key texts";
    EXPECT_FALSE(fs::exists(Text(u"xyz") / "Type-B.txt"));

    // A Text folder with no song file does not make its name taken.
    EXPECT_FALSE(store->Taken(u"new"));
    EXPECT_EQ(store->AddSong(u"new", Header(), prompt), StoreOutcome::Done);
    EXPECT_TRUE(prompt.asked.empty());
    // The stray contents are removed, leaving the new song an empty Text folder.
    EXPECT_TRUE(fs::is_empty(Text(u"new")));
    // Taken matches the song file's name whatever the letter case.
    EXPECT_TRUE(store->Taken(u"NEW")) << "a song file in any letter case";
}

// A song file that cannot be read for its encoding (UTF-16 as an editor's
// "Unicode" saves it, sections in both readings) is left where it is by
// every operation that would have to write into it: nothing moves, the
// cause is said, and the file, its key texts and every other name stay as
// they were. A delete, which reads nothing, is done. A start that finds a
// retitle's mark for such a file moves nothing and names the mark.
TEST_F(TempStore, ASongFileThatCannotBeReadIsLeftWhereItIs) {
    // Little-endian UTF-16 with its byte-order mark: FF FE first, then each unit as its low byte
    // and then its high byte.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[曲情報]\r\nName=a0\r\nMusic=C中ド \r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    // A CP932 section followed by a section in UTF-8, so no single encoding reads the whole file.
    const std::string bothReadings = Cp932Lines({u"[曲情報]", u"Name=a0", u"Music=C中ド "}) +
                                     "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nx=y\r\n";  // [設定] in UTF-8
    // Every file under the store's folders, with its bytes.
    const auto files = [&] {
        // Maps each path, relative to root, to its bytes, or to "<dir>" for a folder, so that one
        // comparison shows that nothing moved, changed, came or went.
        std::map<std::string, std::string> out;
        for (const char* dir : {"log", "Text"})
            for (auto it = fs::recursive_directory_iterator(root / dir);
                 it != fs::recursive_directory_iterator(); ++it)
                out[fs::relative(it->path(), root).string()] =
                    it->is_regular_file() ? FileText(it->path()) : "<dir>";
        return out;
    };
    enum Op { RetitleToYy, RetitleToA0, RetitleKeepingName, Save, NewOverIt, Delete, Start };
    const struct {
        const char* what;
        Op op;
    } ops[] = {{"retitle to yy", RetitleToYy},
               {"retitle to A0", RetitleToA0},
               {"retitle keeping the name", RetitleKeepingName},
               {"save", Save},
               {"new song a0, Yes", NewOverIt},
               {"delete", Delete},
               {"a start finding a retitle's mark", Start}};
    // Each operation is run on both kinds of unreadable file.
    const std::pair<const char*, std::string> kinds[] = {{"UTF-16 with a mark", utf16},
                                                         {"both readings", bothReadings}};
    for (const auto& [kind, bytes] : kinds) {
        for (const auto& c : ops) {
            SCOPED_TRACE(std::string(kind) + ": " + c.what);
            TearDown();
            SetUp();
            // b is a readable song, so the check also shows that other names stay as they were.
            WriteRaw("log/a0.ini", bytes);
            WriteRaw("log/b.ini", Cp932Lines({u"[曲情報]", u"Name=b", u"Music=D中レ "}));
            WriteRaw("Text/a0/Type-A.txt", "keys\r\n");
            IniFile read(Log(u"a0"));
            // Makes sure the file is really unreadable for its encoding before any operation runs.
            ASSERT_FALSE(read.Load());
            ASSERT_EQ(read.LoadError(), ReadError::Encoding);
            const auto before = files();
            prompt.answers = {PromptAnswer::Yes};
            prompt.asked.clear();
            switch (c.op) {
                case RetitleToYy:
                case RetitleToA0:
                case RetitleKeepingName: {
                    // "A0" differs from a0 only in letter case, and "a0" keeps the name; all three
                    // must still fail before any question is asked.
                    const std::u16string to = c.op == RetitleToYy   ? u"yy"
                                              : c.op == RetitleToA0 ? u"A0"
                                                                    : u"a0";
                    EXPECT_EQ(store->RetitleSong(u"a0", to, Header(), false, prompt, Log(u"a0")),
                              StoreOutcome::Failed);
                    EXPECT_EQ(store->LastError(), NotChangedText(ReadError::Encoding, Log(u"a0")));
                    EXPECT_TRUE(prompt.asked.empty());
                    break;
                }
                case Save: {
                    // The save is refused, and why names the encoding as the cause.
                    const SaveResult r = store->SaveSong(u"a0", u"1", Header(), u"E中ミ ", kNoFamilies, {});
                    EXPECT_FALSE(r.songWritten);
                    EXPECT_EQ(r.why, NotReplacedText(ReadError::Encoding));
                    break;
                }
                case NewOverIt:
                    // The scripted Yes would allow overwriting, yet the add fails before the file
                    // is replaced.
                    EXPECT_EQ(store->AddSong(u"a0", Header(), prompt), StoreOutcome::Failed);
                    EXPECT_EQ(store->LastError(), NotReplacedText(ReadError::Encoding));
                    break;
                case Delete: {
                    // Done: nothing of the file needs reading.
                    EXPECT_TRUE(store->DeleteSong(u"a0", Log(u"a0")));
                    // Only the song file, its Text folder and that folder's key text may be gone;
                    // b and everything else must stay.
                    auto after = before;
                    for (const char* gone : {"log/a0.ini", "Text/a0", "Text/a0/Type-A.txt"})
                        after.erase(gone);
                    EXPECT_EQ(files(), after);
                    // Skips the final comparison, which expects nothing to have changed.
                    continue;
                }
                case Start: {
                    // As a retitle of an earlier version left it, cut short
                    // before its first change.
                    const Retitle r{Log(u"a0"), Log(u"yy"), Text(u"a0"), Text(u"yy"), u"yy", Header()};
                    int error = 0;
                    ASSERT_TRUE(WriteRetitleMark(r, error));
                    const fs::path mark = MarkPath(MarkKind::Retitle, r.to);
                    const auto marked = files();
                    // The time handed to the sweep lies kTempFileSettleNs plus one second ahead,
                    // so the fresh mark is not passed over for being new.
                    const LogSweep swept = store->SweepLog(WallClockNs() + kTempFileSettleNs + 1000000000);
                    // The sweep names the mark it would not act on, by its file name.
                    EXPECT_EQ(swept.refused, std::vector<std::u16string>{FromUtf8(mark.filename().string())});
                    EXPECT_EQ(files(), marked) << "the file moved, or the mark went";
                    continue;
                }
            }
            // Every other operation must leave the store byte for byte as it was.
            EXPECT_EQ(files(), before);
        }
    }
}

TEST_F(TempStore, HostileNamesNeverLeaveTheStore) {
    // Anything written outside the store would show up in this folder or as a Fonel.ini at the
    // root.
    fs::create_directories(root / "outside");
    WriteRaw("Text/keep.txt", "keep");
    for (std::u16string name : {u"../outside/x", u"..", u".", u"..\\Fonel"}) {
        // Each name is made safe, so the save, the add and the delete all act on a file inside the
        // store.
        ASSERT_TRUE(store->SaveSong(name, u"1", Header(), u"C中ド ", kNoFamilies, {}).ok()) << ToUtf8(name);
        // The save has just made the song, so adding it again is declined.
        EXPECT_EQ(store->AddSong(name, Header(), prompt), StoreOutcome::Declined) << ToUtf8(name);
        EXPECT_TRUE(store->DeleteSong(name)) << ToUtf8(name);
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    EXPECT_TRUE(fs::exists(root / "Text" / "keep.txt"));
    EXPECT_FALSE(fs::exists(root / "Fonel.ini"));
    // An empty name has no path, so the delete fails and the add reports a failure without asking.
    EXPECT_FALSE(store->DeleteSong(u""));
    EXPECT_EQ(store->AddSong(u"", Header(), prompt), StoreOutcome::Failed);
}

TEST(ReceivedName, CheckAnsweredEachWay) {
    // Answers are pairs of a choice and a new name: 0 discards, 1 overwrites and 2 renames, and a
    // renamed name is checked again like the first.
    struct Case {
        const char* what;
        std::u16string name;
        std::vector<MNameAnswer> answers;
        bool result;
        std::u16string finalName;
        int asked;
        std::vector<std::u16string> shown = {};  // checked when given
    } cases[] = {
        {"no clash", u"new", {}, true, u"new", 0},
        {"discard", u"abc", {{0, u""}}, false, u"abc", 1},
        {"overwrite", u"abc", {{1, u""}}, true, u"abc", 1},
        {"rename to free", u"abc", {{2, u"abc2"}}, true, u"abc2", 1},
        {"rename to taken, then free", u"abc", {{2, u"xyz"}, {2, u"q"}}, true, u"q", 2},
        {"hostile name is made safe", u"../abc", {}, true, u"..／abc", 0},
        {"renamed to hostile", u"abc", {{2, u"a/b"}}, true, u"a／b", 1},
        // Checked as stored: blanks (U+3000 too) and control characters
        // around a name are no part of it, and a name of nothing is asked for.
        {"blanks around a taken name", u"　abc\x01", {{2, u"q"}}, true, u"q", 1, {u"abc"}},
        {"renamed to a taken name with blanks",
         u"abc",
         {{2, u"xyz　"}, {2, u"q"}},
         true,
         u"q",
         2,
         {u"abc", u"xyz"}},
        {"renamed with blanks around a free name", u"abc", {{2, u" q　"}}, true, u"q", 1},
        {"renamed to blanks", u"abc", {{2, u"　 \t"}, {2, u"q"}}, true, u"q", 2, {u"abc", u""}},
        {"control characters only", u"\x01\x02", {{2, u"q"}}, true, u"q", 1, {u""}},
        {"blanks only, discarded", u"  ", {{0, u""}}, false, u"", 1, {u""}},
    };
    // The name is passed by reference and holds the final name when the check succeeds.
    for (auto& c : cases) {
        std::u16string name = c.name;
        size_t next = 0;
        std::vector<std::u16string> shown;
        bool r = CheckReceivedName(
            name, [](std::u16string_view n) { return n == u"abc" || n == u"xyz"; },
            [&](std::u16string_view n) {
                shown.emplace_back(n);
                // Once the scripted answers run out, the question is answered with a discard, so a
                // check that kept asking would end.
                return next < c.answers.size() ? c.answers[next++] : MNameAnswer{0, u""};
            });
        EXPECT_EQ(r, c.result) << c.what;
        if (r) { EXPECT_EQ(name, c.finalName) << c.what; }
        EXPECT_EQ(static_cast<int>(shown.size()), c.asked) << c.what;
        // The shown names are the trimmed ones: blanks, U+3000 among them, and control characters
        // around a name are removed before it is checked and shown.
        if (!c.shown.empty()) { EXPECT_EQ(shown, c.shown) << c.what; }
    }
}
