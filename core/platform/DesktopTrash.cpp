#include "platform/DesktopTrash.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace fonel {

namespace {

// Makes the missing folders of dir, each private to the user.
bool MakeFolders(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir == dir.parent_path() || !MakeFolders(dir.parent_path())) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file system of dir, or of the nearest folder above it that exists
// (where dir would be made).
bool DeviceOf(fs::path dir, dev_t& dev) {
    struct stat st {};
    while (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || dir == dir.parent_path()) return false;
        dir = dir.parent_path();
    }
    dev = st.st_dev;
    return true;
}

// A folder of this user that no one else may write into, made when missing;
// a link is never one.
bool OwnFolder(const fs::path& dir, std::uint32_t uid) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 022) == 0;
}

bool HasFilesAndInfo(const fs::path& trash, std::uint32_t uid) {
    return OwnFolder(trash / "files", uid) && OwnFolder(trash / "info", uid);
}

std::string Escaped(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A name for files/ that leaves room for ".trashinfo" and a number within
// the 255-byte name limit, cut between UTF-8 characters.
std::string TrashName(std::string name) {
    constexpr size_t kLongest = 200;
    if (name.size() <= kLongest) return name;
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

DesktopTrash::DesktopTrash(fs::path homeTrash, std::uint32_t uid) : uid_(uid) {
    if (homeTrash.is_absolute()) homeTrash_ = homeTrash.lexically_normal();
}

DesktopTrash DesktopTrash::ForThisUser() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return DesktopTrash(HomeTrashDir(std::getenv("XDG_DATA_HOME"), home), ::getuid());
}

fs::path DesktopTrash::HomeTrashDir(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) return fs::path(xdgDataHome) / "Trash";
    if (home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share" / "Trash";
    return {};
}

fs::path DesktopTrash::TopDirTrash(const fs::path& topdir, std::uint32_t uid) {
    const std::string id = std::to_string(uid);
    struct stat st {};
    const fs::path shared = topdir / ".Trash";
    // Only a real folder with the sticky bit, set up by the administrator.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const fs::path mine = shared / id;
        if (OwnFolder(mine, uid) && HasFilesAndInfo(mine, uid)) return mine;
    }
    const fs::path own = topdir / (".Trash-" + id);
    if (OwnFolder(own, uid) && HasFilesAndInfo(own, uid)) return own;
    return {};
}

fs::path DesktopTrash::TopDirOf(const fs::path& path) {
    std::error_code ec;
    fs::path dir = fs::canonical(path, ec);
    if (ec) return {};
    struct stat here {};
    if (::stat(dir.c_str(), &here) != 0) return {};
    while (dir != dir.parent_path()) {
        struct stat up {};
        if (::stat(dir.parent_path().c_str(), &up) != 0 || up.st_dev != here.st_dev) break;
        dir = dir.parent_path();
    }
    return dir;
}

std::string DesktopTrash::TrashInfo(std::string_view path, std::time_t when) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    return "[Trash Info]\nPath=" + Escaped(path) + "\nDeletionDate=" + date + "\n";
}

bool DesktopTrash::MoveToTrash(const fs::path& path) {
    last_.clear();
    std::error_code ec;
    fs::path full = fs::absolute(path, ec).lexically_normal();
    if (ec) return false;
    if (!full.has_filename()) full = full.parent_path();
    const fs::path name = full.filename();
    if (name.empty() || name == "." || name == "..") return false;
    // The folder it lies in without links, so the recorded path is where it was.
    full = fs::canonical(full.parent_path(), ec) / name;
    if (ec) return false;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return false;

    dev_t homeDev{};
    if (!homeTrash_.empty() && DeviceOf(homeTrash_, homeDev) && homeDev == st.st_dev) {
        if (!MakeFolders(homeTrash_) || !HasFilesAndInfo(homeTrash_, uid_)) return false;
        return MoveInto(homeTrash_, full, full.string());
    }
    // Another file system: its own trash, with the path from its top.
    const fs::path top = TopDirOf(full.parent_path());
    if (top.empty()) return false;
    const fs::path trash = TopDirTrash(top, uid_);
    if (trash.empty()) return false;
    return MoveInto(trash, full, full.lexically_relative(top).string());
}

bool DesktopTrash::MoveInto(const fs::path& trash, const fs::path& path, std::string_view infoPath) {
    const std::string base = TrashName(path.filename().string());
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path info = trash / "info" / (name + ".trashinfo");
        const fs::path dest = trash / "files" / name;
        // The info file comes first and claims the name.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat st {};
        if (::lstat(dest.c_str(), &st) == 0) {  // a file left without its info
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        const bool written = WriteAll(fd, TrashInfo(infoPath, std::time(nullptr)));
        if (::close(fd) != 0 || !written) {
            ::unlink(info.c_str());
            return false;
        }
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: dest was free a moment ago.
            moved = ::rename(path.c_str(), dest.c_str());
        }
        if (moved != 0) {
            const int err = errno;
            ::unlink(info.c_str());
            if (err == EEXIST || err == ENOTEMPTY) continue;
            return false;
        }
        last_ = dest;
        return true;
    }
    return false;
}

}  // namespace fonel
