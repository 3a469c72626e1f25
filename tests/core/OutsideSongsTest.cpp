#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/Startup.h"
#include "songstore/OutsideSongs.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempStore {
    fs::path root;
    SongStore store;
    TempStore() : root(MakeRoot()), store(root) { store.EnsureFolders(); }
    ~TempStore() { fs::remove_all(root); }
    static fs::path MakeRoot() {
        static int n = 0;
        fs::path r = fs::temp_directory_path() /
                     ("fonel-outside-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(r);
        return r;
    }
    void Put(const fs::path& rel, const std::string& bytes) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
    std::string Read(const fs::path& rel) {
        std::ifstream in(root / rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every file under the root, relative, as UTF-8.
    std::vector<std::string> Files() {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string Cp932(std::u16string_view s) {
    Bytes b = Cp932Encode(s);
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(CopyDownloadMusic, DownloadedFiles) {
    const std::string abc = Cp932(u"[曲情報]\r\nName=abc\r\nMusic=C中ソ \\ \r\nTenpo=120\r\n");
    struct Case {
        const char* name;
        std::string fileName, bytes;
        bool existing;  // a song "abc" is already there
        std::deque<PromptAnswer> answers;
        std::u16string wantName;  // "" when nothing was stored
        std::vector<std::string> wantFiles;
        std::u16string wantMusic;  // of the song file named wantName (or abc)
    };
    const Case cases[] = {
        {"normal", "dl.fnl", abc, false, {}, u"abc", {"log/abc.ini"}, u"C中ソ \\"},
        {"clash answered yes",
         "dl.fnl",
         abc,
         true,
         {PromptAnswer::Yes},
         u"abc",
         {"log/abc.ini"},
         u"C中ソ \\"},
        {"clash answered no", "dl.fnl", abc, true, {PromptAnswer::No}, u"", {"log/abc.ini"}, u"OLD"},
        // The name checked is the name stored: blanks around it are no part of it.
        {"full-width blanks around a taken name",
         "dl.fnl",
         Cp932(u"[曲情報]\r\nName=　abc　\r\nMusic=C中ソ \\ \r\n"),
         true,
         {PromptAnswer::Yes},
         u"abc",
         {"log/abc.ini"},
         u"C中ソ \\"},
        // Nothing else to name it by: kept under the file's name.
        {"a file name of blanks",
         "　 .fnl",
         Cp932(u"[曲情報]\r\nMusic=C中ド \r\n"),
         false,
         {},
         u"　 ",
         {"log/　 .ini"},
         u"C中ド"},
        {"no Name key",
         "song.fnl",
         Cp932(u"[曲情報]\r\nMusic=C中ド \r\n"),
         false,
         {},
         u"song",
         {"log/song.ini"},
         u"C中ド"},
        {"hostile backslash name",
         "x.fnl",
         Cp932(u"[曲情報]\r\nName=..\\Fonel\r\nMusic=C中ド \r\n"),
         false,
         {},
         u"..＼Fonel",
         {"log/..＼Fonel.ini"},
         u"C中ド"},
        {"hostile slash name",
         "x.fnl",
         Cp932(u"[曲情報]\r\nName=../x\r\nMusic=C中ド \r\n"),
         false,
         {},
         u"..／x",
         {"log/..／x.ini"},
         u"C中ド"},
        {"dots only",
         "x.fnl",
         Cp932(u"[曲情報]\r\nName=..\r\nMusic=C中ド \r\n"),
         false,
         {},
         u"．．",
         {"log/．．.ini"},
         u"C中ド"},
        {"utf-8 with bom",
         "u.fnl",
         "\xEF\xBB\xBF" + ToUtf8(u"[曲情報]\nName=ソ曲\nMusic=C中ソ \n"),
         false,
         {},
         u"ソ曲",
         {"log/ソ曲.ini"},
         u"C中ソ"},
    };
    for (const Case& c : cases) {
        TempStore t;
        if (c.existing) t.Put("log/abc.ini", Cp932(u"[曲情報]\r\nName=abc\r\nMusic=OLD\r\n"));
        t.Put("log/" + c.fileName, c.bytes);
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        std::u16string got = CopyDownloadMusic(t.store, FromUtf8(c.fileName), prompt);
        EXPECT_EQ(got, c.wantName) << c.name;
        EXPECT_EQ(t.Files(), c.wantFiles) << c.name;
        std::u16string song = c.wantName.empty() ? u"abc" : c.wantName;
        EXPECT_EQ(IniFile::ReadValue(t.store.SongPath(song), u"曲情報", u"Music"), c.wantMusic) << c.name;
        if (!c.wantName.empty()) {
            // written with CRLF, in the encoding it came in (UTF-8 with its mark)
            std::string bytes = t.Read(t.store.SongPath(song).lexically_relative(t.root));
            EXPECT_EQ(bytes.find("\r\n") != std::string::npos, true) << c.name;
            EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), c.bytes.rfind("\xEF\xBB\xBF", 0)) << c.name;
            // A copy is always told of: without a word the cases after it still run.
            if (prompt.asked.empty()) {
                ADD_FAILURE() << c.name << ": nothing was said";
                continue;
            }
            EXPECT_EQ(prompt.asked[0].buttons == PromptButtons::YesNo, c.existing) << c.name;
            EXPECT_EQ(prompt.asked.back().text,
                      c.existing ? DownloadOverwriteQuestion(song) : DownloadLoadedMessage(song))
                << c.name;
        }
    }
}

TEST(CopyDownloadMusic, FileNameFromOutsideStaysInLog) {
    TempStore t;
    t.Put("Fonel.ini", "[設定]\r\n");
    ScriptedPrompt prompt;
    EXPECT_EQ(CopyDownloadMusic(t.store, u"../Fonel.ini", prompt), u"");
    EXPECT_EQ(t.Files(), (std::vector<std::string>{"Fonel.ini"}));
}

TEST(CopyCommandFile, ReportsBadFilesAndNeverReplacesASong) {
    TempStore t;
    t.Put("log/abc.ini", "[x]\r\n");
    t.Put("in/abc.ini", Cp932(u"[曲情報]\r\nName=abc\r\nMusic=C中ド \r\n"));
    t.Put("in/bad.fnl", "just some text");
    std::u16string err;
    EXPECT_EQ(CopyCommandFile(t.store, t.root / "in/missing.fnl", err), u"");
    EXPECT_NE(err.find(u"読み込めませんでした"), std::u16string::npos);
    err.clear();
    EXPECT_EQ(CopyCommandFile(t.store, t.root / "in/bad.fnl", err), u"");
    EXPECT_FALSE(err.empty());
    err.clear();
    EXPECT_EQ(CopyCommandFile(t.store, t.root / "in/abc.ini", err), u"abc.ini.fnl");
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(t.Read("log/abc.ini"), "[x]\r\n");
    ScriptedPrompt prompt;
    prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(CopyDownloadMusic(t.store, u"abc.ini.fnl", prompt), u"");
    EXPECT_EQ(t.Read("log/abc.ini"), "[x]\r\n");
    // UTF-8 with a byte that is no part of a character is a song; a file
    // with sections in both encodings is read by neither.
    const std::string stray = "\xEF\xBB\xBF" + ToUtf8(u"[曲情報]\r\nName=é") + "\xff\r\n";
    t.Put("in/stray.fnl", stray);
    t.Put("in/both.fnl", Cp932(u"[曲情報]\r\nName=b\r\n") + ToUtf8(u"[設定]\r\n使用者=é\r\n"));
    err.clear();
    EXPECT_EQ(CopyCommandFile(t.store, t.root / "in/stray.fnl", err), u"stray.fnl");
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(t.Read("log/stray.fnl"), stray);
    EXPECT_EQ(CopyCommandFile(t.store, t.root / "in/both.fnl", err), u"");
    EXPECT_EQ(err, u"「" + FromUtf8((t.root / "in/both.fnl").string()) +
                       u"」を読み込めませんでした。文字コードを判別できません。");
}

namespace {
// Moves what it is given next to the store (or refuses, as a trash that
// cannot take the folder).
struct RecordingTrash : Trash {
    std::vector<fs::path> moved;
    bool works = true;
    bool MoveToTrash(const fs::path& p) override {
        if (!works) return false;
        moved.push_back(p);
        fs::rename(p, p.parent_path().parent_path() / ("trashed-" + p.filename().string()));
        return true;
    }
};
}  // namespace

TEST(ConvOldLogFolder, MigratesOldLayoutOnce) {
    TempStore t;
    t.Put("log/abc/log.ini", Cp932(u"[曲情報]\r\nKashu=歌手\r\nTenpo=120\r\n"));
    t.Put("log/abc/abc.log", Cp932(u"# header\r\n# more\r\nC中ド D中レ \r\nE中ミ \r\n"));
    t.Put("log/empty/log.ini", Cp932(u"[曲情報]\r\nTenpo=100\r\n"));
    t.Put("log/empty/x.log", "# only comments\r\n");
    t.Put("log/clash/log.ini", Cp932(u"[曲情報]\r\nKashu=old\r\n"));
    t.Put("log/clash/c.log", Cp932(u"B中ソ \r\n"));
    t.Put("log/clash.ini", Cp932(u"[曲情報]\r\nName=clash\r\nMusic=KEEP\r\n"));
    t.Put("log/.hidden/log.ini", "[x]\r\n");

    RecordingTrash trash;
    EXPECT_EQ(ConvOldLogFolder(t.store, &trash), 3);
    struct Want {
        std::u16string song, key, value;
    };
    const Want wants[] = {
        {u"abc", u"Name", u"abc"},       {u"abc", u"Music", u"C中ド D中レ"},
        {u"abc", u"Kashu", u"歌手"},     {u"abc", u"Tenpo", u"120"},
        {u"empty", u"Music", u""},       {u"empty", u"Name", u"empty"},
        {u"clash", u"Music", u"KEEP"},   {u"clash(2)", u"Music", u"B中ソ"},
        {u"clash(2)", u"Kashu", u"old"}, {u"clash(2)", u"Name", u"clash(2)"},
    };
    for (const Want& w : wants)
        EXPECT_EQ(IniFile::ReadValue(t.store.SongPath(w.song), u"曲情報", w.key), w.value)
            << ToUtf8(w.song + u"/" + w.key);
    EXPECT_EQ(trash.moved.size(), 3u);
    auto after = t.Files();
    EXPECT_EQ(after, (std::vector<std::string>{
                         "log/.hidden/log.ini", "log/abc.ini", "log/clash(2).ini", "log/clash.ini",
                         "log/empty.ini", "trashed-abc/abc.log", "trashed-abc/log.ini", "trashed-clash/c.log",
                         "trashed-clash/log.ini", "trashed-empty/log.ini", "trashed-empty/x.log"}));
    EXPECT_EQ(ConvOldLogFolder(t.store, &trash), 0);
    EXPECT_EQ(t.Files(), after) << "a second start changes nothing";
}

// The trash takes the folder whole; a folder no trash can take (or with no
// trash at all) stays whole where it is, the user is told, and the next
// start neither converts it again nor deletes it, but tries the trash again.
TEST(ConvOldLogFolder, TouchesOnlyOldSongsAndNeverDeletes) {
    for (bool trashWorks : {true, false}) {
        TempStore t;
        t.Put("log/song/log.ini", Cp932(u"[曲情報]\r\nKashu=k\r\n"));
        t.Put("log/song/song.log", Cp932(u"C中ド \r\n"));
        t.Put("log/song/photo.jpg", "mine");  // not the old song's
        t.Put("log/song/sub/deep.txt", "deep");
        t.Put("log/photos/a.jpg", "not a song");  // no old song: left alone
        t.Put("outside/old/log.ini", "[曲情報]\r\n");
        fs::create_directory_symlink(t.root / "outside/old", t.root / "log/linked");
        RecordingTrash trash;
        trash.works = trashWorks;
        ScriptedPrompt prompt;
        EXPECT_EQ(ConvOldLogFolder(t.store, &trash, &prompt), 1) << trashWorks;
        EXPECT_EQ(IniFile::ReadValue(t.root / "log/song.ini", u"曲情報", u"Music"), u"C中ド") << trashWorks;
        EXPECT_EQ(t.Read("log/photos/a.jpg"), "not a song");
        EXPECT_EQ(t.Read("outside/old/log.ini"), "[曲情報]\r\n");
        EXPECT_TRUE(fs::is_symlink(t.root / "log/linked"));
        const std::string folder = trashWorks ? "trashed-song/" : "log/song/";
        EXPECT_EQ(trash.moved,
                  trashWorks ? std::vector<fs::path>{t.root / "log/song"} : std::vector<fs::path>{});
        for (const char* f : {"log.ini", "song.log", "photo.jpg", "sub/deep.txt"})
            EXPECT_TRUE(fs::exists(t.root / (folder + f))) << folder << f << ": the folder is kept whole";
        if (trashWorks) {
            EXPECT_TRUE(prompt.asked.empty());
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, OldFoldersKeptMessage({u"song"}));
            EXPECT_EQ(prompt.asked[0].text,
                      u"「song」の古い曲フォルダをごみ箱に移せませんでした。曲は変換しました。"
                      u"古いフォルダは log フォルダに残してあります。");
        }
        const auto files = t.Files();
        prompt.asked.clear();
        EXPECT_EQ(ConvOldLogFolder(t.store, &trash, &prompt), 0) << "nothing migrates twice";
        EXPECT_EQ(t.Files(), files) << "no second song file of the kept folder";
        EXPECT_EQ(prompt.asked.size(), trashWorks ? 0u : 1u) << "still kept, and said again";
        if (!trashWorks) {
            trash.works = true;
            EXPECT_EQ(ConvOldLogFolder(t.store, &trash, &prompt), 0);
            EXPECT_EQ(trash.moved, std::vector<fs::path>{t.root / "log/song"}) << "the trash is tried again";
            EXPECT_FALSE(fs::exists(t.root / "log/song(2).ini"));
        }
    }
    // Without a trash nothing is moved or deleted.
    TempStore t;
    t.Put("log/a/log.ini", Cp932(u"[曲情報]\r\n"));
    EXPECT_EQ(ConvOldLogFolder(t.store), 1);
    EXPECT_TRUE(fs::exists(t.root / "log/a/log.ini"));
    EXPECT_TRUE(fs::exists(t.root / "log/a.ini"));
}

// A kept folder whose song was changed since is converted once more under
// the next free name (the user's changes are never replaced).
TEST(ConvOldLogFolder, KeptFolderNeverReplacesAChangedSong) {
    TempStore t;
    t.Put("log/a/log.ini", Cp932(u"[曲情報]\r\n"));
    t.Put("log/a/a.log", Cp932(u"C中ド \r\n"));
    EXPECT_EQ(ConvOldLogFolder(t.store), 1);
    t.Put("log/a.ini", Cp932(u"[曲情報]\r\nName=a\r\nMusic=D中レ \r\n"));
    EXPECT_EQ(ConvOldLogFolder(t.store), 1);
    EXPECT_EQ(IniFile::ReadValue(t.root / "log/a.ini", u"曲情報", u"Music"), u"D中レ");
    EXPECT_EQ(IniFile::ReadValue(t.root / "log/a(2).ini", u"曲情報", u"Music"), u"C中ド");
    EXPECT_EQ(ConvOldLogFolder(t.store), 0);
}

// An old folder named with a look-alike becomes the song file of that name
// in its file's form ("あ〜" as あ～, "¥100" as ￥100), so the list, the
// file's name and its Name agree. One the version before this one
// converted already, into "あ〜.ini" reading あ～, and left in place (no
// trash took it), is that song: no second one is made.
TEST(ConvOldLogFolder, ALookAlikeFolderIsTakenInItsFilesForm) {
    for (bool convertedBefore : {false, true}) {
        SCOPED_TRACE(convertedBefore);
        TempStore t;
        t.Put("log/あ〜/log.ini", Cp932(u"[曲情報]\r\nKashu=k\r\n"));
        t.Put("log/あ〜/a.log", Cp932(u"C中ド \r\n"));
        t.Put("log/¥100/log.ini", Cp932(u"[曲情報]\r\nKashu=k\r\n"));
        t.Put("log/¥100/b.log", Cp932(u"D中レ \r\n"));
        const std::string earlier = Cp932(u"[曲情報]\r\nKashu=k\r\nName=あ～\r\nMusic=C中ド \r\n");
        if (convertedBefore) t.Put("log/あ〜.ini", earlier);
        EXPECT_EQ(ConvOldLogFolder(t.store), convertedBefore ? 1 : 2);
        std::vector<std::string> want{"log/¥100/b.log",
                                      "log/¥100/log.ini",
                                      "log/あ〜/a.log",
                                      "log/あ〜/log.ini",
                                      convertedBefore ? "log/あ〜.ini" : "log/あ～.ini",
                                      "log/￥100.ini"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(t.Files(), want);
        if (convertedBefore) {
            EXPECT_EQ(t.Read("log/あ〜.ini"), earlier);
            continue;
        }
        for (const auto& [file, name, music] : {std::tuple{"log/あ～.ini", u"あ～", u"C中ド"},
                                                std::tuple{"log/￥100.ini", u"￥100", u"D中レ"}}) {
            EXPECT_EQ(ToUtf8(IniFile::ReadValue(t.root / file, u"曲情報", u"Name")), ToUtf8(name));
            EXPECT_EQ(ToUtf8(IniFile::ReadValue(t.root / file, u"曲情報", u"Music")), ToUtf8(music));
        }
        EXPECT_EQ(ConvOldLogFolder(t.store), 0) << "nothing migrates twice";
    }
}

TEST(CopyDownloadMusic, BothCopiesUseOneNameRule) {
    // What the second copy writes is what the running copy looks for.
    for (std::u16string arg : {u"/home/u/a:b.fnl", u"/x/曲?.FNL", u"/x/a\\b.fnl", u"c.fnl"}) {
        const fs::path target = HandOverTarget(fs::path("/s/log"), arg);
        ASSERT_FALSE(target.empty()) << ToUtf8(arg);
        EXPECT_EQ(ToUtf8(OutsideFileName(arg)), target.filename().string()) << ToUtf8(arg);
    }
    for (std::u16string arg : {u"/x/..", u"/x/.fnl", u"/x/a.ini", u""}) EXPECT_EQ(OutsideFileName(arg), u"");
}

// An old folder whose name its song file cannot hold (a CP932 header and a
// character CP932 lacks) stays as it is and is named: no song file names
// another song, or none. A UTF-8 header holds the name.
TEST(ConvOldLogFolder, AFolderNameTheSongFileCannotHoldStays) {
    TempStore t;
    t.Put("log/Zoé/log.ini", Cp932(u"[曲情報]\r\nKashu=k\r\n"));
    t.Put("log/Zoé/z.log", Cp932(u"C中ド \r\n"));
    t.Put("log/Zoé2/log.ini", "\xEF\xBB\xBF" + ToUtf8(u"[曲情報]\r\nKashu=k\r\n"));
    t.Put("log/Zoé2/z.log", Cp932(u"D中レ \r\n"));
    RecordingTrash trash;
    ScriptedPrompt prompt;
    EXPECT_EQ(ConvOldLogFolder(t.store, &trash, &prompt), 1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(ToUtf8(prompt.asked[0].text),
              ToUtf8(u"「Zoé」の古い曲フォルダは変換しませんでした。\n曲名に保存できない文字があります：é"));
    EXPECT_EQ(t.Files(), (std::vector<std::string>{"log/Zoé/log.ini", "log/Zoé/z.log", "log/Zoé2.ini",
                                                   "trashed-Zoé2/log.ini", "trashed-Zoé2/z.log"}));
    EXPECT_EQ(IniFile::ReadValue(t.root / "log/Zoé2.ini", u"曲情報", u"Name"), u"Zoé2");
    EXPECT_EQ(IniFile::ReadValue(t.root / "log/Zoé2.ini", u"曲情報", u"Music"), u"D中レ");
}
