// The songs of a read that could not be stored whole are taken back: a new
// one goes, one it replaced comes back with its values and melody, also one
// an earlier version stored under a look-alike as typed ("あ〜.ini" reading
// あ～), which the read replaced under its file's form: it comes back in
// that form, and is found there by the file it lay in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cable/ReceivedTakeBack.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "support/ScratchDir.h"

namespace fonel {
namespace {

namespace fs = std::filesystem;

TEST(ReceivedTakeBack, ASongAReadReplacedComesBackInItsFilesForm) {
    test::ScratchDir d;
    const fs::path log = d.root / "log";
    fs::create_directories(log);
    const Bytes old = Cp932Encode(
        u"[曲情報]\r\nIcon=3\r\nKashu=歌手\r\nName=あ～\r\nTenpo=120\r\nNeiro=5\r\nMusic=F中フ \r\n");
    std::ofstream(log / "あ〜.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    const SongStore store(d.root);
    ReceivedTakeBack undo(store);
    // The read's two songs: one replaces the earlier song, one is new.
    for (const std::u16string name : {u"あ～", u"新曲"}) {
        undo.Before(name);
        ASSERT_TRUE(store.SaveSong(name, u"1", {}, u"C中ド ", {}, DefaultFamilyTextMaker()).songWritten);
        ASSERT_TRUE(store.Respell(name));
        undo.Stored();
    }
    ASSERT_FALSE(fs::exists(log / "あ〜.ini"));
    EXPECT_EQ(undo.TakeBack({}, DefaultFamilyTextMaker()), std::vector<std::u16string>{});
    // The editor finds the song it had open where it lies now.
    EXPECT_EQ(undo.NowAt(log / "あ〜.ini"), log / "あ～.ini");
    EXPECT_EQ(undo.NowAt(log / "新曲.ini"), log / "新曲.ini");
    EXPECT_FALSE(store.SongExists(u"新曲"));
    const auto names = store.ListSongNames();
    EXPECT_EQ(names, std::vector<std::u16string>{u"あ～"});
    EXPECT_EQ(store.LoadMusic(u"あ～"), u"F中フ ");
    for (const auto& [key, value] : {std::pair{u"Icon", u"3"}, std::pair{u"Kashu", u"歌手"},
                                     std::pair{u"Name", u"あ～"}, std::pair{u"Neiro", u"5"}})
        EXPECT_EQ(ToUtf8(IniFile::ReadValue(log / "あ～.ini", kSongSection, key)), ToUtf8(value))
            << ToUtf8(key);
}

}  // namespace
}  // namespace fonel
