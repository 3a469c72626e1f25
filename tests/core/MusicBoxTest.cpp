#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/Cp932.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    TempDir() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("fonel-musicbox-" + std::to_string(rd()));
        fs::create_directories(root / "log");
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Song(const std::string& file, std::u16string_view body) {
        Bytes b = Cp932Encode(body);
        std::ofstream(root / "log" / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    fs::path root;
};

const SongRow* Find(const std::vector<SongRow>& rows, std::u16string_view name) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const SongRow& r) { return r.Name == name; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace

TEST(MusicBox, ScanReadsRowsFromTheSongFiles) {
    TempDir d;
    d.Song("full.ini",
           u"[曲情報]\r\nIcon=4\r\nKashu=歌手\r\nFrom=me\r\nDate=2026/01/02 03:04\r\nJan=演歌\r\n"
           u"Body=c\r\nTenpo=37.5\r\nNeiro=66\r\nMusic=C中ド \r\n");
    d.Song("noicon.ini", u"[曲情報]\r\nKashu=x\r\n");
    d.Song("emptyicon.ini", u"[曲情報]\r\nIcon=\r\n");
    d.Song("badicon.ini", u"[曲情報]\r\nIcon=abc\r\n");
    d.Song("UPPER.INI", u"[曲情報]\r\nKashu=u\r\n");
    d.Song("a:b.ini", u"[曲情報]\r\n");  // no safe song name
    d.Song(".ini", u"[曲情報]\r\n");
    d.Song("notes.txt", u"x");
    fs::create_directories(d.root / "log" / "folder.ini");
    SongStore store(d.root);
    auto rows = store.ScanRows();
    ASSERT_EQ(rows.size(), 5u);
    struct Case {
        std::u16string name;
        int icon;
        std::u16string kashu;
    } cases[] = {{u"full", 4, u"歌手"},
                 {u"noicon", 1, u"x"},
                 {u"emptyicon", 1, u""},
                 {u"badicon", 0, u""},
                 {u"UPPER", 1, u"u"}};
    for (auto& c : cases) {
        const SongRow* r = Find(rows, c.name);
        ASSERT_NE(r, nullptr) << ToUtf8(c.name);
        EXPECT_EQ(r->Icon, c.icon) << ToUtf8(c.name);
        EXPECT_EQ(r->Header.Kashu, c.kashu) << ToUtf8(c.name);
    }
    const SongRow* f = Find(rows, u"full");
    const std::u16string want[] = {u"歌手", u"me", u"2026/01/02 03:04", u"演歌", u"c", u"37.5", u"66"};
    for (int col = 1; col <= 7; ++col) EXPECT_EQ(f->Column(col), want[col - 1]) << col;
    EXPECT_EQ(store.LoadMusic(u"UPPER"), u"");
    EXPECT_TRUE(store.SongExists(u"upper"));  // a store copied from Windows: case is ignored
}

TEST(MusicBox, ScanReportsProgressEveryHundredRows) {
    TempDir d;
    for (int i = 0; i < 250; ++i) d.Song("s" + std::to_string(i) + ".ini", u"[曲情報]\r\n");
    SongStore store(d.root);
    std::vector<std::pair<int, int>> seen;
    auto rows = store.ScanRows([&](int i, int n) { seen.emplace_back(i, n); });
    EXPECT_EQ(rows.size(), 250u);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 250}, {100, 250}, {200, 250}}));
}

TEST(MusicBox, EmptyOrMissingFolderGivesNoRows) {
    TempDir d;
    EXPECT_TRUE(SongStore(d.root).ScanRows().empty());
    EXPECT_TRUE(SongStore(d.root / "nothing").ScanRows().empty());
}

TEST(MusicBox, SortByAnyColumnBothWays) {
    std::vector<SongRow> rows(4);
    const char16_t* names[] = {u"beta", u"Alpha", u"alpha", u"曲"};
    const char16_t* genres[] = {u"b", u"c", u"a", u""};
    for (int i = 0; i < 4; ++i) {
        rows[i].Name = names[i];
        rows[i].Header.Jan = genres[i];
    }
    auto order = [&] {
        std::u16string s;
        for (auto& r : rows) s += r.Name + u",";
        return s;
    };
    SortRows(rows, 0, false);
    EXPECT_EQ(order(), u"Alpha,alpha,beta,曲,");
    SortRows(rows, 0, true);
    EXPECT_EQ(order(), u"曲,beta,alpha,Alpha,");
    SortRows(rows, kColJan, false);
    EXPECT_EQ(order(), u"曲,alpha,beta,Alpha,");
    SortRows(rows, kColJan, true);
    EXPECT_EQ(order(), u"Alpha,beta,alpha,曲,");
}
