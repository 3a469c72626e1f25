#include "songstore/StoreMarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/StoreFiles.h"

namespace fonel {
namespace fs = std::filesystem;

namespace {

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
constexpr std::string_view kRetitleWords[] = {"from", "from-sum", "to",  "to-sum", "from-folder", "to-folder",
                                              "name", "Kashu",    "Jan", "Body",   "Tenpo",       "Neiro"};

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

// A digest of bytes (FNV-1a, 64 bits) as 16 hexadecimal digits: what a
// mark holds of a file's bytes or of a name it cannot hold whole.
std::string Digest(const std::uint8_t* p, std::size_t n) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = hex[h & 15];
    return out;
}

std::string Digest(const Bytes& b) { return Digest(b.data(), b.size()); }

// The digest of the bytes a song file holds (through a link); nothing when
// it cannot be read.
std::optional<std::string> FileDigest(const fs::path& p) {
    const std::optional<Bytes> bytes = ReadFileBytes(p);
    if (!bytes) return std::nullopt;
    return Digest(*bytes);
}

// The mark of an operation on a song file: "<file>" + suffix beside it. The
// name of a file too long for that is cut, and ends in a digest of the whole
// name, so that two names cut alike have marks of their own; the mark's
// lines say which files it is about.
constexpr std::size_t kMaxNameBytes = 255;
fs::path MarkBeside(const fs::path& songFile, std::string_view suffix) {
    std::string name = songFile.filename().string();
    if (name.size() + suffix.size() > kMaxNameBytes) {
        const std::string whole =
            "~" + Digest(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
        name.resize(kMaxNameBytes - suffix.size() - whole.size());
        name += whole;
    }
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

// A mark may change the song its own name names ("<song file>" + suffix)
// and that song's other spellings, nothing else: file is one of them. The
// mark of a name too long to be held whole (see MarkBeside) names that file
// alone.
bool MarkNames(std::string_view markName, std::string_view suffix, std::string_view file) {
    if (!EndsWith(markName, suffix) || !IsSongFileName(file)) return false;
    if (file.size() + suffix.size() > kMaxNameBytes)
        return markName == MarkBeside(fs::path(std::string(file)), suffix).filename().string();
    return SameSong(markName.substr(0, markName.size() - suffix.size()), file);
}

// A Text folder's name is that of a song file's song.
bool FolderOf(const std::string* folder, std::string_view file) {
    return !folder || EqualsNoCase(DecodeFileName(*folder), SongNameOf(file));
}

constexpr std::string_view kRetitleKeys[] = {"Kashu", "Jan", "Body", "Tenpo", "Neiro"};

std::u16string* RetitleValue(SongHeader& h, std::string_view key) {
    if (key == "Kashu") return &h.Kashu;
    if (key == "Jan") return &h.Jan;
    if (key == "Body") return &h.Body;
    if (key == "Tenpo") return &h.Tenpo;
    return &h.Neiro;
}

// The mark holds what the song file holds before the retitle and what it
// will hold after it, so that a start moves only the song it was written
// for, as the retitle left it.
Mark RetitleMark(const Retitle& r) {
    Mark m;
    m.Add("from", r.from.filename().string());
    if (const std::optional<std::string> before = FileDigest(r.from)) m.Add("from-sum", *before);
    m.Add("to", r.to.filename().string());
    if (const std::optional<Bytes> after = HeaderedBytes(r.from, r.name, r.header))
        m.Add("to-sum", Digest(*after));
    if (!r.fromFolder.empty()) m.Add("from-folder", r.fromFolder.filename().string());
    m.Add("to-folder", r.toFolder.filename().string());
    m.Add("name", ToUtf8(r.name));
    SongHeader h = OneLine(r.header);
    for (std::string_view key : kRetitleKeys) m.Add(std::string(key), ToUtf8(*RetitleValue(h, key)));
    return m;
}

// The song a retitle's mark was written for is where the retitle left it:
// the first of its old name, the temporary name of a move onto its own name
// in other letters and its new name that is there holds what the mark says
// the song file held before the retitle or holds after it. A mark of
// another song, or of none, moves nothing.
bool HoldsMarkedSong(const Retitle& r, const Mark& m) {
    const std::string *before = m.Get("from-sum"), *after = m.Get("to-sum");
    for (const fs::path& p : {r.from, MovingName(r.to), r.to}) {
        if (!IsThere(p)) continue;
        const std::optional<std::string> held = FileDigest(p);
        return held && ((before && *held == *before) || (after && *held == *after));
    }
    return false;
}

// The mark of a save (or a new song) beside songFile drops no other song's
// file: only another spelling of songFile, or of its name's CP932 form. An old store's CP932 file name
// that also reads as UTF-8 is the song's spelling when its own Name says
// so (the listing names it by that reading); one already gone drops nothing.
bool DropsOwnSpelling(const Mark& m, const fs::path& songFile) {
    const std::string* drops = m.Get("drops");
    const std::string own = songFile.filename().string();
    if (!drops || SameSong(*drops, own)) return true;
    const fs::path other = EntryIn(songFile.parent_path(), drops);
    if (other.empty() || !IsSongFileName(*drops)) return false;
    if (!IsThere(other)) return true;
    // The song's own entry under a name the file system gives it (exFAT:
    // ａｂｃ.ini for ＡＢＣ.ini).
    if (OneEntry(other, songFile) == true) return true;
    // Another spelling of the song's name in its CP932 form (an earlier
    // version's "あ〜.ini" of the song あ～).
    if (EqualsNoCase(Cp932Form(SongNameOf(*drops)), Cp932Form(SongNameOf(own)))) return true;
    IniFile f(other);
    if (!f.Load()) return false;
    const auto reading =
        Cp932NameOf(std::string_view(*drops).substr(0, drops->size() - 4), f.Get(kSongSection, u"Name"));
    return reading && EqualsNoCase(*reading, SongNameOf(own));
}

}  // namespace

std::optional<MarkKind> MarkKindOf(std::string_view entryName) {
    if (EndsWith(entryName, kKeyTextsMark)) return MarkKind::Save;
    if (EndsWith(entryName, kDeleteMark)) return MarkKind::Delete;
    if (EndsWith(entryName, kRetitleMark)) return MarkKind::Retitle;
    return std::nullopt;
}

fs::path MarkPath(MarkKind kind, const fs::path& songFile) {
    if (kind == MarkKind::Delete) return MarkBeside(songFile, kDeleteMark);
    if (kind == MarkKind::Retitle) return MarkBeside(songFile, kRetitleMark);
    fs::path p = songFile;
    p += std::string(kKeyTextsMark);
    return p;
}

void ClearMark(const fs::path& mark) { ::unlink(mark.c_str()); }

bool WriteSaveMark(const fs::path& songFile, const SaveMark& s, int& error) {
    Mark m;
    if (s.replaces) m.Add("replaces");
    if (s.newSong) m.Add("new");
    if (!s.drops.empty()) m.Add("drops", s.drops.filename().string());
    return WriteMark(MarkPath(MarkKind::Save, songFile), m, error);
}

bool PlaceSaveMark(const fs::path& songFile, int& error) {
    const int fd = CreateFresh(MarkPath(MarkKind::Save, songFile), error);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

std::optional<SaveMark> ReadSaveMark(const fs::path& songFile) {
    const std::string fileName = songFile.filename().string();
    Mark m;
    if (!IsSongFileName(fileName) ||
        ReadMark(MarkPath(MarkKind::Save, songFile), kKeyTextsWords, m) == MarkRead::NotAMark ||
        !DropsOwnSpelling(m, songFile))
        return std::nullopt;
    SaveMark s;
    s.replaces = m.Get("replaces") != nullptr;
    s.newSong = m.Get("new") != nullptr;
    s.drops = EntryIn(songFile.parent_path(), m.Get("drops"));
    return s;
}

bool WriteDeleteMark(const fs::path& file, const fs::path& folder, int& error) {
    Mark m;
    m.Add("file", file.filename().string());
    if (!folder.empty()) m.Add("folder", folder.filename().string());
    return WriteMark(MarkPath(MarkKind::Delete, file), m, error);
}

bool WriteRetitleMark(const Retitle& r, int& error) {
    return WriteMark(MarkPath(MarkKind::Retitle, r.to), RetitleMark(r), error);
}

bool RetitleBlocked(const Retitle& r) {
    return IsThere(r.from) && IsThere(r.to) && OneEntry(r.from, r.to) != true;
}

StoreOutcome FinishRetitle(const Retitle& r, std::u16string& why, bool repair) {
    if (repair) {
        ResumeMove(r.to);
        ResumeMove(r.toFolder);
    }
    if (int error = 0; !MoveEntry(r.from, r.to, &error)) {
        why = SystemErrorText(error);
        return StoreOutcome::Failed;
    }
    if (IsThere(r.fromFolder) && r.fromFolder != r.toFolder) {
        std::error_code ec;
        if (IsThere(r.toFolder) && OneEntry(r.fromFolder, r.toFolder) == false) {
            EmptyTextFolder(r.toFolder);
            if (IsOwnFolder(r.toFolder)) fs::remove(r.toFolder, ec);
        }
        MoveEntry(r.fromFolder, r.toFolder);  // the key texts come back with the next save
    }
    const StoreOutcome out = WriteHeader(r.to, r.to, r.name, r.header, false, why, repair);
    // A move a start could not finish left the song file at "<to>.move":
    // the retitle is not done while it is there.
    if (repair && IsThere(MovingName(r.to))) return StoreOutcome::Failed;
    return out;
}

MarkedOperation ReadOperationMark(const fs::path& mark, const fs::path& logDir, const fs::path& textDir) {
    const std::string markName = mark.filename().string();
    const bool deletes = EndsWith(markName, kDeleteMark);
    Mark m;
    const MarkRead read = ReadMark(mark, deletes ? MarkWords(kDeleteWords) : MarkWords(kRetitleWords), m);
    MarkedOperation op;
    if (read == MarkRead::NotAMark) return op;
    // A mark cut short while written names nothing and goes. A whole one
    // acts only on the song its name names: a delete on that song's file
    // and folder, a retitle on a song file moved to that name.
    op.asks = MarkedOperation::Asks::Nothing;
    if (read != MarkRead::Whole) return op;
    if (deletes) {
        const std::string* file = m.Get("file");
        op.file = EntryIn(logDir, file);
        op.folder = EntryIn(textDir, m.Get("folder"));
        const bool own =
            !op.file.empty() && MarkNames(markName, kDeleteMark, *file) && FolderOf(m.Get("folder"), *file);
        op.asks = own ? MarkedOperation::Asks::Delete : MarkedOperation::Asks::Refused;
        return op;
    }
    const std::string *from = m.Get("from"), *to = m.Get("to"), *toFolder = m.Get("to-folder");
    Retitle& r = op.retitle;
    r.from = EntryIn(logDir, from);
    r.to = EntryIn(logDir, to);
    r.fromFolder = EntryIn(textDir, m.Get("from-folder"));
    r.toFolder = EntryIn(textDir, toFolder);
    r.name = m.Text("name");
    for (std::string_view key : kRetitleKeys) *RetitleValue(r.header, key) = m.Text(key);
    // From a song file (a regular file or a link, never a folder) to the
    // song file and folder of the name the mark names, and only the song
    // the mark was written for, as the retitle left it.
    const bool own = !r.from.empty() && !r.to.empty() && !r.toFolder.empty() && IsSongFileName(*from) &&
                     !IsOwnFolder(r.from) && MarkNames(markName, kRetitleMark, *to) &&
                     EqualsNoCase(r.name, SongNameOf(*to)) && FolderOf(m.Get("from-folder"), *from) &&
                     FolderOf(toFolder, *to) && HoldsMarkedSong(r, m);
    op.asks = own ? MarkedOperation::Asks::Retitle : MarkedOperation::Asks::Refused;
    return op;
}

}  // namespace fonel
