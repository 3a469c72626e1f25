#include "songstore/StoreFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/StorePaths.h"
#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

bool IsThere(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(fs::symlink_status(p, ec));
}

bool IsLink(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_symlink(fs::symlink_status(p, ec));
}

// A real folder, not a link to one.
bool IsOwnFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::symlink_status(p, ec));
}

bool IsSongFileName(std::string_view n) { return n.size() > 4 && EndsWithNoCase(n, ".ini"); }

std::u16string SongNameOf(std::string_view fileName) {
    return DecodeFileName(fileName.substr(0, fileName.size() - 4));
}

bool SameSong(std::string_view a, std::string_view b) {
    return IsSongFileName(a) && IsSongFileName(b) && EqualsNoCase(SongNameOf(a), SongNameOf(b));
}

void EmptyTextFolder(const fs::path& folder) {
    std::error_code ec;
    if (IsLink(folder)) {
        fs::remove(folder, ec);
        return;
    }
    if (!IsOwnFolder(folder)) return;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!IsOwnFolder(it->path())) fs::remove(it->path(), ec);
}

bool AsciiCaseOnly(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

// Reads the folder's own listing until found(name) is true; whether it was,
// and nothing when the listing could not be read.
template <class F>
std::optional<bool> AnyListed(const fs::path& dir, F found) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    bool hit = false, failed = false;
    while (!hit) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            failed = errno != 0;
            break;
        }
        hit = found(std::string_view(e->d_name));
    }
    ::closedir(d);
    if (failed) return std::nullopt;
    return hit;
}

// The folder lists an entry of p's name in any letter case. (Through FUSE
// a name in other letters can still answer for a while after its entry
// was renamed away; the listing is the folder's own.) A listing that cannot
// be read may hold one.
bool ListedNoCase(const fs::path& p) {
    const std::string want = p.filename().string();
    return AnyListed(p.parent_path(), [&](std::string_view n) { return AsciiCaseOnly(n, want); })
        .value_or(true);
}

// What a name opens, asked of the file system itself: through FUSE the
// kernel keeps what it last heard of each name for a while.
bool StatFresh(int dirfd, const char* name, struct statx& st) {
    return ::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                   STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_ATIME, &st) == 0;
}

bool SameLook(const struct statx& a, const struct statx& b) {
    return (a.stx_mode & S_IFMT) == (b.stx_mode & S_IFMT) && a.stx_size == b.stx_size &&
           a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec;
}

std::optional<std::vector<std::string>> NamesIn(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    const bool failed = errno != 0;
    ::closedir(d);
    if (failed) return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of two files are the same, read to their ends.
bool SameBytes(const fs::path& a, const fs::path& b) {
    const int fa = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fa < 0) return false;
    const int fb = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    const auto fill = [](int fd, char* buf, std::size_t size) -> std::ptrdiff_t {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buf + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<std::ptrdiff_t>(done);
    };
    // Through FUSE each name of an entry has a page cache of its own: what
    // one name read before a write through another would still show.
    ::posix_fadvise(fa, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fb, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> x(1 << 16), y(1 << 16);
    bool same = true;
    for (;;) {
        const std::ptrdiff_t n = fill(fa, x.data(), x.size()), m = fill(fb, y.data(), y.size());
        if (n < 0 || n != m || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) {
            same = false;
            break;
        }
        if (n < static_cast<std::ptrdiff_t>(x.size())) break;
    }
    ::close(fa);
    ::close(fb);
    return same;
}

// What is behind two names of one kind is the same: a file's bytes, a
// link's target, the names a folder holds.
bool SameInside(const fs::path& a, const fs::path& b, unsigned type) {
    if (S_ISREG(type)) return SameBytes(a, b);
    std::error_code ea, eb;
    if (S_ISLNK(type)) return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
    if (S_ISDIR(type)) {
        const auto x = NamesIn(a), y = NamesIn(b);
        return x && y && *x == *y;
    }
    return true;  // a FIFO or a device: nothing to read
}

// Which of the folders names of dir, alike in all else, the folder p opens:
// a file made in p for a moment shows in that one alone. It is named as a
// key text's temporary file, which a start sweeps should a kill leave it.
std::vector<std::string> FoldersShowingProbe(const fs::path& p, const fs::path& dir,
                                             const std::vector<std::string>& names) {
    fs::path made;
    int error = 0;
    const int fd = CreateOwnTemp(p / "Type-A.txt", made, error);
    if (fd < 0) return {};
    ::close(fd);
    std::vector<std::string> found;
    struct stat st {};
    for (const std::string& n : names)
        if (::lstat((dir / n / made.filename()).c_str(), &st) == 0) found.push_back(n);
    ::unlink(made.c_str());
    return found;
}

// Which of the files names of dir, alike in bytes, size and time, the name p
// opens: its time, set through p for a moment, shows in that one alone.
// The time is put back at once (a kill between leaves the file a few
// seconds older, which only has it read again). None where the time cannot
// be set.
std::vector<std::string> FilesShowingProbe(const fs::path& p, const struct statx& want, const fs::path& dir,
                                           const std::vector<std::string>& names) {
    const auto setTime = [&](std::int64_t sec) {
        // Seconds apart: exFAT keeps a file's time to two seconds. Both
        // times are given: through FUSE a change of one alone may be lost.
        const struct timespec t[2] = {{want.stx_atime.tv_sec, static_cast<long>(want.stx_atime.tv_nsec)},
                                      {sec, static_cast<long>(want.stx_mtime.tv_nsec)}};
        return ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (!setTime(want.stx_mtime.tv_sec - 4)) return {};
    std::vector<std::string> found;
    for (const std::string& n : names)
        if (struct statx st{};
            StatFresh(AT_FDCWD, (dir / n).c_str(), st) &&
            (st.stx_mtime.tv_sec != want.stx_mtime.tv_sec || st.stx_mtime.tv_nsec != want.stx_mtime.tv_nsec))
            found.push_back(n);
    setTime(want.stx_mtime.tv_sec);
    // Nor does what the kernel keeps of each name show the moment's time.
    for (const std::string& n : names) {
        struct statx st {};
        StatFresh(AT_FDCWD, (dir / n).c_str(), st);
    }
    return found;
}

// The name p, as want shows it, is the entry e of the same name in other
// ASCII letters: it looks as e does (type, size and time). No more is
// asked: a file system that folds letters folds ASCII, and never lists two
// entries it folds alike, so no other entry can be what p opens.
bool LooksAsEntry(const struct statx& want, const fs::path& e) {
    struct statx st {};
    return StatFresh(AT_FDCWD, e.c_str(), st) && SameLook(st, want);
}

}  // namespace

bool OpensAsListed(const fs::path& p, const fs::path& e) {
    if (p.parent_path() != e.parent_path() || !AsciiCaseOnly(p.filename().string(), e.filename().string()))
        return false;
    struct statx want {};
    return StatFresh(AT_FDCWD, p.c_str(), want) && LooksAsEntry(want, e);
}

GivenEntry EntryGiven(const fs::path& p) {
    using Is = GivenEntry::Is;
    GivenEntry g;
    if (p.empty()) return g;
    const fs::path dir = p.parent_path();
    const std::string name = p.filename().string();
    struct statx want {};
    if (!StatFresh(AT_FDCWD, p.c_str(), want)) {
        if (errno != ENOENT && errno != ENOTDIR) g.is = Is::Unknown;
        return g;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        g.is = Is::Unknown;
        g.unlisted = true;
        return g;
    }
    std::vector<std::string> others, ascii;
    bool listed = false, failed = false;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            failed = errno != 0;
            break;
        }
        if (e->d_name == name) {
            listed = true;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (AsciiCaseOnly(e->d_name, name)) ascii.emplace_back(e->d_name);
        others.emplace_back(e->d_name);
    }
    if (listed || failed) {
        ::closedir(d);
        g.is = listed ? Is::Own : Is::Unknown;
        g.unlisted = !listed;
        if (listed) g.entry = p;
        return g;
    }
    // A name in other ASCII letters than one entry's is that entry's: a file
    // system that folds letters folds ASCII, and never lists two entries it
    // folds alike. The file system confirms it for that entry alone.
    if (ascii.size() == 1 && LooksAsEntry(want, dir / ascii.front())) {
        ::closedir(d);
        g.is = Is::Other;
        g.entry = dir / ascii.front();
        return g;
    }
    // The name answers for an entry listed under another: the one that
    // looks as what the name opens.
    g.askedFolder = true;
    std::vector<std::pair<std::string, struct statx>> alike;
    for (std::string& n : others)
        if (struct statx st{}; StatFresh(::dirfd(d), n.c_str(), st) && SameLook(st, want))
            alike.emplace_back(std::move(n), st);
    ::closedir(d);
    // An inode number kept per entry tells at once; one given per name
    // (FUSE, CIFS without the server's numbers) matches none.
    std::vector<std::string> found;
    for (const auto& [n, st] : alike)
        if (st.stx_ino == want.stx_ino && st.stx_dev_major == want.stx_dev_major &&
            st.stx_dev_minor == want.stx_dev_minor)
            found.push_back(n);
    if (found.empty())
        for (const auto& [n, st] : alike)
            if (SameInside(p, dir / n, want.stx_mode)) found.push_back(n);
    // Song folders often hold the same names, and a copy that keeps its
    // file's time (a backup) looks as the file: the name itself tells.
    if (found.size() > 1 && S_ISDIR(want.stx_mode)) found = FoldersShowingProbe(p, dir, found);
    if (found.size() > 1 && S_ISREG(want.stx_mode)) found = FilesShowingProbe(p, want, dir, found);
    if (found.size() != 1) {
        g.is = Is::Unknown;
        return g;
    }
    g.is = Is::Other;
    g.entry = dir / found.front();
    return g;
}

std::optional<bool> OneEntry(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    if (!IsThere(a) || !IsThere(b)) return false;
    const GivenEntry x = EntryGiven(a), y = EntryGiven(b);
    if (x.is == GivenEntry::Is::None || y.is == GivenEntry::Is::None) return false;
    if (!x.Known() || !y.Known()) return std::nullopt;
    return x.entry == y.entry;
}

fs::path MovingName(const fs::path& to) {
    fs::path tmp = to;
    tmp += ".move";
    return tmp;
}

bool MoveEntry(const fs::path& from, const fs::path& to, int* why) {
    int error = 0;
    const auto failed = [&](int e) {
        if (why) *why = e ? e : EIO;
        return false;
    };
    if (why) *why = 0;
    if (from == to || !IsThere(from)) return true;
    if (IsThere(to)) {
        using Is = GivenEntry::Is;
        const GivenEntry f = EntryGiven(from), t = EntryGiven(to);
        if (f.is == Is::None) return true;  // gone meanwhile
        if (t.is != Is::None) {
            // Another entry, or one the file system cannot tell from another:
            // never moved onto, and the entry never leaves its name for it.
            if (f.unlisted || t.unlisted) return failed(EIO);
            if (!f.Known() || !t.Known() || f.entry != t.entry) return failed(EEXIST);
            if (t.is == Is::Own) return true;  // spelled so already
            const fs::path tmp = MovingName(to);
            if (!RenameNoReplace(from, tmp, error)) return failed(error);
            if (RenameNoReplace(tmp, to, error)) return true;
            // The entry is not left under a name no listing shows as a song.
            const int second = error;
            RenameNoReplace(tmp, from, error);
            return failed(second);
        }
    }
    return RenameNoReplace(from, to, error) || failed(error);
}

bool ResumeMove(const fs::path& to) {
    const fs::path tmp = MovingName(to);
    if (to.empty() || !IsThere(tmp) || ListedNoCase(to)) return true;
    int error = 0;
    return RenameNoReplace(tmp, to, error);
}

bool DropReplaced(const fs::path& old, const fs::path& kept, int* error) {
    std::error_code ec;
    if (old == kept || !IsThere(old)) return true;
    if (!IsThere(kept)) {
        if (error) *error = ENOENT;
        return false;
    }
    // Neither moved onto kept nor removed while the folder cannot tell.
    const std::optional<bool> one = OneEntry(old, kept);
    if (!one) {
        if (error) *error = EIO;
        return false;
    }
    if (*one) return MoveEntry(old, kept);
    if (fs::remove(old, ec) || !IsThere(old)) return true;
    if (error) *error = ec ? ec.value() : EIO;
    return false;
}

bool DropSong(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
    if (IsThere(file)) return false;
    EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) fs::remove(folder, ec);
    return true;
}

void SetHeaderFields(IniFile& f, const SongHeader& raw, bool withSender) {
    const SongHeader h = OneLine(raw);
    f.Set(kSongSection, u"Kashu", h.Kashu);
    if (withSender) {
        f.Set(kSongSection, u"From", h.From);
        f.Set(kSongSection, u"Date", h.Date);
    }
    f.Set(kSongSection, u"Jan", h.Jan);
    f.Set(kSongSection, u"Body", h.Body);
    f.Set(kSongSection, u"Tenpo", h.Tenpo);
    f.Set(kSongSection, u"Neiro", h.Neiro);
}

bool SetName(IniFile& f, std::u16string_view name) {
    if (!SongNameIn(name, f).Holds()) return false;
    f.Set(kSongSection, u"Name", name);
    return true;
}

std::u16string NameUnfitText(const IniFile& f, std::u16string_view name) {
    return SongNameIn(name, f).WhyNotHeld();
}

namespace {

// False when the file cannot hold the name: f is then not to be written.
[[nodiscard]] bool SetHeader(IniFile& f, std::u16string_view name, const SongHeader& h, bool newSong) {
    if (newSong) {
        f.Set(kSongSection, u"Icon", u"1");
        f.RemoveKey(kSongSection, u"Music");
    }
    if (!SetName(f, name)) return false;
    SetHeaderFields(f, h, newSong);
    return true;
}

}  // namespace

StoreOutcome WriteHeader(const fs::path& from, const fs::path& to, std::u16string_view name,
                         const SongHeader& h, bool newSong, std::u16string& why, bool intoExisting) {
    IniFile f(from);
    f.Load();
    if (intoExisting && f.LoadError() == ReadError::Missing) return StoreOutcome::Done;
    // A file that is there but could not be read (or is no regular file: a
    // folder, a FIFO) is not replaced.
    if (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing) {
        why = NotReplacedText(f.LoadError());
        return StoreOutcome::Failed;
    }
    if (!SetHeader(f, name, h, newSong)) {
        why = NameUnfitText(f, name);
        return StoreOutcome::Failed;
    }
    if (f.SaveAs(to)) return StoreOutcome::Done;
    why = f.SaveErrorText();
    return StoreOutcome::Failed;
}

std::optional<Bytes> HeaderedBytes(const fs::path& file, std::u16string_view name, const SongHeader& h) {
    IniFile f(file);
    f.Load();
    if (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing) return std::nullopt;
    if (!SetHeader(f, name, h, false)) return std::nullopt;
    return f.ToBytes();
}

}  // namespace fonel
