#include "platform/IniFile.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <ctime>
#include <vector>

#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

ReadResult ReadFileChecked(const fs::path& path, std::uintmax_t maxBytes) {
    ReadResult r;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.error = errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::Unreadable;
        if (r.error == ReadError::Unreadable) r.sysError = errno;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = ReadError::Unreadable;
        r.sysError = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.error = ReadError::NotAFile;
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        r.error = ReadError::TooLarge;
    } else {
        r.mode = static_cast<int>(st.st_mode & 07777);
        Bytes b(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // A file that grows while it is read is cut at the limit.
            if (got == b.size()) {
                if (b.size() >= maxBytes) break;
                b.resize(std::min<std::uintmax_t>(maxBytes, b.size() + 4096));
            }
            ssize_t n = ::read(fd, b.data() + got, b.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.error = ReadError::Unreadable;
                r.sysError = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        if (r.error == ReadError::None) {
            b.resize(got);
            r.bytes = std::move(b);
        }
    }
    ::close(fd);
    return r;
}

std::optional<Bytes> ReadFileBytes(const fs::path& path, std::uintmax_t maxBytes) {
    return ReadFileChecked(path, maxBytes).bytes;
}

namespace {

// The system's text for an errno, after a Japanese word when there is one.
std::u16string WithSystemText(int error, std::u16string_view word) {
    char buf[256] = {};
    // The GNU strerror_r may return its own text instead of filling buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    const std::u16string system = FromUtf8(text ? text : "");
    if (word.empty()) return system;
    return std::u16string(word) + u"（" + system + u"）";
}

// The system's reason a file could not be read, with a Japanese word for
// the usual ones.
std::u16string ReadFailureText(int error) {
    std::u16string_view word;
    switch (error) {
        case EACCES:
        case EPERM: word = u"読み込みの権限がありません"; break;
        case EIO: word = u"読み込み中に装置のエラーが起きました"; break;
        case ELOOP: word = u"リンクをたどれません"; break;
        default: break;
    }
    return WithSystemText(error, word);
}

}  // namespace

std::u16string ReadErrorText(ReadError e, int error) {
    if (e == ReadError::Unreadable && error != 0) return ReadFailureText(error);
    switch (e) {
        case ReadError::None: return u"";
        case ReadError::Missing: return u"ファイルがありません";
        case ReadError::NotAFile: return u"通常のファイルではありません";
        case ReadError::TooLarge:
            static_assert(kMaxStoreFileBytes == 1u << 20);
            return u"ファイルが大きすぎます（1 MB まで）";
        case ReadError::Unreadable: return u"読み込めません";
        case ReadError::Encoding: return u"文字コードを判別できません";
        case ReadError::SectionTwice: return u"同じセクションが CP932 と UTF-8 の両方にあります";
    }
    return u"";
}

std::u16string NotReplacedText(ReadError e, int error) {
    return u"読み込めなかったファイルは上書きしません（" + ReadErrorText(e, error) + u"）";
}

std::u16string SystemErrorText(int error) {
    std::u16string_view word;
    switch (error) {
        case ENOSPC: word = u"ディスクに空きがありません"; break;
        case EDQUOT: word = u"ディスクの割り当てを超えました"; break;
        case EACCES:
        case EPERM: word = u"書き込みの権限がありません"; break;
        case EROFS: word = u"読み取り専用の場所です"; break;
        case ENAMETOOLONG: word = u"名前が長すぎます"; break;
        case ENOENT: word = u"フォルダがありません"; break;
        case ENOTDIR: word = u"フォルダではありません"; break;
        case EISDIR: word = u"同じ名前のフォルダがあります"; break;
        case EEXIST: word = u"同じ名前のファイルかフォルダが既にあります"; break;
        case ENOTEMPTY: word = u"フォルダが空ではありません"; break;
        case EIO: word = u"装置の読み書きでエラーが起きました"; break;
        case EBUSY:
        case ETXTBSY: word = u"使用中です"; break;
        case EXDEV: word = u"別の装置へは移せません"; break;
        case ELOOP: word = u"リンクをたどれません"; break;
        case EMLINK: word = u"フォルダの中の項目が多すぎます"; break;
        case EFBIG: word = u"ファイルが大きすぎます"; break;
        case EINVAL:
        case EILSEQ: word = u"この名前はこの場所では使えません"; break;
        case EMFILE:
        case ENFILE: word = u"開いているファイルが多すぎます"; break;
        case ENOMEM: word = u"メモリが足りません"; break;
        case ENODEV:
        case ENXIO:
        case ENOTCONN:
        case ESTALE: word = u"装置が取り外されたか、つながっていません"; break;
        case EAGAIN:
        case EINTR:
        case ETIMEDOUT: word = u"装置が応答しませんでした"; break;
        case ENOTSUP:
        case ENOSYS: word = u"この装置ではできない操作です"; break;
        default: word = u"システムのエラーが起きました"; break;
    }
    return WithSystemText(error, word);
}

namespace {

bool AllDigits(std::string_view s, std::size_t most) {
    if (s.empty() || s.size() > most) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != tail[i]) return false;
    }
    return true;
}

namespace {

// ASCII case-blind equality of a file name with a name given in lower case.
bool IsNoCase(std::string_view s, std::string_view lower) {
    return s.size() == lower.size() && EndsWithNoCase(s, lower);
}

// A file name with something before a lower-case extension.
bool HasExtension(std::string_view s, std::string_view ext) {
    return s.size() > ext.size() && EndsWithNoCase(s, ext);
}

// A file a save writes into a song's folder: "<family>.txt",
// "Mac<family>.txt" or "Mac<family>2.txt", for the 39 families "Type-A" ..
// "Type-Z", "Type-AA" .. "Type-AM".
bool IsKeyTextName(std::string_view s) {
    if (!HasExtension(s, ".txt")) return false;
    s.remove_suffix(4);
    const bool mac = s.size() > 3 && IsNoCase(s.substr(0, 3), "mac");
    if (mac) s.remove_prefix(3);
    if (s.size() < 6 || !IsNoCase(s.substr(0, 5), "type-")) return false;
    s.remove_prefix(5);
    if (mac && s.size() > 1 && s.back() == '2') s.remove_suffix(1);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const char last = upper(s.back());
    if (s.size() == 1) return last >= 'A' && last <= 'Z';
    return s.size() == 2 && upper(s[0]) == 'A' && last >= 'A' && last <= 'M';
}

// What the writers write through a temporary file in a folder of that kind
// (and older versions wrote there): the settings and the index in the root,
// song files and handed-over files in "log", key texts in a song's folder,
// nothing in "Text" itself.
bool WrittenThere(std::string_view target, StoreFolder where) {
    switch (where) {
        case StoreFolder::Root: return IsNoCase(target, "fonel.ini") || IsNoCase(target, "fonel.idx");
        case StoreFolder::Songs: return HasExtension(target, ".ini") || HasExtension(target, ".fnl");
        case StoreFolder::SongTexts: return IsKeyTextName(target);
        case StoreFolder::Texts: return false;
    }
    return false;
}

}  // namespace

bool IsTempFileName(std::string_view name, StoreFolder where) {
    const std::size_t mark = name.rfind(kTempFileMark);
    if (mark != std::string_view::npos && mark > 0) {
        const std::string_view target = name.substr(0, mark),
                               suffix = name.substr(mark + kTempFileMark.size());
        if (AllDigits(suffix, 6)) return WrittenThere(target, where);
        if (suffix == kHandOverSuffix) return where == StoreFolder::Songs && HasExtension(target, ".fnl");
        if (suffix == "probe") return where == StoreFolder::Root && target == "Fonel.lock";
        if (suffix == "idx") return where == StoreFolder::Root && target == "Fonel.idx";  // older versions
        return false;
    }
    // Older versions wrote "<target>.tmp<digits>" for the files they wrote
    // there; any other name ending so is the user's.
    const std::size_t p = name.rfind(".tmp");
    return p != std::string_view::npos && p > 0 && AllDigits(name.substr(p + 4), 6) &&
           WrittenThere(name.substr(0, p), where);
}

std::string_view TempFileTarget(std::string_view name) {
    if (const std::size_t mark = name.rfind(kTempFileMark); mark != std::string_view::npos && mark > 0)
        return name.substr(0, mark);
    const std::size_t p = name.rfind(".tmp");
    return p != std::string_view::npos && p > 0 ? name.substr(0, p) : std::string_view();
}

std::int64_t WallClockNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool WrittenBeforeStart(int dirFd, const char* name, std::int64_t startedNs) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::int64_t written =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return written < startedNs - kTempFileSettleNs;
}

bool RemoveIfStaleTemp(int dirFd, const char* name, StoreFolder where, std::int64_t startedNs) {
    return IsTempFileName(name, where) && WrittenBeforeStart(dirFd, name, startedNs) &&
           ::unlinkat(dirFd, name, 0) == 0;
}

int RemoveStaleTempFiles(const fs::path& dir, StoreFolder where, std::int64_t startedNs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    const int dfd = ::dirfd(d);
    int removed = 0;
    // Only "Text" holds folders to sweep: one per song.
    const bool intoFolders = where == StoreFolder::Texts;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (RemoveIfStaleTemp(dfd, e->d_name, where, startedNs)) {
            ++removed;
            continue;
        }
        if (!intoFolders || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            folders.emplace_back(n);
    }
    ::closedir(d);
    for (const std::string& f : folders)
        removed += RemoveStaleTempFiles(dir / f, StoreFolder::SongTexts, startedNs);
    return removed;
}

namespace {

bool WriteAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

// The process's umask as the system reports it (the program never changes
// it); -1 when it cannot be told.
int ProcessUmask() {
    static const int mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
        return -1;
    }();
    return mask;
}

}  // namespace

int CreateFresh(const fs::path& path, int& error, int mode) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0) {
            error = 0;
            return fd;
        }
        error = errno;
        if (error != EEXIST || attempt > 0) return -1;
        // Something is at the name: it goes, and the file is made anew.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = errno;
            return -1;
        }
    }
}

namespace {

// "<target>" + the mark + up to six digits (kTempSuffixMaxBytes), chosen at
// random. A target whose name leaves no room for them within the 255-byte
// name limit (a long ".fnl" from outside) is written all the same: its
// temporary name cuts the part before the extension, between UTF-8
// characters.
fs::path TempNameFor(const fs::path& target) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    constexpr std::size_t kMaxNameBytes = 255;
    std::string name = target.filename().string();
    if (name.size() + kTempSuffixMaxBytes > kMaxNameBytes) {
        const std::size_t dot = name.rfind('.');
        const std::string ext = dot != std::string::npos && name.size() - dot <= 8 ? name.substr(dot) : "";
        std::size_t cut = kMaxNameBytes - kTempSuffixMaxBytes - ext.size();
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + ext;
    }
    return target.parent_path() / (name + std::string(kTempFileMark) + std::to_string(rng() % 1000000));
}

}  // namespace

int CreateOwnTemp(const fs::path& target, fs::path& made, int& error) {
    // Another process may make its own beside the same target at the same
    // moment: a name that is taken is never removed, another one is drawn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path tmp = TempNameFor(target);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            error = 0;
            made = tmp;
            return fd;
        }
        error = errno;
        if (error != EEXIST) return -1;
    }
    return -1;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to, int& error) {
    error = 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return false;
    // A file system without it: a second name made exclusively, the first
    // then dropped.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        error = 0;
        return true;
    }
    error = errno;
    if (error != EPERM && error != ENOTSUP && error != ENOSYS) return false;
    // Nor hard links (FAT): the name is looked at just before the rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        error = 0;
        return true;
    }
    error = errno;
    return false;
}

bool ReplaceFile(const fs::path& path, const Bytes& bytes, ReplaceHow how, int& error) {
    error = 0;
    const fs::path tmp = TempNameFor(path);
    const int keep = how.keepMode >= 0 ? how.keepMode & 07777 : -1;
    const int fd = CreateFresh(tmp, error, keep >= 0 ? keep : 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    // Made with the bits to keep; only those the umask took need setting.
    const int mask = ProcessUmask();
    if (ok && keep >= 0 && (mask < 0 || (keep & mask) != 0))
        ok = ::fchmod(fd, static_cast<mode_t>(keep)) == 0;
    if (ok && how.sync) ok = ::fsync(fd) == 0;
    if (!ok) error = errno ? errno : EIO;
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (how.sync && how.syncFolder) SyncFolder(path.parent_path());
    return true;
}

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes) {
    int error = 0;
    return WriteFileAtomic(path, bytes, error);
}

namespace {

// The permission bits of the regular file at path; -1 when there is none.
int RegularFileMode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes, int& error) {
    // The target's permissions carry over; a new file gets 0666 less the umask.
    return ReplaceFile(path, bytes, {true, RegularFileMode(path)}, error);
}

namespace {

std::u16string StripQuotes(std::u16string v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::u16string TrimAscii(std::u16string_view s) {
    size_t b = 0, e = s.size();
    auto ws = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (b < e && ws(s[b])) ++b;
    while (e > b && ws(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

}  // namespace

void IniFile::Put(std::u16string_view text, std::uint32_t& off, std::uint32_t& len) {
    off = static_cast<std::uint32_t>(pool_.size());
    len = static_cast<std::uint32_t>(text.size());
    pool_.append(text);
}

namespace {

// The length of the well-formed UTF-8 character at p (n bytes there); 0
// when none starts there (the same rules as IsUtf8).
size_t Utf8CharLen(const std::uint8_t* p, size_t n) {
    const std::uint8_t c = p[0];
    if (c < 0x80) return 1;
    const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
    if (len == 0 || n < len) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    const std::uint8_t d = p[1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d >= 0x90))
        return 0;
    return len;
}

// UTF-8 in which a byte that is no part of a character reads as a kept
// byte of its own (U+EF00 + the byte), as Cp932DecodeKeep keeps one.
std::u16string Utf8DecodeKeep(const std::uint8_t* p, size_t n) {
    std::u16string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const size_t len = Utf8CharLen(p + i, n - i);
        if (len == 0) {
            out.push_back(static_cast<char16_t>(0xEF00 + p[i]));
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? p[i] : len == 2 ? p[i] & 0x1F : len == 3 ? p[i] & 0x0F : p[i] & 0x07;
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        AppendCodePoint(out, cp);
        i += len;
    }
    return out;
}

// UTF-8 that reads back: a lone surrogate (never a character) is written
// as U+FFFD. keep: a kept byte is written as that byte, unless the kept bytes
// after it would complete it into a character (then it is "?" too). unfit,
// when given, gets the position in text of every character not written as
// itself and of the kept bytes that would have completed one.
Bytes Utf8Encode(std::u16string_view text, bool keep, std::vector<size_t>* unfit) {
    Bytes out;
    out.reserve(text.size() * 3);
    std::vector<std::pair<size_t, size_t>> kept;  // where a kept byte was written, and its place in text
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (keep && IsKeptByte(text[i])) {
            kept.emplace_back(out.size(), i);
            out.push_back(static_cast<std::uint8_t>(text[i] - 0xEF00));
            continue;
        }
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
            if (unfit) unfit->push_back(i);
        }
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        }
    }
    // A character never begins with a byte that continues one, so only kept
    // bytes can complete a kept lead byte.
    for (const auto& [pos, at] : kept) {
        const size_t len = Utf8CharLen(out.data() + pos, out.size() - pos);
        if (len < 2) continue;
        out[pos] = '?';
        if (unfit)
            for (size_t k = 0; k < len; ++k) unfit->push_back(at + k);
    }
    return out;
}

bool IsBlank(std::uint8_t b) { return b == ' ' || b == '\t'; }

// The name of the section a line (decoded) starts, if it starts one.
std::optional<std::u16string> SectionName(std::u16string_view line) {
    const std::u16string t = TrimAscii(line);
    if (t.empty() || t.front() != u'[') return std::nullopt;
    const size_t close = t.find(u']');
    return TrimAscii(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
}

// The lines of bytes from from on, as Parse splits them.
template <class Fn>
void ForEachLine(const Bytes& bytes, size_t pos, Fn fn) {
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        fn(pos, end - pos);
        if (end < bytes.size() && bytes[end] == '\r') ++end;
        if (end < bytes.size() && bytes[end] == '\n') ++end;
        pos = end;
    }
}

// The index of a program's section in kProgramSections, or -1.
int ProgramSectionIndex(std::u16string_view name) {
    for (size_t i = 0; i < std::size(kProgramSections); ++i)
        if (EqualsNoCase(name, kProgramSections[i])) return static_cast<int>(i);
    return -1;
}

bool IsProgramSection(std::u16string_view name) { return ProgramSectionIndex(name) >= 0; }

// The line's first byte other than a blank is "[", which is itself in every
// reading.
bool IsHeaderLine(const Bytes& bytes, size_t off, size_t len) {
    size_t i = off;
    while (i < off + len && IsBlank(bytes[i])) ++i;
    return i < off + len && bytes[i] == '[';
}

// The program's section (its index) that a header line starts in each
// reading, or -1.
struct HeaderReadings {
    int cp932 = -1, utf8 = -1;
};
HeaderReadings ReadHeader(const Bytes& bytes, size_t off, size_t len) {
    HeaderReadings h;
    if (auto n = SectionName(Cp932DecodeKeep(bytes.data() + off, len))) h.cp932 = ProgramSectionIndex(*n);
    if (auto n = SectionName(Utf8DecodeKeep(bytes.data() + off, len))) h.utf8 = ProgramSectionIndex(*n);
    return h;
}

// What the headers of a file read section by section tell: the reading of
// the first of the program's sections, and whether one of them is found by
// both readings (in one line, or in two).
struct SectionReadings {
    std::optional<TextEncoding> first;
    bool twice = false;
};
SectionReadings ReadSections(const Bytes& bytes, size_t from) {
    SectionReadings r;
    unsigned cp932 = 0, utf8 = 0;
    static_assert(std::size(kProgramSections) < 32);
    ForEachLine(bytes, from, [&](size_t off, size_t len) {
        if (!IsHeaderLine(bytes, off, len)) return;
        const HeaderReadings h = ReadHeader(bytes, off, len);
        if (h.cp932 >= 0 && h.utf8 >= 0) r.twice = true;
        if (h.cp932 >= 0) cp932 |= 1u << h.cp932;
        if (h.utf8 >= 0) utf8 |= 1u << h.utf8;
        if (!r.first && (h.cp932 >= 0 || h.utf8 >= 0))
            r.first = h.cp932 >= 0 ? TextEncoding::Cp932 : TextEncoding::Utf8;
    });
    r.twice = r.twice || (cp932 & utf8) != 0;
    return r;
}

// The encoding of a section whose header starts at off, in a file read
// section by section whose first section is in e: the reading that finds it
// as one of the program's; else UTF-8 when the header is well-formed UTF-8
// that is not ASCII, CP932 when it is neither, e when it is ASCII.
TextEncoding HeaderEncoding(const Bytes& bytes, size_t off, size_t len, TextEncoding e) {
    const HeaderReadings h = ReadHeader(bytes, off, len);
    if (h.cp932 >= 0) return TextEncoding::Cp932;
    if (h.utf8 >= 0) return TextEncoding::Utf8;
    const std::string_view line(reinterpret_cast<const char*>(bytes.data()) + off, len);
    if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; })) return e;
    return IsUtf8(line) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

// UTF-16 of text that begins with an ASCII character, in either byte order,
// or after its mark: never a file of CP932 or UTF-8 lines. Line ends in
// front are passed over, and a zero byte last counts as one before a
// character: a save writes every line end as CR LF and ends the last line,
// and the file must read the same after it.
bool LooksUtf16(const Bytes& bytes, size_t from) {
    while (from < bytes.size() && (bytes[from] == '\r' || bytes[from] == '\n')) ++from;
    if (from == bytes.size()) return false;
    const std::uint8_t a = bytes[from];
    if (from + 1 == bytes.size()) return a == 0;
    const std::uint8_t b = bytes[from + 1];
    if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) return true;
    return (a != 0 && a < 0x80 && b == 0) || (a == 0 && b != 0 && b < 0x80);
}

// Some line of the bytes from from on starts a section (its first byte other
// than a blank is "[", which is itself in every reading) for which
// take(offset, length) of the line is true.
template <class F>
bool AnySectionLine(const Bytes& bytes, size_t from, F take) {
    bool found = false;
    ForEachLine(bytes, from, [&](size_t off, size_t len) {
        size_t i = off;
        while (i < off + len && IsBlank(bytes[i])) ++i;
        if (!found && i < off + len && bytes[i] == '[') found = take(off, len);
    });
    return found;
}

// One of the program's sections when read as UTF-8 keeping the bytes of no
// character.
bool Utf8FindsProgramSection(const Bytes& bytes, size_t from) {
    return AnySectionLine(bytes, from, [&](size_t off, size_t len) {
        const std::optional<std::u16string> name = SectionName(Utf8DecodeKeep(bytes.data() + off, len));
        return name && IsProgramSection(*name);
    });
}

// Any section, in any reading.
bool HasSectionLine(const Bytes& bytes, size_t from) {
    return AnySectionLine(bytes, from, [](size_t, size_t) { return true; });
}

}  // namespace

bool IniFile::HasProgramSection() const {
    for (std::u16string_view known : kProgramSections)
        if (FindSection(known)) return true;
    return false;
}

void IniFile::LoadFromBytes(const Bytes& bytes) {
    data_ = bytes;
    loadError_ = ReadError::None;
    loadErrno_ = 0;
    loadedMode_ = -2;
    markLen_ = 0;
    keptBytes_ = false;
    // Marks repeated by editors all go before the text is looked at: one
    // left in front of it would be taken for the mark at the next read.
    size_t pos = 0;
    while (bytes.size() - pos >= 3 && bytes[pos] == 0xEF && bytes[pos + 1] == 0xBB && bytes[pos + 2] == 0xBF)
        pos += 3;
    if (LooksUtf16(bytes, pos)) {
        // Its "[" would start a section of CP932 read from the wrong bytes.
        Parse(pos, TextEncoding::Cp932);
        KeepUnread(pos, ReadError::Encoding);
        return;
    }
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + pos, bytes.size() - pos);
    const bool utf8 = IsUtf8(rest);
    if (pos > 0 && utf8) {
        markLen_ = static_cast<std::uint32_t>(pos);
        Parse(pos, TextEncoding::Utf8);
        return;
    }
    Parse(pos, TextEncoding::Cp932);
    const bool cp932Finds = HasProgramSection();
    if (utf8) {
        // Without a mark: UTF-8 written by another editor shows by its
        // sections, which the CP932 reading does not find. Plain ASCII reads
        // the same either way and stays CP932, as the program writes.
        const bool ascii = std::all_of(rest.begin(), rest.end(), [](char c) { return (c & 0x80) == 0; });
        if (!cp932Finds && !ascii) Parse(0, TextEncoding::Utf8);
        return;
    }
    // Neither reading is whole: UTF-8 with a byte of no character (an
    // editor's slip, a cut file), or CP932, which any byte may end up in.
    // Whichever finds the sections is the file's; a mark in front of the
    // program's own CP932 file goes at a save.
    const bool utf8Finds = Utf8FindsProgramSection(data_, pos);
    if (cp932Finds && utf8Finds && reading_ == IniReading::BySection) {
        // A section typed in the other encoding: each section is its own
        // reading's, as long as no section is found by both.
        const SectionReadings r = ReadSections(data_, pos);
        if (r.twice) {
            KeepUnread(pos, ReadError::SectionTwice);
            return;
        }
        keptBytes_ = true;
        markLen_ = *r.first == TextEncoding::Utf8 ? static_cast<std::uint32_t>(pos) : 0;
        Parse(pos, *r.first, true);
        return;
    }
    if (cp932Finds == utf8Finds && (cp932Finds || !HasSectionLine(data_, pos))) {
        // Sections in both encodings, or none at all in a text that is not
        // ASCII: nothing tells which reading is the file's, and a section
        // added in either might stand beside one the other holds.
        KeepUnread(pos, ReadError::Encoding);
        return;
    }
    if (utf8Finds && !cp932Finds) {
        markLen_ = static_cast<std::uint32_t>(pos);
        keptBytes_ = true;
        Parse(pos, TextEncoding::Utf8);
    }
}

void IniFile::KeepUnread(size_t marks, enum ReadError why) {
    // It holds no section then; its lines stay as they are.
    markLen_ = static_cast<std::uint32_t>(marks);
    std::vector<Line> lines;
    for (Section& s : sections_) {
        if (s.hasHeader) {
            Line header;
            header.rawOff = s.headerOff;
            header.rawLen = s.headerLen;
            lines.push_back(header);
        }
        for (Line& l : s.lines) {
            l.isKey = false;
            lines.push_back(l);
        }
    }
    sections_.assign(1, Section{});
    sections_[0].lines = std::move(lines);
    loadError_ = why;
}

void IniFile::Parse(size_t pos, TextEncoding e, bool bySection) {
    encoding_ = e;
    sections_.clear();
    sections_.push_back(Section{});
    sections_.back().encoding = e;
    sections_.back().keptBytes = keptBytes_;
    pool_.clear();
    const Bytes& bytes = data_;
    ForEachLine(bytes, pos, [&](size_t from, size_t size) {
        const auto off = static_cast<std::uint32_t>(from);
        const auto len = static_cast<std::uint32_t>(size);
        const std::uint8_t* raw = bytes.data() + from;
        // A line is read in its section's encoding; a header, read section
        // by section, in the reading that finds it as one of the program's.
        TextEncoding le = sections_.back().encoding;
        if (bySection && IsHeaderLine(bytes, from, size)) le = HeaderEncoding(bytes, from, size, e);
        const std::u16string text =
            le == TextEncoding::Utf8 ? Utf8DecodeKeep(raw, len) : Cp932DecodeKeep(raw, len);
        if (std::optional<std::u16string> name = SectionName(text)) {
            Section s;
            s.name = std::move(*name);
            s.encoding = le;
            s.keptBytes = keptBytes_;
            s.hasHeader = true;
            s.headerKept = true;
            s.headerOff = off;
            s.headerLen = len;
            sections_.push_back(std::move(s));
            return;
        }
        std::u16string t = TrimAscii(text);
        Line line;
        line.rawOff = off;
        line.rawLen = len;
        size_t eq = t.find(u'=');
        if (eq != std::u16string::npos && !t.empty() && t.front() != u';') {
            line.isKey = true;
            Put(TrimAscii(t.substr(0, eq)), line.keyOff, line.keyLen);
            Put(TrimAscii(t.substr(eq + 1)), line.valOff, line.valLen);
        }
        sections_.back().lines.push_back(std::move(line));
    });
}

bool IniFile::Load() {
    ReadResult r = ReadFileChecked(path_);
    LoadFromBytes(r.bytes ? *r.bytes : Bytes{});
    if (r.error != ReadError::None) loadError_ = r.error;
    loadErrno_ = r.sysError;
    loadedMode_ = r.bytes ? r.mode : r.error == ReadError::Missing ? -1 : -2;
    return r.bytes.has_value() && loadError_ == ReadError::None;
}

void IniFile::StartNew() {
    LoadFromBytes({});
    loadError_ = ReadError::Missing;
    loadedMode_ = -1;
}

Bytes IniFile::Encode(std::u16string_view text, const Section& s) const {
    return s.encoding == TextEncoding::Utf8 ? Utf8Encode(text, s.keptBytes, nullptr) : Cp932Encode(text);
}

std::u16string IniFile::UnfitIn(TextEncoding e, bool keptBytes, std::u16string_view text) const {
    if (e == TextEncoding::Cp932) return Cp932Unfit(text);
    std::vector<size_t> at;
    Utf8Encode(text, keptBytes, &at);
    return CharactersAt(text, std::move(at));
}

std::u16string IniFile::Unfit(std::u16string_view text) const { return UnfitIn(encoding_, keptBytes_, text); }

std::u16string IniFile::Unfit(std::u16string_view section, std::u16string_view text) const {
    const Section* s = FindSection(section);
    return s ? UnfitIn(s->encoding, s->keptBytes, text) : Unfit(text);
}

TextEncoding IniFile::EncodingOf(std::u16string_view section) const {
    const Section* s = FindSection(section);
    return s ? s->encoding : encoding_;
}

Bytes IniFile::ToBytes() const {
    Bytes out;
    out.reserve(data_.size() + 64);
    out.insert(out.end(), data_.begin(), data_.begin() + markLen_);
    auto append = [&out](const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        out.push_back('\r');
        out.push_back('\n');
    };
    auto appendRaw = [&](std::uint32_t off, std::uint32_t len) {
        out.insert(out.end(), data_.begin() + off, data_.begin() + off + len);
        out.push_back('\r');
        out.push_back('\n');
    };
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            if (s.headerKept)
                appendRaw(s.headerOff, s.headerLen);
            else
                append(Encode(u"[" + s.name + u"]", s));
        }
        for (const Line& l : s.lines) {
            if (!l.dirty)
                appendRaw(l.rawOff, l.rawLen);
            else if (l.isKey)
                append(Encode(std::u16string(KeyOf(l)) + u"=" + std::u16string(ValueOf(l)), s));
            else
                append(Encode(ValueOf(l), s));
        }
    }
    return out;
}

bool IniFile::Save() const {
    // A file that is there but could not be read is never replaced by what
    // little this object holds.
    if (loadError_ != ReadError::None && loadError_ != ReadError::Missing) {
        saveRefused_ = true;
        return false;
    }
    return SaveAs(path_);
}

bool IniFile::SaveAs(const fs::path& path, bool syncFolder) const {
    saveRefused_ = false;
    // The file just read tells its permission bits (or that there was none):
    // no need to look again. Another target keeps its own.
    const int mode = loadedMode_ < -1 || path != path_ ? RegularFileMode(path) : loadedMode_;
    return ReplaceFile(path, ToBytes(), {true, mode, syncFolder}, saveErrno_);
}

std::u16string IniFile::SaveErrorText() const {
    if (saveRefused_) return NotReplacedText(loadError_, loadErrno_);
    return saveErrno_ ? SystemErrorText(saveErrno_) : std::u16string();
}

IniFile::Section* IniFile::FindSection(std::u16string_view name) {
    for (size_t i = 1; i < sections_.size(); ++i)
        if (EqualsNoCase(sections_[i].name, name)) return &sections_[i];
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::u16string_view name) const {
    return const_cast<IniFile*>(this)->FindSection(name);
}

std::u16string IniFile::Get(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def) const {
    const Section* s = FindSection(section);
    if (s) {
        for (const Line& l : s->lines) {
            if (l.isKey && EqualsNoCase(KeyOf(l), key)) {
                std::u16string v = StripQuotes(std::u16string(ValueOf(l)));
                if (v.empty()) break;
                return v;
            }
        }
    }
    return std::u16string(def);
}

bool IniFile::Has(std::u16string_view section, std::u16string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return false;
    for (const Line& l : s->lines)
        if (l.isKey && EqualsNoCase(KeyOf(l), key)) return true;
    return false;
}

void IniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    if (sections_.empty()) {
        sections_.push_back(Section{});
        sections_.back().encoding = encoding_;
    }
    Section* s = FindSection(section);
    if (!s) {
        // A new section is written in the file's encoding.
        Section ns;
        ns.name = std::u16string(section);
        ns.encoding = encoding_;
        ns.keptBytes = keptBytes_;
        ns.hasHeader = true;
        sections_.push_back(std::move(ns));
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (l.isKey && EqualsNoCase(KeyOf(l), key)) {
            // A line that reads as the value, or that the value written anew
            // would read as, stays as it is: a save of what was read changes
            // none of its bytes.
            const std::u16string now = StripQuotes(std::u16string(ValueOf(l)));
            if (value == now || StripQuotes(TrimAscii(value)) == now) return;
            Put(value, l.valOff, l.valLen);
            l.dirty = true;
            return;
        }
    }
    Line l;
    l.isKey = true;
    l.dirty = true;
    Put(key, l.keyOff, l.keyLen);
    Put(value, l.valOff, l.valLen);
    // New keys go after the section's last key, before trailing blank lines.
    auto it = s->lines.end();
    while (it != s->lines.begin()) {
        auto prev = std::prev(it);
        bool blank = !prev->isKey && (prev->dirty ? TrimAscii(ValueOf(*prev)).empty() : prev->rawLen == 0);
        if (!blank) break;
        it = prev;
    }
    s->lines.insert(it, std::move(l));
}

void IniFile::RemoveKey(std::u16string_view section, std::u16string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::erase_if(s->lines, [&](const Line& l) { return l.isKey && EqualsNoCase(KeyOf(l), key); });
}

void IniFile::RemoveSection(std::u16string_view section) {
    for (size_t i = 1; i < sections_.size(); ++i) {
        if (EqualsNoCase(sections_[i].name, section)) {
            sections_.erase(sections_.begin() + static_cast<long>(i));
            return;
        }
    }
}

std::vector<std::u16string> IniFile::Sections() const {
    std::vector<std::u16string> out;
    for (size_t i = 1; i < sections_.size(); ++i) out.push_back(sections_[i].name);
    return out;
}

std::vector<std::u16string> IniFile::Keys(std::u16string_view section) const {
    std::vector<std::u16string> out;
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines)
            if (l.isKey) out.emplace_back(KeyOf(l));
    return out;
}

std::u16string IniFile::ReadValue(const fs::path& path, std::u16string_view section, std::u16string_view key,
                                  std::u16string_view def, IniReading reading) {
    IniFile f(path, reading);
    f.Load();
    return f.Get(section, key, def);
}

bool IniFile::WriteValue(const fs::path& path, std::u16string_view section, std::u16string_view key,
                         std::u16string_view value, IniReading reading, std::u16string* why) {
    IniFile f(path, reading);
    f.Load();
    f.Set(section, key, value);
    if (f.Save()) return true;
    if (why) *why = f.SaveErrorText();
    return false;
}

}  // namespace fonel
