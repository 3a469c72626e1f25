/*
 * Makes file names under one root folder match regardless of letter case, for tests. It does this
 * by defining the C library's path-taking functions (open, stat, rename, unlink, mkdir and
 * others): each one respells its path against the real folder entries, then calls the next
 * definition found through dlsym. A CaseIgnoringFs object switches the mapping on for its
 * lifetime. Its constructor writes the root and the options into globals before setting gOn with
 * release order, so Resolve, which reads gOn with acquire, sees them complete. Options are wide
 * (Unicode) case folding, a failing rename onto one name, and refusing explicit file times.
 */
#include "support/CaseIgnoringFs.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <cwctype>

extern "C" {
// The fortified entries, declared by the C library's headers only when a
// build asks for them.
int __open_2(const char* path, int flags);
// The fortified variants are defined below as well, since a build with fortification calls these
// instead of open or openat and would otherwise skip the mapping.
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace {

// Resolve checks this first. While it is false, every wrapper passes its path through unchanged.
std::atomic<bool> gOn{false};
std::string gRoot;  // written only while gOn is false

// The next definition of a function after this library's: the C library's,
// or a sanitizer's that stands in front of it.
template <typename F>
F Next(F, const char* name) {
    // The function argument only fixes the pointer type. RTLD_NEXT skips this library's own
    // definition, so the wrappers never call themselves.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
// Each wrapper gets its own function-local static pointer, looked up once on its first call.
#define REAL(fn) static const auto real = Next(&::fn, #fn)

// Chooses SameWide over the ASCII-only comparison in SameNoCase.
std::atomic<bool> gWide{false};
// Read only by utimensat.
std::atomic<bool> gRefuseTimes{false};
std::string gFailOnto;  // written only while gOn is false

// One character of UTF-8 at s[i] (a byte that starts none: that byte).
char32_t NextChar(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    // The lead byte gives the number of continuation bytes (0xF0 and up: 3, 0xE0: 2, 0xC0: 1). For
    // "é" = C3 A9: n = 1, c = 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // ASCII, a stray continuation byte, or a sequence cut off at the end comes back as the single
    // byte, and i moves past that byte only.
    if (n == 0 || i + n > s.size()) return b;
    char32_t c = b & (0x3F >> n);
    for (int k = 0; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return c;
}

// Letters beyond ASCII in their upper case, as exFAT's up-case table has them.
bool SameWide(std::string_view a, std::string_view b) {
    // Created once. If C.UTF-8 is unavailable, l is null and only identical code points match.
    static const locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = NextChar(a, i), y = NextChar(b, j);
        if (x != y &&
            (!l || ::towupper_l(static_cast<wint_t>(x), l) != ::towupper_l(static_cast<wint_t>(y), l)))
            return false;
    }
    // Both names must be used up, so a name that is a prefix of the other does not match.
    return i == a.size() && j == b.size();
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (gWide.load(std::memory_order_relaxed)) return SameWide(a, b);
    // ASCII folding changes no byte count, so names of different lengths never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Calls the real lstat, so Resolve's probes are not sent through this library's own lstat and
// resolved again.
int RealLstat(const char* path, struct stat* st) {
    REAL(lstat);
    return real(path, st);
}

// The entry of dir whose name is name in other letters; empty when none.
std::string EntryNoCase(const std::string& dir, std::string_view name) {
    // Uses the real opendir for the same reason. The first matching entry in readdir order wins
    // when several names differ only in case.
    REAL(opendir);
    DIR* d = real(dir.c_str());
    if (!d) return {};
    std::string found;
    while (const dirent* e = ::readdir(d))
        if (SameNoCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

// A path as the folder under the root spells it.
struct Resolved {
    std::string path;
    std::string given;   // the last name as it was asked for
    bool other = false;  // asked for in other letters than its entry has
};

// False for a path outside the root (or while no CaseIgnoringFs lives):
// it is used as it is.
bool Resolve(const char* path, Resolved& r) {
    if (!gOn.load(std::memory_order_acquire) || !path || path[0] != '/') return false;
    const std::string_view p(path);
    // The root must end at a component boundary. With root /a/b, the path /a/bc is left alone.
    if (p.size() < gRoot.size() || p.compare(0, gRoot.size(), gRoot) != 0 ||
        (p.size() > gRoot.size() && p[gRoot.size()] != '/'))
        return false;
    r.path = gRoot;
    r.given.clear();
    r.other = false;
    // given and other are reset for each component, so after the loop they describe only the last
    // name.
    for (std::size_t i = gRoot.size(); i < p.size();) {
        while (i < p.size() && p[i] == '/') ++i;
        if (i == p.size()) break;
        std::size_t end = p.find('/', i);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view name = p.substr(i, end - i);
        i = end;
        r.given = std::string(name);
        r.other = false;
        std::string exact = r.path + '/' + r.given;
        struct stat st {};
        // An exact spelling that exists is kept, and so are "." and "..", so other stays false for
        // them.
        if (name == "." || name == ".." || RealLstat(exact.c_str(), &st) == 0) {
            r.path = std::move(exact);
            continue;
        }
        const std::string found = EntryNoCase(r.path, name);
        // No match at all keeps the asked spelling, so a new file is created with the letters it
        // was asked for.
        if (found.empty()) {
            r.path = std::move(exact);
        } else {
            r.path += '/' + found;
            r.other = true;
        }
    }
    // Keeps a trailing slash, which tells the kernel the path must be a directory.
    if (p.back() == '/') r.path += '/';
    return true;
}

// Each spelling of an entry has an inode number of its own.
std::uint64_t SpellingIno(std::uint64_t ino, const Resolved& r) {
    if (!r.other) return ino;
    // This is a 64-bit FNV-1a hash of the asked name. Bit 62 is always set in the mask, so the
    // rewritten number always differs from the entry's real inode.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : r.given) h = (h ^ c) * 1099511628211ull;
    return ino ^ ((h >> 2) | (std::uint64_t{1} << 62));
}

const char* At(int dirfd, const char* path, Resolved& r) {
    // A relative path against an open directory descriptor cannot be respelled and passes through
    // unchanged.
    if (dirfd != AT_FDCWD && (!path || path[0] != '/')) return path;
    // The result may point into r.path, so each caller keeps its Resolved alive until the real
    // call returns.
    return Resolve(path, r) ? r.path.c_str() : path;
}
const char* At(const char* path, Resolved& r) { return At(AT_FDCWD, path, r); }

// A rename: onto another entry it keeps that entry's letters; onto the
// entry's own name in other letters it gives the entry those.
int Rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    // rename and renameat also come through here as renameat2.
    REAL(renameat2);
    Resolved f, t;
    const char* a = At(fromDir, from, f);
    const char* b = At(toDir, to, t);
    // The injected failure matches the last name as the caller spelled it, and happens before any
    // real call.
    if (!gFailOnto.empty() && t.given == gFailOnto) {
        errno = EIO;
        return -1;
    }
    // The source and destination resolve to the same entry when the destination is that entry's
    // own name in other letters. f.path stays empty for an unmapped source, so this never matches
    // then.
    if (t.other && !f.path.empty() && f.path == t.path) {
        // The destination counts as existing, just as it does for a case-insensitive file system.
        if (flags & RENAME_NOREPLACE) {
            errno = EEXIST;
            return -1;
        }
        // The resolved parent folder joined with the asked name, so the entry takes the new
        // letters.
        const std::string respelled = t.path.substr(0, t.path.rfind('/') + 1) + t.given;
        return real(fromDir, a, toDir, respelled.c_str(), flags);
    }
    // In every other case the destination keeps the spelling of any entry it matches.
    return real(fromDir, a, toDir, b, flags);
}

mode_t ModeArg(int flags, va_list ap) {
    // The variadic mode exists only with O_CREAT or O_TMPFILE, so reading it otherwise would be
    // undefined. O_TMPFILE includes the O_DIRECTORY bit, hence the full mask comparison. The mode
    // is read as unsigned because a variadic mode_t is promoted.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, unsigned))
                                                                 : 0;
}

}  // namespace

namespace fonel::test {

CaseIgnoringFs::CaseIgnoringFs(const std::filesystem::path& root, Folds folds, std::string failRenamesOnto,
                               bool refuseTimes) {
    // A root of "/" keeps its single slash.
    gRoot = std::filesystem::absolute(root).lexically_normal().string();
    while (gRoot.size() > 1 && gRoot.back() == '/') gRoot.pop_back();
    gWide.store(folds == Folds::Wide, std::memory_order_relaxed);
    gRefuseTimes.store(refuseTimes, std::memory_order_relaxed);
    // Written before gOn is published below.
    gFailOnto = std::move(failRenamesOnto);
    gOn.store(true, std::memory_order_release);
}

CaseIgnoringFs::~CaseIgnoringFs() {
    // gRoot and gFailOnto stay set but go unused, because Resolve returns false first.
    gOn.store(false, std::memory_order_release);
    gWide.store(false, std::memory_order_relaxed);
    gRefuseTimes.store(false, std::memory_order_relaxed);
}

}  // namespace fonel::test

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    REAL(open);
    Resolved r;
    // Passing a mode of 0 when the flags take none is ignored by open.
    return real(At(path, r), flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    REAL(open64);
    Resolved r;
    return real(At(path, r), flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    REAL(openat);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    REAL(openat64);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), flags, mode);
}

// The fortified variants take no mode.
int __open_2(const char* path, int flags) {
    REAL(__open_2);
    Resolved r;
    return real(At(path, r), flags);
}

int __open64_2(const char* path, int flags) {
    REAL(__open64_2);
    Resolved r;
    return real(At(path, r), flags);
}

int __openat_2(int dirfd, const char* path, int flags) {
    REAL(__openat_2);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    REAL(__openat64_2);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), flags);
}

int creat(const char* path, mode_t mode) {
    REAL(creat);
    Resolved r;
    return real(At(path, r), mode);
}

int creat64(const char* path, mode_t mode) {
    REAL(creat64);
    Resolved r;
    return real(At(path, r), mode);
}

FILE* fopen(const char* __restrict path, const char* __restrict mode) {
    REAL(fopen);
    Resolved r;
    return real(At(path, r), mode);
}

FILE* fopen64(const char* __restrict path, const char* __restrict mode) {
    REAL(fopen64);
    Resolved r;
    return real(At(path, r), mode);
}

DIR* opendir(const char* path) {
    REAL(opendir);
    Resolved r;
    return real(At(path, r));
}

int stat(const char* __restrict path, struct stat* __restrict st) noexcept {
    REAL(stat);
    Resolved r;
    const int rc = real(At(path, r), st);
    // The inode is rewritten only on success. On failure st is left as the real call left it.
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

int stat64(const char* __restrict path, struct stat64* __restrict st) noexcept {
    REAL(stat64);
    Resolved r;
    const int rc = real(At(path, r), st);
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

int lstat(const char* __restrict path, struct stat* __restrict st) noexcept {
    REAL(lstat);
    Resolved r;
    const int rc = real(At(path, r), st);
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

int lstat64(const char* __restrict path, struct stat64* __restrict st) noexcept {
    REAL(lstat64);
    Resolved r;
    const int rc = real(At(path, r), st);
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

int fstatat(int dirfd, const char* __restrict path, struct stat* __restrict st, int flags) noexcept {
    REAL(fstatat);
    Resolved r;
    const int rc = real(dirfd, At(dirfd, path, r), st, flags);
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

int fstatat64(int dirfd, const char* __restrict path, struct stat64* __restrict st, int flags) noexcept {
    REAL(fstatat64);
    Resolved r;
    const int rc = real(dirfd, At(dirfd, path, r), st, flags);
    if (rc == 0) st->st_ino = SpellingIno(st->st_ino, r);
    return rc;
}

// statx is covered as well as stat, so callers that use it also see spelling-specific inode
// numbers.
int statx(int dirfd, const char* __restrict path, int flags, unsigned mask,
          struct statx* __restrict stx) noexcept {
    REAL(statx);
    Resolved r;
    const int rc = real(dirfd, At(dirfd, path, r), flags, mask, stx);
    if (rc == 0) stx->stx_ino = SpellingIno(stx->stx_ino, r);
    return rc;
}

int access(const char* path, int how) noexcept {
    REAL(access);
    Resolved r;
    return real(At(path, r), how);
}

int faccessat(int dirfd, const char* path, int how, int flags) noexcept {
    REAL(faccessat);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), how, flags);
}

// Carries no flags, so a same-entry respelling always goes ahead.
int rename(const char* from, const char* to) noexcept { return Rename(AT_FDCWD, from, AT_FDCWD, to, 0); }

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    return Rename(fromDir, from, toDir, to, 0);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    return Rename(fromDir, from, toDir, to, flags);
}

// Both names are resolved, so a new link onto an existing other-case name resolves to that entry.
int link(const char* from, const char* to) noexcept {
    REAL(link);
    Resolved f, t;
    return real(At(from, f), At(to, t));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    REAL(linkat);
    Resolved f, t;
    return real(fromDir, At(fromDir, from, f), toDir, At(toDir, to, t), flags);
}

// The target is stored as text and is not resolved. Only the new link's own path is mapped.
int symlink(const char* target, const char* path) noexcept {
    REAL(symlink);
    Resolved r;
    return real(target, At(path, r));
}

int symlinkat(const char* target, int dirfd, const char* path) noexcept {
    REAL(symlinkat);
    Resolved r;
    return real(target, dirfd, At(dirfd, path, r));
}

int unlink(const char* path) noexcept {
    REAL(unlink);
    Resolved r;
    return real(At(path, r));
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
    REAL(unlinkat);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), flags);
}

int rmdir(const char* path) noexcept {
    REAL(rmdir);
    Resolved r;
    return real(At(path, r));
}

// remove is wrapped too, so it resolves paths the same way as unlink and rmdir.
int remove(const char* path) noexcept {
    REAL(remove);
    Resolved r;
    return real(At(path, r));
}

int mkdir(const char* path, mode_t mode) noexcept {
    REAL(mkdir);
    Resolved r;
    return real(At(path, r), mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
    REAL(mkdirat);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), mode);
}

int chmod(const char* path, mode_t mode) noexcept {
    REAL(chmod);
    Resolved r;
    return real(At(path, r), mode);
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) noexcept {
    REAL(fchmodat);
    Resolved r;
    return real(dirfd, At(dirfd, path, r), mode, flags);
}

int truncate(const char* path, off_t size) noexcept {
    REAL(truncate);
    Resolved r;
    return real(At(path, r), size);
}

int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) noexcept {
    REAL(utimensat);
    Resolved r;
    // The path was mapped only when at points into r.path, so times are refused only under the
    // root. A null times (set to now) always goes ahead.
    const char* at = At(dirfd, path, r);
    // A time given explicitly may be set by the file's owner alone.
    if (times && at == r.path.c_str() && gRefuseTimes.load(std::memory_order_relaxed)) {
        errno = EPERM;
        return -1;
    }
    return real(dirfd, at, times, flags);
}

// The link's stored text comes back as written, without any respelling.
ssize_t readlink(const char* __restrict path, char* __restrict buf, size_t size) noexcept {
    REAL(readlink);
    Resolved r;
    return real(At(path, r), buf, size);
}

}  // extern "C"
