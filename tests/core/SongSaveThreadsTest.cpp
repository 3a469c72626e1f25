// The threads that share the key texts of a save stay for the saves that
// follow (a receive run stores a song every few milliseconds): a save makes
// no threads of its own.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/StorePaths.h"
#include "songstore/SongStore.h"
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
