// The song store on a file system that ignores letter case and gives each
// spelling of a name an inode number of its own (FAT through FUSE, CIFS
// without the server's inode numbers): two spellings of one song are one
// file there, so a save over another spelling, a change of letter case and
// a new song over a song in other letters keep exactly one song, with its
// melody. Run on the test support's stand-in for such a file system, and on
// a FAT image through FUSE where the machine can mount one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "songstore/SongStore.h"
#include "songstore/StoreMarks.h"
#include "support/CaseIgnoringFs.h"
#include "support/EarlierStores.h"
#include "support/FatImage.h"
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
        EXPECT_EQ(prompt.asked[0].text, OverwriteQuestion(c.other));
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
void SongsLeftAtMoveNamesComeBack(const fs::path& scratch, bool foldsWide) {
    // A song file holding 「ａｂｃ」 (CP932, as a save writes it).
    const std::string_view wideAbc =
        "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x82\x81\x82\x82\x82\x83\r\nMusic=B\x92\x86\x83V \r\n";
    const std::map<std::u16string, std::u16string> earlier = {{u"ＡＢＣ", u"D中レ "}, {u"Δ曲", u"F中フ "},
                                                              {u"É～", u"G中ソ "},    {u"a1", u"C中ド "},
                                                              {u"b1", u"E中ミ "},     {u"c1", u"A中ラ "}};
    const std::vector<PutBack> allThree = {{u"é～.ini.move", u"c1", u"c1.ini"},
                                           {u"δ曲.ini.move", u"b1", u"b1.ini"},
                                           {u"ａｂｃ.ini.move", u"a1", u"a1.ini"}};
    const struct {
        const char* what;
        std::function<void(const fs::path&)> add;        // beside the earlier version's store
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
         [&](const fs::path& root) {
             fonel::test::WriteStoredFiles(root, {{"log/x.ini.move", wideAbc}});
         },
         foldsWide ? allThree
                   : std::vector<PutBack>{{u"x.ini.move", u"ａｂｃ", u"ａｂｃ.ini"},
                                          allThree[0],
                                          allThree[1],
                                          allThree[2]},
         foldsWide ? std::vector<LeftAtMove>{{u"x.ini.move", u"ａｂｃ", u"ａｂｃ(2).ini", false}}
                   : std::vector<LeftAtMove>{},
         {{foldsWide ? u"ａｂｃ(2)" : u"ａｂｃ", u"B中シ "}}},
        {"a save's move to N07 cut short beside a song n07",
         [&](const fs::path& root) {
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
