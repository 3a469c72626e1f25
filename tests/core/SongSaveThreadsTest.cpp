// The threads that share the key texts of a save stay for the saves that
// follow (a receive run stores a song every few milliseconds): a save makes
// no threads of its own. The key texts of many families are made on several
// threads at once, and a save that ends with an exception has let its
// helpers finish first.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "songstore/SongStore.h"
#include "support/EventWait.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

// The kernel's ids of the threads of this process.
std::set<long> ThreadsNow() {
    std::set<long> ids;
    for (const auto& e : fs::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(e.path().filename()));
    return ids;
}

long ThisThread() { return static_cast<long>(::syscall(SYS_gettid)); }

// How a thread of this process stands: R running, S asleep (waiting) ...
char StateOf(long thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t name = stat.rfind(')');  // the name may hold anything
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

// Waits until holds() (true) or the deadline has passed (false).
template <class F>
bool WaitFor(F holds) {
    const auto deadline = std::chrono::steady_clock::now() + fonel::test::kEventWait;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::u16string LongMelody() {
    std::u16string note;
    for (int i = 0; i < 60; ++i) note += i % 3 ? u"D中ミ " : u"C.高ド# ";
    return note;
}

std::array<bool, 39> EveryFamily() {
    std::array<bool, 39> every;
    every.fill(true);
    return every;
}

}  // namespace

TEST(SongSaveThreads, KeptForTheSavesThatFollow) {
    fonel::test::ScratchDir dir("fonel-save-threads");
    setenv("FONEL_HOME", dir.root.c_str(), 1);
    SongStore store(StoreRoot());
    ASSERT_TRUE(store.EnsureFolders());
    std::array<bool, 39> every;
    every.fill(true);
    std::mutex m;
    std::set<long> makers;  // the threads that made key texts
    FamilyTextMaker maker = DefaultFamilyTextMaker();
    maker.keyText = [&m, &makers, inner = maker.keyText](int typeIndex, std::u16string_view noteText) {
        {
            std::lock_guard lock(m);
            makers.insert(static_cast<long>(::syscall(SYS_gettid)));
        }
        return inner(typeIndex, noteText);
    };
    std::u16string note;
    for (int i = 0; i < 60; ++i) note += i % 3 ? u"D中ミ " : u"C.高ド# ";

    ASSERT_TRUE(store.SaveSong(u"first", u"1", {}, note, every, maker).ok());
    const std::set<long> before = ThreadsNow();
    makers.clear();
    for (int song = 0; song < 4; ++song)
        ASSERT_TRUE(
            store.SaveSong(u"next" + std::u16string(1, u'0' + song), u"1", {}, note, every, maker).ok());
    for (long id : makers) EXPECT_TRUE(before.count(id)) << "thread " << id << " was made for a later save";
}

// What the threads are for: with many families, the key texts are made on
// more than the saving thread, at the same time. Each key text waits until
// two threads are making one at once.
TEST(SongSaveThreads, ManyFamiliesAreMadeOnSeveralThreadsAtOnce) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: a save has no helpers";
    fonel::test::ScratchDir dir("fonel-save-threads");
    const SongStore store(dir.root);
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;  // threads making a key text now
    bool together = false, gaveUp = false;
    FamilyTextMaker maker = DefaultFamilyTextMaker();
    maker.keyText = [&, inner = maker.keyText](int typeIndex, std::u16string_view noteText) {
        {
            std::unique_lock lock(m);
            if (++inside >= 2) together = true;
            cv.notify_all();
            if (!together && !gaveUp && !cv.wait_for(lock, fonel::test::kEventWait, [&] { return together; }))
                gaveUp = true;
            --inside;
        }
        return inner(typeIndex, noteText);
    };
    EXPECT_TRUE(store.SaveSong(u"many", u"1", {}, LongMelody(), EveryFamily(), maker).ok());
    EXPECT_TRUE(together) << "every key text was made while no other was";
}

// A maker that throws (out of memory) on the saving thread or on a helper:
// the save ends with that exception on the saving thread, and only once no
// helper uses anything of it any more. The helper that holds a family when
// the saving thread throws goes on only when the saving thread waits (or
// the save has returned: then the test fails). The song file stands and its
// mark has the next start make its key texts.
TEST(SongSaveThreads, AMakerThatThrowsEndsTheSaveOnceItsHelpersAreDone) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: a save has no helpers";
    const struct Case {
        const char* what;
        bool onSavingThread;
    } cases[] = {{"thrown on the saving thread", true}, {"thrown on a helper", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fonel::test::ScratchDir dir("fonel-save-threads");
        const SongStore store(dir.root);
        const long saver = ThisThread();
        std::atomic<bool> savingIn{false}, helperIn{false}, thrown{false}, returned{false};
        std::atomic<bool> usedAfterReturn{false}, timedOut{false};
        FamilyTextMaker maker = DefaultFamilyTextMaker();
        maker.keyText = [&, inner = maker.keyText](int typeIndex, std::u16string_view noteText) {
            if (returned) usedAfterReturn = true;
            if (ThisThread() == saver) {
                if (!savingIn.exchange(true)) {
                    if (!WaitFor([&] { return helperIn.load(); })) timedOut = true;
                    if (c.onSavingThread) {
                        thrown = true;
                        throw std::bad_alloc();
                    }
                }
            } else {
                // The saving thread has a family of its own first.
                if (!WaitFor([&] { return savingIn.load(); })) timedOut = true;
                if (!helperIn.exchange(true)) {
                    if (!c.onSavingThread) {
                        thrown = true;
                        throw std::bad_alloc();
                    }
                    if (!WaitFor([&] { return returned || (thrown && StateOf(saver) == 'S'); }))
                        timedOut = true;
                    // Said here: what this helper does next may crash.
                    if (returned)
                        ADD_FAILURE() << "the save returned while a helper held one of its families";
                }
            }
            return inner(typeIndex, noteText);
        };
        EXPECT_THROW(store.SaveSong(u"song", u"1", {}, LongMelody(), EveryFamily(), maker), std::bad_alloc);
        returned = true;
        EXPECT_TRUE(thrown);
        EXPECT_FALSE(timedOut);
        EXPECT_FALSE(usedAfterReturn) << "a helper went on with the save's key texts after it returned";
        const LogSweep swept = SongStore(dir.root).SweepLog(WallClockNs());
        EXPECT_EQ(swept.cutShort, std::vector<fs::path>{dir.root / "log" / "song.ini"});
    }
}
