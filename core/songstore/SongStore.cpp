#include "songstore/SongStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "songstore/RowCache.h"

namespace fonel {
namespace fs = std::filesystem;

namespace {

// Where a name is stored: its UTF-8, or the CP932 bytes of a name that
// holds bytes CP932 leaves undefined (FileNameBytes).
fs::path NamePath(std::u16string_view name) { return fs::path(FileNameBytes(name)); }

// The processors to share work among (the system reads a file to tell, at
// every ask).
std::size_t Cores() {
    static const std::size_t n = std::max(1u, std::thread::hardware_concurrency());
    return n;
}

// A few threads that help write the key texts of one save after another
// (a receive run stores a song every few milliseconds): made at the first
// save that shares its work and kept, so no save waits for a thread to be
// made. Share runs work on the calling thread and on up to `helpers` of
// them, and returns when every run of it has returned; work takes its items
// from a shared counter, so a helper that starts late finds nothing left.
// A run that throws (a maker out of memory) ends Share with that exception
// too, on the calling thread, once no helper uses the work any more.
class KeyTextHelpers {
public:
    static KeyTextHelpers& Get() {
        static KeyTextHelpers pool;
        return pool;
    }
    ~KeyTextHelpers() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void Share(std::size_t helpers, const std::function<void()>& work) {
        auto share = std::make_shared<Shared>(work);
        std::exception_ptr thrown;
        try {
            {
                std::lock_guard lock(m_);
                while (threads_.size() < helpers) threads_.emplace_back([this] { Serve(); });
                for (std::size_t i = 0; i < helpers; ++i) todo_.push_back(share);
            }
            wake_.notify_all();
            work();
        } catch (...) { thrown = std::current_exception(); }
        // Whichever way this run ended, the work and what it refers to stay
        // until the helpers running it are done.
        std::unique_lock lock(m_);
        share->over = true;  // a helper that has not begun it leaves it
        ended_.wait(lock, [&] { return share->running == 0; });
        if (!thrown) thrown = share->thrown;
        lock.unlock();
        if (thrown) std::rethrow_exception(thrown);
    }

private:
    struct Shared {
        explicit Shared(const std::function<void()>& w) : work(w) {}
        const std::function<void()>& work;
        int running = 0;
        bool over = false;
        std::exception_ptr thrown;  // the first a helper's run threw
    };
    KeyTextHelpers() = default;
    void Serve() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
            if (stop_) return;
            const std::shared_ptr<Shared> share = std::move(todo_.front());
            todo_.pop_front();
            if (share->over) continue;
            ++share->running;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                share->work();
            } catch (...) { thrown = std::current_exception(); }
            lock.lock();
            if (thrown && !share->thrown) share->thrown = thrown;
            --share->running;
            ended_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, ended_;
    std::deque<std::shared_ptr<Shared>> todo_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

fs::path KeyTextsMarker(const fs::path& songFile) {
    fs::path p = songFile;
    p += std::string(kKeyTextsMark);
    return p;
}

// A name as the store addresses it: safe, and not cut, so a file found in
// the store is reached under its own name.
std::u16string StoreName(std::u16string_view name) { return SafeFileChars(name); }

// Why a file that is there cannot be read; None when it can (or is missing).
ReadError Unreadable(const fs::path& p) {
    std::error_code ec;
    if (p.empty() || !fs::exists(fs::symlink_status(p, ec))) return ReadError::None;
    const ReadError e = ReadFileChecked(p).error;
    return e == ReadError::Missing ? ReadError::None : e;
}

// The song name of a song file's name ("<name>.ini", any letter case).
std::u16string SongNameOf(std::string_view fileName) {
    return DecodeFileName(fileName.substr(0, fileName.size() - 4));
}

// Blanks and tabs around a value go, as reading a song file drops them.
std::u16string TrimAsRead(std::u16string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return std::u16string(s.substr(b, e - b));
}

// Sets the header fields of a song file; withSender also sets sender and date.
// Every value is one line.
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

// The song's name into its file. A name the file cannot hold (a CP932 file
// and a name read from a UTF-8 file name) is not written as "?": the file
// keeps the Name it has.
void SetName(IniFile& f, std::u16string_view name) {
    if (f.CanHold(name)) f.Set(kSongSection, u"Name", name);
}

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

// Removes the files of a song's Text folder. A folder that is a link loses
// the link only: the files it points to are not the store's.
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

// Which of two names of one folder its listing holds. On a file system that
// ignores case both names answer for one entry, which the listing holds
// once, in one spelling at most; inode numbers cannot tell (FAT through FUSE
// and CIFS give each spelling a number of its own).
struct Listed {
    bool a = false, b = false;
};
// Reads the folder's own listing until found(name) is true; whether it was.
template <class F>
bool AnyListed(const fs::path& dir, F found) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool hit = false;
    while (!hit)
        if (const dirent* e = ::readdir(d))
            hit = found(std::string_view(e->d_name));
        else
            break;
    ::closedir(d);
    return hit;
}

Listed ListedNames(const fs::path& a, const fs::path& b) {
    Listed l;
    const std::string an = a.filename().string(), bn = b.filename().string();
    AnyListed(a.parent_path(), [&](std::string_view n) {
        l.a = l.a || n == an;
        l.b = l.b || n == bn;
        return l.a && l.b;
    });
    return l;
}

// Two names of one folder that both answer are one entry unless the folder
// lists both.
bool OneEntry(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    if (!IsThere(a) || !IsThere(b)) return false;
    const Listed l = ListedNames(a, b);
    return !(l.a && l.b);
}

fs::path MovingName(const fs::path& to) {
    fs::path tmp = to;
    tmp += ".move";
    return tmp;
}

// Gives an entry its new spelling (letter case, UTF-8). False when it could
// not be moved; nothing is ever moved onto another entry. An entry that the
// new spelling already names (a file system that ignores case) moves
// through "<to>.move", since a rename onto its own name may do nothing
// there; a move cut short between the two is finished by ResumeMove.
bool MoveEntry(const fs::path& from, const fs::path& to) {
    if (from == to || !IsThere(from)) return true;
    int error = 0;
    if (IsThere(to)) {
        const Listed l = ListedNames(from, to);
        if (l.a && l.b) return false;  // two entries
        if (l.b) return true;          // spelled so already
        const fs::path tmp = MovingName(to);
        return RenameNoReplace(from, tmp, error) && RenameNoReplace(tmp, to, error);
    }
    return RenameNoReplace(from, to, error);
}

// The folder lists an entry of p's name in any letter case. (Through FUSE
// a name in other letters can still answer for a while after its entry
// was renamed away; the listing is the folder's own.)
bool ListedNoCase(const fs::path& p) {
    const std::string want = p.filename().string();
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return AnyListed(p.parent_path(), [&](std::string_view n) {
        return n.size() == want.size() && std::equal(n.begin(), n.end(), want.begin(),
                                                     [&](char a, char b) { return lower(a) == lower(b); });
    });
}

// A move cut short between its two renames left its entry at "<to>.move":
// while the folder lists no entry of to's name, the entry gets it. Only for
// a move an operation's mark names.
bool ResumeMove(const fs::path& to) {
    const fs::path tmp = MovingName(to);
    if (to.empty() || !IsThere(tmp) || ListedNoCase(to)) return true;
    int error = 0;
    return RenameNoReplace(tmp, to, error);
}

// Once a song is stored at kept, the file it replaces in another spelling
// (another letter case, a name that is not UTF-8) goes; on a file system
// that ignores case it is the same file, which only takes the new spelling.
// Only the folder's listing tells the two apart, and nothing goes while kept
// is not there.
bool DropReplaced(const fs::path& old, const fs::path& kept, int* error = nullptr) {
    std::error_code ec;
    if (old == kept || !IsThere(old)) return true;
    if (!IsThere(kept)) {
        if (error) *error = ENOENT;
        return false;
    }
    if (OneEntry(old, kept)) return MoveEntry(old, kept);
    if (fs::remove(old, ec) || !IsThere(old)) return true;
    if (error) *error = ec ? ec.value() : EIO;
    return false;
}

// Writes a song's header into its file, keeping what else it holds. A new
// song also gets its icon, sender and date and holds no melody; a retitle
// keeps the old ones. intoExisting: only into a file that is there (a
// repair never makes a song file of a header alone).
StoreOutcome WriteHeader(const fs::path& from, const fs::path& to, std::u16string_view name,
                         const SongHeader& h, bool newSong, std::u16string& why, bool intoExisting = false) {
    IniFile f(from);
    f.Load();
    if (intoExisting && f.LoadError() == ReadError::Missing) return StoreOutcome::Done;
    // A file that is there but could not be read (or is no regular file: a
    // folder, a FIFO) is not replaced.
    if (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing) {
        why = NotReplacedText(f.LoadError());
        return StoreOutcome::Failed;
    }
    if (newSong) {
        f.Set(kSongSection, u"Icon", u"1");
        f.RemoveKey(kSongSection, u"Music");
    }
    SetName(f, name);
    SetHeaderFields(f, h, newSong);
    if (f.SaveAs(to)) return StoreOutcome::Done;
    why = f.SaveErrorText();
    return StoreOutcome::Failed;
}

// A mark of an operation: lines "<word> <text>" (the text %-escaped, UTF-8
// or a file name's bytes) and a last line "end". A mark without its last
// line was cut short while written, before anything it names changed: it
// names nothing.
struct Mark {
    std::vector<std::pair<std::string, std::string>> lines;
    void Add(std::string word, std::string_view text = {}) {
        lines.emplace_back(std::move(word), std::string(text));
    }
    const std::string* Get(std::string_view word) const {
        for (const auto& [w, t] : lines)
            if (w == word) return &t;
        return nullptr;
    }
    std::u16string Text(std::string_view word) const {
        const std::string* t = Get(word);
        return t ? FromUtf8(*t) : std::u16string();
    }
};

Bytes MarkBytes(const Mark& m) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [word, text] : m.lines) {
        out += word;
        if (!text.empty()) out += ' ';
        for (const unsigned char c : text) {
            if (c == '%' || c < 0x20 || c == 0x7f) {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '\n';
    }
    out += "end\n";
    return Bytes(out.begin(), out.end());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a file at a mark's name is.
enum class MarkRead {
    Whole,     // a mark, with every line it was written with
    CutShort,  // a mark cut short while written: it names nothing
    NotAMark,  // other bytes, or no regular file: not the program's
};

// The words each kind of mark is written with.
using MarkWords = std::span<const std::string_view>;
constexpr std::string_view kKeyTextsWords[] = {"replaces", "drops", "new"};
constexpr std::string_view kDeleteWords[] = {"file", "folder"};
constexpr std::string_view kRetitleWords[] = {"from",  "to",  "from-folder", "to-folder", "name",
                                              "Kashu", "Jan", "Body",        "Tenpo",     "Neiro"};

// A mark is a few lines; anything larger is not one.
constexpr std::size_t kMarkMaxBytes = 64 * 1024;

// Reads a mark of the kind whose lines begin with words. A mark reads as
// written or as the beginning of that (cut short: an empty file is one);
// a line with another word, a character a mark escapes, an escape that does
// not read, or anything after the last line make the file no mark.
MarkRead ReadMark(const fs::path& p, MarkWords words, Mark& m) {
    m = {};
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > kMarkMaxBytes)
        return MarkRead::NotAMark;
    const std::optional<Bytes> bytes = ReadFileBytes(p);
    if (!bytes || bytes->size() > kMarkMaxBytes) return MarkRead::NotAMark;
    auto known = [&](std::string_view word, bool whole) {
        for (std::string_view w : words)
            if (whole ? w == word : w.starts_with(word)) return true;
        return whole ? false : std::string_view("end").starts_with(word);
    };
    std::string_view rest(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    bool other = false;
    while (!rest.empty() && !other) {
        const std::size_t end = rest.find('\n');
        const bool whole = end != std::string_view::npos;
        const std::string_view line = rest.substr(0, whole ? end : rest.size());
        rest.remove_prefix(whole ? end + 1 : rest.size());
        if (line == "end" && whole) {
            if (!rest.empty()) break;
            return MarkRead::Whole;
        }
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        // The last line of a mark cut short may stop anywhere.
        other = !known(word, whole || blank != std::string_view::npos);
        const std::string_view escaped = blank == std::string_view::npos ? "" : line.substr(blank + 1);
        std::string text;
        for (std::size_t i = 0; !other && i < escaped.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(escaped[i]);
            if (c < 0x20 || c == 0x7f) {
                other = true;
            } else if (c != '%') {
                text += escaped[i];
            } else {
                const int a = i + 1 < escaped.size() ? HexDigit(escaped[i + 1]) : (whole ? -1 : 0);
                const int b = i + 2 < escaped.size() ? HexDigit(escaped[i + 2]) : (whole ? -1 : 0);
                other = a < 0 || b < 0;
                text += static_cast<char>(a * 16 + b);
                i += 2;
            }
        }
        if (other) break;
        if (!whole)
            rest = {};
        else
            m.lines.emplace_back(std::string(word), std::move(text));
    }
    m = {};
    return other || !rest.empty() ? MarkRead::NotAMark : MarkRead::CutShort;
}

// Writes a mark and syncs it; the caller syncs its folder when the mark must
// be on disk before the first change it names. A mark that could not be
// written whole is not left.
bool WriteMark(const fs::path& p, const Mark& m, int& error) {
    const int fd = CreateFresh(p, error);
    if (fd < 0) return false;
    const Bytes bytes = MarkBytes(m);
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = errno ? errno : EIO;
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (!ok) ::unlink(p.c_str());
    return ok;
}

// The mark of an operation on a song file: "<file>" + suffix beside it. The
// name of a file too long for that is cut: the mark's lines, not its name,
// say which files it is about.
constexpr std::size_t kMaxNameBytes = 255;
fs::path MarkBeside(const fs::path& songFile, std::string_view suffix) {
    std::string name = songFile.filename().string();
    if (name.size() + suffix.size() > kMaxNameBytes) name.resize(kMaxNameBytes - suffix.size());
    return songFile.parent_path() / (name + std::string(suffix));
}

// The entry of dir a mark names; empty when the text is no entry's name.
fs::path EntryIn(const fs::path& dir, const std::string* name) {
    if (!name || name->empty() || *name == "." || *name == ".." ||
        name->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return {};
    return dir / *name;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A song file's name: "<name>.ini", any letter case.
bool IsSongFileName(std::string_view n) { return n.size() > 4 && EndsWithNoCase(n, ".ini"); }

// Two song files' names are spellings of one song's (letter case, CP932).
bool SameSong(std::string_view a, std::string_view b) {
    return IsSongFileName(a) && IsSongFileName(b) && EqualsNoCase(SongNameOf(a), SongNameOf(b));
}

// A mark may change the song its own name names ("<song file>" + suffix,
// that name cut to fit when long, see MarkBeside) and that song's other
// spellings, nothing else: file is one of them.
bool MarkNames(std::string_view markName, std::string_view suffix, std::string_view file) {
    if (!EndsWith(markName, suffix) || !IsSongFileName(file)) return false;
    const std::string_view base = markName.substr(0, markName.size() - suffix.size());
    if (SameSong(base, file)) return true;
    return markName.size() == kMaxNameBytes && file.size() + suffix.size() > kMaxNameBytes &&
           file.starts_with(base);
}

// A Text folder's name is that of a song file's song.
bool FolderOf(const std::string* folder, std::string_view file) {
    return !folder || EqualsNoCase(DecodeFileName(*folder), SongNameOf(file));
}

// Deletes a song: its file first, so a file that cannot go leaves the song
// whole; then the files of its Text folder and the folder (only when empty
// then). A link goes, never what it points to. False when the file is
// still there.
bool DropSong(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
    if (IsThere(file)) return false;
    EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) fs::remove(folder, ec);
    return true;
}

// What a retitle changes: the song file and its Text folder (from empty
// when the song has none), and the header it writes.
struct Retitle {
    fs::path from, to, fromFolder, toFolder;
    std::u16string name;
    SongHeader header;
};

constexpr std::string_view kRetitleKeys[] = {"Kashu", "Jan", "Body", "Tenpo", "Neiro"};

std::u16string* RetitleValue(SongHeader& h, std::string_view key) {
    if (key == "Kashu") return &h.Kashu;
    if (key == "Jan") return &h.Jan;
    if (key == "Body") return &h.Body;
    if (key == "Tenpo") return &h.Tenpo;
    return &h.Neiro;
}

Mark RetitleMark(const Retitle& r) {
    Mark m;
    m.Add("from", r.from.filename().string());
    m.Add("to", r.to.filename().string());
    if (!r.fromFolder.empty()) m.Add("from-folder", r.fromFolder.filename().string());
    m.Add("to-folder", r.toFolder.filename().string());
    m.Add("name", ToUtf8(r.name));
    SongHeader h = OneLine(r.header);
    for (std::string_view key : kRetitleKeys) m.Add(std::string(key), ToUtf8(*RetitleValue(h, key)));
    return m;
}

// The song file of the new name is another one: nothing may move onto it.
bool RetitleBlocked(const Retitle& r) { return IsThere(r.from) && IsThere(r.to) && !OneEntry(r.from, r.to); }

// Runs a retitle's steps; each finds whether it was done already, so a
// start can run them again after a kill (repair). The song file moves
// first (a move that fails changes nothing), then its Text folder: a folder
// of the new name that it would meet belongs to no song (the name is free),
// and what it held goes. Last the header is written; a repair writes it
// only into a song file that is there, never into a new one.
StoreOutcome FinishRetitle(const Retitle& r, std::u16string& why, bool repair = false) {
    if (repair) {
        ResumeMove(r.to);
        ResumeMove(r.toFolder);
    }
    if (!MoveEntry(r.from, r.to)) return StoreOutcome::Failed;
    if (IsThere(r.fromFolder) && r.fromFolder != r.toFolder) {
        std::error_code ec;
        if (IsThere(r.toFolder) && !OneEntry(r.fromFolder, r.toFolder)) {
            EmptyTextFolder(r.toFolder);
            if (IsOwnFolder(r.toFolder)) fs::remove(r.toFolder, ec);
        }
        MoveEntry(r.fromFolder, r.toFolder);  // the key texts come back with the next save
    }
    return WriteHeader(r.to, r.to, r.name, r.header, false, why, repair);
}

// The bytes of an open file equal bytes.
bool HoldsBytes(int fd, const Bytes& bytes) {
    Bytes have(bytes.size());
    size_t done = 0;
    while (done < have.size()) {
        const ssize_t n = ::pread(fd, have.data() + done, have.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return have == bytes;
}

// A file made from the song file (a key text, a key macro). The song file
// is the record and each save makes these again from it, so they are
// written without a sync, and only when their bytes differ: an unchanged
// file is not touched, a missing or edited one is written again. A new
// file replaces the old one by a rename, so a kill leaves the old or the
// new text, never part of each. A link, or a file that has other names as
// well, is replaced by a file of its own, never written through. In a
// folder just made there is nothing to compare with.
bool WriteDerived(const fs::path& p, const Bytes& bytes, bool inNewFolder, int& error) {
    int keepMode = -1;
    if (!inNewFolder) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            const bool got = ::fstat(fd, &st) == 0;
            const bool same = got && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                              static_cast<std::uintmax_t>(st.st_size) == bytes.size() &&
                              HoldsBytes(fd, bytes);
            ::close(fd);
            if (same) return true;
            if (got && S_ISDIR(st.st_mode)) {
                error = EISDIR;
                return false;
            }
            if (got && S_ISREG(st.st_mode)) keepMode = static_cast<int>(st.st_mode & 07777);
        } else if (errno == EACCES) {
            // Not readable, so not compared: rewritten with its own bits.
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                keepMode = static_cast<int>(st.st_mode & 07777);
        }
    }
    return ReplaceFile(p, bytes, {false, keepMode}, error);
}

}  // namespace

class StoreIndex {
public:
    struct Folder {
        fs::path dir;
        bool built = false;
        fs::file_time_type time{};
        // The entries' names, and where the entries of each decoded name,
        // folded, stand among them ("" for an entry gone since).
        std::vector<std::string> entries;
        std::unordered_multimap<std::uint64_t, std::uint32_t> byName;

        // The decoded name, folded, hashed; a listed song's name comes
        // decoded without its ".ini".
        static std::uint64_t Key(std::u16string_view decoded, std::u16string_view ext = {}) {
            std::uint64_t h = 1469598103934665603ull;
            for (std::u16string_view part : {decoded, ext})
                for (char16_t c : part) {
                    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
                    h = (h ^ c) * 1099511628211ull;
                }
            return h;
        }
        fs::file_time_type Now() const {
            std::error_code ec;
            auto t = fs::last_write_time(dir, ec);
            return ec ? fs::file_time_type{} : t;
        }
        bool Fresh() const { return built && Now() == time; }
        void Clear() {
            entries.clear();
            byName.clear();
        }
        void Read(int& reads) {
            ++reads;
            Clear();
            time = Now();
            built = true;
            DIR* d = ::opendir(dir.c_str());
            if (!d) return;
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                std::string name = e->d_name;
                const std::u16string decoded = DecodeFileName(name);
                Add(std::move(name), decoded);
            }
            ::closedir(d);
        }
        void Add(std::string entry, std::u16string_view decoded) { Add(std::move(entry), Key(decoded)); }
        void Add(std::string entry, std::uint64_t key) {
            byName.emplace(key, static_cast<std::uint32_t>(entries.size()));
            entries.push_back(std::move(entry));
        }
        // The entries whose decoded name matches want ignoring case, in the
        // order they were listed.
        std::vector<std::uint32_t> Matching(std::u16string_view want) const {
            std::vector<std::uint32_t> found;
            auto [b, e] = byName.equal_range(Key(want));
            for (auto it = b; it != e; ++it)
                if (!entries[it->second].empty() && EqualsNoCase(DecodeFileName(entries[it->second]), want))
                    found.push_back(it->second);
            std::sort(found.begin(), found.end());
            return found;
        }
        // The first entry whose decoded name matches want ignoring case.
        fs::path Find(std::u16string_view want, int& reads) {
            if (!Fresh()) Read(reads);
            for (std::uint32_t i : Matching(want))
                if (IsThere(dir / entries[i])) return dir / entries[i];
            return {};
        }
        // The entries of one name after a change made here.
        void Patch(std::u16string_view entryName, bool mayBeNew = true) {
            if (!built) return;
            const std::string own = FileNameBytes(entryName);
            bool ownListed = false;
            for (std::uint32_t i : Matching(entryName)) {
                if (!IsThere(dir / entries[i])) {
                    auto [b, e] = byName.equal_range(Key(entryName));
                    for (auto it = b; it != e; ++it)
                        if (it->second == i) {
                            byName.erase(it);
                            break;
                        }
                    entries[i].clear();
                } else if (entries[i] == own) {
                    ownListed = true;
                }
            }
            if (mayBeNew && !ownListed && IsThere(dir / own)) Add(own, entryName);
        }
    };
    Folder log, text;
    int reads = 0;
    int filesRead = 0;
    // The song files the last listing of "log" left out for their names.
    std::vector<std::u16string> unlisted;
};

namespace {

Bytes Utf8Bytes(std::u16string_view text) {
    std::string s = ToUtf8(text);
    return Bytes(s.begin(), s.end());
}

}  // namespace

std::u16string SaveQuestion(std::u16string_view name) {
    return u"「" + SongNameAsked(name) + u"」を保存しますか？";
}

std::u16string NotOpenedText(std::u16string_view name, ReadError e) {
    return u"「" + ShownName(name) + u"」を開けませんでした：" + ReadErrorText(e);
}

std::u16string OverwriteQuestion(std::u16string_view name) {
    return u"「" + ShownName(name) + u"」が既に存在します。上書きしてよろしいですか？";
}

SongStore::SongStore(fs::path root) : root_(std::move(root)), index_(std::make_unique<StoreIndex>()) {
    index_->log.dir = LogDirIn(root_);
    index_->text.dir = TextDirIn(root_);
}
SongStore::~SongStore() = default;
SongStore::SongStore(const SongStore& o) : SongStore(o.root_) {}
SongStore::SongStore(SongStore&& o) noexcept = default;
SongStore& SongStore::operator=(SongStore&& o) noexcept = default;

int SongStore::FolderReads() const { return index_ ? index_->reads : 0; }

// The entry of a folder named base + ext: the UTF-8 spelling when it is
// there, else the first entry whose decoded name matches ignoring ASCII case.
fs::path SongStore::FindEntry(bool log, std::u16string_view base, std::u16string_view ext,
                              bool* there) const {
    const std::u16string want = std::u16string(base) + std::u16string(ext);
    const fs::path exact = (log ? LogDir() : TextDir()) / NamePath(want);
    if (there) *there = true;
    if (IsThere(exact)) return exact;
    StoreIndex::Folder& f = log ? index_->log : index_->text;
    fs::path found = f.Find(want, index_->reads);
    if (found.empty() && ext == (log ? u".ini" : u"")) found = Cp932Spelled(log, base);
    if (there) *there = !found.empty();
    return found.empty() ? exact : found;
}

// The song of an old store's CP932 name that reads as UTF-8 too (the
// listing names it by its Name value, Cp932NameOf) is found by that
// name's CP932 bytes, its Text folder by the same bytes.
fs::path SongStore::Cp932Spelled(bool log, std::u16string_view name) const {
    const Bytes b = Cp932Encode(name);
    const std::string cp(b.begin(), b.end());
    // Most names are not such: their CP932 bytes are no UTF-8, or read as
    // the same name in UTF-8 (ASCII), which the folder's index has found.
    if (!IsUtf8(cp) || FromUtf8(cp) == name || Cp932DecodeKeep(b.data(), b.size()) != name) return {};
    const fs::path song = LogDir() / (cp + ".ini");
    IniFile f(song);
    if (!IsThere(song) || !f.Load() || Cp932NameOf(cp, f.Get(kSongSection, u"Name")) != name) return {};
    const fs::path folder = TextDir() / cp;
    return log ? song : IsThere(folder) ? folder : fs::path();
}

fs::path SongStore::FindSong(std::u16string_view name, bool& there) const {
    const std::u16string safe = StoreName(name);
    there = false;
    return safe.empty() ? fs::path() : FindEntry(true, safe, u".ini", &there);
}

fs::path SongStore::FindTextFolder(std::u16string_view name, bool& there) const {
    const std::u16string safe = StoreName(name);
    there = false;
    return safe.empty() ? fs::path() : FindEntry(false, safe, u"", &there);
}

int SongStore::FilesRead() const { return index_->filesRead; }

std::vector<std::u16string> SongStore::UnlistedSongFiles() const { return index_->unlisted; }

void SongStore::BeginChange() const {
    // A folder someone else changed is read again at its next look-up; the
    // index then holds every other name as it is, and this operation's own
    // name is patched at its end.
    for (StoreIndex::Folder* f : {&index_->log, &index_->text})
        if (f->built && !f->Fresh()) f->built = false;
}

void SongStore::Changed(std::u16string_view name) const {
    const std::u16string safe = StoreName(name);
    if (safe.empty()) return;
    // A ".move" name is only ever made and removed again by MoveEntry: it
    // is forgotten when gone, never looked for.
    if (index_->log.built) {
        index_->log.Patch(safe + u".ini");
        index_->log.Patch(safe + u".ini.move", false);
        index_->log.time = index_->log.Now();
    }
    if (index_->text.built) {
        index_->text.Patch(safe);
        index_->text.Patch(safe + u".move", false);
        index_->text.time = index_->text.Now();
    }
}

// Tells the index which names an operation changed, on every way out.
class ChangeScope {
public:
    ChangeScope(const SongStore& s, std::u16string_view a, std::u16string_view b = {}) : s_(s), a_(a), b_(b) {
        s_.BeginChange();
    }
    ~ChangeScope() {
        s_.Changed(a_);
        if (!b_.empty()) s_.Changed(b_);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    const SongStore& s_;
    std::u16string a_, b_;
};

// The spelling of each folder is found once, when the store is made.
fs::path SongStore::LogDir() const { return index_ ? index_->log.dir : LogDirIn(root_); }
fs::path SongStore::TextDir() const { return index_ ? index_->text.dir : TextDirIn(root_); }

fs::path SongStore::SongPath(std::u16string_view name) const {
    bool there = false;
    return FindSong(name, there);
}

fs::path SongStore::TextFolder(std::u16string_view name) const {
    bool there = false;
    return FindTextFolder(name, there);
}

fs::path SongStore::NewSongPath(std::u16string_view name) const {
    std::u16string safe = StoreName(name);
    if (safe.empty()) return {};
    return LogDir() / NamePath(safe + u".ini");
}

fs::path SongStore::NewTextFolder(std::u16string_view name) const {
    std::u16string safe = StoreName(name);
    if (safe.empty()) return {};
    return TextDir() / NamePath(safe);
}

bool SongStore::EnsureFolders() const {
    auto ensure = [](const fs::path& dir) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
        std::error_code ec;
        fs::create_directories(dir, ec);
        return fs::is_directory(dir, ec);
    };
    const bool text = ensure(TextDir());
    return ensure(LogDir()) && text;
}

bool SongStore::SongExists(std::u16string_view name) const {
    bool there = false;
    const fs::path p = FindSong(name, there);
    std::error_code ec;
    return there && fs::is_regular_file(p, ec);
}

bool SongStore::TextFolderExists(std::u16string_view name) const {
    bool there = false;
    const fs::path p = FindTextFolder(name, there);
    std::error_code ec;
    return there && fs::is_directory(p, ec);
}

std::u16string SongStore::LoadMusic(std::u16string_view name, const fs::path& file, ReadError* error) const {
    bool there = IsThere(file);
    const fs::path p = there ? file : FindSong(name, there);
    if (error) *error = ReadError::Missing;
    if (!there) return u"";
    IniFile f(p);
    const bool read = f.Load();
    if (error) *error = f.LoadError();
    if (!read) return u"";
    return MusicFromStored(f.Get(kSongSection, u"Music"));
}

namespace {

// nameValue: the file's Name value.
SongRow ReadRowAt(const fs::path& p, std::u16string_view name, std::u16string* nameValue = nullptr) {
    SongRow row;
    row.Name = std::u16string(name);
    row.File = p;
    if (p.empty()) return row;
    IniFile f(p);
    if (!f.Load()) return row;
    if (nameValue) *nameValue = f.Get(kSongSection, u"Name");
    std::u16string icon = f.Get(kSongSection, u"Icon");
    if (!icon.empty()) {
        long v = 0;
        row.Icon = ParseNumber(icon, v) ? static_cast<int>(v) : 0;
    }
    row.Header.Kashu = f.Get(kSongSection, u"Kashu");
    row.Header.From = f.Get(kSongSection, u"From");
    row.Header.Date = f.Get(kSongSection, u"Date");
    row.Header.Jan = f.Get(kSongSection, u"Jan");
    row.Header.Body = f.Get(kSongSection, u"Body");
    row.Header.Tenpo = f.Get(kSongSection, u"Tenpo");
    row.Header.Neiro = f.Get(kSongSection, u"Neiro");
    return row;
}

}  // namespace

SongRow SongStore::ReadRow(std::u16string_view name) const { return ReadRowAt(SongPath(name), name); }

SaveResult SongStore::SaveSong(std::u16string_view rawName, std::u16string_view icon, const SongHeader& h,
                               std::u16string_view noteText, const std::array<bool, 39>& families,
                               const FamilyTextMaker& maker, const fs::path& listed) const {
    return Save(rawName, icon, h, noteText, families, maker, listed, false);
}

SaveResult SongStore::ReplaceSong(std::u16string_view rawName, std::u16string_view icon, const SongHeader& h,
                                  std::u16string_view noteText, const std::array<bool, 39>& families,
                                  const FamilyTextMaker& maker, const fs::path& otherFile) const {
    return Save(rawName, icon, h, noteText, families, maker, otherFile, true);
}

SaveResult SongStore::Save(std::u16string_view rawName, std::u16string_view icon, const SongHeader& h,
                           std::u16string_view noteText, const std::array<bool, 39>& families,
                           const FamilyTextMaker& maker, const fs::path& listed, bool replacing) const {
    SaveResult r;
    std::u16string name = StoreName(rawName);
    if (name.empty()) {
        r.why = u"曲名がありません";
        return r;
    }
    if (!SongNameFits(name)) {
        r.why = SongNameTooLongText();
        return r;
    }
    ChangeScope change(*this, name);
    bool there = IsThere(listed);
    const fs::path found = there ? listed : FindSong(name, there);
    if (found.empty()) return r;
    EnsureFolders();
    // A name that is not UTF-8 (a CP932 name) gets the name's own spelling:
    // UTF-8, or the bytes CP932 leaves undefined as they were (FileNameBytes,
    // so such a file keeps its name). A UTF-8 name keeps its own letter case,
    // and so does an old store's CP932 name that reads as UTF-8 too. A song
    // that replaces another takes the spelling just given.
    // (Two files for one name, one of each kind: each keeps its own.)
    const fs::path own = NewSongPath(name);
    const fs::path songPath = !replacing && (IsUtf8(found.filename().string()) || IsThere(own)) ? found : own;
    r.file = songPath;

    // A song that replaces another is written anew: nothing of the other's
    // file is kept.
    IniFile f(replacing ? songPath : found);
    if (there && !replacing)
        f.Load();
    else
        f.StartNew();  // a new song: nothing to read
    if (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing) {
        // A song file that was not read is never replaced by what this holds.
        r.failed.push_back(songPath);
        r.why = NotReplacedText(f.LoadError());
        return r;
    }
    f.Set(kSongSection, u"Icon", OneLine(icon));
    SetHeaderFields(f, h, true);
    SetName(f, name);
    const std::u16string stored = MusicToStored(OneLine(noteText));
    f.Set(kSongSection, u"Music", stored);
    // Until the key texts are made from it, a mark beside the song file says
    // so: a save cut short is finished by the next start. The song file's
    // synced write makes the mark last as well (one folder). A file in
    // another spelling that this one replaces goes once this one is written:
    // the mark names it, so that two files never stay for one song.
    const bool keyTexts = std::find(families.begin(), families.end(), true) != families.end();
    const bool drops = there && found != songPath;
    const bool marked = keyTexts || replacing || drops;
    const fs::path marker = KeyTextsMarker(songPath);
    if (marked) {
        int error = 0;
        if (replacing || drops) {
            Mark m;
            if (replacing) m.Add("replaces");
            if (drops) m.Add("drops", found.filename().string());
            WriteMark(marker, m, error);
        } else {
            const int fd = CreateFresh(marker, error);
            if (fd >= 0) ::close(fd);
        }
    }
    // Written first, over the file of the song it replaces when that has the
    // same spelling: until the rename that song stays whole, and a write
    // that fails leaves it as it was.
    r.songWritten = f.SaveAs(songPath, !deferLogSync_);
    if (!r.songWritten) {
        // Nothing else is made for a song that is not stored.
        if (marked) ::unlink(marker.c_str());
        r.failed.push_back(songPath);
        r.why = f.SaveErrorText();
        return r;
    }
    bool dropped = true;
    if (int error = 0; drops && !DropReplaced(found, songPath, &error)) {
        dropped = false;
        r.failed.push_back(found);
        if (r.why.empty()) r.why = SystemErrorText(error);
    }
    // The key texts of the song replaced are no one's now; the chosen
    // families' are made again below.
    if (replacing) EmptyTextFolder(TextFolder(name));
    // The Text folder is made with the first save, chosen families or not;
    // the key texts are made from the melody as the song file gives it back.
    const std::u16string fromFile = MusicFromStored(TrimAsRead(stored));
    if (WriteKeyTexts(songPath, fromFile, families, maker, r) && dropped && marked) ::unlink(marker.c_str());
    return r;
}

bool SongStore::WriteKeyTexts(const fs::path& songPath, std::u16string_view noteText,
                              const std::array<bool, 39>& families, const FamilyTextMaker& maker,
                              SaveResult& r) const {
    // The Text folder takes the spelling of the song file.
    const std::string fileName = songPath.filename().string();
    const std::u16string name = SongNameOf(fileName);
    const fs::path want = TextDir() / NamePath(name);
    bool there = false;
    fs::path folder = FindTextFolder(name, there);
    std::error_code ec;
    struct stat st {};
    there = there && ::lstat(folder.c_str(), &st) == 0;
    if (there && S_ISLNK(st.st_mode)) {
        fs::remove(folder, ec);  // the link goes; nothing is written where it pointed
        folder = want;
        there = false;
    } else if (!there) {
        folder = want;
    } else if (folder != want && MoveEntry(folder, want)) {
        folder = want;  // left as it is when it cannot move
    }
    // A folder made now holds nothing to compare with.
    int error = 0;
    const bool made = !there && ::mkdir(folder.c_str(), 0777) == 0;
    if (!there && !made) error = errno;
    // The folder goes by the song file's spelling, which may not be the one
    // the operation was asked for: the index learns it here.
    Changed(name);
    const bool own = made || (there ? S_ISDIR(st.st_mode) : error == EEXIST && IsOwnFolder(folder));
    if (!own) {
        for (bool f : families)
            if (f) r.failed.push_back(folder);
        if (r.why.empty()) r.why = SystemErrorText(error && error != EEXIST ? error : ENOTDIR);
        return false;
    }
    // Each chosen family's key text and macros. With many families a few
    // threads share the work; the failures come back in family order.
    std::vector<int> chosen;
    for (int i = 0; i < static_cast<int>(families.size()); ++i)
        if (families[i]) chosen.push_back(i + 2);
    std::vector<std::vector<fs::path>> failed(chosen.size());
    std::vector<int> errors(chosen.size(), 0);
    std::atomic<std::size_t> next{0};
    const std::function<void()> make = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < chosen.size();) {
            const int typeIndex = chosen[k];
            const std::u16string family = FamilyShortName(typeIndex);
            std::u16string keyText = maker.keyText ? maker.keyText(typeIndex, noteText) : u"";
            auto write = [&](const std::u16string& file, const std::u16string& text) {
                fs::path p = folder / NamePath(file);
                int e = 0;
                if (!WriteDerived(p, Utf8Bytes(text + u"\r\n"), made, e)) {
                    if (!errors[k]) errors[k] = e;
                    failed[k].push_back(p);
                }
            };
            write(family + u".txt", keyText);
            if (maker.macro) {
                std::u16string m = maker.macro(typeIndex, keyText);
                if (!m.empty()) write(u"Mac" + family + u".txt", m);
            }
            if (maker.macro2) {
                std::u16string m = maker.macro2(typeIndex, keyText);
                if (!m.empty()) write(u"Mac" + family + u"2.txt", m);
            }
        }
    };
    if (chosen.size() >= 8)
        KeyTextHelpers::Get().Share(std::min<std::size_t>(4, Cores()) - 1, make);
    else
        make();
    bool ok = true;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (errors[k] && r.why.empty()) r.why = SystemErrorText(errors[k]);
        ok = ok && failed[k].empty();
        r.failed.insert(r.failed.end(), failed[k].begin(), failed[k].end());
    }
    return ok;
}

namespace {

// A song's name with its letters folded, to find it in any spelling.
std::u16string Folded(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// The mark of a save (or a new song) beside songFile drops no other song's
// file: only another spelling of songFile.
bool DropsOwnSpelling(const Mark& m, std::string_view songFile) {
    const std::string* drops = m.Get("drops");
    return !drops || SameSong(*drops, songFile);
}

}  // namespace

LogSweep SongStore::SweepLog(std::int64_t startedNs) const {
    LogSweep out;
    const fs::path logDir = LogDir();
    DIR* d = ::opendir(logDir.c_str());
    if (!d) return out;
    const int dfd = ::dirfd(d);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    // The songs whose files are there, in any spelling.
    std::unordered_set<std::u16string> songs;
    for (const std::string& n : names)
        if (IsSongFileName(n)) songs.insert(Folded(SongNameOf(n)));
    std::vector<fs::path> operations;
    for (const std::string& n : names) {
        if (EndsWith(n, kKeyTextsMark)) {
            // A save's mark, beside its song file: one that is no mark, or
            // that would drop another song's file, is left as it is.
            const std::string_view file = std::string_view(n).substr(0, n.size() - kKeyTextsMark.size());
            Mark m;
            if (IsSongFileName(file) && ReadMark(logDir / n, kKeyTextsWords, m) != MarkRead::NotAMark &&
                DropsOwnSpelling(m, file))
                out.cutShort.push_back(logDir / std::string(file));
            else
                out.refused.push_back(DecodeFileName(n));
            continue;
        }
        if (EndsWith(n, kDeleteMark) || EndsWith(n, kRetitleMark)) {
            operations.push_back(logDir / n);
            continue;
        }
        // The temporary file of a song file that is not there may hold that
        // song's only copy (an older version's, or a write cut short before
        // its rename): it stays, and is named.
        if (const std::string_view target = TempFileTarget(n); IsTempFileName(n, StoreFolder::Songs) &&
                                                               IsSongFileName(target) &&
                                                               !songs.count(Folded(SongNameOf(target)))) {
            if (WrittenBeforeStart(dfd, n.c_str(), startedNs)) out.kept.push_back(DecodeFileName(n));
            continue;
        }
        if (RemoveIfStaleTemp(dfd, n.c_str(), StoreFolder::Songs, startedNs)) ++out.removed;
    }
    ::closedir(d);
    // Deletes and retitles need no settings: they are finished here, before
    // any key texts are made again.
    for (const fs::path& mark : operations) FinishMarked(mark, out);
    std::sort(out.kept.begin(), out.kept.end());
    std::sort(out.refused.begin(), out.refused.end());
    return out;
}

bool SongStore::FinishMarked(const fs::path& mark, LogSweep& out) const {
    const std::string markName = mark.filename().string();
    const bool deletes = EndsWith(markName, kDeleteMark);
    Mark m;
    const MarkRead read = ReadMark(mark, deletes ? MarkWords(kDeleteWords) : MarkWords(kRetitleWords), m);
    // A mark cut short while written names nothing and goes. A whole one
    // acts only on the song its name names: a delete on that song's file
    // and folder, a retitle on a song file moved to that name.
    bool own = read != MarkRead::NotAMark, done = true;
    if (read == MarkRead::Whole && deletes) {
        const std::string* file = m.Get("file");
        const fs::path path = EntryIn(LogDir(), file);
        own = !path.empty() && MarkNames(markName, kDeleteMark, *file) && FolderOf(m.Get("folder"), *file);
        if (own) {
            ChangeScope change(*this, SongNameOf(*file));
            done = DropSong(path, EntryIn(TextDir(), m.Get("folder")));
        }
    } else if (read == MarkRead::Whole) {
        const std::string *from = m.Get("from"), *to = m.Get("to"), *toFolder = m.Get("to-folder");
        Retitle r;
        r.from = EntryIn(LogDir(), from);
        r.to = EntryIn(LogDir(), to);
        r.fromFolder = EntryIn(TextDir(), m.Get("from-folder"));
        r.toFolder = EntryIn(TextDir(), toFolder);
        r.name = m.Text("name");
        for (std::string_view key : kRetitleKeys) *RetitleValue(r.header, key) = m.Text(key);
        // From a song file (a regular file or a link, never a folder) to
        // the song file and folder of the name the mark names.
        own = !r.from.empty() && !r.to.empty() && !r.toFolder.empty() && IsSongFileName(*from) &&
              !IsOwnFolder(r.from) && MarkNames(markName, kRetitleMark, *to) &&
              EqualsNoCase(r.name, SongNameOf(*to)) && FolderOf(m.Get("from-folder"), *from) &&
              FolderOf(toFolder, *to);
        // One whose new name is another song's file never began.
        if (own && !RetitleBlocked(r)) {
            ChangeScope change(*this, r.name, SongNameOf(*from));
            EnsureFolders();
            std::u16string why;
            done = FinishRetitle(r, why, true) == StoreOutcome::Done;
        }
    }
    if (!own) {
        out.refused.push_back(DecodeFileName(markName));
        return false;
    }
    if (done) ::unlink(mark.c_str());
    return done;
}

bool SongStore::RepairKeyTexts(const fs::path& songFile, const std::array<bool, 39>& families,
                               const FamilyTextMaker& maker, std::int64_t startedNs) const {
    const fs::path marker = KeyTextsMarker(songFile);
    const std::string fileName = songFile.filename().string();
    // A mark that is no mark, or that would drop another song's file,
    // changes nothing.
    Mark m;
    if (!IsSongFileName(fileName) || ReadMark(marker, kKeyTextsWords, m) == MarkRead::NotAMark ||
        !DropsOwnSpelling(m, fileName))
        return false;
    const std::u16string name = SongNameOf(fileName);
    ChangeScope change(*this, name);
    // A move to another spelling cut short between its two renames (a file
    // system that ignores case) left the song file at a temporary name: it
    // gets its name first.
    ResumeMove(songFile);
    IniFile f(songFile);
    if (!f.Load()) {
        // No song stored under that name: nothing to bring in line. One
        // that cannot be read is tried again at the next start.
        const bool gone = f.LoadError() == ReadError::Missing;
        if (gone) ::unlink(marker.c_str());
        return gone;
    }
    EnsureFolders();
    ResumeMove(TextDir() / NamePath(name));
    // The song file is there: the file it replaces goes, and with a song the
    // user chose to replace, that song's key texts. (An older mark, or one
    // cut short while written, names none.)
    const fs::path replaced = EntryIn(LogDir(), m.Get("drops"));
    bool ok = replaced.empty() || DropReplaced(replaced, songFile);
    // What the cut-short save left half made goes first. A new song has no
    // key texts until its first save: its folder is made empty. (Its file
    // holds no melody; one that does is still the song it was to replace,
    // which a file system that ignores case finds under the new name.)
    const bool newSong = m.Get("new") && !f.Has(kSongSection, u"Music");
    const fs::path folder = TextFolder(name);
    if (m.Get("replaces") || newSong) EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) RemoveStaleTempFiles(folder, StoreFolder::SongTexts, startedNs);
    SaveResult r;
    static constexpr std::array<bool, 39> kNoFamilies{};
    ok = WriteKeyTexts(songFile, MusicFromStored(f.Get(kSongSection, u"Music")),
                       newSong ? kNoFamilies : families, maker, r) &&
         ok;
    if (ok) ::unlink(marker.c_str());
    return ok;
}

bool SongStore::Respell(std::u16string_view rawName) const {
    const std::u16string name = StoreName(rawName);
    if (name.empty()) return false;
    ChangeScope change(*this, name);
    bool folderThere = false, songThere = false;
    const fs::path folder = FindTextFolder(name, folderThere), song = FindSong(name, songThere);
    const fs::path newFolder = NewTextFolder(name), newFile = NewSongPath(name);
    // An old store's CP932 name that reads as UTF-8 too is spelled as the
    // name already (Cp932Spelled): its file and folder keep their bytes.
    fs::path cp932File, cp932Folder;
    if ((songThere && song != newFile) || (folderThere && folder != newFolder)) {
        cp932File = Cp932Spelled(true, name);
        if (!cp932File.empty()) cp932Folder = TextDir() / cp932File.stem();
    }
    const bool moveFolder =
        folderThere && folder != newFolder && folder != cp932Folder && IsOwnFolder(folder);
    const bool moveSong = songThere && song != newFile && song != cp932File;
    if (!moveFolder && !moveSong) return true;
    // Marked as a save that gives its song file another spelling is: a move
    // cut short between its two renames (a file system that ignores case)
    // is finished by the next start. The file moves first; its folder
    // follows it, now or at that start.
    const fs::path marker = KeyTextsMarker(newFile);
    bool marked = false;
    if (songThere) {
        Mark m;
        if (moveSong) m.Add("drops", song.filename().string());
        int error = 0;
        marked = WriteMark(marker, m, error);
    }
    const bool moved = !moveSong || MoveEntry(song, newFile);
    const bool folderMoved = moved && (!moveFolder || MoveEntry(folder, newFolder));
    if (marked && folderMoved) ::unlink(marker.c_str());
    return moved;
}

StoreOutcome SongStore::AddSong(std::u16string_view rawName, const SongHeader& h, UserPrompt& prompt) const {
    lastError_.clear();
    std::u16string name = StoreName(rawName);
    if (name.empty()) return StoreOutcome::Failed;
    if (!SongNameFits(name)) {
        lastError_ = SongNameTooLongText();
        return StoreOutcome::Failed;
    }
    ChangeScope change(*this, name);
    std::error_code ec;
    const fs::path newFile = NewSongPath(name), newFolder = NewTextFolder(name);
    fs::path replaced;  // the song file of the song this one replaces
    if (Taken(name)) {
        if (prompt.Ask(OverwriteQuestion(name), PromptButtons::YesNo) != PromptAnswer::Yes)
            return StoreOutcome::Declined;
        replaced = SongPath(name);
        // A song file that cannot be read is not replaced: nothing of it goes.
        if (const ReadError e = Unreadable(replaced); e != ReadError::None) {
            lastError_ = NotReplacedText(e);
            return StoreOutcome::Failed;
        }
    }
    EnsureFolders();
    const bool there = IsThere(replaced);
    const fs::path folder = TextFolder(name);
    // Marked as a save over another song is: a start that finds the mark
    // drops the file replaced in another spelling once the new one is
    // there, and empties the folder (a new song has no key texts until its
    // first save), so that neither two files nor the other song's key texts
    // stay for one song.
    const fs::path marker = KeyTextsMarker(newFile);
    const bool marked = there || IsThere(folder);
    if (marked) {
        Mark m;
        m.Add("new");
        if (there && replaced != newFile) m.Add("drops", replaced.filename().string());
        int error = 0;
        WriteMark(marker, m, error);
    }
    // The new song's file is written first, from the one it replaces: a
    // write that fails leaves that song with its file, its spelling and its
    // key texts.
    const StoreOutcome out = WriteHeader(there ? replaced : newFile, newFile, name, h, true, lastError_);
    if (out != StoreOutcome::Done) {
        if (marked) ::unlink(marker.c_str());
        return out;
    }
    const bool dropped = !there || DropReplaced(replaced, newFile);
    // The key texts of the song replaced go; the folder takes the spelling
    // just given (letter case, UTF-8), and is made once the song is there.
    EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) MoveEntry(folder, newFolder);
    fs::create_directories(newFolder, ec);
    if (marked && dropped) ::unlink(marker.c_str());
    return StoreOutcome::Done;
}

StoreOutcome SongStore::RetitleSong(std::u16string_view rawOld, std::u16string_view rawNew,
                                    const SongHeader& h, bool otherRowHasName, UserPrompt& prompt,
                                    const fs::path& listed) const {
    lastError_.clear();
    std::u16string oldName = StoreName(rawOld), newName = StoreName(rawNew);
    if (oldName.empty() || newName.empty()) return StoreOutcome::Failed;
    if (!SongNameFits(newName)) {
        lastError_ = SongNameTooLongText();
        return StoreOutcome::Failed;
    }
    ChangeScope change(*this, oldName, newName);
    const fs::path oldFile = IsThere(listed) ? listed : SongPath(oldName);
    if (const ReadError e = Unreadable(oldFile); e != ReadError::None) {
        lastError_ = NotReplacedText(e);
        return StoreOutcome::Failed;
    }
    EnsureFolders();
    if (newName == oldName) return WriteHeader(oldFile, oldFile, newName, h, false, lastError_);
    // Another song's name is refused; the same name in other letters is
    // this song.
    if (otherRowHasName || (!EqualsNoCase(newName, oldName) && Taken(newName))) {
        prompt.Inform(kMsgNameExists, PromptIcon::Warning);
        return StoreOutcome::Declined;
    }
    Retitle r{oldFile, NewSongPath(newName), {}, NewTextFolder(newName), newName, h};
    bool there = false;
    if (const fs::path folder = FindTextFolder(oldName, there); there) r.fromFolder = folder;
    if (RetitleBlocked(r)) return StoreOutcome::Failed;
    // On disk before the first change: a start that finds the mark runs the
    // steps that a kill left undone.
    const fs::path mark = MarkBeside(r.to, kRetitleMark);
    int error = 0;
    if (!WriteMark(mark, RetitleMark(r), error) || !SyncFolder(LogDir())) {
        ::unlink(mark.c_str());
        lastError_ = SystemErrorText(error ? error : EIO);
        return StoreOutcome::Failed;
    }
    const StoreOutcome out = FinishRetitle(r, lastError_);
    ::unlink(mark.c_str());
    return out;
}

bool SongStore::DeleteSong(std::u16string_view rawName, const fs::path& listed) const {
    std::u16string name = StoreName(rawName);
    if (name.empty()) return false;
    ChangeScope change(*this, name);
    bool there = false;
    fs::path folder = FindTextFolder(name, there);
    if (!there) folder.clear();
    const fs::path file = IsThere(listed) ? listed : SongPath(name);
    // On disk before the first change: a start that finds the mark finishes
    // the deletion. A mark that cannot be made (a full disk) stops nothing:
    // deleting is how room is made.
    Mark m;
    m.Add("file", file.filename().string());
    if (!folder.empty()) m.Add("folder", folder.filename().string());
    const fs::path mark = MarkBeside(file, kDeleteMark);
    int error = 0;
    const bool marked = WriteMark(mark, m, error);
    if (marked) SyncFolder(LogDir());
    const bool gone = DropSong(file, folder);
    if (marked) ::unlink(mark.c_str());
    return gone;
}

namespace {

FileStamp StampOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Writes the cache beside the store: no sync (a damaged or missing cache
// only means the next scan reads every file), through a temporary file so
// that a reader never sees half of one.
void WriteRowCache(const fs::path& path, const Bytes& bytes) {
    int error = 0;
    ReplaceFile(path, bytes, {false, 0600}, error);
}

}  // namespace

// What a listing of "log" found: every entry's name and, for each entry
// that lists as a song, its row (with its values when the cache had them
// for the file as it is).
struct SongStore::Listing {
    std::vector<std::string> files;   // every entry
    std::vector<std::uint64_t> keys;  // its decoded name, folded, hashed
    std::vector<FileStamp> stamps;
    // 0 not a song, 1 a song, 2 a song the cache gave the values of, 3 one
    // read already, 4 (while listing) a song to look up in the cache by name
    std::vector<std::uint8_t> kind;
    // The file is the song's name in its own spelling (FileNameBytes) and
    // ".ini". One byte each: the listing's threads fill neighbouring entries.
    std::vector<char> ownSpelling;
    // The song's name is the file name's CP932 reading (Cp932NameOf).
    std::vector<char> cp932Name;
    // A song file whose name the name rule would change (left out).
    std::vector<char> unsafeName;
    std::vector<SongRow> rows;  // one per entry; only songs' are filled
    std::int64_t listedAt = 0;  // when the listing began
};

namespace {

// The name an entry of "log" lists under when its own Name value is the
// file name's CP932 reading.
std::u16string Cp932Reading(std::string_view file) {
    const std::string_view base = file.substr(0, file.size() - 4);
    return Cp932DecodeKeep(reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
}

}  // namespace

// Entry i's row as the cache's row at gives it.
void SongStore::FromCache(Listing& l, std::size_t i, const RowCache& cache, std::size_t at) {
    l.kind[i] = 2;
    SongRow& row = l.rows[i];
    row.Icon = cache.Icon(at);
    row.Header = cache.Header(at);
    if (cache.Cp932Name(at)) {
        l.cp932Name[i] = 1;
        row.Name = Cp932Reading(l.files[i]);
    }
}

// Entry i's row as its file gives it, and its name when the file's Name
// value is the file name's CP932 reading.
void SongStore::ReadListed(Listing& l, std::size_t i, const fs::path& logDir) {
    SongRow& row = l.rows[i];
    std::u16string nameValue;
    row = ReadRowAt(logDir / l.files[i], row.Name, &nameValue);
    const std::string_view fn = l.files[i];
    if (std::optional<std::u16string> cp = Cp932NameOf(fn.substr(0, fn.size() - 4), nameValue);
        cp && SafeFileChars(*cp) == *cp) {
        l.cp932Name[i] = 1;
        row.Name = std::move(*cp);
    }
}

SongStore::Listing SongStore::ListLog(const fs::path& logDir, const RowCache* cache) const {
    Listing l;
    // Before any file is looked at: what the cache written from this
    // listing may trust at the next one (StampSettled).
    l.listedAt = WallClockNs();
    // The same reading fills the index of "log"; the folder's time is taken
    // first, so a change made while it is read shows as one at the next look.
    StoreIndex::Folder& index = index_->log;
    ++index_->reads;
    index_->unlisted.clear();
    index.Clear();
    index.time = index.Now();
    index.built = true;
    DIR* d = ::opendir(logDir.c_str());
    if (!d) return l;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            l.files.emplace_back(e->d_name);
    const std::size_t n = l.files.size();
    l.keys.resize(n);
    l.stamps.resize(n);
    l.kind.resize(n);
    l.ownSpelling.resize(n);
    l.cp932Name.resize(n);
    l.unsafeName.resize(n);
    l.rows.resize(n);

    // What each entry is. Asking the system about every song file is most of
    // the work for a large store, so a few threads share it, with the rows.
    auto look = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const std::string& fn = l.files[i];
            if (!EndsWithNoCase(fn, ".ini")) {
                l.keys[i] = StoreIndex::Folder::Key(DecodeFileName(fn));
                continue;
            }
            // A regular file, or a link to one, named *.ini with a safe song
            // name (one that could not be loaded or saved under the same
            // name is left out of the list, and the user is told).
            std::u16string name = SongNameOf(fn);
            l.keys[i] =
                StoreIndex::Folder::Key(name, DecodeFileName(std::string_view(fn).substr(fn.size() - 4)));
            struct stat st {};
            if (name.empty() || ::fstatat(dfd, fn.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            if (SafeFileChars(name) != name) {
                l.unsafeName[i] = 1;
                continue;
            }
            l.stamps[i] = StampOf(st);
            l.kind[i] = 1;
            // The name's own bytes (FileNameBytes): UTF-8 without kept
            // bytes, or the CP932 bytes of a name with them.
            const std::string_view base = std::string_view(fn).substr(0, fn.size() - 4);
            const bool kept = std::any_of(name.begin(), name.end(), IsKeptByte);
            l.ownSpelling[i] = fn.compare(fn.size() - 4, 4, ".ini") == 0 &&
                               (IsUtf8(base) ? !kept : kept && FileNameBytes(name) == base);
            SongRow& row = l.rows[i];
            row.Name = std::move(name);
            // A folder lists in the same order while it is unchanged: the
            // cache's row at the same place is looked at first; other rows
            // are looked up by name below.
            if (cache && (i >= cache->size() || cache->File(i) != fn)) {
                l.kind[i] = 4;
                continue;
            }
            if (cache && cache->Holds(i, l.stamps[i])) FromCache(l, i, *cache, i);
        }
    };
    const std::size_t workers = std::min<std::size_t>({4, Cores(), n / 2000 + 1});
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(look, n * w / workers, n * (w + 1) / workers);
    look(0, n / workers);
    for (auto& t : threads) t.join();
    ::closedir(d);
    for (std::size_t i = 0; i < n; ++i)
        if (l.unsafeName[i]) index_->unlisted.push_back(DecodeFileName(l.files[i]));
    std::sort(index_->unlisted.begin(), index_->unlisted.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (l.kind[i] != 4) continue;
        l.kind[i] = 1;
        const auto at = cache->Find(l.files[i], i);
        if (at && cache->Holds(*at, l.stamps[i])) FromCache(l, i, *cache, *at);
    }
    return l;
}

void SongStore::Indexed(Listing& l) const {
    StoreIndex::Folder& index = index_->log;
    index.entries.reserve(l.files.size());
    for (std::size_t i = 0; i < l.files.size(); ++i) index.Add(std::move(l.files[i]), l.keys[i]);
}

std::vector<std::u16string> SongStore::ListSongNames() const {
    Listing l = ListLog(LogDir(), nullptr);
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < l.files.size(); ++i)
        if (l.kind[i]) names.push_back(std::move(l.rows[i].Name));
    Indexed(l);
    return names;
}

std::vector<SongRow> SongStore::ScanRows(const std::function<void(int, int)>& progress) const {
    const fs::path logDir = LogDir(), cachePath = RowCachePath(root_);
    // What the last scan kept; a row of it stands for a file only while the
    // file is as it was then, and was so for a tick of its clock before that
    // scan began (RowCache::Holds).
    const std::optional<RowCache> cache = RowCache::Open(cachePath);
    // The names in "Text" are read beside the listing: an add or a save then
    // finds whether a name is taken without reading that folder whole, and
    // the store keeps them as it changes them.
    int textReads = 0;
    std::jthread text([this, &textReads] { index_->text.Read(textReads); });
    Listing l = ListLog(logDir, cache ? &*cache : nullptr);

    // The songs' rows in listing order; the files the cache could not give
    // are read here, with the progress shown (without one to show, by a
    // few threads).
    int songs = 0;
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < l.kind.size(); ++i) {
        songs += l.kind[i] != 0;
        if (l.kind[i] == 1) unread.push_back(i);
    }
    index_->filesRead = 0;
    bool changed = !cache || cache->size() != static_cast<std::size_t>(songs);
    if (!progress && unread.size() >= 200) {
        auto read = [&](std::size_t from, std::size_t step) {
            for (std::size_t k = from; k < unread.size(); k += step) ReadListed(l, unread[k], logDir);
        };
        const std::size_t workers = std::min<std::size_t>(4, Cores());
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(read, w, workers);
        read(0, workers);
        for (auto& t : threads) t.join();
        for (std::size_t i : unread) l.kind[i] = 3;
        index_->filesRead = static_cast<int>(unread.size());
        changed = true;
    }
    std::vector<std::size_t> at;  // the entry of each row
    at.reserve(static_cast<std::size_t>(songs));
    std::size_t placed = 0;
    for (std::size_t i = 0; i < l.files.size(); ++i) {
        if (!l.kind[i]) continue;
        SongRow& row = l.rows[i];
        if (l.kind[i] == 1) {
            const int r = static_cast<int>(at.size());
            if (progress && index_->filesRead % 100 == 0) progress(r, songs);
            ++index_->filesRead;
            changed = true;
            ReadListed(l, i, logDir);
        }
        // A file spelled as the song's name is found by the name; another
        // spelling (CP932 bytes, another letter case, a name read under
        // CP932) is kept with the row.
        if (!l.ownSpelling[i] || l.cp932Name[i]) row.File = logDir / l.files[i];
        at.push_back(i);
        if (placed != i) l.rows[placed] = std::move(row);
        ++placed;
    }
    l.rows.resize(placed);
    if (changed) {
        RowCacheWriter w(l.listedAt);
        for (std::size_t r = 0; r < at.size(); ++r)
            w.Add(l.files[at[r]], l.stamps[at[r]], l.rows[r].Icon, l.rows[r].Header, l.cp932Name[at[r]]);
        WriteRowCache(cachePath, w.Finish());
    }
    Indexed(l);
    text.join();
    index_->reads += textReads;
    return std::move(l.rows);
}

bool CheckReceivedName(std::u16string& name, const std::function<bool(std::u16string_view)>& clashes,
                       const std::function<MNameAnswer(std::u16string_view)>& ask) {
    name = ToSafeFileName(name);
    for (;;) {
        if (!name.empty() && !clashes(name)) return true;
        MNameAnswer a = ask(name);
        if (a.result == 1 && !name.empty()) return true;
        if (a.result != 2) return false;
        name = ToSafeFileName(a.name);
    }
}

void SortRows(std::vector<SongRow>& rows, int column, bool descending) {
    auto before = [&](const SongRow& a, const SongRow& b) {
        const int c = CompareSongText(a.Column(column), b.Column(column));
        return descending ? c > 0 : c < 0;
    };
    if (std::is_sorted(rows.begin(), rows.end(), before)) return;
    // The rows are placed once, in the order their places sort in.
    std::vector<std::uint32_t> order(rows.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return before(rows[a], rows[b]); });
    // Place i takes the row at order[i], following each cycle of the
    // permutation with swaps.
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t at = i;
        while (order[at] != i) {
            const std::size_t from = order[at];
            std::swap(rows[at], rows[from]);
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        order[at] = static_cast<std::uint32_t>(at);
    }
}

}  // namespace fonel
