// The desktop trash: where a folder goes, what its info file says, and which
// trash folders are never used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iomanip>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "platform/DesktopTrash.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

struct TempDir : fonel::test::ScratchDir {
    explicit TempDir(const fs::path& base = fs::temp_directory_path())
        : fonel::test::ScratchDir("fonel-trash-", base) {}
};

void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

TEST(DesktopTrash, HomeTrashIsAnAbsolutePathOrNone) {
    struct Case {
        const char *xdg, *home, *want;
    } cases[] = {
        {"/x/data", "/h", "/x/data/Trash"},
        {nullptr, "/h", "/h/.local/share/Trash"},
        {"", "/h", "/h/.local/share/Trash"},
        {"data", "/h", "/h/.local/share/Trash"},  // a relative XDG_DATA_HOME is no setting
        {"./data", "h", ""},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopTrash::HomeTrashDir(c.xdg, c.home), fs::path(c.want))
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// A fresh account: neither the trash nor its parent folders exist yet.
TEST(DesktopTrash, FolderGoesIntoTheHomeTrashWithItsInfo) {
    TempDir d;
    const fs::path home = d.root / "new" / "data" / "Trash";
    const fs::path old = d.root / "store" / "log" / "曲 100%";
    Put(old / "log.ini", "[x]\r\n");
    Put(old / "sub" / "a.log", "C");
    DesktopTrash trash(home, ::getuid());
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(trash.MoveToTrash(old));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(trash.LastTrashed(), home / "files" / "曲 100%");
    EXPECT_EQ(Read(home / "files" / "曲 100%" / "sub" / "a.log"), "C");
    EXPECT_EQ(Names(home), (std::set<std::string>{"files", "info"}));
    for (const fs::path& p : {d.root / "new", d.root / "new" / "data", home, home / "files", home / "info"})
        EXPECT_EQ(Mode(p), 0700u) << p;

    const std::string info = Read(home / "info" / "曲 100%.trashinfo");
    const std::string head =
        "[Trash Info]\nPath=" + d.root.string() + "/store/log/%E6%9B%B2%20100%25\nDeletionDate=";
    ASSERT_EQ(info.rfind(head, 0), 0u) << info;
    const std::string date = info.substr(head.size());
    ASSERT_EQ(date.size(), 20u) << info;  // yyyy-mm-ddThh:mm:ss and the line end
    EXPECT_EQ(date.back(), '\n');
    std::tm tm{};
    std::istringstream(date) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    EXPECT_GE(at, before);
    EXPECT_LE(at, std::time(nullptr));

    // A second folder of the same name, and a stray entry without its info,
    // take the next free names; nothing in the trash is replaced.
    Put(home / "files" / "曲 100%.2", "stray");
    Put(old / "log.ini", "[y]\r\n");
    ASSERT_TRUE(trash.MoveToTrash(old));
    EXPECT_EQ(trash.LastTrashed(), home / "files" / "曲 100%.3");
    EXPECT_EQ(Read(home / "files" / "曲 100%.3" / "log.ini"), "[y]\r\n");
    EXPECT_EQ(Read(home / "files" / "曲 100%.2"), "stray");
    EXPECT_EQ(Names(home / "info"), (std::set<std::string>{"曲 100%.trashinfo", "曲 100%.3.trashinfo"}));
}

TEST(DesktopTrash, LinksAndLongNames) {
    TempDir d;
    const fs::path home = d.root / "Trash";
    DesktopTrash trash(home, ::getuid());
    // A link goes itself; what it points to stays.
    Put(d.root / "target" / "keep.txt", "keep");
    fs::create_directories(d.root / "log");
    fs::create_directory_symlink(d.root / "target", d.root / "log" / "link");
    ASSERT_TRUE(trash.MoveToTrash(d.root / "log" / "link"));
    EXPECT_TRUE(fs::is_symlink(home / "files" / "link"));
    EXPECT_EQ(Read(d.root / "target" / "keep.txt"), "keep");
    // The recorded path is where it was, through linked folders too.
    fs::create_directory_symlink(d.root / "log", d.root / "via");
    Put(d.root / "log" / "x" / "f", "f");
    ASSERT_TRUE(trash.MoveToTrash(d.root / "via" / "x" / ""));
    EXPECT_EQ(
        Read(home / "info" / "x.trashinfo").rfind("[Trash Info]\nPath=" + d.root.string() + "/log/x\n", 0),
        0u);
    // A name of 255 bytes still gets its info file (the trash's name is cut
    // between characters).
    std::string longName;
    while (longName.size() + 3 <= 255) longName += "曲";
    Put(d.root / "log" / longName / "f", "f");
    ASSERT_TRUE(trash.MoveToTrash(d.root / "log" / longName));
    const std::string kept = trash.LastTrashed().filename().string();
    EXPECT_LE(kept.size(), 200u);
    EXPECT_EQ(longName.rfind(kept, 0), 0u);
    EXPECT_TRUE(fs::exists(home / "info" / (kept + ".trashinfo")));
    // What is not there cannot go.
    EXPECT_FALSE(trash.MoveToTrash(d.root / "log" / "none"));
    EXPECT_TRUE(trash.LastTrashed().empty());
}

// A home trash that is no absolute path is never used.
TEST(DesktopTrash, RelativeHomeTrashIsNeverUsed) {
    EXPECT_TRUE(DesktopTrash("share/Trash", ::getuid()).HomeTrash().empty());
    EXPECT_TRUE(DesktopTrash("", ::getuid()).HomeTrash().empty());
    EXPECT_EQ(DesktopTrash("/a/../b/Trash", ::getuid()).HomeTrash(), fs::path("/b/Trash"));
}

// The trash of another file system: the administrator's .Trash (a real
// folder with the sticky bit) holds one folder per user; else the user's
// own .Trash-<uid>. A link, or a folder others may write into or that is
// not the user's, is never used.
TEST(DesktopTrash, TopDirTrashFollowsTheRules) {
    const std::uint32_t uid = ::getuid();
    const std::string id = std::to_string(uid);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setUp;
        std::string want;  // relative to the top folder; "" none
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, ".Trash-" + id},
        {"shared with sticky bit",
         [](const fs::path& t) {
             fs::create_directory(t / ".Trash");
             fs::permissions(t / ".Trash", fs::perms::all | fs::perms::sticky_bit);
         },
         ".Trash/" + id},
        {"shared without sticky bit",
         [](const fs::path& t) {
             fs::create_directory(t / ".Trash");
             fs::permissions(t / ".Trash", fs::perms::all);
         },
         ".Trash-" + id},
        {"shared is a link",
         [](const fs::path& t) {
             fs::create_directory(t / "real");
             fs::permissions(t / "real", fs::perms::all | fs::perms::sticky_bit);
             fs::create_directory_symlink(t / "real", t / ".Trash");
         },
         ".Trash-" + id},
        {"own is a link",
         [id](const fs::path& t) {
             fs::create_directory(t / "elsewhere");
             fs::create_directory_symlink(t / "elsewhere", t / (".Trash-" + id));
         },
         ""},
        {"own is open to others",
         [id](const fs::path& t) {
             fs::create_directory(t / (".Trash-" + id));
             fs::permissions(t / (".Trash-" + id), fs::perms::all);
         },
         ""},
        {"own files/ is a link",
         [id](const fs::path& t) {
             fs::create_directories(t / (".Trash-" + id));
             fs::permissions(t / (".Trash-" + id), fs::perms::owner_all);
             fs::create_directory(t / "elsewhere");
             fs::create_directory_symlink(t / "elsewhere", t / (".Trash-" + id) / "files");
         },
         ""},
    };
    for (const Case& c : cases) {
        TempDir d;
        c.setUp(d.root);
        const fs::path got = DesktopTrash::TopDirTrash(d.root, uid);
        EXPECT_EQ(got, c.want.empty() ? fs::path() : d.root / c.want) << c.name;
        if (!got.empty()) {
            for (const fs::path& p : {got, got / "files", got / "info"})
                EXPECT_EQ(Mode(p), 0700u) << c.name << p;
        }
        EXPECT_FALSE(fs::exists(d.root / "elsewhere" / "info")) << c.name << ": nothing made through a link";
    }
    if (::geteuid() == 0) {
        TempDir d;
        const fs::path own = d.root / (".Trash-" + id);
        fs::create_directory(own);
        fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_EQ(DesktopTrash::TopDirTrash(d.root, uid), fs::path()) << "another user's folder";
    }
}

// The top folder of a file system is where the mount table says it is.
TEST(DesktopTrash, TopDirIsTheMountPoint) {
    // The longest mount point that holds the path.
    auto fromMounts = [](const fs::path& p) {
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        fs::path best = "/";
        const std::string canon = fs::canonical(p).string();
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string id, parent, dev, root, point;
            f >> id >> parent >> dev >> root >> point;
            if (point == "/") continue;
            if ((canon == point || canon.rfind(point + "/", 0) == 0) && point.size() > best.string().size())
                best = point;
        }
        return best;
    };
    TempDir d;
    fs::create_directories(d.root / "a" / "b");
    for (const fs::path& p : {d.root / "a" / "b", fs::temp_directory_path(), fs::path("/")})
        EXPECT_EQ(DesktopTrash::TopDirOf(p), fromMounts(p)) << p;
    if (fs::is_directory("/dev/shm")) {
        EXPECT_EQ(DesktopTrash::TopDirOf("/dev/shm"), fromMounts("/dev/shm"));
    }
}

// A folder on another file system than the home trash goes to that file
// system's own trash, with its path from the top. Tried where /dev/shm is
// a file system of its own that we may write into; the folder is taken out
// of that trash again (the trash folders stay, as any trash leaves them:
// another run may be using them).
TEST(DesktopTrash, OtherFileSystemUsesItsOwnTrash) {
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0 ||
        DesktopTrash::TopDirOf("/dev/shm") != "/dev/shm")
        GTEST_SKIP() << "no writable file system of its own at /dev/shm";
    TempDir home;
    {
        TempDir other("/dev/shm");
        const std::string name = other.root.filename().string();
        Put(other.root / name / "log.ini", "[x]\r\n");
        DesktopTrash trash(home.root / "Trash", ::getuid());
        const bool moved = trash.MoveToTrash(other.root / name);
        const fs::path trashed = trash.LastTrashed();
        if (moved) {
            const fs::path info =
                trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
            const std::string text = Read(info);
            std::error_code ec;
            fs::remove_all(trashed, ec);
            fs::remove(info, ec);
            const std::string want = "[Trash Info]\nPath=" + name + "/" + name + "\n";
            EXPECT_EQ(text.rfind(want, 0), 0u) << text;
        }
        ASSERT_TRUE(moved);
        EXPECT_EQ(trashed.parent_path().parent_path(), DesktopTrash::TopDirTrash("/dev/shm", ::getuid()));
        EXPECT_FALSE(fs::exists(other.root / name));
        EXPECT_FALSE(fs::exists(home.root / "Trash")) << "the home trash is not made for it";
    }
}
