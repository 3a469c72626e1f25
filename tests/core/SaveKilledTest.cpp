// A save killed at any of its file-changing system calls: every key-text
// file holds its old or its new text (never a torn or empty one), the song
// file its old or its new melody, and the next start brings the key texts
// in line with the song file. The save runs in a child process that this
// one traces; the child is killed as it enters its Nth file-changing call,
// for N = 1, 2, ... until a save runs through.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-killed-") {}
};

#if defined(__x86_64__)

// System calls that change a file or a folder.
bool ChangesFiles(const user_regs_struct& r) {
    switch (r.orig_rax) {
        case SYS_open: return (r.rsi & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
        case SYS_openat: return (r.rdx & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
        case SYS_creat:
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_pwritev:
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_unlink:
        case SYS_unlinkat:
        case SYS_mkdir:
        case SYS_mkdirat:
        case SYS_rmdir:
        case SYS_chmod:
        case SYS_fchmod:
        case SYS_fchmodat:
        case SYS_truncate:
        case SYS_ftruncate:
        case SYS_fsync:
        case SYS_fdatasync:
        case SYS_link:
        case SYS_linkat:
        case SYS_symlink:
        case SYS_symlinkat:
        case SYS_mknod:
        case SYS_mknodat: return true;
        default: return false;
    }
}

enum class Outcome { Finished, Killed, NotTraced };

// Runs work in a child process and kills it (SIGKILL) as it enters its
// killAt-th file-changing system call, counted over all its threads.
Outcome RunKilledAt(int killAt, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return Outcome::NotTraced;
    if (WIFEXITED(status)) return Outcome::NotTraced;  // tracing is not allowed here
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
    std::map<pid_t, bool> inCall;  // per thread: between entry and exit
    int calls = 0;
    bool killed = false;
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    for (;;) {
        const pid_t t = ::waitpid(-1, &status, __WALL);
        if (t < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (t == child) break;
            continue;
        }
        int deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            bool& in = inCall[t];
            in = !in;
            user_regs_struct regs{};
            if (in && !killed && ::ptrace(PTRACE_GETREGS, t, nullptr, &regs) == 0 && ChangesFiles(regs) &&
                ++calls == killAt) {
                ::kill(child, SIGKILL);  // before the call runs
                killed = true;
            }
        } else if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_SYSCALL, t, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    return killed ? Outcome::Killed : Outcome::Finished;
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
        if (run == Outcome::NotTraced) GTEST_SKIP() << "this system does not let a process trace its child";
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
