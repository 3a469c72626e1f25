// What a start does with what it finds in "log" beside the song files: a
// mark of an operation cut short changes only the song its own name names
// (and that song's other spellings); a file at a mark's name that does not
// read as a mark, or asks for anything else, changes nothing and is named.
// A temporary file goes only when it is the program's and, for a song
// file's, while that song file is there; otherwise it may hold the song's
// only copy, and stays, named.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "songstore/StoreMarks.h"
#include "support/ScratchDir.h"
#include "support/SongFile.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

// Every file under a folder, by path below it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), dir).string();
        if (it->is_directory()) {
            out[rel + "/"] = "";
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        out[rel] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

void Put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::array<bool, 39> TypeA() {
    std::array<bool, 39> families{};
    families[0] = true;
    return families;
}

// A start a while after the files were planted.
LogSweep Start(const fs::path& root) {
    const std::int64_t started = WallClockNs() + kTempFileSettleNs + 1000000000;
    const SongStore store(root);
    LogSweep swept = store.SweepLog(started);
    for (const fs::path& song : swept.cutShort)
        store.RepairKeyTexts(song, TypeA(), DefaultFamilyTextMaker(), started);
    return swept;
}

}  // namespace

TEST(StoreMarks, AMarkChangesOnlyItsOwnSong) {
    fonel::test::ScratchDir d;
    const fs::path log = d.root / "log";
    // "ñ" is C3 B1 in UTF-8, the bytes of "ﾃｱ" in CP932: a song of its own,
    // in a UTF-8 file (a CP932 one cannot name it).
    Put(log / "\xC3\xB1.ini", "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\xB1\r\n");
    for (const char16_t* song : {u"a", u"b", u"e", u"ñ", u"ﾃｱ"})
        ASSERT_TRUE(
            SongStore(d.root).SaveSong(song, u"1", {}, u"C中ド ", TypeA(), DefaultFamilyTextMaker()).ok());
    Put(log / "user.doc", "the user's");
    Put(log / "notes.txt", "the user's");
    struct Forged {
        const char* name;
        const char* bytes;  // nullptr: a folder
    } forged[] = {
        {"a.ini.fonel-delete", "file b.ini\nfolder b\nend\n"},  // another song
        {"c.ini.fonel-delete", "file user.doc\nend\n"},         // a file of the user's
        {"e.ini.fonel-delete", "file e.ini\nfolder b\nend\n"},  // another song's folder
        {"a.ini.fonel-keys", "drops b.ini\nend\n"},             // another song's file
        {"ﾃｱ.ini.fonel-keys", "drops \xC3\xB1.ini\nend\n"},     // "ñ", whose Name is no CP932 "ﾃｱ"
        {"x.ini.fonel-keys", "drops notes.txt\nend\n"},         // a file of the user's
        {"c.ini.fonel-retitle", "from user.doc\nto c.ini\nto-folder c\nname c\nend\n"},  // makes a song
        {"notes.txt.fonel-retitle", "from a.ini\nto notes.txt\nto-folder notes\nname notes\nend\n"},
        {"f.ini.fonel-retitle", "from a.ini\nto b.ini\nto-folder b\nname b\nend\n"},  // not its name
        {"d.ini.fonel-retitle", "from a.ini\nfrom-folder b\nto d.ini\nto-folder d\nname d\nend\n"},
        {"d.ini.fonel-delete", "hello\n"},                             // no mark
        {"b.ini.fonel-delete", "file b.ini\nend\nfile a.ini\nend\n"},  // more after its last line
        {"b.ini.fonel-keys", "drops b.ini\nreplaces %4\nend\n"},       // an escape that does not read
        {"y.fonel-keys", ""},                                          // beside no song file
        {"e.ini.fonel-retitle", nullptr},                              // a folder
        // A retitle of another song to the mark's own name, and one into a
        // song file of that name that no retitle left: the mark says what
        // the song file held before the retitle and after it.
        {"zz.ini.fonel-retitle",
         "from a.ini\nfrom-folder a\nto zz.ini\nto-folder zz\nname zz\nKashu k\nend\n"},
        {"zy.ini.fonel-retitle",
         "from a.ini\nfrom-sum 0123456789ABCDEF\nto zy.ini\nto-sum 0123456789ABCDEF\n"
         "to-folder zy\nname zy\nend\n"},
        {"b.ini.fonel-retitle", "from gone.ini\nto b.ini\nto-folder b\nname b\nKashu forged\nend\n"},
    };
    for (const Forged& f : forged) {
        if (f.bytes)
            Put(log / f.name, f.bytes);
        else
            fs::create_directory(log / f.name);
    }
    // Whole marks of the program's own, and one cut short while written.
    Put(log / "e.ini.fonel-delete.x", "");  // no mark's name: left alone, unnamed
    Put(log / "z.ini.fonel-delete", "file z.i");
    const auto before = Tree(d.root);

    const LogSweep swept = Start(d.root);
    auto after = Tree(d.root);
    EXPECT_EQ(after.erase("log/z.ini.fonel-delete"), 0u) << "a mark cut short names nothing and goes";
    auto expected = before;
    expected.erase("log/z.ini.fonel-delete");
    EXPECT_EQ(after, expected) << "nothing else changes";
    std::vector<std::u16string> named;
    for (const Forged& f : forged) named.push_back(FromUtf8(f.name));
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    EXPECT_EQ(swept.refused, named) << "each is named once";
    EXPECT_TRUE(swept.kept.empty());
}

// A mark of the program's own still acts at the next start: a delete of
// its song in another spelling, a retitle to its name, the drop of the
// song's file in other letters once its new file is there.
TEST(StoreMarks, AnOwnMarkActsOnItsSongAndItsOtherSpellings) {
    fonel::test::ScratchDir d;
    const fs::path log = d.root / "log";
    for (const char16_t* song : {u"gone", u"old", u"kept", u"Other"})
        ASSERT_TRUE(
            SongStore(d.root).SaveSong(song, u"1", {}, u"C中ド ", TypeA(), DefaultFamilyTextMaker()).ok());
    fs::rename(log / "kept.ini", log / "KEPT.ini");
    fonel::test::WriteCp932File(log / "kept.ini", u"[曲情報]\r\nMusic=D中レ\r\n");
    Put(log / "GONE.ini.fonel-delete", "file gone.ini\nfolder gone\nend\n");
    // The retitle's mark as the retitle writes it, before its first change.
    Retitle r{log / "old.ini", log / "new.ini", d.root / "Text" / "old", d.root / "Text" / "new", u"new", {}};
    r.header.Kashu = u"k";
    int error = 0;
    ASSERT_TRUE(WriteRetitleMark(r, error));
    Put(log / "kept.ini.fonel-keys", "drops KEPT.ini\nend\n");
    // An old store's CP932 name that reads as UTF-8 too (C3 B1: "ﾃｱ", its
    // Name says so) saved anew under the name's UTF-8 spelling.
    fonel::test::WriteCp932File(log / "\xC3\xB1.ini", u"[曲情報]\r\nName=ﾃｱ\r\nMusic=E中ミ\r\n");
    fonel::test::WriteCp932File(log / "ﾃｱ.ini", u"[曲情報]\r\nName=ﾃｱ\r\nMusic=F中フ\r\n");
    Put(log / "ﾃｱ.ini.fonel-keys", "drops \xC3\xB1.ini\nend\n");
    // An earlier version's "あ〜.ini" (its Name reads あ～) saved anew as あ～:
    // another spelling of the song's name in its CP932 form. Its key texts
    // follow the song.
    fonel::test::WriteCp932File(log / "あ〜.ini", u"[曲情報]\r\nName=あ～\r\nMusic=G中ソ\r\n");
    Put(d.root / "Text" / "あ〜" / "Type-A.txt", "keys\r\n");
    fonel::test::WriteCp932File(log / "あ～.ini", u"[曲情報]\r\nName=あ～\r\nMusic=A中ラ\r\n");
    Put(log / "あ～.ini.fonel-keys", "drops あ〜.ini\nend\n");
    const LogSweep swept = Start(d.root);
    EXPECT_TRUE(swept.refused.empty());
    EXPECT_FALSE(fs::exists(log / "\xC3\xB1.ini")) << "the song's file in its old spelling goes";
    EXPECT_FALSE(fs::exists(log / "あ〜.ini")) << "the song's file in its earlier spelling goes";
    EXPECT_FALSE(fs::exists(d.root / "Text" / "あ〜"));
    EXPECT_TRUE(fs::exists(d.root / "Text" / "あ～" / "Type-A.txt"));
    const auto names = SongStore(d.root).ListSongNames();
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()),
              (std::set<std::u16string>{u"new", u"kept", u"Other", u"ﾃｱ", u"あ～"}));
    EXPECT_EQ(SongStore(d.root).LoadMusic(u"ﾃｱ"), u"F中フ ");
    EXPECT_EQ(SongStore(d.root).LoadMusic(u"kept"), u"D中レ ");
    EXPECT_EQ(SongStore(d.root).LoadMusic(u"new"), u"C中ド ");
    EXPECT_EQ(SongStore(d.root).ReadRow(u"new").Header.Kashu, u"k");
    for (const char* gone : {"gone", "old"}) EXPECT_FALSE(fs::exists(d.root / "Text" / gone)) << gone;
    for (const auto& [file, bytes] : Tree(log)) EXPECT_TRUE(file.ends_with(".ini")) << file << " is left";
}

// The temporary file of a song file goes only while that song file is there
// (in any spelling), or when it holds no melody (empty, a header alone, a
// write cut short before its melody); one whose song file is not there and
// that holds a melody (or cannot be read) stays and is named. A file written
// since the start began is left unnamed (a write may be going on).
TEST(StoreMarks, ASongFilesTemporaryFileStaysWithoutItsSongFile) {
    fonel::test::ScratchDir d;
    const fs::path log = d.root / "log";
    ASSERT_TRUE(
        SongStore(d.root).SaveSong(u"a", u"1", {}, u"C中ド ", TypeA(), DefaultFamilyTextMaker()).ok());
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* file;
        bool removed;
        bool named;
        bool written = true;  // before the start
        std::string bytes = "[曲情報]\r\nMusic=E中ミ\r\n";
    } cases[] = {
        {"a.ini.tmp7", true, false},
        {"A.INI.fonel-tmp-5", true, false},
        {"dl.fnl.tmp6", true, false},
        {"x.ini.tmp7", false, true},
        {"new.ini.fonel-tmp-3", false, true},
        {"y.ini.tmp2", false, false, false},
        {"notes.txt.tmp3", false, false},
        {"n60.ini.fonel-tmp-1", true, false, true, ""},
        {"n61.ini.fonel-tmp-2", true, false, true, "[曲情報]\r\nIcon=1\r\nName=n61\r\nKashu=k\r\n"},
        {"n62.ini.fonel-tmp-3", true, false, true, "[曲情報]\r\nName=n62\r\nMusic= \r\n"},
        {"n63.ini.tmp4", true, false, true, "[曲情報]\r\nIcon=1\r\nKa"},
        {"n64.ini.fonel-tmp-5", false, true, true, "[曲情報]\r\nIcon=1\r\nMusic=C中"},
        {"n65.ini.fonel-tmp-6", false, true, true, "[曲情報]\r\nMusic=C中ド\r\n" + std::string(2 << 20, ' ')},
        {"n66.ini.fonel-tmp-7", false, false, false, ""},
    };
    for (const Case& c : cases) {
        Put(log / c.file, c.bytes);
        if (c.written) fs::last_write_time(log / c.file, old);
    }
    const std::int64_t started = WallClockNs();
    const LogSweep swept = SongStore(d.root).SweepLog(started);
    std::vector<std::u16string> named;
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(log / c.file), !c.removed) << c.file;
        if (c.named) named.push_back(FromUtf8(c.file));
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(swept.kept, named);
    EXPECT_EQ(swept.removed, 7);
}

// Two songs whose names are too long for "<file>" + a mark's suffix, and
// alike in as much of them as a mark's name holds: a mark acts only on the
// song whose whole name its own name holds, whatever its lines say.
TEST(StoreMarks, ACutMarkActsOnlyOnTheSongWhoseWholeNameItHolds) {
    fonel::test::ScratchDir d;
    const fs::path log = d.root / "log", text = d.root / "Text";
    const std::string same(243, 'a');
    const std::string one = same + "1", two = same + "2";
    for (const std::string& song : {one, two}) {
        Put(log / (song + ".ini"), "[曲情報]\r\nName=x\r\nMusic=C中ド \r\n");
        Put(text / song / "Type-A.txt", "keys");
    }
    const std::string suffix(kDeleteMark);
    // As a mark's name cut to fit would read for either song, and the mark
    // of the first naming the second.
    Put(log / (one.substr(0, 255 - suffix.size()) + suffix),
        "file " + two + ".ini\nfolder " + two + "\nend\n");
    Put(MarkPath(MarkKind::Delete, log / (one + ".ini")), "file " + two + ".ini\nfolder " + two + "\nend\n");
    const auto before = Tree(d.root);
    const LogSweep swept = Start(d.root);
    EXPECT_EQ(Tree(d.root), before) << "no song goes";
    EXPECT_EQ(swept.refused.size(), 2u);

    // The second song's own mark deletes it, and it alone.
    for (const auto& [file, bytes] : Tree(log))
        if (file.ends_with(suffix)) fs::remove(log / file);
    Put(MarkPath(MarkKind::Delete, log / (two + ".ini")), "file " + two + ".ini\nfolder " + two + "\nend\n");
    EXPECT_TRUE(Start(d.root).refused.empty());
    EXPECT_FALSE(fs::exists(log / (two + ".ini")));
    EXPECT_FALSE(fs::exists(text / two));
    EXPECT_TRUE(fs::exists(log / (one + ".ini")));
    EXPECT_TRUE(fs::exists(text / one / "Type-A.txt"));
}

// A file at a mark's name that is larger than any mark, or a link (to a
// mark elsewhere), is no mark: it changes nothing and is named.
TEST(StoreMarks, AMarkTooLargeOrALinkChangesNothing) {
    fonel::test::ScratchDir d, elsewhere;
    const fs::path log = d.root / "log";
    for (const char16_t* song : {u"g", u"h", u"k"})
        ASSERT_TRUE(
            SongStore(d.root).SaveSong(song, u"1", {}, u"C中ド ", TypeA(), DefaultFamilyTextMaker()).ok());
    std::string large = "file g.ini\nfolder g\n";
    while (large.size() <= 64 * 1024) large += "folder g\n";
    Put(log / "g.ini.fonel-delete", large + "end\n");
    Put(elsewhere.root / "h.ini.fonel-delete", "file h.ini\nfolder h\nend\n");
    fs::create_symlink(elsewhere.root / "h.ini.fonel-delete", log / "h.ini.fonel-delete");
    Put(elsewhere.root / "k.ini.fonel-keys", "replaces\nend\n");
    fs::create_symlink(elsewhere.root / "k.ini.fonel-keys", log / "k.ini.fonel-keys");
    const auto before = Tree(d.root), theirs = Tree(elsewhere.root);
    const LogSweep swept = Start(d.root);
    EXPECT_EQ(Tree(d.root), before);
    EXPECT_EQ(Tree(elsewhere.root), theirs);
    EXPECT_TRUE(fs::is_symlink(log / "h.ini.fonel-delete"));
    EXPECT_TRUE(fs::is_symlink(log / "k.ini.fonel-keys"));
    EXPECT_EQ(swept.refused, (std::vector<std::u16string>{u"g.ini.fonel-delete", u"h.ini.fonel-delete",
                                                          u"k.ini.fonel-keys"}));
}
