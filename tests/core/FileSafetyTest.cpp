// Reading and writing store files: broken or hostile files never throw, hang
// or cost far more than their size; saves reach the disk whole.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "shell/SettingsStore.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-files-") {}
};

void Put(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What this process has read so far ("rchar" of /proc/self/io); none where
// the kernel does not count it.
std::optional<std::uint64_t> BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        out.insert(e.path().lexically_relative(dir).string());
    return out;
}

}  // namespace

TEST(FileSafety, ReadRefusesWhatIsNoSmallRegularFile) {
    TempDir d;
    Put(d.root / "ok.ini", "[a]\r\nb=c\r\n");
    fs::create_directory(d.root / "folder.ini");
    ASSERT_EQ(::mkfifo((d.root / "fifo.ini").c_str(), 0600), 0);
    Put(d.root / "limit.ini", std::string(kMaxStoreFileBytes, 'x'));
    Put(d.root / "large.ini", std::string(kMaxStoreFileBytes + 1, 'x'));
    struct Case {
        fs::path path;
        ReadError error;
    } cases[] = {
        {d.root / "ok.ini", ReadError::None},
        {d.root / "limit.ini", ReadError::None},
        {d.root / "missing.ini", ReadError::Missing},
        {d.root / "ok.ini" / "below", ReadError::Missing},
        {d.root / "folder.ini", ReadError::NotAFile},
        {d.root / "fifo.ini", ReadError::NotAFile},  // never opened: that waits for a writer
        {"/dev/zero", ReadError::NotAFile},
        {d.root / "large.ini", ReadError::TooLarge},
    };
    for (const auto& c : cases) {
        ReadResult r;
        ASSERT_NO_THROW(r = ReadFileChecked(c.path)) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.bytes.has_value(), c.error == ReadError::None) << c.path;
        IniFile ini(c.path);
        bool loaded = true;
        ASSERT_NO_THROW(loaded = ini.Load()) << c.path;
        EXPECT_EQ(loaded, c.error == ReadError::None) << c.path;
        EXPECT_EQ(ini.LoadError(), c.error) << c.path;
        EXPECT_EQ(ReadErrorText(c.error).empty(), c.error == ReadError::None) << c.path;
    }
    if (::geteuid() != 0) {  // root reads anything
        fs::permissions(d.root / "ok.ini", fs::perms::none);
        EXPECT_EQ(ReadFileChecked(d.root / "ok.ini").error, ReadError::Unreadable);
    }
}

TEST(FileSafety, SettingsCutShortLoadWhatIsThere) {
    IniFile full;
    Settings s;
    for (int tab = 0; tab <= 4; ++tab) SetDefaults(s, tab);
    s.UserName = u"ふぉね太郎";
    SaveSettings(full, s);
    const Bytes bytes = full.ToBytes();
    for (size_t n = 0; n <= bytes.size(); ++n) {
        IniFile ini;
        ini.LoadFromBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        Settings got;
        for (int tab = 0; tab <= 4; ++tab) SetDefaults(got, tab);
        ASSERT_NO_THROW(LoadSettings(ini, got)) << "cut at " << n;
        for (size_t k = 0; k < kSettingsKeys.size(); ++k) {
            const auto v = SettingsValue(got, static_cast<int>(k));
            const auto want = SettingsValue(s, static_cast<int>(k));
            if (v != want) {
                // Only a key cut off (or cut inside its value) may differ.
                EXPECT_NE(ini.Get(kSetSection, kSettingsKeys[k]), want)
                    << "cut at " << n << " key " << ToUtf8(kSettingsKeys[k]);
            }
        }
    }
}

TEST(FileSafety, ManyShortLinesCostASmallMultipleOfTheFile) {
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {{"keys", "a=\r\n"}, {"blank lines", "\n"}, {"text lines", "x\n"}};
    for (const auto& c : cases) {
        std::string text = "[Song]\r\nName=x\r\n";
        while (text.size() + c.line.size() <= kMaxStoreFileBytes) text += c.line;
        const Bytes bytes(text.begin(), text.end());
        const size_t before = mallinfo2().uordblks;
        IniFile ini;
        ini.LoadFromBytes(bytes);
        const size_t used = mallinfo2().uordblks - before;
        EXPECT_EQ(ini.Get(u"Song", u"Name"), u"x") << c.what;
        // A line must not cost its own heap block and containers.
        // (What the read costs in time: bench_files.)
        EXPECT_LT(used, 20 * bytes.size()) << c.what;
        if (c.line == "a=\r\n") { EXPECT_TRUE(ini.ToBytes() == bytes) << "untouched lines round-trip"; }
    }
}

TEST(FileSafety, SaveKeepsPermissionsAndLeavesNoTemporaryFile) {
    TempDir d;
    const fs::path p = d.root / "Fonel.ini";
    Put(p, "[a]\r\n");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomic(p, Bytes{'x'}));
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(*ReadFileBytes(p), Bytes{'x'});

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileAtomic(d.root / "new.ini", Bytes{'y'}));
    ::umask(mask);
    EXPECT_EQ(fs::status(d.root / "new.ini").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                                fs::perms::group_read |
                                                                fs::perms::others_read);

    // A folder in the way, or no folder to write in: false, nothing left.
    fs::create_directory(d.root / "dir.ini");
    EXPECT_FALSE(WriteFileAtomic(d.root / "dir.ini", Bytes{'z'}));
    EXPECT_FALSE(WriteFileAtomic(d.root / "none" / "x.ini", Bytes{'z'}));
    EXPECT_EQ(Names(d.root), (std::set<std::string>{"Fonel.ini", "new.ini", "dir.ini"}));
}

// The sweep of a crash's leftovers removes the exact names the writers give
// their temporary files in each folder (and older versions gave them there),
// written before the start, and nothing else: not a song or key text whose
// name holds the mark, not a file of the user's that merely ends in ".tmp"
// and digits, not a folder, not what a link points to.
TEST(FileSafety, TemporaryFilesOfACrashAreRemoved) {
    TempDir d, other;
    fs::create_directories(d.root / "log");
    fs::create_directories(d.root / "Text" / "曲");
    fs::create_directories(d.root / "Text" / "x.fonel-tmp-1");
    const std::int64_t started = WallClockNs();
    const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    const auto after = fs::file_time_type::clock::now() + std::chrono::minutes(10);
    struct Case {
        const char* file;
        bool removed;
        bool old = true;  // written before the start
    } cases[] = {
        {"Fonel.ini.fonel-tmp-123", true},
        {"Fonel.ini.fonel-tmp-999999", true},
        {"Fonel.ini.tmp483920", true},
        {"Fonel.idx.fonel-tmp-idx", true},
        {"Fonel.lock.fonel-tmp-probe", true},
        {"log/曲.ini.fonel-tmp-9", true},
        {"log/x.fnl.fonel-tmp-handover", true},
        {"log/x.FNL.fonel-tmp-handover", true},
        {"Text/曲/Type-A.txt.fonel-tmp-55", true},
        {"Text/x.fonel-tmp-1/Type-A.txt.fonel-tmp-5", true},
        {"log/曲.ini.fonel-tmp-10", false, false},  // written since: a write may be going on
        {"Fonel.ini", false},
        {"a.tmp", false},
        {"b.tmp12x", false},
        {".fonel-tmp-1", false},
        {"Fonel.ini.fonel-tmp-1234567", false},
        {"Fonel.ini.fonel-tmp-", false},
        {"Fonel.ini.fonel-tmp-12a", false},
        {"Other.lock.fonel-tmp-probe", false},
        {"Other.idx.fonel-tmp-idx", false},
        {"log/x.txt.fonel-tmp-handover", false},
        {"log/曲.ini", false},
        {"log/mix.fonel-tmp-2.ini", false},  // the song "mix.fonel-tmp-2"
        {"log/a.ini.fonel-tmp-1.ini", false},
        {"log/b.fonel-tmp-3.INI", false},
        {"log/c.tmp12.ini", false},
        {"Text/曲/Type-A.txt", false},
        {"Text/x.fonel-tmp-1/Type-A.txt", false},
        // What older versions wrote beside their own files, and only there.
        {"fonel.INI.tmp12", true},
        {"Fonel.idx.tmp7", true},
        {"log/曲.ini.tmp44", true},
        {"log/b.INI.tmp1", true},
        {"log/dl.fnl.tmp5", true},
        {"log/dl.FNL.tmp6", true},
        {"Text/曲/Type-A.txt.tmp8", true},
        {"Text/曲/MacType-A2.txt.tmp123456", true},
        {"memo.tmp1", false},
        {"backup.zip.tmp2024", false},
        {"Other.ini.tmp3", false},
        {"Fonel.ini.tmp1234567", false},
        {"Text/曲/下書き.tmp3", false},
        {"Text/曲/x.ini.tmp1", false},
        {"Text/Type-A.txt.tmp2", false},
        {"log/memo.txt.tmp1", false},
        {"log/.ini.tmp1", false},
        {"log/notes.tmp9", false},
        {"Text/曲/x.fnl.fonel-tmp-handover", false},
        // In a song's folder only the key texts and macros of the 39
        // families; elsewhere only what is written there.
        {"Text/曲/MacType-AM2.txt.tmp3", true},
        {"Text/曲/type-z.TXT.fonel-tmp-9", true},
        {"Text/曲/notes.txt.tmp4", false},
        {"Text/曲/メモ.txt.tmp44", false},
        {"Text/曲/notes.txt.fonel-tmp-4", false},
        {"Text/曲/Type-AN.txt.tmp1", false},
        {"Text/曲/Type-B2.txt.tmp1", false},
        {"Text/x.fonel-tmp-3", false},
        {"log/x.txt.fonel-tmp-5", false},
        {"memo.txt.fonel-tmp-3", false},
        {"log/Fonel.lock.fonel-tmp-probe", false},
    };
    for (const Case& c : cases) {
        Put(d.root / c.file, "x");
        fs::last_write_time(d.root / c.file, c.old ? before : after);
    }
    Put(other.root / "keep.fonel-tmp-1", "x");
    fs::last_write_time(other.root / "keep.fonel-tmp-1", before);
    fs::create_directory_symlink(other.root, d.root / "log" / "link");
    fs::create_directory_symlink(other.root, d.root / "Text" / "link");
    fs::create_directory(d.root / "log" / "dir.fonel-tmp-4");
    // As a start sweeps the store.
    const int removed = RemoveStaleTempFiles(d.root, StoreFolder::Root, started) +
                        RemoveStaleTempFiles(d.root / "log", StoreFolder::Songs, started) +
                        RemoveStaleTempFiles(d.root / "Text", StoreFolder::Texts, started);
    int want = 0;
    for (const Case& c : cases) {
        want += c.removed;
        EXPECT_EQ(fs::exists(d.root / c.file), !c.removed) << c.file;
    }
    EXPECT_EQ(removed, want);
    EXPECT_TRUE(fs::exists(other.root / "keep.fonel-tmp-1")) << "a link is not followed";
    EXPECT_TRUE(fs::is_directory(d.root / "log" / "dir.fonel-tmp-4")) << "a folder is never removed";
}

// Every temporary file is made afresh: a file, a hard link or a symbolic
// link left at its name is removed first, so what it points to never
// changes.
TEST(FileSafety, ATemporaryFileIsAlwaysMadeAfresh) {
    TempDir d;
    const fs::path theirs = d.root / "theirs.txt", at = d.root / "x.fonel-tmp-1";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"nothing there", [] {}},
        {"a file left there", [&] { Put(at, "left"); }},
        {"a hard link", [&] { fs::create_hard_link(theirs, at); }},
        {"a symbolic link", [&] { fs::create_symlink(theirs, at); }},
        {"a dangling symbolic link", [&] { fs::create_symlink(d.root / "none", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(theirs, "theirs");
        c.plant();
        int error = -1;
        const int fd = CreateFresh(at, error);
        ASSERT_GE(fd, 0) << error;
        EXPECT_EQ(::write(fd, "ours", 4), 4);
        ::close(fd);
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(*ReadFileBytes(at), (Bytes{'o', 'u', 'r', 's'}));
        EXPECT_EQ(*ReadFileBytes(theirs), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
        EXPECT_FALSE(fs::exists(d.root / "none"));
        fs::remove(at);
    }
    // A folder at the name is not removed: the file cannot be made.
    fs::create_directory(at);
    int error = 0;
    EXPECT_LT(CreateFresh(at, error), 0);
    EXPECT_TRUE(fs::is_directory(at));
}

// A second copy's song file goes into the song folder under a temporary name
// of its own and is then given its name, never over a file that waits there
// (another copy's, handed over a moment before): it takes another spelling of
// the extension, which keeps the name the song is known by. When every
// spelling is taken it says so, and nothing is left behind.
TEST(FileSafety, AHandOverNeverReplacesAWaitingFile) {
    TempDir d, from;
    fs::create_directories(d.root / "log");
    const fs::path target = d.root / "log" / "dup.fnl";
    std::map<fs::path, std::string> placed;  // where each copy went, with its bytes
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const std::string bytes = "[x]\r\nName=" + std::to_string(i) + "\r\n";
        Put(from.root / "dup.fnl", bytes);
        int error = -1;
        const fs::path at = HandOverCopy(from.root / "dup.fnl", target, error);
        ASSERT_FALSE(at.empty()) << error;
        EXPECT_EQ(at.parent_path(), target.parent_path());
        EXPECT_TRUE(EqualsNoCase(FromUtf8(at.filename().string()), u"dup.fnl")) << at;
        if (i == 0) { EXPECT_EQ(at, target) << "a free name is kept as given"; }
        EXPECT_TRUE(placed.emplace(at, bytes).second) << "a waiting file is never replaced: " << at;
        for (const auto& [p, held] : placed) {
            const auto now = ReadFileBytes(p);
            ASSERT_TRUE(now) << p;
            EXPECT_EQ(std::string(now->begin(), now->end()), held) << p;
        }
    }
    int error = 0;
    EXPECT_TRUE(HandOverCopy(from.root / "dup.fnl", target, error).empty());
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(Names(d.root / "log").size(), 8u) << "no temporary file is left";

    // What cannot be read is not waited on, and leaves nothing.
    fs::remove_all(d.root / "log");
    fs::create_directories(d.root / "log");
    ASSERT_EQ(::mkfifo((from.root / "pipe.fnl").c_str(), 0600), 0);
    for (const fs::path& source : {from.root / "pipe.fnl", from.root / "none.fnl", from.root}) {
        error = 0;
        EXPECT_TRUE(HandOverCopy(source, target, error).empty()) << source;
        EXPECT_NE(error, 0) << source;
        EXPECT_TRUE(Names(d.root / "log").empty()) << source;
    }
}

// A song file whose name is close to the 255-byte limit has no room for the
// temporary suffix after it: the temporary name is cut instead (the sweep
// still knows it), and the hand-over and the import go through.
TEST(FileSafety, ALongSongFileNameIsHandedOverAndImported) {
    std::string song = "x";
    for (int i = 0; i < 81; ++i) song += "曲";  // 244 bytes
    const std::string names[] = {
        std::string(234, 'a') + ".fnl",  // 238: the suffix fits
        std::string(235, 'b') + ".fnl",  // 239
        std::string(246, 'c') + ".fnl",  // 250
        std::string(251, 'd') + ".fnl",  // 255, the longest name
        song + ".fnl",                   // 248, cut between characters
        std::string(251, 'f') + ".FNL",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        TempDir d, from;
        fs::create_directories(d.root / "log");
        const fs::path target = d.root / "log" / name;
        fs::path made;
        int error = -1;
        const int fd = CreateOwnTemp(target, made, error);
        ASSERT_GE(fd, 0) << error;
        ::close(fd);
        EXPECT_LE(made.filename().string().size(), 255u);
        EXPECT_TRUE(IsUtf8(made.filename().string())) << made;
        EXPECT_TRUE(IsTempFileName(made.filename().string(), StoreFolder::Songs)) << made;
        fs::remove(made);

        const std::string bytes = "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=long\r\nMusic=C\x92\x86\x83h \r\n";
        Put(from.root / name, bytes);
        error = -1;
        const fs::path at = HandOverCopy(from.root / name, target, error);
        ASSERT_EQ(at, target) << error;
        const auto copied = ReadFileBytes(at);
        ASSERT_TRUE(copied);
        EXPECT_EQ(std::string(copied->begin(), copied->end()), bytes);
        EXPECT_EQ(Names(d.root / "log"), (std::set<std::string>{name})) << "no temporary file is left";

        // Written over in place, as a save writes.
        EXPECT_TRUE(WriteFileAtomic(target, Bytes(bytes.begin(), bytes.end())));
        EXPECT_EQ(Names(d.root / "log"), (std::set<std::string>{name}));

        const SongStore store(d.root);
        ScriptedPrompt prompt;
        EXPECT_EQ(CopyDownloadMusic(store, FromUtf8(name), prompt), u"long");
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, u"ダウンロードした「long」を読み込みました。");
        EXPECT_EQ(Names(d.root / "log"), (std::set<std::string>{"long.ini"}));
    }
}

// The music box's index went to a temporary file of a fixed name, opened
// with truncation: a hard link put there made a scan write into the linked
// file. Writing the index leaves such a file as it was.
TEST(FileSafety, AHardLinkAtTheIndexTemporaryNameIsNotWrittenThrough) {
    TempDir d;
    fs::create_directories(d.root / "log");
    Put(d.root / "log" / "a.ini", "[x]\r\nKashu=A\r\n");
    const fs::path theirs = d.root / "theirs.txt";
    Put(theirs, "theirs");
    fs::create_hard_link(theirs, d.root / "Fonel.idx.fonel-tmp-idx");
    SongStore store(d.root);
    ASSERT_EQ(store.ScanRows().size(), 1u);
    EXPECT_TRUE(fs::exists(d.root / "Fonel.idx"));
    EXPECT_EQ(*ReadFileBytes(theirs), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST(FileSafety, OneLockPerStore) {
    TempDir a, b;
    auto first = StoreLock::TryAcquire(a.root);
    ASSERT_TRUE(first);
    EXPECT_FALSE(StoreLock::TryAcquire(a.root)) << "a second copy cannot take the store";
    EXPECT_TRUE(StoreLock::TryAcquire(b.root)) << "another store is free";
    first.reset();
    EXPECT_TRUE(StoreLock::TryAcquire(a.root)) << "free again once the first copy ends";
    EXPECT_FALSE(StoreLock::TryAcquire(a.root / "missing"));
}

TEST(FileSafety, SocketFolderIsPrivate) {
    TempDir d;
    const std::uint32_t uid = ::getuid();
    const fs::path own = d.root / ("fonel-" + std::to_string(uid));
    fs::create_directory(d.root / "open");
    fs::permissions(d.root / "open", fs::perms::all);
    fs::create_directory(d.root / "rt");
    fs::permissions(d.root / "rt", fs::perms::owner_all, fs::perm_options::replace);
    // The runtime folder when it is private, else our own folder in base.
    EXPECT_EQ(PrivateFolder(d.root / "rt", d.root, uid), d.root / "rt");
    EXPECT_EQ(PrivateFolder(d.root / "open", d.root, uid), own);
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_EQ(PrivateFolder({}, d.root, uid), own);
    // A folder of that name that others may enter, a link, or one owned by
    // someone else is never used.
    fs::permissions(own, fs::perms::all);
    EXPECT_EQ(PrivateFolder({}, d.root, uid), fs::path());
    fs::remove(own);
    fs::create_directory_symlink(d.root / "rt", own);
    EXPECT_EQ(PrivateFolder({}, d.root, uid), fs::path());
    fs::remove(own);
    if (::geteuid() == 0) {
        fs::create_directory(own);
        fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_EQ(PrivateFolder({}, d.root, uid), fs::path()) << "another user's folder";
    }
}

TEST(FileSafety, OversizedSongFilesAreRefusedWithAClearMessage) {
    TempDir d;
    SongStore store(d.root);
    store.EnsureFolders();
    // A song file of 16 MB is refused before it is read: it must not cost
    // memory at every start.
    const std::string big = "[Song]\r\n" + std::string(16u << 20, '\n');
    Put(d.root / "big.fnl", big);
    Put(store.LogDir() / "big.ini", big);
    // Refused by its size, before its bytes are read: the bytes this process
    // reads are counted by the kernel.
    const std::optional<std::uint64_t> before = BytesReadSoFar();
    std::u16string err;
    EXPECT_EQ(CopyCommandFile(store, d.root / "big.fnl", err), u"");
    EXPECT_NE(err.find(u"大きすぎます"), std::u16string::npos) << ToUtf8(err);
    IniFile song(store.LogDir() / "big.ini");
    EXPECT_FALSE(song.Load());
    EXPECT_EQ(song.LoadError(), ReadError::TooLarge);
    const std::optional<std::uint64_t> after = BytesReadSoFar();
    if (before && after) {
        EXPECT_LT(*after - *before, kMaxStoreFileBytes) << "bytes read while refusing two 16 MB files";
    }
}

TEST(FileSafety, AFileThatCouldNotBeReadIsNeverReplaced) {
    TempDir d;
    const std::string big = "[a]\r\n" + std::string(kMaxStoreFileBytes, ';');
    Put(d.root / "Fonel.ini", big);
    EXPECT_FALSE(IniFile::WriteValue(d.root / "Fonel.ini", u"a", u"b", u"c"));
    EXPECT_EQ(fs::file_size(d.root / "Fonel.ini"), big.size());
    // A missing file is made; a file read whole is written back.
    EXPECT_TRUE(IniFile::WriteValue(d.root / "new.ini", u"a", u"b", u"c"));
    EXPECT_TRUE(IniFile::WriteValue(d.root / "new.ini", u"a", u"b", u"d"));
    EXPECT_EQ(IniFile::ReadValue(d.root / "new.ini", u"a", u"b"), u"d");
}

TEST(FileSafety, NoLineIsSmuggledThroughMalformedUtf8) {
    // "\xC0\x8A" is an overlong line feed: read as one line, it must stay one.
    const std::string text = "\xEF\xBB\xBF[Song]\nName=x\xC0\x8AMusic=evil\n";
    IniFile ini;
    ini.LoadFromBytes(Bytes(text.begin(), text.end()));
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    EXPECT_FALSE(again.Has(u"Song", u"Music"));
    EXPECT_TRUE(again.ToBytes() == ini.ToBytes());
}
