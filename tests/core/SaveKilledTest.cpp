// A save killed at any of its file-changing system calls: every key-text
// file holds its old or its new text (never a torn or empty one), the song
// file its old or its new melody, and the next start brings the key texts
// in line with the song file. The save runs in a child process whose
// file-changing calls each wait for this one; the child is killed as it
// enters its Nth, for N = 1, 2, ... until a save runs through.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "songstore/StoreMarks.h"
#include "support/CaseIgnoringFs.h"
#include "support/FatImage.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"
#include "support/WatchedChild.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-killed-") {}
    explicit TempDir(const fs::path& base) : fonel::test::ScratchDir("fonel-killed-", base) {}
};

#if defined(__x86_64__)

// System calls that change a file or a folder.
const std::vector<int> kFileChangingCalls = {
    SYS_open,      SYS_openat,   SYS_creat,     SYS_write,    SYS_pwrite64,  SYS_writev,    SYS_pwritev,
    SYS_rename,    SYS_renameat, SYS_renameat2, SYS_unlink,   SYS_unlinkat,  SYS_mkdir,     SYS_mkdirat,
    SYS_rmdir,     SYS_chmod,    SYS_fchmod,    SYS_fchmodat, SYS_truncate,  SYS_ftruncate, SYS_fsync,
    SYS_fdatasync, SYS_link,     SYS_linkat,    SYS_symlink,  SYS_symlinkat, SYS_mknod,     SYS_mknodat};

bool ChangesFiles(const fonel::test::ChildCall& c) {
    constexpr std::uint64_t kWrites = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
    if (c.nr == SYS_open) return (c.args[1] & kWrites) != 0;
    if (c.nr == SYS_openat) return (c.args[2] & kWrites) != 0;
    return true;
}

enum class Outcome { Finished, Killed, NotWatched };

// Runs work in a child process and kills it (SIGKILL) as it enters its
// killAt-th file-changing system call, counted over all its threads. A
// system that cannot stop the child at its calls fails the test, saying why.
Outcome RunKilledAt(int killAt, const std::function<void()>& work) {
    fonel::test::WatchedChild child(kFileChangingCalls);
    if (const std::string why = child.Start(work); !why.empty()) {
        ADD_FAILURE() << "the child's system calls cannot be stopped here (" << why << ")";
        return Outcome::NotWatched;
    }
    int calls = 0;
    while (const auto call = child.Next()) {
        if (ChangesFiles(*call) && ++calls == killAt) {
            child.Kill();  // before the call runs
            return Outcome::Killed;
        }
        child.Let(*call);
    }
    EXPECT_TRUE(WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0)
        << "the child ended with status " << child.Status();
    return Outcome::Finished;
}

// Runs op in a child process whose failAt-th removal (unlink, unlinkat,
// rmdir) does not run and fails with error; op's answer. None when the child
// made fewer removals (or could not be watched: then the test has failed).
std::optional<bool> RunWithRemovalFailingAt(int failAt, int error, const std::function<bool()>& op) {
    fonel::test::WatchedChild child({SYS_unlink, SYS_unlinkat, SYS_rmdir});
    int failed = 0;
    if (const std::string why = child.Start([&] { ::_exit(op() ? 1 : 0); }); !why.empty()) {
        ADD_FAILURE() << "the child's system calls cannot be stopped here (" << why << ")";
        return std::nullopt;
    }
    int calls = 0;
    while (const auto call = child.Next()) {
        if (++calls == failAt) {
            child.Fail(*call, error);
            ++failed;
        } else {
            child.Let(*call);
        }
    }
    EXPECT_TRUE(WIFEXITED(child.Status())) << "the child ended with status " << child.Status();
    if (!failed) return std::nullopt;
    return WEXITSTATUS(child.Status()) == 1;
}

#endif

// The files of a folder by name, with their bytes.
std::map<std::string, Bytes> FilesIn(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out[it->path().filename().string()] = ReadFileBytes(it->path()).value_or(Bytes{});
    return out;
}

// The key texts a whole save of the melody makes.
std::map<std::string, Bytes> KeyTextsOf(std::u16string_view melody, const std::array<bool, 39>& families) {
    TempDir d;
    SongStore store(d.root);
    EXPECT_TRUE(store.SaveSong(u"song", u"1", {}, melody, families, DefaultFamilyTextMaker()).ok());
    return FilesIn(d.root / "Text" / "song");
}

}  // namespace

TEST(SaveKilled, KeyTextsAreOldOrNewAndTheNextStartBringsThemInLine) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    std::array<bool, 39> families{};
    families[0] = true;  // Type-A: key text and macro
    families[1] = true;  // Type-B: key text
    families[4] = true;  // Type-E: key text and both macros
    // The new texts are shorter than the old ones: written over in place, a
    // file would keep the old one's tail.
    const std::u16string oldMelody = u"B.高ソ# F A低ラ C中シ D.中ファ E中ミ C中ド ",
                         newMelody = u"C中ド D中レ ";
    const auto oldTexts = KeyTextsOf(oldMelody, families), newTexts = KeyTextsOf(newMelody, families);
    ASSERT_GE(oldTexts.size(), 5u);
    for (const auto& [file, bytes] : oldTexts) {
        ASSERT_TRUE(newTexts.count(file)) << file;
        ASSERT_NE(newTexts.at(file), bytes) << file << ": the two melodies must give other texts";
    }
    ASSERT_EQ(oldTexts.size(), newTexts.size());

    int killedRuns = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at file-changing call " + std::to_string(killAt));
        TempDir d;
        const fs::path song = d.root / "log" / "song.ini", folder = d.root / "Text" / "song";
        ASSERT_TRUE(SongStore(d.root)
                        .SaveSong(u"song", u"1", {}, oldMelody, families, DefaultFamilyTextMaker())
                        .ok());
        // One key text is missing (removed by the user): the save makes it anew.
        fs::remove(folder / "Type-B.txt");
        const Outcome run = RunKilledAt(killAt, [&] {
            SongStore(d.root).SaveSong(u"song", u"1", {}, newMelody, families, DefaultFamilyTextMaker());
        });
        if (run == Outcome::NotWatched) return;  // failed, saying why
        if (run == Outcome::Finished) break;
        ++killedRuns;

        // What the kill left: each file old or new, whole.
        const std::u16string stored = SongStore(d.root).LoadMusic(u"song");
        ASSERT_TRUE(stored == oldMelody || stored == newMelody) << ToUtf8(stored);
        const auto left = FilesIn(folder);
        for (const auto& [file, bytes] : oldTexts) {
            const bool hadOld = file != "Type-B.txt";
            const auto at = left.find(file);
            if (at == left.end()) {
                EXPECT_FALSE(hadOld) << file << " is gone";
                continue;
            }
            EXPECT_TRUE((hadOld && at->second == bytes) || at->second == newTexts.at(file))
                << file << " is neither old nor new: " << std::string(at->second.begin(), at->second.end());
        }
        for (const auto& [file, bytes] : left)
            EXPECT_TRUE(oldTexts.count(file) || IsTempFileName(file, StoreFolder::SongTexts)) << file;

        // The next start, a while later.
        const std::int64_t nextStart = WallClockNs() + kTempFileSettleNs + 1000000000;
        const SongStore atStart(d.root);
        const LogSweep swept = atStart.SweepLog(nextStart);
        for (const fs::path& cut : swept.cutShort)
            EXPECT_TRUE(atStart.RepairKeyTexts(cut, families, DefaultFamilyTextMaker(), nextStart));
        if (swept.cutShort.empty()) {
            // Killed before the save began: the folder is as it was.
            auto before = oldTexts;
            before.erase("Type-B.txt");
            EXPECT_EQ(FilesIn(folder), before);
        } else {
            EXPECT_EQ(FilesIn(folder), stored == newMelody ? newTexts : oldTexts)
                << "the key texts follow the song file";
        }
        std::set<std::string> log;
        for (const auto& [file, bytes] : FilesIn(d.root / "log")) log.insert(file);
        EXPECT_EQ(log, std::set<std::string>{"song.ini"}) << "no mark or temporary file is left";
        EXPECT_TRUE(SongStore(d.root).SweepLog(nextStart).cutShort.empty());
    }
    // The song file's write alone makes several calls, each key text a few.
    EXPECT_GT(killedRuns, static_cast<int>(oldTexts.size()));
#endif
}

// Delete, Retitle and a save over another song, killed at each of their
// file-changing calls: after the next start every listed song has the key
// texts a whole save of its song file makes, each song has one Text folder
// and no other is left, and the overwrite question comes for a listed song
// only.
namespace {

#if defined(__x86_64__)

std::array<bool, 39> KeyFamilies() {
    std::array<bool, 39> families{};
    families[0] = true;  // Type-A: key text and macro
    families[4] = true;  // Type-E: key text and both macros
    return families;
}

SongHeader HeaderBy(std::u16string kashu) {
    SongHeader h;
    h.Kashu = std::move(kashu);
    h.Tenpo = u"100";
    h.Neiro = u"0";
    return h;
}

// What the next start does with the store, a while after the kill.
void NextStart(const fs::path& root, const std::array<bool, 39>& families) {
    const std::int64_t nextStart = WallClockNs() + kTempFileSettleNs + 1000000000;
    const SongStore atStart(root);
    const LogSweep swept = atStart.SweepLog(nextStart);
    for (const fs::path& cut : swept.cutShort)
        EXPECT_TRUE(atStart.RepairKeyTexts(cut, families, DefaultFamilyTextMaker(), nextStart));
    RemoveStaleTempFiles(root / "Text", StoreFolder::Texts, nextStart);
}

// The decoded names of a folder's entries.
std::multiset<std::u16string> EntriesIn(const fs::path& dir) {
    std::multiset<std::u16string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.insert(DecodeFileName(it->path().filename().string()));
    return out;
}

// Where the stores of a run lie: in the system's temporary folder, the same
// under the test support's stand-in for a file system that ignores letter
// case, or on a FAT image through FUSE.
enum class StoreFs { Plain, IgnoringCase, Fat };

// A name with its letters folded.
std::u16string Folded(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

std::multiset<std::u16string> Folded(const std::multiset<std::u16string>& names) {
    std::multiset<std::u16string> out;
    for (const std::u16string& n : names) out.insert(Folded(n));
    return out;
}

// The store after a start: the listed songs, each with the key texts of
// its song file in its own Text folder (a new song's: none), and nothing
// else in "log" or "Text". On a file system that ignores case a folder
// found in other letters is the song's. keyTexts: whether what the folders
// hold is checked.
std::set<std::u16string> ListedAndInLine(const fs::path& root, const std::array<bool, 39>& families,
                                         StoreFs on = StoreFs::Plain, std::u16string_view newSong = {},
                                         bool keyTexts = true) {
    const bool caseIgnoring = on != StoreFs::Plain;
    static std::map<std::u16string, std::map<std::string, Bytes>> whole;  // by melody
    const SongStore store(root);
    std::set<std::u16string> names;
    std::multiset<std::u16string> files, folders;
    for (std::u16string& name : store.ListSongNames()) {
        for (const std::u16string& other : names)
            EXPECT_FALSE(EqualsNoCase(other, name)) << ToUtf8(name) << ": one row per song";
        const std::u16string melody = store.LoadMusic(name);
        if (!whole.count(melody)) whole[melody] = KeyTextsOf(melody, families);
        if (!keyTexts) {
        } else if (!newSong.empty() && EqualsNoCase(name, newSong)) {
            EXPECT_TRUE(FilesIn(store.TextFolder(name)).empty())
                << ToUtf8(name) << ": a new song has no key texts";
        } else {
            EXPECT_TRUE(FilesIn(store.TextFolder(name)) == whole[melody])
                << ToUtf8(name) << ": its key texts are not those of its song file";
        }
        files.insert(name + u".ini");
        folders.insert(name);
        names.insert(std::move(name));
    }
    EXPECT_EQ(EntriesIn(root / "log"), files) << "one song file per song; no mark or temporary file";
    if (caseIgnoring) {
        EXPECT_EQ(Folded(EntriesIn(root / "Text")), Folded(folders))
            << "one Text folder per song, none of another";
    } else {
        EXPECT_EQ(EntriesIn(root / "Text"), folders) << "one Text folder per song, none of another";
    }
    return names;
}

// A new song of each name asks first exactly when a song of that name (in
// any letter case) is listed. Run last: a name not asked for is made.
void AsksOnlyForListed(const fs::path& root, const std::set<std::u16string>& listed,
                       std::initializer_list<std::u16string_view> names) {
    for (std::u16string_view name : names) {
        const bool isListed =
            std::any_of(listed.begin(), listed.end(), [&](const auto& l) { return EqualsNoCase(l, name); });
        ScriptedPrompt prompt;
        SongStore(root).AddSong(name, HeaderBy(u"x"), prompt);
        EXPECT_EQ(prompt.asked.size(), isListed ? 1u : 0u) << ToUtf8(name);
    }
}

constexpr int kNoFat = -2;

// Runs op killed at its first, second ... file-changing call until it runs
// through, each time in a store prepare made; check looks at the store after
// the next start. Returns how many runs were killed (-1: the child's calls
// cannot be stopped here, and the test has failed saying why; kNoFat: no FAT
// image can be mounted here).
int KilledEverywhere(const std::function<void(const fs::path&)>& prepare,
                     const std::function<void(const fs::path&)>& op,
                     const std::function<void(const fs::path&)>& check, StoreFs on = StoreFs::Plain) {
    TempDir fatDir;
    std::optional<fonel::test::FatImage> fat;
    if (on == StoreFs::Fat) {
        fat.emplace(fatDir.root);
        if (fat->root.empty()) return kNoFat;
    }
    const fs::path base = fat ? fat->root : fs::temp_directory_path();
    int killedRuns = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at file-changing call " + std::to_string(killAt));
        TempDir d(base);
        std::optional<fonel::test::CaseIgnoringFs> ignoringCase;
        if (on == StoreFs::IgnoringCase) ignoringCase.emplace(d.root);
        prepare(d.root);
        if (::testing::Test::HasFatalFailure()) return killedRuns;
        const Outcome run = RunKilledAt(killAt, [&] { op(d.root); });
        if (run == Outcome::NotWatched) return -1;
        NextStart(d.root, KeyFamilies());
        check(d.root);
        if (run == Outcome::Finished) break;
        ++killedRuns;
    }
    return killedRuns;
}

void SaveWhole(const fs::path& root, std::u16string_view name, std::u16string_view melody,
               std::u16string kashu = u"old") {
    ASSERT_TRUE(
        SongStore(root)
            .SaveSong(name, u"1", HeaderBy(std::move(kashu)), melody, KeyFamilies(), DefaultFamilyTextMaker())
            .ok());
}

constexpr std::u16string_view kMelodyA = u"B.高ソ# F A低ラ C中シ D.中ファ E中ミ C中ド ",
                              kMelodyB = u"C中ド D中レ ", kMelodyC = u"E中ミ G中ソ ";

#endif

}  // namespace

TEST(StoreOpKilled, DeleteLeavesTheSongWholeOrGone) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    // A song found in the store under a name longer than a save could
    // write is deleted all the same.
    std::u16string longName(83, u'あ');
    for (const std::u16string& name : {std::u16string(u"n07"), longName}) {
        SCOPED_TRACE(ToUtf8(name));
        const int killed = KilledEverywhere(
            [&](const fs::path& root) {
                SaveWhole(root, u"n07", kMelodyA);
                SaveWhole(root, u"keep", kMelodyB);
                if (name == u"n07") return;
                fs::rename(root / "log" / "n07.ini", root / "log" / (ToUtf8(name) + ".ini"));
                fs::rename(root / "Text" / "n07", root / "Text" / ToUtf8(name));
            },
            [&](const fs::path& root) { SongStore(root).DeleteSong(name); },
            [&](const fs::path& root) {
                const auto listed = ListedAndInLine(root, families);
                EXPECT_TRUE(listed == (std::set<std::u16string>{u"keep"}) ||
                            listed == (std::set<std::u16string>{u"keep", name}));
                if (listed.count(name)) { EXPECT_EQ(SongStore(root).LoadMusic(name), kMelodyA); }
                if (SongNameFits(name)) AsksOnlyForListed(root, listed, {name});
            });
        if (killed < 0) return;  // failed, saying why
        EXPECT_GT(killed, 5) << "the song file and the key texts go one call each";
    }
#endif
}

namespace {

#if defined(__x86_64__)

// A retitle from to to, killed at each call (see KilledEverywhere).
int RetitleKilled(std::u16string_view from, std::u16string_view to, StoreFs on) {
    const auto families = KeyFamilies();
    const std::u16string a(from), b(to);
    return KilledEverywhere(
        [&](const fs::path& root) {
            SaveWhole(root, a, kMelodyA);
            SaveWhole(root, u"keep", kMelodyB);
        },
        [&](const fs::path& root) {
            ScriptedPrompt prompt;
            SongStore(root).RetitleSong(a, b, HeaderBy(u"new"), false, prompt);
        },
        [&](const fs::path& root) {
            // fusefat empties a folder it renames (a fault of that driver):
            // there the key texts come back with the next save.
            const auto listed = ListedAndInLine(root, families, on, {}, on != StoreFs::Fat);
            const bool retitled = listed.count(b) > 0;
            EXPECT_EQ(listed, (std::set<std::u16string>{u"keep", retitled ? b : a}));
            // Under its new name the song has its new header, under its old
            // one the old header.
            const std::u16string name = retitled ? b : a;
            IniFile f(SongStore(root).SongPath(name));
            ASSERT_TRUE(f.Load());
            EXPECT_EQ(f.Get(kSongSection, u"Name"), name);
            EXPECT_EQ(f.Get(kSongSection, u"Kashu"), retitled ? u"new" : u"old");
            EXPECT_EQ(SongStore(root).LoadMusic(name), kMelodyA);
            if (EqualsNoCase(a, b))
                AsksOnlyForListed(root, listed, {a});
            else
                AsksOnlyForListed(root, listed, {a, b});
        },
        on);
}

// n02's melody saved as "N09" over n09 as listed (the user chose to replace
// it), killed at each call. Ignoring case, N09.ini is n09's file until the
// save has written it and given it its new letters, through a temporary
// name on a file system whose rename keeps the old ones.
int SaveOverKilled(StoreFs on) {
    const auto families = KeyFamilies();
    return KilledEverywhere(
        [](const fs::path& root) {
            SaveWhole(root, u"n02", kMelodyB);
            SaveWhole(root, u"n09", kMelodyA);
        },
        [&](const fs::path& root) {
            SongStore(root).ReplaceSong(u"N09", u"1", HeaderBy(u"new"), kMelodyC, families,
                                        DefaultFamilyTextMaker(), root / "log" / "n09.ini");
        },
        [&](const fs::path& root) {
            const auto listed = ListedAndInLine(root, families, on);
            const bool replaced = listed.count(u"N09") > 0;
            EXPECT_EQ(listed, (std::set<std::u16string>{u"n02", replaced ? u"N09" : u"n09"}));
            const std::u16string melody = SongStore(root).LoadMusic(replaced ? u"N09" : u"n09");
            if (on != StoreFs::Plain) {
                EXPECT_TRUE(melody == kMelodyA || (replaced && melody == kMelodyC)) << ToUtf8(melody);
            } else {
                EXPECT_EQ(melody, replaced ? kMelodyC : kMelodyA);
            }
            EXPECT_EQ(SongStore(root).LoadMusic(u"n02"), kMelodyB);
            AsksOnlyForListed(root, listed, {u"n09"});
        },
        on);
}

// "新規" with the name of a song in other letters (n05 as "N05"), the
// overwrite question answered Yes, killed at each call: one of the two
// stands, the old song with its melody and key texts or the new one with
// its header, no melody and an empty Text folder; never both, never the new
// song with the old one's key texts.
int NewSongOverKilled(StoreFs on) {
    const auto families = KeyFamilies();
    return KilledEverywhere(
        [](const fs::path& root) {
            SaveWhole(root, u"n02", kMelodyB);
            SaveWhole(root, u"n05", kMelodyA);
        },
        [&](const fs::path& root) {
            ScriptedPrompt prompt;
            prompt.answers.push_back(PromptAnswer::Yes);
            SongStore(root).AddSong(u"N05", HeaderBy(u"new"), prompt);
        },
        [&](const fs::path& root) {
            std::u16string song;
            for (const std::u16string& n : SongStore(root).ListSongNames())
                if (EqualsNoCase(n, u"n05")) song = n;
            ASSERT_FALSE(song.empty()) << "n05 or N05 stands";
            IniFile f(SongStore(root).SongPath(song));
            ASSERT_TRUE(f.Load());
            const bool made = f.Get(kSongSection, u"Kashu") == u"new";
            const auto listed = ListedAndInLine(root, families, on, made ? song : u"");
            EXPECT_EQ(listed, (std::set<std::u16string>{u"n02", song}));
            EXPECT_EQ(SongStore(root).LoadMusic(song), made ? u"" : kMelodyA);
            if (made && on == StoreFs::Plain) { EXPECT_EQ(song, u"N05"); }
            EXPECT_EQ(SongStore(root).LoadMusic(u"n02"), kMelodyB);
            AsksOnlyForListed(root, listed, {u"n05"});
        },
        on);
}

#endif

}  // namespace

TEST(StoreOpKilled, RetitleLeavesTheSongUnderOneNameWithItsKeyTexts) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    struct Case {
        const char16_t* from;
        const char16_t* to;
        StoreFs on;  // ignoring case, a change of letter case moves the file through a temporary name
    } cases[] = {{u"n07", u"n08", StoreFs::Plain},
                 {u"n07", u"N07", StoreFs::Plain},
                 {u"n07", u"N07", StoreFs::IgnoringCase}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.from) + " to " + ToUtf8(c.to) +
                     (c.on == StoreFs::Plain ? "" : ", ignoring case"));
        const int killed = RetitleKilled(c.from, c.to, c.on);
        if (killed < 0) return;  // failed, saying why
        EXPECT_GT(killed, 3) << "the song file and its Text folder are renamed one call each";
    }
#endif
}

// n02's melody saved as "N09" over n09, and a song whose file has a CP932
// name saved, which gives it its UTF-8 one.
TEST(StoreOpKilled, SaveOverASongInAnotherSpellingLeavesOneOfThem) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    for (const StoreFs on : {StoreFs::Plain, StoreFs::IgnoringCase}) {
        SCOPED_TRACE(on == StoreFs::Plain ? "case-sensitive" : "ignoring case");
        const int overKilled = SaveOverKilled(on);
        if (overKilled < 0) return;  // failed, saying why
        EXPECT_GT(overKilled, 5);
    }

    const std::string cp932Name = [] {
        const Bytes b = Cp932Encode(u"曲");
        return std::string(b.begin(), b.end()) + ".ini";
    }();
    const int respellKilled = KilledEverywhere(
        [&](const fs::path& root) {
            // As an older store left it: file and folder under CP932 names.
            SaveWhole(root, u"曲", kMelodyA);
            fs::rename(root / "log" / "曲.ini", root / "log" / cp932Name);
            fs::rename(root / "Text" / "曲", root / "Text" / cp932Name.substr(0, cp932Name.size() - 4));
        },
        [&](const fs::path& root) {
            SongStore(root).SaveSong(u"曲", u"1", HeaderBy(u"new"), kMelodyC, families,
                                     DefaultFamilyTextMaker(), root / "log" / cp932Name);
        },
        [&](const fs::path& root) {
            const auto listed = ListedAndInLine(root, families);
            EXPECT_EQ(listed, (std::set<std::u16string>{u"曲"}));
            const std::u16string melody = SongStore(root).LoadMusic(u"曲");
            EXPECT_TRUE(melody == kMelodyA || melody == kMelodyC) << ToUtf8(melody);
        });
    EXPECT_GT(respellKilled, 5);
#endif
}

TEST(StoreOpKilled, ANewSongOverAnotherSpellingLeavesOneOfThem) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    for (const StoreFs on : {StoreFs::Plain, StoreFs::IgnoringCase}) {
        SCOPED_TRACE(on == StoreFs::Plain ? "case-sensitive" : "ignoring case");
        const int killed = NewSongOverKilled(on);
        if (killed < 0) return;  // failed, saying why
        EXPECT_GT(killed, 5);
    }
#endif
}

// The same on a FAT image through FUSE: a rename onto another spelling
// gives the entry the new one, and each spelling has an inode number of
// its own.
TEST(StoreOpKilled, OnAFatImageEveryChangeOfSpellingLeavesOneSong) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    {
        TempDir d;
        const fonel::test::FatImage fat(d.root);
        if (fat.root.empty()) GTEST_SKIP() << "no FAT file system through FUSE here: " << fat.why;
    }
    for (const auto& [what, run] : std::initializer_list<std::pair<const char*, std::function<int()>>>{
             {"n07 retitled N07", [] { return RetitleKilled(u"n07", u"N07", StoreFs::Fat); }},
             {"n02 saved as N09 over n09", [] { return SaveOverKilled(StoreFs::Fat); }},
             {"a new song N05 over n05", [] { return NewSongOverKilled(StoreFs::Fat); }}}) {
        SCOPED_TRACE(what);
        const int killed = run();
        if (killed == kNoFat)
            GTEST_SKIP() << "no FAT file system through FUSE here (fusefat, dosfstools, /dev/fuse)";
        if (killed < 0) return;  // failed, saying why
        EXPECT_GT(killed, 3);
    }
#endif
}

// A delete that cannot remove the song file (a folder the user may not
// change) leaves the song whole, its key texts included: each removal the
// delete makes fails in turn. A song still listed, then and after the next
// start, has its melody and the key texts a whole save of it makes.
TEST(StoreOpFailed, ADeleteThatCannotRemoveTheSongFileKeepsItsKeyTexts) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    const auto whole = KeyTextsOf(kMelodyA, families);
    ASSERT_FALSE(whole.empty());
    int keptRuns = 0;
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE("removal " + std::to_string(failAt) + " failed");
        TempDir d;
        SaveWhole(d.root, u"n07", kMelodyA);
        SaveWhole(d.root, u"keep", kMelodyB);
        const std::optional<bool> deleted =
            RunWithRemovalFailingAt(failAt, EACCES, [&] { return SongStore(d.root).DeleteSong(u"n07"); });
        if (!deleted) break;
        for (const char* when : {"after the delete", "after the next start"}) {
            if (std::string_view(when) != "after the delete") NextStart(d.root, families);
            const SongStore store(d.root);
            const auto names = store.ListSongNames();
            const bool listed = std::find(names.begin(), names.end(), u"n07") != names.end();
            EXPECT_EQ(listed, !*deleted) << when << ": listed exactly when the delete said it failed";
            if (!listed) continue;
            EXPECT_EQ(store.LoadMusic(u"n07"), kMelodyA) << when;
            EXPECT_TRUE(FilesIn(store.TextFolder(u"n07")) == whole)
                << when << ": the song kept lost key texts";
        }
        keptRuns += !*deleted;
    }
    EXPECT_GT(keptRuns, 0) << "no removal the delete made kept the song";
#endif
}

namespace {

#if defined(__x86_64__)

// Runs body in a child process in which every one of the given system calls
// fails with error; how many did (-1: the child's calls cannot be stopped
// here, and the test has failed saying why). exitCode: the child's.
int RunWithCallsFailing(const std::vector<int>& calls, int error, const std::function<void()>& body,
                        int& exitCode) {
    fonel::test::WatchedChild child(calls);
    if (const std::string why = child.Start(body); !why.empty()) {
        ADD_FAILURE() << "the child's system calls cannot be stopped here (" << why << ")";
        return -1;
    }
    int failed = 0;
    while (const auto call = child.Next()) {
        child.Fail(*call, error);
        ++failed;
    }
    EXPECT_TRUE(WIFEXITED(child.Status())) << "the child ended with status " << child.Status();
    exitCode = WEXITSTATUS(child.Status());
    return failed;
}

#endif

}  // namespace

// A move onto a song file's own name in other letters goes through
// "<name>.move" (a file system that ignores case). A start that finds the
// song file there and cannot move it back (every such move refused) loses
// nothing from sight: the operation's mark stays, the start names the file,
// no song file is made of a retitle's header alone, and the next start that
// can finishes the move.
TEST(StoreOpFailed, AMoveAStartCannotFinishKeepsItsMarkAndMakesNoSongFile) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    for (const bool retitle : {true, false}) {
        SCOPED_TRACE(retitle ? "a retitle of n07 to N07" : "a save of n07 as N07");
        TempDir d;
        const fs::path log = d.root / "log", moving = log / "N07.ini.move";
        SaveWhole(d.root, u"n07", kMelodyA);
        SaveWhole(d.root, u"keep", kMelodyB);
        int error = 0;
        fs::path mark;
        if (retitle) {
            const Retitle r{log / "n07.ini",         log / "N07.ini", d.root / "Text" / "n07",
                            d.root / "Text" / "N07", u"N07",          HeaderBy(u"new")};
            ASSERT_TRUE(WriteRetitleMark(r, error));
            mark = MarkPath(MarkKind::Retitle, r.to);
        } else {
            SaveMark m;
            m.drops = log / "n07.ini";
            ASSERT_TRUE(WriteSaveMark(log / "N07.ini", m, error));
            mark = MarkPath(MarkKind::Save, log / "N07.ini");
        }
        fs::rename(log / "n07.ini", moving);  // between the move's two renames

        int exitCode = -1;
        const int failed = RunWithCallsFailing(
            {SYS_renameat2}, EACCES,
            [&] {
                const std::int64_t started = WallClockNs() + kTempFileSettleNs + 1000000000;
                const SongStore store(d.root);
                const LogSweep swept = store.SweepLog(started);
                for (const fs::path& cut : swept.cutShort)
                    store.RepairKeyTexts(cut, families, DefaultFamilyTextMaker(), started);
                ::_exit(swept.unmoved.size() == 1 && swept.unmoved[0].file == u"N07.ini.move" &&
                                swept.unmoved[0].marked
                            ? 0
                            : 3);
            },
            exitCode);
        if (failed < 0) return;  // failed, saying why
        EXPECT_GT(failed, 0);
        EXPECT_EQ(exitCode, 0) << "the start names the file the song is in";
        EXPECT_TRUE(fs::exists(moving));
        EXPECT_TRUE(fs::exists(mark)) << "the mark stays while the song is not back";
        EXPECT_FALSE(fs::exists(log / "N07.ini")) << "a song file of a header alone";

        NextStart(d.root, families);
        EXPECT_EQ(ListedAndInLine(d.root, families), (std::set<std::u16string>{u"N07", u"keep"}));
        EXPECT_EQ(SongStore(d.root).LoadMusic(u"N07"), kMelodyA);
        if (retitle) { EXPECT_EQ(SongStore(d.root).ReadRow(u"N07").Header.Kashu, u"new"); }
    }
#endif
}

// While the song folder's listing cannot be read, two spellings of a song's
// file are two entries: a save that gives a song file with a CP932 name its
// UTF-8 one neither moves the old file onto the new one nor removes it on a
// guess, and says why the old one stays: the listing's error (taking them
// for one entry, the move refused by the listing, would say none). The next
// start, which can read the folder, drops it.
TEST(StoreOpFailed, TwoSpellingsAreNeverOneWhileTheFolderCannotBeListed) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    TempDir d;
    const fs::path log = d.root / "log";
    const Bytes name = Cp932Encode(u"曲");
    const fs::path cp932 = log / (std::string(name.begin(), name.end()) + ".ini");
    SaveWhole(d.root, u"曲", kMelodyA);
    fs::rename(log / "曲.ini", cp932);

    int exitCode = -1;
    const int failed = RunWithCallsFailing(
        {SYS_getdents, SYS_getdents64}, EIO,
        [&] {
            const SaveResult r = SongStore(d.root).SaveSong(u"曲", u"1", HeaderBy(u"new"), kMelodyC, families,
                                                            DefaultFamilyTextMaker(), cp932);
            const bool said =
                r.songWritten && r.failed == std::vector<fs::path>{cp932} && r.why == SystemErrorText(EIO);
            ::_exit(said ? 0 : 3);
        },
        exitCode);
    if (failed < 0) return;  // failed, saying why
    EXPECT_GT(failed, 0);
    EXPECT_EQ(exitCode, 0) << "the save says the old spelling stays, and why";
    for (const auto& [file, bytes] : FilesIn(log)) EXPECT_FALSE(file.ends_with(".move")) << file;
    EXPECT_TRUE(fs::exists(cp932)) << "the old spelling went on a guess";
    EXPECT_EQ(SongStore(d.root).LoadMusic(u"曲", log / "曲.ini"), kMelodyC);

    NextStart(d.root, families);
    EXPECT_EQ(ListedAndInLine(d.root, families), (std::set<std::u16string>{u"曲"}));
    EXPECT_EQ(SongStore(d.root).LoadMusic(u"曲"), kMelodyC);
#endif
}

// A new song killed at each of its file-changing calls: "新規" (its header
// alone), a save of a new song (a save-as to a new name, a received song).
// A temporary file of its song file that the kill left goes at the next
// start unless it holds the melody; only one that does is kept and named,
// as perhaps the song's only copy.
TEST(StoreOpKilled, ANewSongCutShortIsNamedOnlyWhenItsFileHoldsAMelody) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the system calls are told apart on x86-64 only";
#else
    const auto families = KeyFamilies();
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "新規 n60" : "a save of the new song n60");
        int killedRuns = 0, keptRuns = 0;
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE("killed at file-changing call " + std::to_string(killAt));
            TempDir d;
            const fs::path log = d.root / "log";
            SaveWhole(d.root, u"keep", kMelodyB);
            const Outcome run = RunKilledAt(killAt, [&] {
                if (header) {
                    ScriptedPrompt prompt;
                    SongStore(d.root).AddSong(u"n60", HeaderBy(u"new"), prompt);
                } else {
                    SongStore(d.root).SaveSong(u"n60", u"1", HeaderBy(u"new"), kMelodyC, families,
                                               DefaultFamilyTextMaker());
                }
            });
            if (run == Outcome::NotWatched) return;  // failed, saying why
            const std::int64_t nextStart = WallClockNs() + kTempFileSettleNs + 1000000000;
            const SongStore atStart(d.root);
            const LogSweep swept = atStart.SweepLog(nextStart);
            for (const fs::path& cut : swept.cutShort)
                atStart.RepairKeyTexts(cut, families, DefaultFamilyTextMaker(), nextStart);
            std::vector<std::u16string> temporary;
            for (const auto& [file, bytes] : FilesIn(log)) {
                if (!IsTempFileName(file, StoreFolder::Songs)) continue;
                temporary.push_back(DecodeFileName(file));
                IniFile f(log / file);
                EXPECT_TRUE(f.Load() && MusicFromStored(f.Get(kSongSection, u"Music")) == kMelodyC)
                    << file << " is kept without the melody";
            }
            EXPECT_EQ(swept.kept, temporary) << "every one kept is named";
            keptRuns += !swept.kept.empty();
            if (run == Outcome::Finished) break;
            ++killedRuns;
        }
        EXPECT_GT(killedRuns, 3);
        EXPECT_EQ(keptRuns > 0, !header)
            << "a save killed after its write, before its rename, leaves the song";
    }
#endif
}
