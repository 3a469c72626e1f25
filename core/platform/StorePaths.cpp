/*
 * Finds the store root and the entries in it by ASCII-case-insensitive name, tells whether a path
 * can serve as a folder, and places a copied file into a folder under a name not yet taken. It
 * also holds the lock that keeps one running copy per store. IniPathIn, LogDirIn and TextDirIn all
 * resolve through FindNoCase, so an entry already spelled in another case is reused. HandOverCopy
 * writes the whole copy under a temporary name first and only then renames it, so the target name
 * never shows a half-written file.
 */
#include "platform/StorePaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/IniFile.h"

namespace fonel {
namespace fs = std::filesystem;

fs::path StoreRoot() {
    // An empty variable counts as unset. With no HOME either, the root is relative to the working
    // folder: ./.local/share/fonel.
    if (const char* h = std::getenv("FONEL_HOME"); h && *h) return fs::path(h);
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "fonel";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "fonel";
}

fs::path IniPathIn(const fs::path& root) { return FindNoCase(root, "Fonel.ini"); }

// Only a..z are folded, by subtracting 32, so "LOG" matches "log", but names that differ in the
// case of non-ASCII letters never match.
static bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

fs::path FindNoCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::path exact = dir / fs::path(std::string(name));
    // The exact spelling is tried first so the usual case needs no scan. When the folder cannot be
    // read or nothing matches, the nonexistent dir/name comes back so callers can create it.
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (SameNoCase(n, name)) return it->path();
    }
    return exact;
}

fs::path LogDirIn(const fs::path& root) { return FindNoCase(root, "log"); }

int UnusableFolder(const fs::path& dir) {
    struct stat st {};
    // stat follows links, so a link to a folder gives 0. errno is saved before lstat, which then
    // tells a dangling link (stat's errno returned) from a missing name (0).
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const int error = errno;
    return ::lstat(dir.c_str(), &st) == 0 ? error : 0;
}
fs::path TextDirIn(const fs::path& root) { return FindNoCase(root, "Text"); }

namespace {

// Copies the regular file at source into the new file fd (closed here).
bool CopyTo(const fs::path& source, int fd, int& error) {
    // A FIFO or a device is never waited on.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // error takes the errno of whichever of open or fstat failed; fstat checks the very file that
    // was opened.
    bool ok = in >= 0 && ::fstat(in, &st) == 0;
    error = ok ? 0 : errno;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        error = EINVAL;
    }
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        // A read interrupted by a signal is retried; a read of 0 ends the copy at end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) {
                ok = false;
                error = errno;
            }
            break;
        }
        // Partial writes resume at done. A write of 0 counts as EIO so the loop cannot spin
        // forever.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                error = w < 0 ? errno : EIO;
            } else {
                done += w;
            }
        }
    }
    if (in >= 0) ::close(in);
    // fd is closed on every path. A failing close fails the copy only when nothing failed before,
    // so the first error is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok;
}

}  // namespace

fs::path HandOverCopy(const fs::path& source, const fs::path& target, int& error) {
    fs::path part;
    const int fd = CreateOwnTemp(target, part, error);
    if (fd < 0) return {};
    // CopyTo has already closed fd, so only the temporary file is left to remove.
    if (!CopyTo(source, fd, error)) {
        ::unlink(part.c_str());
        return {};
    }
    // The spellings of the extension's three letters, the given one first.
    const std::string name = target.filename().string();
    auto flipped = [](char c) {
        return c >= 'a' && c <= 'z'   ? static_cast<char>(c - 32)
               : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32)
                                      : c;
    };
    // EEXIST from the start is what a name of three characters or fewer returns, since the loop
    // then never runs.
    error = EEXIST;
    // Bits 0..2 of variant choose which of the last three characters change case; variant 0 is the
    // given spelling. A variant that flips a non-letter would repeat an earlier spelling and is
    // skipped, so "x.a1c" tries 4 spellings, not 8.
    for (unsigned variant = 0; variant < 8 && name.size() > 3; ++variant) {
        std::string spelled = name;
        bool other = true;
        for (std::size_t k = 0; k < 3; ++k) {
            char& c = spelled[name.size() - 3 + k];
            if (!(variant >> k & 1u)) continue;
            other = other && flipped(c) != c;
            c = flipped(c);
        }
        if (!other) continue;
        const fs::path to = target.parent_path() / spelled;
        if (RenameNoReplace(part, to, error)) return to;
        // Any failure other than a taken name stops the search; the temporary file is removed and
        // that errno returned.
        if (error != EEXIST) break;
    }
    const int why = error;
    ::unlink(part.c_str());
    error = why;
    return {};
}

std::unique_ptr<StoreLock> StoreLock::TryAcquire(const fs::path& root, int* error) {
    int dummy = 0;
    // With error null, err refers to a local so every path can still assign it.
    int& err = error ? *error : dummy;
    err = 0;
    // O_NOFOLLOW makes a link named Fonel.lock fail instead of locking what it points to.
    int fd = ::open((root / "Fonel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        // EWOULDBLOCK means another process holds the lock, reported as 0; any other failure keeps
        // its errno.
        err = errno == EWOULDBLOCK ? 0 : errno;
        ::close(fd);
        return nullptr;
    }
    // A lock file left from earlier says nothing about the folder now: a
    // file is made and removed beside it (its name is one a crash's
    // leftovers are cleared by).
    const fs::path probe = root / "Fonel.lock.fonel-tmp-probe";
    int probeError = 0;
    const int p = CreateFresh(probe, probeError);
    if (p < 0 || ::unlink(probe.c_str()) != 0) {
        err = p < 0 ? probeError : errno;
        if (p >= 0) ::close(p);
        ::close(fd);
        return nullptr;
    }
    ::close(p);
    // fd stays open inside StoreLock; the flock lasts until the destructor closes it.
    return std::unique_ptr<StoreLock>(new StoreLock(fd));
}

StoreLock::~StoreLock() { ::close(fd_); }

bool IsPrivateFolder(const fs::path& dir, std::uint32_t uid) {
    struct stat st {};
    // lstat, not stat, so a link to a folder never counts. (mode & 077) == 0 means no group or
    // other permission bits at all.
    if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

fs::path PrivateFolder(const fs::path& dir, const fs::path& base, std::uint32_t uid) {
    if (IsPrivateFolder(dir, uid)) return dir;
    if (base.empty()) return {};
    fs::path own = base / ("fonel-" + std::to_string(uid));
    // EEXIST is accepted because the folder may remain from an earlier run. It is then checked
    // like dir, so one owned by another user, or with group or other bits set, yields an empty
    // path. For uid 1000 the name is base/fonel-1000.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(own, uid) ? own : fs::path();
}

}  // namespace fonel
