#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/StoreMessages.h"
#include "songstore/RowCache.h"
#include "songstore/SongStore.h"
#include "support/ScratchDir.h"
#include "support/SongFile.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-musicbox-") { fs::create_directories(root / "log"); }
    void Song(const std::string& file, std::u16string_view body) {
        fonel::test::WriteCp932File(root / "log" / file, body);
    }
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

// Song files whose names the name rule would change are left out of the
// list and kept as they are; the store says which, on every scan (also one
// the index of the last scan answers) until they are gone.
TEST(MusicBox, ScanSaysWhichSongFilesItLeavesOut) {
    TempDir d;
    d.Song("ok.ini", u"[曲情報]\r\nKashu=x\r\n");
    for (const char* f : {"a:b.ini", "q?.ini", "tab\t.ini", "..ini", "p|.INI"}) d.Song(f, u"[曲情報]\r\n");
    d.Song(".ini", u"[曲情報]\r\n");  // no name at all: no song file
    d.Song("x:y.txt", u"x");          // no song file
    fs::create_directories(d.root / "log" / "d:r.ini");
    const std::vector<std::u16string> left = {u"..ini", u"a:b.ini", u"p|.INI", u"q?.ini", u"tab\t.ini"};
    for (int scan = 0; scan < 2; ++scan) {
        SongStore store(d.root);
        const auto rows = store.ScanRows();
        ASSERT_EQ(rows.size(), 1u) << scan;
        EXPECT_EQ(store.UnlistedSongFiles(), left) << scan;
    }
    for (const char* f : {"a:b.ini", "q?.ini", "tab\t.ini", "..ini", "p|.INI"}) {
        EXPECT_EQ(ReadFileBytes(d.root / "log" / f), Cp932Encode(u"[曲情報]\r\n")) << f;
        fs::remove(d.root / "log" / f);
    }
    SongStore store(d.root);
    store.ScanRows();
    EXPECT_TRUE(store.UnlistedSongFiles().empty());
}

// The message names every file left out with the reason, a control character
// as a visible sign so the name stays on its line, and only the first ten of
// a long list with a count of the rest.
TEST(MusicBox, MessageOnSongFilesLeftOut) {
    const std::u16string why =
        u"次の曲のファイルは、名前に曲名に使えない文字（\\ / : * ? < > | やタブなどの制御文字）があるか、"
        u"名前がピリオド（.）だけのため、ミュージックボックスに表示していません。ファイルは log "
        u"フォルダにそのまま残してあります。\r\n";
    std::vector<std::u16string> many;
    std::u16string firstTen;
    for (int i = 0; i < 13; ++i) {
        many.push_back(u"s" + FromUtf8(std::to_string(10 + i)) + u"?.ini");
        if (i < 10) firstTen += u"「" + many.back() + u"」";
    }
    struct Case {
        std::vector<std::u16string> files;
        std::u16string names;
    } cases[] = {
        {{u"a:b.ini", u"..ini"}, u"「a:b.ini」「..ini」"},
        {{u"tab\t.ini", u"n\r\nl.ini", u"del\x7f.ini"},
         u"「tab\u2409.ini」「n\u240d\u240al.ini」「del\u2421.ini」"},
        {many, firstTen + u"ほか３件"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnlistedSongFilesText(c.files), why + c.names) << ToUtf8(c.names);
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

namespace {

// Waits until the file system's clock (as a new file's change time shows it)
// has passed ms beyond the newest change time under dir: what a scan keeps
// of files older than that is trusted at the next scan.
void WaitPastChanges(const fs::path& dir, int ms) {
    auto ctime = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    };
    std::int64_t newest = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) newest = std::max(newest, ctime(e.path()));
    const fs::path probe = dir.parent_path() / (dir.filename().string() + ".clock");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::ofstream(probe) << "t";
        std::this_thread::yield();
    } while (ctime(probe) < newest + ms * 1000000LL && std::chrono::steady_clock::now() < deadline);
    fs::remove(probe);
}

std::vector<std::pair<std::u16string, std::u16string>> NamesAndSingers(std::vector<SongRow> rows) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& r : rows) out.emplace_back(r.Name, r.Header.Kashu);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// What a scan read is kept beside the store, so the next scan reads only the
// files that changed; anything done to the folder by someone else is noticed.
TEST(MusicBox, ScanKeepsWhatItReadAndNoticesEveryChange) {
    using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
    struct Case {
        const char* what;
        std::function<void(TempDir&)> change;
        Rows want;  // a: "A" unless changed
        int reads;  // files read by the scan after the change
    };
    const Rows base = {{u"a", u"A"}, {u"b", u"B"}, {u"c", u"C"}};
    auto song = [](char16_t singer) { return u"[曲情報]\r\nKashu=" + std::u16string(1, singer) + u"\r\n"; };
    const Case cases[] = {
        {"nothing", [](TempDir&) {}, base, 0},
        {"changed in place, same size",
         [&](TempDir& d) { d.Song("a.ini", song(u'X')); },
         {{u"a", u"X"}, {u"b", u"B"}, {u"c", u"C"}},
         1},
        {"changed, its time put back",
         [&](TempDir& d) {
             const auto t = fs::last_write_time(d.root / "log" / "a.ini");
             d.Song("a.ini", song(u'Y'));
             fs::last_write_time(d.root / "log" / "a.ini", t);
         },
         {{u"a", u"Y"}, {u"b", u"B"}, {u"c", u"C"}},
         1},
        {"replaced by another file",
         [&](TempDir& d) {
             d.Song("a.new", song(u'Z'));
             fs::rename(d.root / "log" / "a.new", d.root / "log" / "a.ini");
         },
         {{u"a", u"Z"}, {u"b", u"B"}, {u"c", u"C"}},
         1},
        {"added",
         [&](TempDir& d) { d.Song("d.ini", song(u'D')); },
         {{u"a", u"A"}, {u"b", u"B"}, {u"c", u"C"}, {u"d", u"D"}},
         1},
        {"removed",
         [](TempDir& d) { fs::remove(d.root / "log" / "b.ini"); },
         {{u"a", u"A"}, {u"c", u"C"}},
         0},
        {"renamed",
         [](TempDir& d) { fs::rename(d.root / "log" / "b.ini", d.root / "log" / "e.ini"); },
         {{u"a", u"A"}, {u"c", u"C"}, {u"e", u"B"}},
         1},
        {"made unreadable as a song (a folder now)",
         [](TempDir& d) {
             fs::remove(d.root / "log" / "c.ini");
             fs::create_directories(d.root / "log" / "c.ini");
         },
         {{u"a", u"A"}, {u"b", u"B"}},
         0},
        {"the kept list damaged",
         [](TempDir& d) {
             auto bytes = *ReadFileBytes(d.root / "Fonel.idx");
             bytes[bytes.size() / 2] ^= 0x55;
             WriteFileAtomic(d.root / "Fonel.idx", bytes);
         },
         base, 3},
        // The older version's rows hold U+FFFD for bytes CP932 leaves
        // undefined: a save from such a row would write "?" in their place.
        {"the kept list of the version before 3",
         [](TempDir& d) {
             auto bytes = *ReadFileBytes(d.root / "Fonel.idx");
             bytes[8] = 2;  // the version, after the eight-byte magic
             const std::uint64_t check = RowCacheCheck(bytes.data(), bytes.size() - 8);
             for (int i = 0; i < 8; ++i)
                 bytes[bytes.size() - 8 + static_cast<std::size_t>(i)] =
                     static_cast<std::uint8_t>(check >> (8 * i));
             WriteFileAtomic(d.root / "Fonel.idx", bytes);
         },
         base, 3},
        {"the kept list cut short",
         [](TempDir& d) { fs::resize_file(d.root / "Fonel.idx", fs::file_size(d.root / "Fonel.idx") / 2); },
         base, 3},
        {"the kept list of another store with the same names",
         [&](TempDir& d) {
             TempDir other;
             other.Song("a.ini", song(u'Q'));
             other.Song("b.ini", song(u'Q'));
             other.Song("c.ini", song(u'Q'));
             WaitPastChanges(other.root, 150);
             SongStore(other.root).ScanRows();
             fs::copy_file(other.root / "Fonel.idx", d.root / "Fonel.idx",
                           fs::copy_options::overwrite_existing);
         },
         base, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        d.Song("a.ini", song(u'A'));
        d.Song("b.ini", song(u'B'));
        d.Song("c.ini", song(u'C'));
        WaitPastChanges(d.root, 150);
        ASSERT_EQ(NamesAndSingers(SongStore(d.root).ScanRows()), base);
        c.change(d);
        WaitPastChanges(d.root, 150);
        SongStore store(d.root);
        EXPECT_EQ(NamesAndSingers(store.ScanRows()), c.want);
        EXPECT_EQ(store.FilesRead(), c.reads);
        // What was read is kept in turn: the next scan reads nothing.
        SongStore again(d.root);
        EXPECT_EQ(NamesAndSingers(again.ScanRows()), c.want);
        EXPECT_EQ(again.FilesRead(), 0);
    }
}

// A file changed just before the list was kept could change again within the
// same tick of the file system's clock without its times showing it: such a
// file is read again at the next scan, not trusted.
//
// On a busy machine the list may be kept later than that: such a try shows
// nothing and is made again.
TEST(MusicBox, ScanReadsAgainWhatChangedJustBeforeItWasKept) {
    constexpr std::int64_t kTick = 100'000'000;  // the finest clock tick the store allows for
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempDir d;
        d.Song("a.ini", u"[曲情報]\r\nKashu=A\r\n");
        SongStore first(d.root);
        first.ScanRows();
        ASSERT_EQ(first.FilesRead(), 1);
        struct stat st {};
        ASSERT_EQ(::lstat((d.root / "log" / "a.ini").c_str(), &st), 0);
        const std::int64_t changed =
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
        std::int64_t listedAt = 0;
        const auto kept = ReadFileBytes(d.root / "Fonel.idx");
        ASSERT_TRUE(kept && DecodeRowCache(*kept, &listedAt));
        if (listedAt - changed >= kTick) continue;
        SongStore second(d.root);
        second.ScanRows();
        EXPECT_EQ(second.FilesRead(), 1) << "changed just before the list was kept";
        return;
    }
    FAIL() << "the list was never kept within a clock tick of the change";
}

TEST(RowCache, RoundTripAndDamage) {
    std::vector<CachedRow> rows(2);
    rows[0] = {
        "a.ini", {1, 2, 3, 4, -5}, 4, {u"歌手", u"me", u"2026/01/02 03:04", u"演歌", u"c", u"37.5", u"66"}};
    rows[1] = {"\xc3\xb1.ini", {9, 8, 7, 6, 5}, 0, {}, true};
    const Bytes b = EncodeRowCache(rows, 1234567890123456789);
    std::int64_t listedAt = 0;
    auto back = DecodeRowCache(b, &listedAt);
    ASSERT_TRUE(back);
    EXPECT_EQ(listedAt, 1234567890123456789);
    ASSERT_EQ(back->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*back)[i].file, rows[i].file);
        EXPECT_EQ((*back)[i].stamp, rows[i].stamp);
        EXPECT_EQ((*back)[i].icon, rows[i].icon);
        EXPECT_EQ((*back)[i].cp932Name, rows[i].cp932Name);
        for (int c = 1; c <= 7; ++c) {
            SongRow x, y;
            x.Header = (*back)[i].header;
            y.Header = rows[i].header;
            EXPECT_EQ(x.Column(c), y.Column(c));
        }
    }
    EXPECT_TRUE(DecodeRowCache(EncodeRowCache({})).has_value());
    for (size_t cut = 0; cut < b.size(); ++cut)
        EXPECT_FALSE(DecodeRowCache(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
    for (size_t at = 0; at < b.size(); ++at) {
        Bytes bad = b;
        bad[at] ^= 0x01;
        EXPECT_FALSE(DecodeRowCache(bad)) << at;
    }
}

// A kept row stands for a file only when the file's stamp is as kept and
// its last change lay a whole tick of its own file system's clock before
// the listing began: a second write within that tick leaves the same
// stamp. The tick is the song folder's (another file system than the
// store root's, whole seconds, FAT's two seconds), told by the file's own
// times; the stamps here stand for what the system would report.
TEST(RowCache, AKeptRowStandsOnlyForAFileSettledBeforeTheListing) {
    constexpr std::int64_t s = 1000000000, ms = 1000000, T = 1750000000 * s;
    struct Case {
        const char* what;
        FileStamp file;       // as kept, and as listed now
        std::int64_t listed;  // when the kept listing began
        bool holds;
    } cases[] = {
        {"whole seconds, listed 0.6 s after the write's second began", {1, 2, 40, T, T}, T + 600 * ms, false},
        {"whole seconds, listed 1.5 s after", {1, 2, 40, T, T}, T + 1500 * ms, false},
        {"whole seconds, listed 2 s after", {1, 2, 40, T, T}, T + 2 * s, true},
        {"FAT: two-second write time, finer change time", {1, 2, 40, T, T + 370 * ms}, T + 1500 * ms, false},
        {"FAT, listed well after", {1, 2, 40, T, T + 370 * ms}, T + 3 * s, true},
        {"fine times, listed 50 ms after", {1, 2, 40, T + 123456789, T + 123456789}, T + 173 * ms, false},
        {"fine times, listed 200 ms after", {1, 2, 40, T + 123456789, T + 123456789}, T + 324 * ms, true},
        {"its time put back, changed just before",
         {1, 2, 40, T - 3600 * s + 5, T + 123456789},
         T + 150 * ms,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowCacheWriter w(c.listed);
        w.Add("a.ini", c.file, 1, {});
        const auto cache = RowCache::Parse(w.Finish());
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->Holds(0, c.file), c.holds);
        FileStamp other = c.file;
        ++other.ino;  // written again, and a new file took the name
        EXPECT_FALSE(cache->Holds(0, other));
    }
}

// An old store's CP932 file names may be well-formed UTF-8 too. A file whose
// own Name is its name's CP932 reading lists under that reading, from its
// file and again from what the scan kept (Fonel.idx), and the store finds
// its song file and Text folder by that name; every other such file lists
// under its UTF-8 reading.
TEST(MusicBox, AnOldStoresCp932NameIsListedByItsOwnName) {
    TempDir d;
    const struct {
        std::string file;
        std::u16string text;
        bool utf8;
        std::u16string listed;
    } files[] = {
        {"\xc3\xb1", u"[曲情報]\r\nName=ﾃｱ\r\nKashu=a\r\n", false, u"ﾃｱ"},
        {"\xc3\xa9", u"[曲情報]\r\nName=other\r\nKashu=b\r\n", false, u"é"},
        {"\xc3\xa0", u"[曲情報]\r\nKashu=c\r\n", false, u"à"},
        {"\xe6\x9b\xb2", u"[曲情報]\r\nName=曲\r\nKashu=d\r\n", true, u"曲"},
    };
    for (const auto& f : files) {
        if (f.utf8)
            std::ofstream(d.root / "log" / (f.file + ".ini"), std::ios::binary) << ToUtf8(f.text);
        else
            d.Song(f.file + ".ini", f.text);
    }
    const fs::path ta = d.root / "log" / "\xc3\xb1.ini", taFolder = d.root / "Text" / "\xc3\xb1";
    fs::create_directories(taFolder);
    WaitPastChanges(d.root, 150);  // what the first scan reads is kept for the second
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan == 0 ? "read from the files" : "from what the first scan kept");
        SongStore store(d.root);
        const auto rows = store.ScanRows();
        EXPECT_EQ(store.FilesRead(), scan == 0 ? 4 : 0);
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& f : files) {
            const SongRow* r = Find(rows, f.listed);
            ASSERT_NE(r, nullptr) << ToUtf8(f.listed);
            EXPECT_EQ(r->Header.Kashu, f.text.substr(f.text.find(u"Kashu=") + 6, 1));
            if (f.listed == u"ﾃｱ") { EXPECT_EQ(r->File, ta); }
        }
        EXPECT_EQ(store.SongPath(u"ﾃｱ"), ta);
        EXPECT_TRUE(store.Taken(u"ﾃｱ"));
        EXPECT_EQ(store.TextFolder(u"ﾃｱ"), taFolder);
        EXPECT_EQ(store.ReadRow(u"ﾃｱ").Header.Kashu, u"a");
        EXPECT_FALSE(store.Taken(u"ﾃｩ"));  // é's Name is not that reading
        EXPECT_FALSE(store.Taken(u"譖ｲ"));
    }
}

// Without progress to show, many files are read by a few threads: every
// row as its file gives it.
TEST(MusicBox, ScanReadsManyFilesAtOnce) {
    TempDir d;
    for (int i = 0; i < 300; ++i)
        d.Song("s" + std::to_string(i) + ".ini",
               u"[曲情報]\r\nKashu=k" + FromUtf8(std::to_string(i)) + u"\r\n");
    SongStore store(d.root);
    const auto rows = store.ScanRows();
    EXPECT_EQ(store.FilesRead(), 300);
    ASSERT_EQ(rows.size(), 300u);
    for (const SongRow& r : rows) EXPECT_EQ(u"k" + r.Name.substr(1), r.Header.Kashu) << ToUtf8(r.Name);
}

// A large folder is listed by several threads at once, each taking a run
// of entries: every entry comes out as its file gives it, the spelling of
// its name kept where it is not the song's own (a Windows name). A row read
// from its file names the file; a row the next listing takes from what the
// first one kept names it only in a spelling of its own, and is otherwise
// found by its name: there the spelling the threads recorded shows.
TEST(MusicBox, ALargeFolderIsListedBySeveralThreads) {
    TempDir d;
    const int n = 2501;  // two threads or more, their runs meeting mid-word
    auto file = [&](int i) {
        return d.root / "log" / ((i % 3 ? "s" : "S") + std::to_string(i) + (i % 3 ? ".ini" : ".INI"));
    };
    for (int i = 0; i < n; ++i) fonel::test::WriteCp932File(file(i), u"[曲情報]\r\n");
    WaitPastChanges(d.root, 150);  // what the first listing reads is kept for the next
    SongStore store(d.root);
    const auto rows = store.ScanRows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
    for (const SongRow& r : rows) {
        const int i = std::stoi(ToUtf8(r.Name.substr(1)));
        if (i % 3 == 0) {
            EXPECT_EQ(r.File, file(i)) << ToUtf8(r.Name);
        } else {
            EXPECT_TRUE(r.File.empty() || r.File == file(i)) << ToUtf8(r.Name) << ": " << r.File;
        }
    }

    SongStore again(d.root);
    const auto kept = again.ScanRows();
    EXPECT_EQ(again.FilesRead(), 0) << "every row from the first listing";
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(n));
    for (const SongRow& r : kept) {
        const int i = std::stoi(ToUtf8(r.Name.substr(1)));
        EXPECT_EQ(r.File, i % 3 ? fs::path() : file(i)) << ToUtf8(r.Name);
    }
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
