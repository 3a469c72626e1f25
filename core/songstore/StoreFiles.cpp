#include "songstore/StoreFiles.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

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

namespace {

// Which of two names of one folder its listing holds. On a file system that
// ignores case both names answer for one entry, which the listing holds
// once, in one spelling at most; inode numbers cannot tell (FAT through FUSE
// and CIFS give each spelling a number of its own). read: the listing
// could be read to its end (or to both names).
struct Listed {
    bool a = false, b = false, read = true;
};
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

Listed ListedNames(const fs::path& a, const fs::path& b) {
    Listed l;
    const std::string an = a.filename().string(), bn = b.filename().string();
    l.read = AnyListed(a.parent_path(), [&](std::string_view n) {
                 l.a = l.a || n == an;
                 l.b = l.b || n == bn;
                 return l.a && l.b;
             }).has_value();
    return l;
}

// The folder lists an entry of p's name in any letter case. (Through FUSE
// a name in other letters can still answer for a while after its entry
// was renamed away; the listing is the folder's own.) A listing that cannot
// be read may hold one.
bool ListedNoCase(const fs::path& p) {
    const std::string want = p.filename().string();
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return AnyListed(p.parent_path(),
                     [&](std::string_view n) {
                         return n.size() == want.size() &&
                                std::equal(n.begin(), n.end(), want.begin(),
                                           [&](char a, char b) { return lower(a) == lower(b); });
                     })
        .value_or(true);
}

}  // namespace

std::optional<bool> OneEntry(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    if (!IsThere(a) || !IsThere(b)) return false;
    const Listed l = ListedNames(a, b);
    if (!l.read) return std::nullopt;
    return !(l.a && l.b);
}

namespace {

bool FoldAlike(const fs::path& a, const fs::path& b) {
    return EqualsAnyCase(DecodeFileName(a.filename().string()), DecodeFileName(b.filename().string()));
}

}  // namespace

bool SurelyOneEntry(const fs::path& a, const fs::path& b) {
    return a == b || (FoldAlike(a, b) && OneEntry(a, b) == true);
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
        const Listed l = ListedNames(from, to);
        if (!l.read) return failed(EIO);
        if (l.a && l.b) return failed(EEXIST);  // two entries
        // The new name answers for another entry (exFAT folds ａ and Ａ
        // alike, the store does not): never moved onto it.
        if (!FoldAlike(from, to)) return failed(EEXIST);
        if (l.b) return true;  // spelled so already
        const fs::path tmp = MovingName(to);
        if (!RenameNoReplace(from, tmp, error)) return failed(error);
        if (RenameNoReplace(tmp, to, error)) return true;
        // The entry is not left under a name no listing shows as a song.
        const int second = error;
        RenameNoReplace(tmp, from, error);
        return failed(second);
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
