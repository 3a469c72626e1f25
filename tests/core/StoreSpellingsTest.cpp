// The song store on a file system that ignores letter case and gives each
// spelling of a name an inode number of its own (FAT through FUSE, CIFS
// without the server's inode numbers): two spellings of one song are one
// file there, so a save over another spelling, a change of letter case and
// a new song over a song in other letters keep exactly one song, with its
// melody. Run on the test support's stand-in for such a file system, and on
// a FAT image through FUSE where the machine can mount one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/StoreMessages.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"
#include "songstore/StoreFiles.h"
#include "songstore/StoreMarks.h"
#include "support/CaseIgnoringFs.h"
#include "support/EarlierStores.h"
#include "support/FatImage.h"
#include "support/KeptCopy.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.insert(it->path().filename().string());
    return out;
}

std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::array<bool, 39> TypeA() {
    std::array<bool, 39> families{};
    families[0] = true;
    return families;
}

SongHeader By(std::u16string kashu) {
    SongHeader h;
    h.Kashu = std::move(kashu);
    h.Tenpo = u"100";
    return h;
}

void Save(const fs::path& root, std::u16string_view name, std::u16string_view melody) {
    ASSERT_TRUE(
        SongStore(root).SaveSong(name, u"1", By(u"old"), melody, TypeA(), DefaultFamilyTextMaker()).ok());
}

std::u16string Kashu(const fs::path& root, std::u16string_view name) {
    IniFile f(SongStore(root).SongPath(name));
    f.Load();
    return f.Get(kSongSection, u"Kashu");
}

constexpr std::u16string_view kMelodyA = u"B.高ソ# F A低ラ C中シ ", kMelodyB = u"C中ド D中レ ",
                              kMelodyC = u"E中ミ G中ソ ";

// A save over a song in other letters, a retitle that changes letter case
// only and a new song over a song in other letters, in a store at root on
// a file system that ignores case: every song stays, once.
void KeepsEverySong(const fs::path& root) {
    const fs::path log = root / "log";
    {
        SCOPED_TRACE("n02's melody saved as N09 over n09, as listed");
        Save(root, u"n09", kMelodyA);
        Save(root, u"n02", kMelodyB);
        EXPECT_TRUE(SongStore(root)
                        .ReplaceSong(u"N09", u"1", By(u"new"), kMelodyC, TypeA(), DefaultFamilyTextMaker(),
                                     log / "n09.ini")
                        .ok());
        EXPECT_EQ(Names(log), (std::set<std::string>{"N09.ini", "n02.ini"}));
        EXPECT_EQ(SongStore(root).LoadMusic(u"N09"), kMelodyC);
        EXPECT_EQ(Kashu(root, u"N09"), u"new");
        EXPECT_EQ(SongStore(root).LoadMusic(u"n02"), kMelodyB);
    }
    {
        SCOPED_TRACE("n08 retitled N08");
        Save(root, u"n08", kMelodyA);
        ScriptedPrompt prompt;
        EXPECT_EQ(SongStore(root).RetitleSong(u"n08", u"N08", By(u"new"), false, prompt, log / "n08.ini"),
                  StoreOutcome::Done);
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_TRUE(Names(log).count("N08.ini"));
        EXPECT_FALSE(Names(log).count("n08.ini"));
        EXPECT_EQ(SongStore(root).LoadMusic(u"N08"), kMelodyA);
        EXPECT_EQ(Kashu(root, u"N08"), u"new");
    }
    {
        SCOPED_TRACE("a file at the temporary name of a move is never replaced");
        Save(root, u"n06", kMelodyA);
        std::ofstream(log / "N06.ini.move") << "not the program's";
        ScriptedPrompt prompt;
        EXPECT_NE(SongStore(root).RetitleSong(u"n06", u"N06", By(u"new"), false, prompt, log / "n06.ini"),
                  StoreOutcome::Done);
        EXPECT_EQ(Text(log / "N06.ini.move"), "not the program's");
        EXPECT_EQ(SongStore(root).LoadMusic(u"n06"), kMelodyA);
        fs::remove(log / "N06.ini.move");
        EXPECT_TRUE(SongStore(root).DeleteSong(u"n06"));
    }
    {
        SCOPED_TRACE("a new song N05 over n05");
        Save(root, u"n05", kMelodyA);
        ScriptedPrompt prompt;
        prompt.answers.push_back(PromptAnswer::Yes);
        EXPECT_EQ(SongStore(root).AddSong(u"N05", By(u"new"), prompt), StoreOutcome::Done);
        EXPECT_EQ(prompt.asked.size(), 1u);
        int files = 0;
        for (const std::string& n : Names(log)) files += EqualsNoCase(FromUtf8(n), u"n05.ini");
        EXPECT_EQ(files, 1);
        EXPECT_EQ(SongStore(root).LoadMusic(u"N05"), u"");
        EXPECT_EQ(Kashu(root, u"N05"), u"new");
    }
    for (const std::string& n : Names(log))
        EXPECT_TRUE(n.ends_with(".ini")) << n << ": no mark or temporary file is left";
}

// A song file in UTF-8 as a hand-over leaves it: a name CP932 cannot hold.
void SaveUtf8(const fs::path& root, std::u16string_view name, std::u16string_view melody) {
    fs::create_directories(root / "log");
    std::ofstream(root / "log" / (ToUtf8(name) + ".ini"), std::ios::binary)
        << "\xEF\xBB\xBF[曲情報]\r\nName=" << ToUtf8(name) << "\r\nMusic=" << ToUtf8(melody) << "\r\n";
}

// What a start lists: every song once, with its melody.
std::map<std::u16string, std::u16string> Listed(const fs::path& root) {
    const SongStore store(root);
    std::map<std::u16string, std::u16string> out;
    for (const SongRow& r : store.ScanRows()) {
        EXPECT_FALSE(out.count(r.Name)) << ToUtf8(r.Name) << " listed twice";
        out[r.Name] = store.LoadMusic(r.Name, r.File);
    }
    return out;
}

// On a file system that folds letters beyond ASCII alike (exFAT: ａ Ａ, δ Δ,
// é É, ü Ü), which the store tells apart, a name the file system gives
// another song's file is that song's: a retitle onto it is refused naming
// that song as listed and moves nothing, so every song stays listed; a new
// song of that name asks about that song; a song's own name in such other
// letters is its own.
void KeepsSongsTheFileSystemFoldsAlike(const fs::path& root) {
    const fs::path log = root / "log";
    const struct {
        const char16_t* other;  // stored
        const char16_t* song;   // stored, then retitled to
        const char16_t* to;     // the other's name in other letters
        bool utf8;              // the song files are UTF-8 (names CP932 cannot hold)
    } cases[] = {
        {u"ＡＢＣ", u"a1", u"ａｂｃ", false},
        {u"Δ曲", u"b1", u"δ曲", false},
        {u"É～", u"c1", u"é～", true},
        {u"Über", u"d1", u"über", true},
    };
    std::map<std::u16string, std::u16string> songs;
    for (const auto& c : cases)
        for (const char16_t* n : {c.other, c.song}) {
            const std::u16string melody = n == c.other ? std::u16string(kMelodyA) : std::u16string(kMelodyB);
            if (c.utf8)
                SaveUtf8(root, n, melody);
            else
                Save(root, n, melody);
            songs[n] = melody;
        }
    const std::set<std::string> before = Names(log);
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.song) + " retitled " + ToUtf8(c.to) + " beside " + ToUtf8(c.other));
        ScriptedPrompt prompt;
        EXPECT_EQ(SongStore(root).RetitleSong(c.song, c.to, By(u"new"), false, prompt),
                  StoreOutcome::Declined);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, NameTakenText(c.to, c.other));
        EXPECT_NE(prompt.asked[0].text.find(u"「" + std::u16string(c.other) + u"」"), std::u16string::npos)
            << "the song that has the name is named as listed";
        EXPECT_EQ(Names(log), before) << "nothing moved";
        EXPECT_EQ(Listed(root), songs);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE("a new song " + ToUtf8(c.to) + " beside " + ToUtf8(c.other));
        ScriptedPrompt prompt;
        EXPECT_EQ(SongStore(root).AddSong(c.to, By(u"new"), prompt), StoreOutcome::Declined);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, OverwriteQuestion(c.other, c.to, true)) << "and why";
        EXPECT_EQ(Names(log), before);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.other) + " retitled " + ToUtf8(c.to));
        ScriptedPrompt prompt;
        EXPECT_EQ(SongStore(root).RetitleSong(c.other, c.to, By(u"new"), false, prompt), StoreOutcome::Done);
        EXPECT_TRUE(prompt.asked.empty());
        songs.erase(c.other);
        songs[c.to] = std::u16string(kMelodyA);
        EXPECT_EQ(Listed(root), songs);
    }
    for (const std::string& n : Names(log))
        EXPECT_TRUE(n.ends_with(".ini")) << n << ": no mark or temporary file is left";
}

}  // namespace

// The stand-in itself: what the tests below take for such a file system.
TEST(CaseIgnoringFs, AnswersAsAFileSystemThatIgnoresCase) {
    fonel::test::ScratchDir d;
    const fs::path dir = d.root / "log";
    fs::create_directory(dir);
    {
        fonel::test::CaseIgnoringFs fs(d.root);
        std::ofstream(dir / "n09.ini") << "a";
        EXPECT_EQ(Text(dir / "N09.INI"), "a") << "a name in other letters reaches the entry";
        EXPECT_LT(::open((dir / "N09.ini").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666), 0);
        EXPECT_EQ(errno, EEXIST) << "made exclusively, the name is taken";
        EXPECT_EQ(Names(dir), std::set<std::string>{"n09.ini"}) << "listed once";
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat((dir / "n09.ini").c_str(), &a), 0);
        ASSERT_EQ(::stat((dir / "N09.ini").c_str(), &b), 0);
        EXPECT_NE(a.st_ino, b.st_ino) << "each spelling has an inode number of its own";
        std::error_code ec;
        EXPECT_FALSE(fs::equivalent(dir / "n09.ini", dir / "N09.ini", ec));
        ASSERT_EQ(::rename((dir / "n09.ini").c_str(), (dir / "N09.ini").c_str()), 0);
        EXPECT_EQ(Names(dir), std::set<std::string>{"N09.ini"}) << "renamed onto itself in other letters";
        std::ofstream(dir / "x") << "b";
        ASSERT_EQ(::rename((dir / "x").c_str(), (dir / "n09.INI").c_str()), 0);
        EXPECT_EQ(Names(dir), std::set<std::string>{"N09.ini"}) << "renamed onto another entry: its letters";
        EXPECT_EQ(Text(dir / "N09.ini"), "b");
        fs::create_directory(dir / "Sub", ec);
        EXPECT_FALSE(fs::create_directory(dir / "SUB", ec)) << "a folder of that name is there";
    }
    EXPECT_FALSE(fs::exists(dir / "n09.ini")) << "gone with the stand-in";
}

TEST(StoreSpellings, OnAFileSystemThatIgnoresCaseEverySongStays) {
    fonel::test::ScratchDir d;
    fonel::test::CaseIgnoringFs fs(d.root);
    KeepsEverySong(d.root);
}

TEST(StoreSpellings, OnAFatImageEverySongStays) {
    fonel::test::ScratchDir d;
    fonel::test::FatImage fat(d.root);
    if (fat.root.empty()) GTEST_SKIP() << "no FAT file system through FUSE here: " << fat.why;
    KeepsEverySong(fat.root / "store");
}

TEST(StoreSpellings, OnAFileSystemThatFoldsMoreLettersANameItGivesAnotherSongIsTaken) {
    fonel::test::ScratchDir d;
    fonel::test::CaseIgnoringFs fs(d.root, fonel::test::CaseIgnoringFs::Folds::Wide);
    KeepsSongsTheFileSystemFoldsAlike(d.root);
}

TEST(StoreSpellings, OnAnExFatImageANameItGivesAnotherSongIsTaken) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    KeepsSongsTheFileSystemFoldsAlike(exfat.root / "store");
}

// A move to another spelling whose second rename fails puts the entry back
// under its old name: the song stays listed, and nothing is left at the
// move's temporary name.
TEST(StoreSpellings, AMoveWhoseSecondStepFailsPutsTheSongBack) {
    fonel::test::ScratchDir d;
    const fs::path log = d.root / "log";
    Save(d.root, u"n04", kMelodyA);
    Save(d.root, u"n03", kMelodyB);
    {
        fonel::test::CaseIgnoringFs fs(d.root, fonel::test::CaseIgnoringFs::Folds::Ascii, "N04.ini");
        ScriptedPrompt prompt;
        EXPECT_EQ(SongStore(d.root).RetitleSong(u"n04", u"N04", By(u"new"), false, prompt, log / "n04.ini"),
                  StoreOutcome::Failed);
        EXPECT_EQ(Names(log), (std::set<std::string>{"n04.ini", "n03.ini"}));
        EXPECT_EQ(Listed(d.root),
                  (std::map<std::u16string, std::u16string>{{u"n04", std::u16string(kMelodyA)},
                                                            {u"n03", std::u16string(kMelodyB)}}));
    }
    // Once the file system lets it, the retitle goes through.
    fonel::test::CaseIgnoringFs fs(d.root);
    ScriptedPrompt prompt;
    EXPECT_EQ(SongStore(d.root).RetitleSong(u"n04", u"N04", By(u"new"), false, prompt, log / "n04.ini"),
              StoreOutcome::Done);
    EXPECT_EQ(Names(log), (std::set<std::string>{"N04.ini", "n03.ini"}));
}

namespace {

// A start over the store at root, as the program's runs it: the sweep of
// "log", then the saves it found cut short brought in line.
LogSweep Start(const fs::path& root) {
    const SongStore store(root);
    const std::int64_t started = WallClockNs();
    const LogSweep swept = store.SweepLog(started);
    for (const fs::path& song : swept.cutShort)
        store.RepairKeyTexts(song, TypeA(), DefaultFamilyTextMaker(), started);
    return swept;
}

// Every file of the songs under root ("log/...", "Text/..."), and its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const char* folder : {"log", "Text"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = Text(it->path());
    }
    return out;
}

// Songs by their names as the store tells names apart: ASCII letter case
// is one name.
std::map<std::u16string, std::u16string> AsTheStoreTellsNames(
    const std::map<std::u16string, std::u16string>& songs) {
    std::map<std::u16string, std::u16string> out;
    for (const auto& [listed, music] : songs) {
        std::u16string name = listed;
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        EXPECT_TRUE(out.emplace(name, music).second) << ToUtf8(name) << " is two songs";
    }
    return out;
}

bool Same(const PutBack& a, const PutBack& b) {
    return a.file == b.file && a.song == b.song && a.now == b.now;
}
bool Same(const LeftAtMove& a, const LeftAtMove& b) {
    return a.file == b.file && a.song == b.song && a.freeName == b.freeName && a.marked == b.marked;
}
template <class T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return Same(x, y); });
}
template <class T>
std::string Shown(const std::vector<T>& v) {
    std::string out;
    for (const T& x : v) {
        out += " {" + ToUtf8(x.file) + " " + ToUtf8(x.song) + " ";
        if constexpr (std::is_same_v<T, PutBack>)
            out += ToUtf8(x.now) + "}";
        else
            out += ToUtf8(x.freeName) + (x.marked ? " marked}" : "}");
    }
    return out;
}

// What the version before this one left on an exFAT stick (song files at
// "<new name>.ini.move" with no mark, which no listing shows as songs),
// beside what else a store may hold, on a file system that folds letters
// beyond ASCII alike (foldsWide: exFAT) or not. A song file at such a name
// that no mark names gets the name of the song it holds where that name is
// free there, once, and is listed from then on; one whose song's name is
// taken is named at every start with a name no entry answers for, which,
// given by hand, lists it too. One a mark names (the program's own move,
// cut short) stays for its mark and is said to be that. No other file
// changes, and no song is lost.
// A song file holding 「ａｂｃ」 (CP932, as a save writes it).
constexpr std::string_view kWideAbcSong =
    "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x82\x81\x82\x82\x82\x83\r\nMusic=B\x92\x86\x83V \r\n";

void SongsLeftAtMoveNamesComeBack(const fs::path& scratch, bool foldsWide) {
    const std::map<std::u16string, std::u16string> earlier = {{u"ＡＢＣ", u"D中レ "}, {u"Δ曲", u"F中フ "},
                                                              {u"É～", u"G中ソ "},    {u"a1", u"C中ド "},
                                                              {u"b1", u"E中ミ "},     {u"c1", u"A中ラ "}};
    const std::vector<PutBack> allThree = {{u"é～.ini.move", u"c1", u"c1.ini"},
                                           {u"δ曲.ini.move", u"b1", u"b1.ini"},
                                           {u"ａｂｃ.ini.move", u"a1", u"a1.ini"}};
    // Beside ＡＢＣ, a file holding ａｂｃ is put back where the file system
    // tells the two apart.
    std::vector<PutBack> abcPutBack = allThree;
    std::vector<LeftAtMove> abcLeft;
    if (foldsWide)
        abcLeft.push_back({u"x.ini.move", u"ａｂｃ", u"ａｂｃ(2).ini", false});
    else
        abcPutBack.insert(abcPutBack.begin(), {u"x.ini.move", u"ａｂｃ", u"ａｂｃ.ini"});
    const struct {
        const char* what;
        void (*add)(const fs::path&);                    // beside the earlier version's store
        std::vector<PutBack> putBack;                    // at the first start
        std::vector<LeftAtMove> left;                    // at every start until given their names
        std::map<std::u16string, std::u16string> added;  // the songs listed besides, in the end
    } cases[] = {
        {"every song's name is free", [](const fs::path&) {}, allThree, {}, {}},
        {"a song a1 is stored",
         [](const fs::path& root) { Save(root, u"a1", u"B中シ "); },
         {allThree[0], allThree[1]},
         {{u"ａｂｃ.ini.move", u"a1", u"a1(2).ini", false}},
         {{u"a1", u"B中シ "}, {u"a1(2)", u"C中ド "}}},
        {"a song file at a move's name holds ａｂｃ beside ＡＢＣ",
         [](const fs::path& root) {
             fonel::test::WriteStoredFiles(root, {{"log/x.ini.move", kWideAbcSong}});
         },
         abcPutBack,
         abcLeft,
         {{foldsWide ? u"ａｂｃ(2)" : u"ａｂｃ", u"B中シ "}}},
        {"a save's move to N07 cut short beside a song n07",
         [](const fs::path& root) {
             Save(root, u"n07", u"B中シ ");
             const fs::path log = root / "log";
             fonel::test::WriteStoredFiles(
                 root, {{"log/N07.ini.move",
                         "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=N07\r\nMusic=C\x92\x86\x83h \r\n"}});
             SaveMark m;
             m.drops = log / "n07.ini";
             int error = 0;
             ASSERT_TRUE(WriteSaveMark(log / "N07.ini", m, error));
         },
         allThree,
         {{u"N07.ini.move", u"N07", u"N07(2).ini", true}},
         {{u"n07", u"B中シ "}, {u"N07(2)", u"C中ド "}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = scratch / ("store" + std::to_string(++n)), log = root / "log";
        fonel::test::WriteRetitlesLeftAtMoveNames(root);
        c.add(root);
        std::map<std::u16string, std::u16string> songs = earlier;
        for (const auto& [name, music] : c.added) songs[name] = music;
        // What is listed while the ones left are not back.
        std::map<std::u16string, std::u16string> listed = songs;
        for (const LeftAtMove& l : c.left) listed.erase(l.freeName.substr(0, l.freeName.size() - 4));
        // Every file but those at a move's name stays as it is.
        std::map<std::string, std::string> files = Files(root), moved;
        for (const PutBack& p : c.putBack) {
            moved["log/" + ToUtf8(p.now)] = files.at("log/" + ToUtf8(p.file));
            files.erase("log/" + ToUtf8(p.file));
        }
        files.merge(moved);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const LogSweep swept = Start(root);
            const std::vector<PutBack> putBack = start == 1 ? c.putBack : std::vector<PutBack>{};
            EXPECT_TRUE(Same(swept.putBack, putBack)) << Shown(swept.putBack);
            EXPECT_TRUE(Same(swept.unmoved, c.left)) << Shown(swept.unmoved);
            EXPECT_TRUE(swept.refused.empty());
            for (const LeftAtMove& l : c.left) {
                struct stat st {};
                const int answered = ::lstat((log / ToUtf8(l.freeName)).c_str(), &st), error = errno;
                EXPECT_TRUE(answered != 0 && error == ENOENT)
                    << "an entry answers for " << ToUtf8(l.freeName);
            }
            EXPECT_EQ(Files(root), files);
            EXPECT_EQ(Listed(root), listed);
        }
        // What the start says of one a mark names, and only of that one, is
        // a change of name that stopped.
        for (const LeftAtMove& l : c.left) {
            const std::u16string said = SweepLeftText({}, {}, {l});
            EXPECT_EQ(said.find(u"途中で止まった") != std::u16string::npos, l.marked) << ToUtf8(said);
            EXPECT_NE(said.find(u"「" + l.file + u"」（曲「" + l.song + u"」）→「" + l.freeName + u"」"),
                      std::u16string::npos)
                << ToUtf8(said);
        }
        // Given the names told, by hand, the songs left are listed, and the
        // next start finds nothing else to do. (The mark of a save cut short
        // acts on the song of its name as the store tells names, in any
        // letter case: where the file system ignores case, that song takes
        // the spelling the mark gives it.)
        for (const LeftAtMove& l : c.left) fs::rename(log / ToUtf8(l.file), log / ToUtf8(l.freeName));
        const LogSweep swept = Start(root);
        EXPECT_TRUE(swept.putBack.empty() && swept.unmoved.empty() && swept.refused.empty());
        EXPECT_EQ(AsTheStoreTellsNames(Listed(root)), AsTheStoreTellsNames(songs));
        for (const std::string& f : Names(log)) EXPECT_TRUE(f.ends_with(".ini")) << f << " is left";
    }
}

}  // namespace

TEST(StoreSpellings, SongFilesLeftAtMoveNamesComeBackUnderFreeNames) {
    fonel::test::ScratchDir d;
    SongsLeftAtMoveNamesComeBack(d.root, false);
}

TEST(StoreSpellings, OnAnExFatImageSongFilesLeftAtMoveNamesComeBackUnderFreeNames) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    SongsLeftAtMoveNamesComeBack(exfat.root, true);
}

// What the version before this one stored on an ordinary file system, which
// keeps names that differ only in letters beyond ASCII apart (ＡＢＣ and
// ａｂｃ are two songs there): each is still listed, opened, saved into its
// own file, and is a name taken by its own song.
TEST(StoreSpellings, SongsAnEarlierVersionKeptApartByWideLettersStayApart) {
    fonel::test::ScratchDir d;
    fonel::test::WriteWideLetterCasesStored(d.root);
    const fs::path log = d.root / "log";
    const std::set<std::string> files = Names(log);
    std::map<std::u16string, std::u16string> songs = {{u"ＡＢＣ", u"C中ド "}, {u"ａｂｃ", u"D中レ "},
                                                      {u"Δ曲", u"E中ミ "},    {u"δ曲", u"F中フ "},
                                                      {u"É～", u"G中ソ "},    {u"é～", u"A中ラ "}};
    EXPECT_EQ(Listed(d.root), songs);
    const SongStore store(d.root);
    for (auto& [name, music] : songs) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(store.ListedName(name), name);
        EXPECT_EQ(store.LoadMusic(name), music);
        music += u"B中シ ";
        EXPECT_TRUE(store.SaveSong(name, u"1", By(u"new"), music, TypeA(), DefaultFamilyTextMaker()).ok());
    }
    EXPECT_EQ(Names(log), files) << "each saved into its own file";
    EXPECT_EQ(Listed(d.root), songs);
    const struct {
        const char16_t *from, *to;
    } taken[] = {{u"ＡＢＣ", u"ａｂｃ"}, {u"δ曲", u"Δ曲"}, {u"é～", u"É～"}};
    for (const auto& t : taken) {
        SCOPED_TRACE(ToUtf8(t.from) + " to " + ToUtf8(t.to));
        ScriptedPrompt prompt;
        EXPECT_EQ(store.RetitleSong(t.from, t.to, By(u"new"), false, prompt), StoreOutcome::Declined);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, kMsgNameExists);
        EXPECT_EQ(store.AddSong(t.to, By(u"new"), prompt), StoreOutcome::Declined);
        ASSERT_EQ(prompt.asked.size(), 2u);
        EXPECT_EQ(prompt.asked[1].text, OverwriteQuestion(t.to));
    }
    EXPECT_EQ(Names(log), files);
    EXPECT_EQ(Listed(d.root), songs);
}

namespace {

// Two songs whose names a file system that folds letters keeps apart by its
// own table, which is not the C library's: exFAT keeps µ (U+00B5) apart
// from μ and Μ, and ı apart from I, which the C library folds alike. typed
// is a name the file system gives folded's file (μ's.ini to Μ's.ini).
struct TableCase {
    const char16_t *kept, *folded, *typed;
};
constexpr TableCase kTableCases[] = {{u"µ's", u"μ's", u"Μ's"}, {u"KIŞ", u"kış", u"KıŞ"}};

// A song file in the encoding its name needs: CP932 where it can hold the
// name (μ's), else UTF-8 as a hand-over leaves it (µ's, kış).
void Store(const fs::path& root, std::u16string_view name, std::u16string_view melody) {
    if (Cp932Unfit(name).empty())
        Save(root, name, melody);
    else
        SaveUtf8(root, name, melody);
}

std::map<std::string, std::string> FilesIn(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& n : Names(dir)) out[n] = Text(dir / n);
    return out;
}

}  // namespace

// On an exFAT image, in both orders of creation: the song a name denotes is
// the one whose file the file system gives that name. A new song of that
// name asks about that song, saying why; a retitle of another song onto it
// is refused naming that song; the song itself takes it as a change of
// letter case; and a song the file system keeps apart is never touched,
// not even by a Yes. The same store is asked throughout, so what it knows
// of the folder after a change is checked with it.
TEST(StoreSpellings, OnAnExFatImageTheSongANameDenotesIsTheOneTheFileSystemGivesIt) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    int n = 0;
    for (const TableCase& c : kTableCases)
        for (const bool keptFirst : {true, false}) {
            SCOPED_TRACE(ToUtf8(c.typed) + (keptFirst ? ", " + ToUtf8(c.kept) + " made first"
                                                      : ", " + ToUtf8(c.folded) + " made first"));
            const fs::path root = exfat.root / ("store" + std::to_string(n++)), log = root / "log";
            for (const char16_t* name :
                 keptFirst ? std::array{c.kept, c.folded} : std::array{c.folded, c.kept})
                Store(root, name, name == c.kept ? kMelodyA : kMelodyB);
            SaveUtf8(root, u"a1", kMelodyC);  // a file that can hold every name
            const std::string keptFile = ToUtf8(c.kept) + ".ini", keptBytes = Text(log / keptFile);
            const SongStore store(root);
            store.ScanRows();
            ScriptedPrompt prompt;
            prompt.answers = {PromptAnswer::No};
            EXPECT_EQ(store.AddSong(c.typed, By(u"new"), prompt), StoreOutcome::Declined);
            EXPECT_EQ(store.RetitleSong(u"a1", c.typed, By(u"new"), false, prompt), StoreOutcome::Declined);
            EXPECT_EQ(store.RetitleSong(c.kept, c.typed, By(u"new"), false, prompt), StoreOutcome::Declined);
            std::vector<std::u16string> asked;
            for (const auto& a : prompt.asked) asked.push_back(a.text);
            EXPECT_EQ(asked, (std::vector<std::u16string>{OverwriteQuestion(c.folded, c.typed, true),
                                                          NameTakenText(c.typed, c.folded),
                                                          NameTakenText(c.typed, c.folded)}));
            EXPECT_EQ(Names(log), (std::set<std::string>{keptFile, ToUtf8(c.folded) + ".ini", "a1.ini"}));

            prompt.asked.clear();
            EXPECT_EQ(store.RetitleSong(c.folded, c.typed, By(u"new"), false, prompt), StoreOutcome::Done)
                << ToUtf8(store.LastError());
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_EQ(Listed(root),
                      (std::map<std::u16string, std::u16string>{{c.kept, std::u16string(kMelodyA)},
                                                                {c.typed, std::u16string(kMelodyB)},
                                                                {u"a1", std::u16string(kMelodyC)}}));
            // The old spelling now opens the retitled song: a new song of
            // it asks about that song, as listed, and Yes replaces it alone.
            prompt.answers = {PromptAnswer::Yes};
            EXPECT_EQ(store.AddSong(c.folded, By(u"newer"), prompt), StoreOutcome::Done)
                << ToUtf8(store.LastError());
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, OverwriteQuestion(c.typed, c.folded, true));
            EXPECT_EQ(Names(log), (std::set<std::string>{keptFile, ToUtf8(c.folded) + ".ini", "a1.ini"}));
            EXPECT_EQ(Kashu(root, c.folded), u"newer");
            EXPECT_EQ(Text(log / keptFile), keptBytes) << "the song the question did not name";
        }
}

namespace {

std::int64_t TimeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

}  // namespace

// Two copies of one song file alike in bytes and size, in time too or
// not, named 「µ's」 and 「μ's」: the file system gives 「Μ's」 the second,
// and the name itself tells which (a time set through it shows in that
// copy alone, and is put back). 「Μ's」 is that song's: a new song asks
// about it, a retitle of another song onto it is refused naming it, and it
// takes the name as a change of letter case; the other copy is never
// touched, its time included.
TEST(StoreSpellings, OnAnExFatImageCopiesAlikeInBytesAndTimeAreToldApartByTheName) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    for (const bool sameTime : {true, false}) {
        SCOPED_TRACE(sameTime ? "alike in bytes and time" : "alike in bytes only");
        const fs::path root = exfat.root / (sameTime ? "same" : "apart"), log = root / "log";
        Save(root, u"a1", kMelodyC);
        for (const char* name : {"µ's.ini", "μ's.ini"})
            std::ofstream(log / name, std::ios::binary) << "[曲情報]\r\nMusic=" << ToUtf8(kMelodyA) << "\r\n";
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}},
                              later[2] = {{1700000100, 0}, {1700000100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (log / "µ's.ini").c_str(), times, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, (log / "μ's.ini").c_str(), sameTime ? times : later, 0), 0);
        const std::string microBytes = Text(log / "µ's.ini");
        const SongStore store(root);
        ScriptedPrompt prompt;
        prompt.answers = {PromptAnswer::No};
        EXPECT_FALSE(store.Unclear(u"Μ's"));
        EXPECT_EQ(store.ListedName(u"Μ's"), u"μ's");
        EXPECT_EQ(TimeOf(log / "μ's.ini"), sameTime ? 1700000000 : 1700000100) << "its time is put back";
        EXPECT_EQ(store.AddSong(u"Μ's", By(u"new"), prompt), StoreOutcome::Declined);
        EXPECT_EQ(store.RetitleSong(u"a1", u"Μ's", By(u"new"), false, prompt), StoreOutcome::Declined);
        std::vector<std::u16string> asked;
        for (const auto& a : prompt.asked) asked.push_back(a.text);
        EXPECT_EQ(asked, (std::vector<std::u16string>{OverwriteQuestion(u"μ's", u"Μ's", true),
                                                      NameTakenText(u"Μ's", u"μ's")}));
        prompt.asked.clear();
        EXPECT_EQ(store.RetitleSong(u"μ's", u"Μ's", By(u"new"), false, prompt), StoreOutcome::Done)
            << ToUtf8(store.LastError());
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_EQ(Names(log), (std::set<std::string>{"a1.ini", "µ's.ini", "Μ's.ini"}));
        EXPECT_EQ(Text(log / "µ's.ini"), microBytes);
        EXPECT_EQ(TimeOf(log / "µ's.ini"), 1700000000);
    }
}

// Where the file system cannot say which of two files alike in bytes and
// time a name opens (a time cannot be set on them: another user's files),
// every operation under that name refuses, saying so, and changes nothing.
// Where it can, the song takes the name in other letters as its own.
TEST(StoreSpellings, ANameNoEntryCanBeToldForIsRefused) {
    for (const bool timesSet : {false, true}) {
        SCOPED_TRACE(timesSet ? "times can be set" : "times cannot be set");
        fonel::test::ScratchDir d;
        const fs::path root = d.root / "store", log = root / "log";
        Save(root, u"a1", kMelodyC);
        Save(root, u"ＡＢＣ", kMelodyA);
        ASSERT_TRUE(fonel::test::CopyKeepingTime(log / "ＡＢＣ.ini", log / "ＡＢＣ控え.ini"));
        const std::map<std::string, std::string> before = FilesIn(log);
        const fonel::test::CaseIgnoringFs folding(root, fonel::test::CaseIgnoringFs::Folds::Wide, {},
                                                  !timesSet);
        const SongStore store(root);
        ScriptedPrompt prompt;
        prompt.answers = {PromptAnswer::Yes};
        EXPECT_EQ(store.Unclear(u"ａｂｃ"), !timesSet);
        if (timesSet) {
            EXPECT_EQ(store.RetitleSong(u"ＡＢＣ", u"ａｂｃ", By(u"new"), false, prompt), StoreOutcome::Done);
            EXPECT_EQ(Names(log), (std::set<std::string>{"a1.ini", "ａｂｃ.ini", "ＡＢＣ控え.ini"}));
            continue;
        }
        const std::u16string why =
            u"曲を置いているフォルダでは「ａｂｃ」がほかの曲と同じ名前になりますが、どの曲と同じになるのかを"
            u"確かめられないため、何も変更していません。別の曲名を付けて下さい。";
        EXPECT_EQ(store.AddSong(u"ａｂｃ", By(u"new"), prompt), StoreOutcome::Failed);
        EXPECT_EQ(store.LastError(), why);
        EXPECT_EQ(store.RetitleSong(u"a1", u"ａｂｃ", By(u"new"), false, prompt), StoreOutcome::Failed);
        EXPECT_EQ(store.LastError(), why);
        EXPECT_EQ(store.RetitleSong(u"ＡＢＣ", u"ａｂｃ", By(u"new"), false, prompt), StoreOutcome::Failed);
        EXPECT_EQ(store.LastError(), why);
        const SaveResult saved =
            store.SaveSong(u"ａｂｃ", u"1", By(u"new"), kMelodyB, TypeA(), DefaultFamilyTextMaker());
        EXPECT_FALSE(saved.songWritten);
        EXPECT_EQ(saved.why, why);
        EXPECT_FALSE(store.DeleteSong(u"ａｂｃ"));
        EXPECT_TRUE(prompt.asked.empty()) << "nothing asked about a song it cannot name";
        EXPECT_EQ(FilesIn(log), before) << "nothing changed";
    }
}

// A name in other ASCII letters than a listed song's is settled by that
// song's entry alone: the file system is asked about the folder only for a
// name it folds beyond ASCII, once, and what it said is kept through the
// store's own saves; a change someone else makes has it asked again.
TEST(StoreSpellings, OnAnExFatImageAFoldedNameIsAskedOfItsEntryAloneAndKeptThroughSaves) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path root = exfat.root / "store", log = root / "log";
    for (const char16_t* name : {u"Song", u"ＡＢＣ", u"a1", u"b1"}) Save(root, name, kMelodyA);
    const SongStore store(root);
    store.ScanRows();
    EXPECT_EQ(store.ListedName(u"SONG"), u"Song");
    EXPECT_EQ(store.ListedName(u"song"), u"Song");
    EXPECT_EQ(store.FolderAsks(), 0) << "a name in other ASCII letters";
    EXPECT_EQ(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
    EXPECT_EQ(store.FolderAsks(), 1);
    for (const char16_t* name : {u"a1", u"Song", u"c1"})
        ASSERT_TRUE(store.SaveSong(name, u"1", By(u"new"), kMelodyB, TypeA(), DefaultFamilyTextMaker()).ok());
    ASSERT_TRUE(store.DeleteSong(u"c1"));
    EXPECT_EQ(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
    EXPECT_EQ(store.ListedName(u"SONG"), u"Song");
    EXPECT_EQ(store.FolderAsks(), 1) << "kept through the store's own changes";
    // A change someone else makes (the folder's time, which exFAT keeps to
    // two seconds, set apart from the store's own).
    Save(root, u"b1", kMelodyC);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);
    EXPECT_EQ(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
    EXPECT_EQ(store.FolderAsks(), 2);
}

// A store an early version wrote in CP932 holds 「ﾃｱ」 as ñ.ini (the same
// bytes, C3 B1). On a file system that folds nothing, 「ñ」 is that song's
// because its file has the name's bytes, not because the folder folds
// letters: the words name the song and say no more.
TEST(StoreSpellings, ASongAnEarlyVersionNamedWithTheNamesBytesIsNamedWithoutACaseReason) {
    fonel::test::ScratchDir d;
    const fs::path root = d.root, log = root / "log";
    fs::create_directories(log);
    std::ofstream(log / "\xC3\xB1.ini", std::ios::binary)
        << "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nName=\xC3\xB1\r\nMusic=C\x92\x86\x83h \r\n";
    SaveUtf8(root, u"Ñ", kMelodyB);
    const SongStore store(root);
    ASSERT_EQ(store.ListedName(u"ñ"), u"ﾃｱ");
    ScriptedPrompt prompt;
    prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(store.RetitleSong(u"Ñ", u"ñ", By(u"new"), false, prompt), StoreOutcome::Declined);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"既に同じ曲名が存在します。\n「ﾃｱ」という曲が既にあります。");
    EXPECT_EQ(Names(log), (std::set<std::string>{"\xC3\xB1.ini", "Ñ.ini"}));
}

namespace {

// A folder under image holding 「µ's.ini」 and 「μ's.ini」, which exFAT keeps
// apart, giving 「Μ's.ini」 the second.
fs::path MicroAndMu(const fs::path& image) {
    const fs::path dir = image / "d";
    fs::create_directories(dir);
    std::ofstream(dir / "µ's.ini") << "micro";
    std::ofstream(dir / "μ's.ini") << "mu";
    return dir;
}

}  // namespace

// What the file system gives a name, told by the file system: the entry
// whose bytes (a file) or, where two folders hold the same, whose inside
// (a file made in it for a moment) the name opens.
TEST(StoreSpellings, OnAnExFatImageTheEntryANameOpensIsToldByTheFileSystem) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path dir = MicroAndMu(exfat.root);
    // Two empty folders of one time, which look alike in all but their entry.
    fs::create_directory(dir / "µ's");
    fs::create_directory(dir / "μ's");
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const char* f : {"µ's", "μ's"}) ASSERT_EQ(::utimensat(AT_FDCWD, (dir / f).c_str(), times, 0), 0);
    const struct {
        const char* name;
        GivenEntry::Is is;
        const char* entry;
    } cases[] = {
        {"μ's.ini", GivenEntry::Is::Own, "μ's.ini"}, {"Μ's.ini", GivenEntry::Is::Other, "μ's.ini"},
        {"µ's.ini", GivenEntry::Is::Own, "µ's.ini"}, {"Μ's", GivenEntry::Is::Other, "μ's"},
        {"Mu.ini", GivenEntry::Is::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GivenEntry g = EntryGiven(dir / c.name);
        EXPECT_EQ(g.is, c.is);
        EXPECT_EQ(g.entry, *c.entry ? dir / c.entry : fs::path());
    }
    EXPECT_EQ(OneEntry(dir / "µ's.ini", dir / "Μ's.ini"), false);
    EXPECT_EQ(OneEntry(dir / "μ's.ini", dir / "Μ's.ini"), true);
    EXPECT_TRUE(Names(dir / "µ's").empty() && Names(dir / "μ's").empty()) << "nothing left in them";
}

// A move onto a name the file system gives another entry never begins: a
// kill between a move's two renames would leave the song at "<to>.move",
// where no listing shows it. The same move of the entry the name is given
// to is a change of letter case.
TEST(StoreSpellings, OnAnExFatImageAMoveOntoAnotherEntrysNameNeverBegins) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path dir = MicroAndMu(exfat.root);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_MOVE | IN_CREATE | IN_DELETE), 0);
    int error = 0;
    EXPECT_FALSE(MoveEntry(dir / "µ's.ini", dir / "Μ's.ini", &error));
    EXPECT_EQ(error, EEXIST);
    alignas(struct inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the entry left its name on the way";
    ::close(watch);
    EXPECT_TRUE(MoveEntry(dir / "μ's.ini", dir / "Μ's.ini", &error));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"µ's.ini", "Μ's.ini"}));
    EXPECT_EQ(Text(dir / "µ's.ini"), "micro");
}

// Every error a move or a save can meet is said in Japanese first.
TEST(StoreSpellings, EveryErrorAMoveOrSaveMeetsIsSaidInJapanese) {
    for (const int e :
         {EEXIST, EIO,     EBUSY,  EXDEV,  ENOTEMPTY, ENOSPC, EDQUOT, EACCES,   EPERM,  EROFS,   ENAMETOOLONG,
          ENOENT, ENOTDIR, EISDIR, EINVAL, ELOOP,     EMLINK, EFBIG,  ENOTCONN, ESTALE, ENOTSUP, 4095}) {
        const std::u16string text = SystemErrorText(e);
        SCOPED_TRACE(ToUtf8(text));
        ASSERT_FALSE(text.empty());
        EXPECT_GT(text.front(), u'\x7f') << "a reason in the program's language leads";
    }
}

// The words of the refusals, questions and notices about names a folder
// folds, held as sentences (the other tests build them with the functions
// that say them).
TEST(StoreSpellings, TheWordsAboutFoldedNamesAreTheseSentences) {
    const LeftAtMove marked{u"N07.ini.move", u"n07", u"n07(2).ini", true},
        unmarked{u"ａｂｃ.ini.move", u"a1", u"a1.ini", false};
    const struct {
        std::u16string said, want;
    } cases[] = {
        {NameTakenText(u"ａｂｃ", u"ＡＢＣ"),
         u"既に同じ曲名が存在します。\n曲を置いているフォルダは大文字と小文字を区別しないため、「ａｂｃ」は「"
         u"ＡＢＣ」と"
         u"同じ名前になります。"},
        {NameTakenText(u"ñ", u"ﾃｱ", false), u"既に同じ曲名が存在します。\n「ﾃｱ」という曲が既にあります。"},
        {NameTakenText(u"SONG", u"Song"), u"既に同じ曲名が存在します。"},
        {OverwriteQuestion(u"ＡＢＣ", u"ａｂｃ", true),
         u"「ＡＢＣ」が既に存在します。上書きしてよろしいですか？\n曲を置いているフォルダは大文字と小文字を区"
         u"別しないため、"
         u"「ａｂｃ」は「ＡＢＣ」と同じ名前になります。"},
        {OverwriteQuestion(u"～x", u"〜x", false), u"「～x」が既に存在します。上書きしてよろしいですか？"},
        {NameUnclearText(u"Μ's"),
         u"曲を置いているフォルダでは「Μ'"
         u"s」がほかの曲と同じ名前になりますが、どの曲と同じになるのかを確かめられない"
         u"ため、何も変更していません。別の曲名を付けて下さい。"},
        {SweepLeftText({}, {}, {marked}),
         u"次のファイルは、Fonel "
         u"が曲のファイルの名前を付け替える途中で止まった曲のファイルです。名前を付け直せなかった"
         u"ため、log "
         u"フォルダにそのまま残してあります（起動のたびに付け直しを試みます）。曲を表示するには、ファイルの"
         u"名前を「→」の後の名前に変えて下さい（この log "
         u"フォルダで、ほかの曲のファイルと同じ名前とみなされない名前"
         u"です。名前の最後の .move "
         u"を取るだけでは、ほかの曲のファイルと同じ名前とみなされて、その曲が消えることが"
         u"あります）。\r\n「N07.ini.move」（曲「n07」）→「n07(2).ini」"},
        {SweepLeftText({}, {}, {unmarked}),
         u"次のファイルは曲のファイルですが、名前が .move "
         u"で終わるため、ミュージックボックスに表示していません。log "
         u"フォルダにそのまま残してあります。曲を表示するには、ファイルの名前を「→」の後の名前に変えて下さい"
         u"（この log "
         u"フォルダで、ほかの曲のファイルと同じ名前とみなされない名前です。名前の最後の .move "
         u"を取るだけでは、ほかの曲"
         u"のファイルと同じ名前とみなされて、その曲が消えることがあります）。\r\n「ａｂｃ.ini."
         u"move」（曲「a1」）→"
         u"「a1.ini」"},
        {PutBackText({{u"a1.ini.move", u"a1", u"a1.ini"}}),
         u"次の曲のファイルは、名前が .move "
         u"で終わっていたため、ミュージックボックスに表示していませんでした。ファイル"
         u"の中の曲名に合わせて名前を変え、表示しました（この log "
         u"フォルダで、ほかの曲のファイルと同じ名前とみなされ"
         u"ない名前です）。\r\n「a1.ini.move」（曲「a1」）→「a1.ini」"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.said), ToUtf8(c.want));
    // The reason before the system's own words, for every error a move or
    // a save meets.
    const struct {
        int error;
        std::u16string_view word;
    } errors[] = {
        {EEXIST, u"同じ名前のファイルかフォルダが既にあります"},
        {EIO, u"装置の読み書きでエラーが起きました"},
        {EBUSY, u"使用中です"},
        {EXDEV, u"別の装置へは移せません"},
        {ENOTEMPTY, u"フォルダが空ではありません"},
        {EINVAL, u"この名前はこの場所では使えません"},
        {ELOOP, u"リンクをたどれません"},
        {ENOTCONN, u"装置が取り外されたか、つながっていません"},
        {ENOSPC, u"ディスクに空きがありません"},
        {EACCES, u"書き込みの権限がありません"},
        {ENOTSUP, u"この装置ではできない操作です"},
        {4095, u"システムのエラーが起きました"},
    };
    for (const auto& e : errors) {
        const std::u16string text = SystemErrorText(e.error);
        EXPECT_EQ(ToUtf8(text.substr(0, e.word.size() + 1)), ToUtf8(std::u16string(e.word) + u"（"))
            << "errno " << e.error;
    }
}

// Marks an operation cut short may have left naming a song file by a name
// the file system gives another song's (a save of 「Μ's」 that took 「µ's」
// for its own other spelling, a retitle of 「a1」 onto 「Μ's」 beside 「μ's」):
// a start finishes neither on that account. No song file and no key text
// changes; the save's mark is named, the retitle, which never began, goes.
TEST(StoreSpellings, OnAnExFatImageAMarkNamingAnotherSongsNameChangesNothing) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path root = exfat.root / "store", log = root / "log";
    SaveUtf8(root, u"µ's", kMelodyA);
    Save(root, u"µ's", kMelodyA);  // with its key texts
    Save(root, u"μ's", kMelodyB);
    Save(root, u"a1", kMelodyC);
    int error = 0;
    SaveMark save;
    save.replaces = true;
    save.drops = log / "µ's.ini";
    ASSERT_TRUE(WriteSaveMark(log / "Μ's.ini", save, error));
    ASSERT_TRUE(WriteRetitleMark(
        {log / "a1.ini", log / "Μ's.ini", root / "Text" / "a1", root / "Text" / "Μ's", u"Μ's", By(u"new")},
        error));
    std::map<std::string, std::string> before = Files(root);
    ASSERT_EQ(before.erase("log/Μ's.ini.fonel-retitle"), 1u);
    const LogSweep swept = Start(root);
    EXPECT_EQ(swept.refused, std::vector<std::u16string>{u"Μ's.ini.fonel-keys"});
    const std::map<std::string, std::string> after = Files(root);
    for (const auto& [file, bytes] : before)
        EXPECT_TRUE(after.count(file) && after.at(file) == bytes) << file << " changed";
    for (const auto& [file, bytes] : after) EXPECT_TRUE(before.count(file)) << file << " is new";
}

// What the version before this one left on an exFAT stick by a hand-over
// over a song whose name the stick folds alike: the file listed as 「ＡＢＣ」
// holding Name=ａｂｃ. It is listed as 「ＡＢＣ」, 「ａｂｃ」 is its name on the
// stick, and a hand-over or a save gives it the name it is listed under,
// in its one file.
TEST(StoreSpellings, OnAnExFatImageASongAnEarlierHandOverNamedOtherwiseTakesItsListedName) {
    fonel::test::ScratchDir d;
    fonel::test::ExFatImage exfat(d.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path root = exfat.root / "store", log = root / "log";
    fonel::test::WriteHandedOverUnderAFoldedName(root);
    EXPECT_EQ(Listed(root), (std::map<std::u16string, std::u16string>{{u"ＡＢＣ", u"E中ミ "}}));
    const SongStore store(root);
    EXPECT_EQ(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
    // Handed over again, as a .fnl in log/.
    std::ofstream(log / "ａｂｃ.fnl", std::ios::binary)
        << "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x82\x81\x82\x82\x82\x83\r\nMusic=F\x92\x86\x83t\x83@ \r\n";
    ScriptedPrompt prompt;
    prompt.answers = {PromptAnswer::Yes};
    EXPECT_EQ(CopyDownloadMusic(store, u"ａｂｃ.fnl", prompt), u"ＡＢＣ");
    EXPECT_EQ(Names(log), std::set<std::string>{"ＡＢＣ.ini"});
    EXPECT_EQ(IniFile::ReadValue(log / "ＡＢＣ.ini", kSongSection, u"Name"), u"ＡＢＣ");
    EXPECT_EQ(Listed(root), (std::map<std::u16string, std::u16string>{{u"ＡＢＣ", u"F中ファ "}}));
}
