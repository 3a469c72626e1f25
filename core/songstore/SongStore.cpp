#include "songstore/SongStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "songstore/KeyTextHelpers.h"
#include "songstore/RowCache.h"
#include "songstore/StoreFiles.h"
#include "songstore/StoreMarks.h"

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

// A name as the store addresses it: safe, and not cut, so a file found in
// the store is reached under its own name.
std::u16string StoreName(std::u16string_view name) { return SafeFileChars(name); }

// Why a song file that is there cannot be read, its bytes or what they say
// (an encoding no reading can be told to be); None when it can (or is
// missing). An operation asks before it changes anything: what it would
// write into such a file is refused, so nothing of it may move first.
ReadError Unreadable(const fs::path& p) {
    if (p.empty() || !IsThere(p)) return ReadError::None;
    IniFile f(p);
    f.Load();
    return f.LoadError() == ReadError::Missing ? ReadError::None : f.LoadError();
}

// Blanks and tabs around a value go, as reading a song file drops them.
std::u16string TrimAsRead(std::u16string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return std::u16string(s.substr(b, e - b));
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
        // The entries whose decoded name holds a look-alike (〜 for ～), by
        // that name in its CP932 form, folded: few stores have any.
        std::unordered_multimap<std::uint64_t, std::uint32_t> byForm;
        // What the file system gave names the folder does not list
        // (EntryGiven), while the folder is as it was.
        std::unordered_map<std::string, GivenEntry> given;
        // The file system was seen to answer a name for a listed entry of
        // another (exFAT: ａｂｃ for ＡＢＣ, Song for SONG).
        bool folds = false;
        // The folder is to be read again after a change of this program's.
        bool rereadOwn = false;
        // Operations of this program's under way (ChangeScope): what they
        // change is their own.
        int changing = 0;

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
            byForm.clear();
        }
        void Read(int& reads) {
            ++reads;
            Clear();
            // What a name folds to is kept through this program's own
            // changes; a folder changed by someone else (another stick at
            // the same place, maybe) is asked again.
            if (changing == 0 && (!rereadOwn || Now() != time)) given.clear();
            rereadOwn = false;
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
        void Add(std::string entry, std::u16string_view decoded) {
            Add(std::move(entry), Key(decoded), HasLookAlike(decoded) ? Key(Cp932Form(decoded)) : 0);
        }
        // formKey: Key of the decoded name's CP932 form when it holds a
        // look-alike, else 0.
        void Add(std::string entry, std::uint64_t key, std::uint64_t formKey) {
            const auto at = static_cast<std::uint32_t>(entries.size());
            byName.emplace(key, at);
            if (formKey) byForm.emplace(formKey, at);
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
        // The entries there whose decoded name, in its CP932 form, matches
        // want (a CP932 form) ignoring case, in the order they were listed.
        std::vector<fs::path> WithForm(std::u16string_view want, int& reads) {
            if (!Fresh()) Read(reads);
            std::vector<std::uint32_t> found;
            auto [b, e] = byForm.equal_range(Key(want));
            for (auto it = b; it != e; ++it)
                if (!entries[it->second].empty() &&
                    EqualsNoCase(Cp932Form(DecodeFileName(entries[it->second])), want))
                    found.push_back(it->second);
            std::sort(found.begin(), found.end());
            std::vector<fs::path> there;
            for (std::uint32_t i : found)
                if (IsThere(dir / entries[i])) there.push_back(dir / entries[i]);
            return there;
        }
        // The first entry whose decoded name matches want ignoring case.
        fs::path Find(std::u16string_view want, int& reads) {
            if (!Fresh()) Read(reads);
            for (std::uint32_t i : Matching(want))
                if (IsThere(dir / entries[i])) return dir / entries[i];
            return {};
        }
        // The folder lists an entry of exactly that name.
        bool Lists(const std::string& name) const {
            for (std::uint32_t i : Matching(DecodeFileName(name)))
                if (entries[i] == name) return true;
            return false;
        }
        // The entry the file system gives the name p of this folder, which
        // answers for it: its own when listed; the one entry listed in
        // other ASCII letters, as the file system confirms for that entry
        // alone; else the file system is asked about the folder
        // (EntryGiven) once. Which entry a name folds to does not change:
        // it is known while that entry is listed.
        GivenEntry Given(const fs::path& p, int& reads, int& asks) {
            if (!Fresh()) Read(reads);
            const std::string name = p.filename().string();
            if (Lists(name)) return {GivenEntry::Is::Own, p};
            if (const auto it = given.find(name); it != given.end()) {
                if (it->second.is != GivenEntry::Is::Other || Lists(it->second.entry.filename().string()))
                    return it->second;
                given.erase(it);
            }
            GivenEntry g;
            std::vector<std::uint32_t> ascii;
            for (std::uint32_t i : Matching(DecodeFileName(name)))
                if (AsciiCaseOnly(entries[i], name)) ascii.push_back(i);
            if (ascii.size() == 1 && OpensAsListed(p, dir / entries[ascii.front()])) {
                g = {GivenEntry::Is::Other, dir / entries[ascii.front()]};
            } else {
                g = EntryGiven(p);
                asks += g.askedFolder;
                // Listed after all: a change within the time the folder
                // keeps (exFAT: two seconds) that the index has not seen.
                if (g.is == GivenEntry::Is::Own) {
                    Add(name, DecodeFileName(name));
                    return g;
                }
            }
            if (g.is == GivenEntry::Is::Other || (g.is == GivenEntry::Is::Unknown && !g.unlisted))
                folds = true;
            given[name] = g;
            return g;
        }
        // Every entry there whose decoded name matches want ignoring case.
        std::vector<fs::path> All(std::u16string_view want, int& reads) {
            if (!Fresh()) Read(reads);
            std::vector<fs::path> there;
            for (std::uint32_t i : Matching(want))
                if (IsThere(dir / entries[i])) there.push_back(dir / entries[i]);
            return there;
        }
        // The entries of one name after a change made here.
        void Patch(std::u16string_view entryName, bool mayBeNew = true) {
            if (!built) return;
            // A name no entry could be told for may be told now; what a name
            // folds to stays known (Given).
            for (auto it = given.begin(); it != given.end();)
                it = it->second.is == GivenEntry::Is::Other ? std::next(it) : given.erase(it);
            // Where the file system answers a name for an entry of another
            // (folds), whether an entry is there tells nothing of the names
            // listed: the folder is read again.
            if (folds) {
                built = false;
                rereadOwn = true;
                return;
            }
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
                    auto [fb, fe] = byForm.equal_range(Key(Cp932Form(entryName)));
                    for (auto it = fb; it != fe; ++it)
                        if (it->second == i) {
                            byForm.erase(it);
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
    int asks = 0;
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

std::u16string NotChangedText(ReadError e, const fs::path& file) {
    return u"ファイルを読み込めないため、何も変更していません（" + ReadErrorText(e) + u"）\n" +
           ShownPath(file);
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
int SongStore::FolderAsks() const { return index_ ? index_->asks : 0; }

// The entry of a folder named base + ext: the entry the file system gives
// that spelling (UTF-8) when it answers for one, else the first entry whose
// decoded name matches ignoring ASCII case.
fs::path SongStore::FindEntry(bool log, std::u16string_view base, std::u16string_view ext, bool* there,
                              bool* unsure) const {
    const std::u16string want = std::u16string(base) + std::u16string(ext);
    const fs::path exact = (log ? LogDir() : TextDir()) / NamePath(want);
    if (there) *there = true;
    if (unsure) *unsure = false;
    StoreIndex::Folder& f = log ? index_->log : index_->text;
    if (IsThere(exact)) {
        // A file system that folds letters (exFAT) answers the name for a
        // listed entry of another: that entry, as listed, is the one the
        // name denotes; one it cannot tell is no entry to act on.
        // (A folder that cannot be listed shows no sign of folding: the
        // name is taken for its own; no move or drop acts on it unlisted.)
        const GivenEntry g = f.Given(exact, index_->reads, index_->asks);
        if (g.Known()) return g.entry;
        if (g.unlisted) return exact;
        if (g.is == GivenEntry::Is::Unknown) {
            if (unsure) *unsure = true;
            return exact;
        }
    }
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

namespace {

// A song file found by another spelling of a name holds that name when it
// is CP932, which writes each look-alike in its own form; a UTF-8 file
// holds its name as spelled, so it is another song. One that cannot be
// read may be that song: it is never taken for another (an operation on it
// says why it leaves it).
bool HoldsInItsForm(const fs::path& p) {
    IniFile f(p);
    return f.Load() ? f.EncodingOf(kSongSection) == TextEncoding::Cp932 : f.LoadError() != ReadError::Missing;
}

}  // namespace

fs::path SongStore::FindSong(std::u16string_view name, bool& there, bool* otherForm, bool* unsure) const {
    const std::u16string safe = StoreName(name);
    there = false;
    if (otherForm) *otherForm = false;
    if (unsure) *unsure = false;
    if (safe.empty()) return {};
    bool unclear = false;
    const fs::path own = FindEntry(true, safe, u".ini", &there, &unclear);
    if (unsure) *unsure = unclear;
    if (there) return own;
    // A name with a look-alike is the song whose CP932 file holds it in the
    // same form: the song of its CP932 form (a typed 〜 finds the song ～),
    // or a file of another spelling of that form, which reads back as it
    // (an earlier version's "あ〜.ini", whose Name reads "あ～"). Only a
    // name with a look-alike reads song files here, and only files named in
    // its form or in another spelling of it.
    const auto found = [&](const fs::path& p) {
        there = true;
        if (otherForm) *otherForm = true;
        return p;
    };
    const std::u16string form = Cp932Form(safe);
    if (form != safe) {
        bool formThere = false;
        const fs::path p = FindEntry(true, form, u".ini", &formThere, &unclear);
        if (unclear) {
            if (unsure) *unsure = true;
            return found(p);
        }
        if (formThere) {
            if (HoldsInItsForm(p)) return found(p);
            // Another letter case of the form may be a file of its own.
            for (const fs::path& q : index_->log.All(form + u".ini", index_->reads))
                if (q != p && HoldsInItsForm(q)) return found(q);
        }
    }
    for (const fs::path& p : index_->log.WithForm(form + u".ini", index_->reads))
        if (HoldsInItsForm(p)) return found(p);
    return own;
}

fs::path SongStore::FindTextFolder(std::u16string_view name, bool& there, bool* unsure) const {
    const std::u16string safe = StoreName(name);
    there = false;
    if (unsure) *unsure = false;
    if (safe.empty()) return {};
    bool unclear = false;
    const fs::path own = FindEntry(false, safe, u"", &there, &unclear);
    if (there && !unclear) return own;
    // The folder follows its song: one found in another form, or one the
    // file system gives the name of, has its folder in its file's spelling;
    // a folder of another spelling of the form that no song file of its own
    // spelling holds is this song's, left behind by a move cut short.
    bool songThere = false, otherForm = false, songUnclear = false;
    if (const fs::path song = FindSong(safe, songThere, &otherForm, &songUnclear);
        songThere && !songUnclear && (otherForm || unclear)) {
        const std::u16string spelled = SongNameOf(song.filename().string());
        bool again = false;
        if (fs::path p = FindEntry(false, spelled, u"", &there, &again); there && !again && spelled != safe)
            return p;
    }
    if (unclear) {
        // Which folder the name opens cannot be told: none is acted on.
        if (unsure) *unsure = true;
        there = false;
        return {};
    }
    const std::u16string form = Cp932Form(safe);
    for (const fs::path& p : index_->text.WithForm(form, index_->reads)) {
        bool owned = false;
        FindEntry(true, DecodeFileName(p.filename().string()), u".ini", &owned);
        if (owned || !IsOwnFolder(p)) continue;
        there = true;
        return p;
    }
    there = false;
    return own;
}

int SongStore::FilesRead() const { return index_->filesRead; }

std::vector<std::u16string> SongStore::UnlistedSongFiles() const { return index_->unlisted; }

void SongStore::BeginChange() const {
    // A folder someone else changed is read again at its next look-up; the
    // index then holds every other name as it is, and this operation's own
    // name is patched at its end.
    for (StoreIndex::Folder* f : {&index_->log, &index_->text}) {
        if (f->changing == 0 && f->built && !f->Fresh()) {
            f->built = false;
            f->given.clear();
        }
        ++f->changing;
    }
}

void SongStore::EndChange() const {
    for (StoreIndex::Folder* f : {&index_->log, &index_->text}) --f->changing;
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
        s_.EndChange();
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

fs::path SongStore::SongPath(std::u16string_view name, bool* otherForm) const {
    bool there = false;
    return FindSong(name, there, otherForm);
}

fs::path SongStore::TextFolder(std::u16string_view name) const {
    bool there = false;
    return FindTextFolder(name, there);
}

bool SongStore::Unclear(std::u16string_view name) const {
    bool there = false, unsure = false;
    FindSong(name, there, nullptr, &unsure);
    return unsure;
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

namespace {

// The name the listing gives a song file (ReadListed).
std::u16string ListedNameOf(const fs::path& file) {
    const std::string fn = file.filename().string();
    const std::string_view base = std::string_view(fn).substr(0, fn.size() - 4);
    if (IsUtf8(base) &&
        Cp932DecodeKeep(reinterpret_cast<const std::uint8_t*>(base.data()), base.size()) != FromUtf8(base)) {
        IniFile f(file);
        if (f.Load())
            if (std::optional<std::u16string> cp = Cp932NameOf(base, f.Get(kSongSection, u"Name"));
                cp && SafeFileChars(*cp) == *cp)
                return *cp;
    }
    return SongNameOf(fn);
}

}  // namespace

std::u16string SameNameHereText(std::u16string_view name, std::u16string_view listed) {
    const std::vector<std::u16string> shown = ShownApart({name, listed});
    return u"曲を置いているフォルダは大文字と小文字を区別しないため、「" + shown[0] + u"」は「" + shown[1] +
           u"」と同じ名前になります。";
}

// "既に同じ曲名が存在します。", naming the song as listed where its name is
// not the one typed, and why.
std::u16string NameTakenText(std::u16string_view name, std::u16string_view listed, bool folded) {
    std::u16string text(kMsgNameExists);
    if (listed.empty() || EqualsNoCase(listed, name)) return text;
    if (folded) return text + u"\n" + SameNameHereText(name, listed);
    return text + u"\n「" + ShownApart({name, listed})[1] + u"」という曲が既にあります。";
}

std::u16string OverwriteQuestion(std::u16string_view listed, std::u16string_view typed, bool folded) {
    std::u16string text = OverwriteQuestion(listed);
    if (!folded || typed.empty() || EqualsNoCase(listed, typed)) return text;
    return text + u"\n" + SameNameHereText(typed, listed);
}

bool SongStore::FoldedHere(std::u16string_view name, const fs::path& file, bool otherForm) {
    return !file.empty() && !otherForm &&
           !EqualsNoCase(SongNameOf(file.filename().string()), StoreName(name));
}

std::u16string NameUnclearText(std::u16string_view name) {
    return u"曲を置いているフォルダでは「" + ShownName(name) +
           u"」がほかの曲と同じ名前になりますが、どの曲と同じになるのかを確かめられないため、"
           u"何も変更していません。別の曲名を付けて下さい。";
}

std::u16string SongStore::ListedName(std::u16string_view name) const {
    bool there = false;
    const fs::path p = FindSong(name, there);
    return there ? ListedNameOf(p) : std::u16string();
}

SongNameAnswer SongStore::NameIn(std::u16string_view rawName) const {
    const auto in = [this](std::u16string_view name) {
        bool there = false, otherForm = false;
        const fs::path p = name.empty() ? fs::path() : FindSong(name, there, &otherForm);
        IniFile f(p);
        if (there) f.Load();
        // Found in another form, the name is that song's, in its form.
        return SongNameIn(otherForm ? Cp932Form(name) : name, f);
    };
    const std::u16string name = StoreName(rawName);
    const SongNameAnswer a = in(name);
    if (a.name == name) return a;
    // Taken in a new file's form, the name may be a song's of its own (a
    // UTF-8 file that holds that form as spelled).
    SongNameAnswer b = in(a.name);
    b.turned = a.turned;
    return b;
}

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
        r.why = SongNameTooLongText(name);
        return r;
    }
    ChangeScope change(*this, name);
    bool there = IsThere(listed), otherForm = false, unclear = false;
    const fs::path found = there ? listed : FindSong(name, there, &otherForm, &unclear);
    if (found.empty()) return r;
    if (unclear) {
        r.why = NameUnclearText(name);
        return r;
    }
    EnsureFolders();
    // A name that is not UTF-8 (a CP932 name) gets the name's own spelling:
    // UTF-8, or the bytes CP932 leaves undefined as they were (FileNameBytes,
    // so such a file keeps its name). A UTF-8 name keeps its own letter case,
    // and so does an old store's CP932 name that reads as UTF-8 too. A song
    // that replaces another takes the spelling just given, and so does one
    // found in another spelling of its form (an earlier version's "あ〜.ini"
    // saved as あ～).
    // (Two files for one name, one of each kind: each keeps its own.)
    const fs::path own = NewSongPath(name);
    const fs::path songPath =
        !replacing && !otherForm && (IsUtf8(found.filename().string()) || IsThere(own)) ? found : own;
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
    // A name the file would not read back is refused, nothing written: the
    // file never keeps an earlier name, nor another, nor goes without one.
    if (!SetName(f, name)) {
        r.why = NameUnfitText(f, name);
        r.nameRefused = true;
        return r;
    }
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
    const fs::path marker = MarkPath(MarkKind::Save, songPath);
    if (marked) {
        int error = 0;
        if (replacing || drops) {
            SaveMark m;
            m.replaces = replacing;
            if (drops) m.drops = found;
            WriteSaveMark(songPath, m, error);
        } else {
            PlaceSaveMark(songPath, error);
        }
    }
    // Written first, over the file of the song it replaces when that has the
    // same spelling: until the rename that song stays whole, and a write
    // that fails leaves it as it was.
    r.songWritten = f.SaveAs(songPath, !deferLogSync_);
    if (!r.songWritten) {
        // Nothing else is made for a song that is not stored.
        if (marked) ClearMark(marker);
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
    if (WriteKeyTexts(songPath, fromFile, families, maker, r) && dropped && marked) ClearMark(marker);
    return r;
}

bool SongStore::WriteKeyTexts(const fs::path& songPath, std::u16string_view noteText,
                              const std::array<bool, 39>& families, const FamilyTextMaker& maker,
                              SaveResult& r) const {
    // The Text folder takes the spelling of the song file.
    const std::string fileName = songPath.filename().string();
    const std::u16string name = SongNameOf(fileName);
    const fs::path want = TextDir() / NamePath(name);
    bool there = false, unclear = false;
    fs::path folder = FindTextFolder(name, there, &unclear);
    if (unclear) {
        // The name opens a folder the file system cannot tell: no key text
        // is written where it may be another song's.
        for (bool f : families)
            if (f) r.failed.push_back(want);
        if (r.why.empty()) r.why = NameUnclearText(name);
        return std::find(families.begin(), families.end(), true) == families.end();
    }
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

// A song file (or what a write of one left) holds a song when its Music
// holds a melody; one that cannot be read may.
bool MayHoldSong(const fs::path& p) {
    IniFile f(p);
    if (!f.Load()) return f.LoadError() != ReadError::Missing;
    return !f.Get(kSongSection, u"Music").empty();
}

// The song a song file holds: its Name (empty when it holds none or
// cannot be read), and whether that is a name the file can be given: a
// song name as the store's rules give it, which the file holds as itself.
struct HeldSong {
    std::u16string name;
    bool nameable = false;
};
HeldSong HeldSongOf(const fs::path& p) {
    IniFile f(p);
    HeldSong h;
    if (!f.Load()) return h;
    h.name = f.Get(kSongSection, u"Name");
    const SongNameAnswer a = SongNameIn(h.name, f);
    h.nameable = FinalSongName(h.name) == h.name && a.Fits() && a.Holds();
    return h;
}

// A name a song file can be given without taking another's: no entry of
// "log" answers for its file (the file system's own answer, as it folds
// names) and no song of the store has it (as the store tells names apart:
// letter case, look-alikes). Nothing when the file system does not say.
std::optional<bool> FreeSongName(const SongStore& store, std::u16string_view name) {
    const fs::path file = store.NewSongPath(name);
    struct stat st {};
    if (file.empty()) return false;
    if (::lstat(file.c_str(), &st) == 0) return false;
    if (errno != ENOENT) return std::nullopt;
    return !store.SongExists(name);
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
        const std::optional<MarkKind> mark = MarkKindOf(n);
        if (mark == MarkKind::Save) {
            // A save's mark, beside its song file: one that is no mark, or
            // that would drop another song's file, is left as it is.
            const fs::path file = logDir / n.substr(0, n.size() - kKeyTextsMark.size());
            if (ReadSaveMark(file))
                out.cutShort.push_back(file);
            else
                out.refused.push_back(DecodeFileName(n));
            continue;
        }
        if (mark) {
            operations.push_back(logDir / n);
            continue;
        }
        // The temporary file of a song file that is not there may hold that
        // song's only copy (an older version's, or a write cut short before
        // its rename): one that holds a melody stays, and is named. One that
        // holds none (empty, a new song's header, a write cut short before
        // its melody) is no song, and goes.
        if (const std::string_view target = TempFileTarget(n); IsTempFileName(n, StoreFolder::Songs) &&
                                                               IsSongFileName(target) &&
                                                               !songs.count(Folded(SongNameOf(target)))) {
            if (!WrittenBeforeStart(dfd, n.c_str(), startedNs)) continue;
            if (MayHoldSong(logDir / n))
                out.kept.push_back(DecodeFileName(n));
            else if (RemoveIfStaleTemp(dfd, n.c_str(), StoreFolder::Songs, startedNs))
                ++out.removed;
            continue;
        }
        if (RemoveIfStaleTemp(dfd, n.c_str(), StoreFolder::Songs, startedNs)) ++out.removed;
    }
    ::closedir(d);
    // Deletes and retitles need no settings: they are finished here, before
    // any key texts are made again.
    std::vector<fs::path> marked;
    for (const fs::path& mark : operations) FinishMarked(mark, out, marked);
    // A move of a save's song file to another spelling cut short between its
    // two renames (a file system that ignores case) left the file at
    // "<file>.move": it gets its name first. One that cannot keeps its mark
    // and is named.
    for (const fs::path& file : out.cutShort) {
        {
            ChangeScope change(*this, SongNameOf(file.filename().string()));
            ResumeMove(file);
        }
        if (const fs::path moving = MovingName(file); IsThere(moving)) marked.push_back(moving);
    }
    // Each stays where its move left it: its mark finds it there.
    std::vector<fs::path> left;
    std::unordered_set<std::string> seen;
    for (const fs::path& moving : marked)
        if (seen.insert(moving.filename().string()).second) left.push_back(moving);
    const std::size_t markedCount = left.size();
    // A song file at "<file>.move" that no mark names (an earlier version's
    // retitle onto a name a file system that folds more letters gave
    // another song) is a song the list does not show: it gets the name of
    // the song it holds where that is free, else it is named.
    std::vector<std::string> unmarked;
    for (const std::string& n : names) {
        const std::string_view file = std::string_view(n).substr(0, n.size() >= 5 ? n.size() - 5 : 0);
        if (std::string_view(n).ends_with(".move") && IsSongFileName(file) && !seen.count(n) &&
            IsThere(logDir / n) && !IsOwnFolder(logDir / n))
            unmarked.push_back(n);
    }
    std::sort(unmarked.begin(), unmarked.end());
    std::vector<std::u16string> held;
    for (std::size_t i = 0; i < markedCount; ++i) held.push_back(HeldSongOf(left[i]).name);
    for (const std::string& n : unmarked) {
        const fs::path moving = logDir / n;
        HeldSong song = HeldSongOf(moving);
        if (song.nameable && FreeSongName(*this, song.name) == true) {
            ChangeScope change(*this, song.name);
            const fs::path to = NewSongPath(song.name);
            if (int error = 0; RenameNoReplace(moving, to, error)) {
                out.putBack.push_back({DecodeFileName(n), song.name, DecodeFileName(to.filename().string())});
                continue;
            }
        }
        left.push_back(moving);
        held.push_back(std::move(song.name));
    }
    // The names to give by hand are found once every song that can be is
    // back: none is another's. Two found here must not be one name on this
    // file system either, which cannot be asked of names not there yet: one
    // alone may be a song's own name, every other carries a number none
    // other here carries, so that any two differ in a digit, which no file
    // system folds.
    std::unordered_set<int> numbers;
    bool bare = false;
    const auto suffixNumber = [](std::u16string_view n) {
        if (!n.ends_with(u')')) return 0;
        const std::size_t open = n.rfind(u'(');
        int k = 0;
        for (std::size_t i = open == std::u16string_view::npos ? n.size() : open + 1; i + 1 < n.size(); ++i) {
            if (n[i] < u'0' || n[i] > u'9' || k > 100000) return 0;
            k = k * 10 + (n[i] - u'0');
        }
        return k;
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::string file = left[i].filename().string();
        LeftAtMove l{DecodeFileName(file), held[i], {}, i < markedCount};
        const std::u16string base =
            FinalSongName(l.song).empty() ? SongNameOf(file.substr(0, file.size() - 5)) : l.song;
        // Each name tried that is taken is another entry's, or one found here.
        const std::size_t tries = names.size() + left.size() + 1;
        for (std::size_t k = 1; k <= tries && l.freeName.empty(); ++k) {
            if (k == 1 ? bare : numbers.count(static_cast<int>(k)) != 0) continue;
            const std::u16string name = NumberedSongName(base, static_cast<int>(k));
            if (name.empty()) break;
            const std::optional<bool> free = FreeSongName(*this, name);
            if (!free) break;
            if (!*free) continue;
            l.freeName = name + u".ini";
            bare = bare || k == 1;
            numbers.insert(k == 1 ? suffixNumber(name) : static_cast<int>(k));
        }
        out.unmoved.push_back(std::move(l));
    }
    std::sort(out.kept.begin(), out.kept.end());
    std::sort(out.refused.begin(), out.refused.end());
    std::sort(out.unmoved.begin(), out.unmoved.end(),
              [](const LeftAtMove& a, const LeftAtMove& b) { return a.file < b.file; });
    std::sort(out.putBack.begin(), out.putBack.end(),
              [](const PutBack& a, const PutBack& b) { return a.file < b.file; });
    return out;
}

bool SongStore::FinishMarked(const fs::path& mark, LogSweep& out, std::vector<fs::path>& leftMoving) const {
    const MarkedOperation op = ReadOperationMark(mark, LogDir(), TextDir());
    bool done = true;
    if (op.asks == MarkedOperation::Asks::Refused) {
        out.refused.push_back(DecodeFileName(mark.filename().string()));
        return false;
    }
    if (op.asks == MarkedOperation::Asks::Delete) {
        ChangeScope change(*this, SongNameOf(op.file.filename().string()));
        done = DropSong(op.file, op.folder);
    } else if (op.asks == MarkedOperation::Asks::Retitle && !RetitleBlocked(op.retitle)) {
        // (One whose new name is another song's file never began.)
        const Retitle& r = op.retitle;
        // A song file that cannot be read would be moved and then refused
        // its header: it stays where it is, and so does the mark.
        for (const fs::path& at : {r.from, MovingName(r.to), r.to})
            if (IsThere(at)) {
                if (Unreadable(at) != ReadError::None) {
                    out.refused.push_back(DecodeFileName(mark.filename().string()));
                    return false;
                }
                break;
            }
        ChangeScope change(*this, r.name, SongNameOf(r.from.filename().string()));
        EnsureFolders();
        std::u16string why;
        done = FinishRetitle(r, why, true) == StoreOutcome::Done;
        if (const fs::path moving = MovingName(r.to); !done && IsThere(moving)) leftMoving.push_back(moving);
    }
    if (done) ClearMark(mark);
    return done;
}

bool SongStore::RepairKeyTexts(const fs::path& songFile, const std::array<bool, 39>& families,
                               const FamilyTextMaker& maker, std::int64_t startedNs) const {
    const fs::path marker = MarkPath(MarkKind::Save, songFile);
    // A mark that is no mark, or that would drop another song's file,
    // changes nothing.
    const std::optional<SaveMark> m = ReadSaveMark(songFile);
    if (!m) return false;
    const std::u16string name = SongNameOf(songFile.filename().string());
    ChangeScope change(*this, name);
    // A move to another spelling cut short between its two renames (a file
    // system that ignores case) left the song file at a temporary name: it
    // gets its name first.
    ResumeMove(songFile);
    // One that could not be moved back is no song gone: its mark stays.
    if (IsThere(MovingName(songFile))) return false;
    IniFile f(songFile);
    if (!f.Load()) {
        // No song stored under that name: nothing to bring in line. One
        // that cannot be read is tried again at the next start.
        const bool gone = f.LoadError() == ReadError::Missing;
        if (gone) ClearMark(marker);
        return gone;
    }
    EnsureFolders();
    ResumeMove(TextDir() / NamePath(name));
    // The song file is there: the file it replaces goes, and with a song the
    // user chose to replace, that song's key texts. (An older mark, or one
    // cut short while written, names none.)
    bool ok = m->drops.empty() || DropReplaced(m->drops, songFile);
    // What the cut-short save left half made goes first. A new song has no
    // key texts until its first save: its folder is made empty. (Its file
    // holds no melody; one that does is still the song it was to replace,
    // which a file system that ignores case finds under the new name.)
    const bool newSong = m->newSong && !f.Has(kSongSection, u"Music");
    const fs::path folder = TextFolder(name);
    if (m->replaces || newSong) EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) RemoveStaleTempFiles(folder, StoreFolder::SongTexts, startedNs);
    SaveResult r;
    static constexpr std::array<bool, 39> kNoFamilies{};
    ok = WriteKeyTexts(songFile, MusicFromStored(f.Get(kSongSection, u"Music")),
                       newSong ? kNoFamilies : families, maker, r) &&
         ok;
    if (ok) ClearMark(marker);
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
    bool marked = false;
    if (songThere) {
        SaveMark m;
        if (moveSong) m.drops = song;
        int error = 0;
        marked = WriteSaveMark(newFile, m, error);
    }
    const bool moved = !moveSong || MoveEntry(song, newFile);
    const bool folderMoved = moved && (!moveFolder || MoveEntry(folder, newFolder));
    if (marked && folderMoved) ClearMark(MarkPath(MarkKind::Save, newFile));
    return moved;
}

StoreOutcome SongStore::AddSong(std::u16string_view rawName, const SongHeader& h, UserPrompt& prompt) const {
    lastError_.clear();
    std::u16string name = StoreName(rawName);
    if (name.empty()) return StoreOutcome::Failed;
    if (!SongNameFits(name)) {
        lastError_ = SongNameTooLongText(name);
        return StoreOutcome::Failed;
    }
    ChangeScope change(*this, name);
    bool taken = false, lookAlike = false, unclear = false;
    const fs::path found = FindSong(name, taken, &lookAlike, &unclear);
    if (unclear) {
        lastError_ = NameUnclearText(name);
        return StoreOutcome::Failed;
    }
    std::error_code ec;
    const fs::path newFile = NewSongPath(name), newFolder = NewTextFolder(name);
    // The song file of the song this one replaces (a folder there is none).
    const fs::path replaced = taken && fs::is_regular_file(found, ec) ? found : fs::path();
    // The file written keeps the encoding of the one it replaces: a name
    // it cannot hold is refused before anything is asked.
    if (IniFile f(replaced); (replaced.empty() || f.Load()) && !(lastError_ = NameUnfitText(f, name)).empty())
        return StoreOutcome::Failed;
    if (!replaced.empty()) {
        // The question names the song that goes, as the list shows it, and
        // why when that is not the name typed.
        if (prompt.Ask(OverwriteQuestion(ListedNameOf(replaced), name, FoldedHere(name, replaced, lookAlike)),
                       PromptButtons::YesNo) != PromptAnswer::Yes)
            return StoreOutcome::Declined;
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
    const fs::path marker = MarkPath(MarkKind::Save, newFile);
    const bool marked = there || IsThere(folder);
    if (marked) {
        SaveMark m;
        m.newSong = true;
        if (there && replaced != newFile) m.drops = replaced;
        int error = 0;
        WriteSaveMark(newFile, m, error);
    }
    // The new song's file is written first, from the one it replaces: a
    // write that fails leaves that song with its file, its spelling and its
    // key texts.
    const StoreOutcome out = WriteHeader(there ? replaced : newFile, newFile, name, h, true, lastError_);
    if (out != StoreOutcome::Done) {
        if (marked) ClearMark(marker);
        return out;
    }
    const bool dropped = !there || DropReplaced(replaced, newFile);
    // The key texts of the song replaced go; the folder takes the spelling
    // just given (letter case, UTF-8), and is made once the song is there.
    EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) MoveEntry(folder, newFolder);
    fs::create_directories(newFolder, ec);
    if (marked && dropped) ClearMark(marker);
    return StoreOutcome::Done;
}

StoreOutcome SongStore::RetitleSong(std::u16string_view rawOld, std::u16string_view rawNew,
                                    const SongHeader& h, bool otherRowHasName, UserPrompt& prompt,
                                    const fs::path& listed) const {
    lastError_.clear();
    std::u16string oldName = StoreName(rawOld), newName = StoreName(rawNew);
    if (oldName.empty() || newName.empty()) return StoreOutcome::Failed;
    if (!SongNameFits(newName)) {
        lastError_ = SongNameTooLongText(newName);
        return StoreOutcome::Failed;
    }
    ChangeScope change(*this, oldName, newName);
    const fs::path oldFile = IsThere(listed) ? listed : SongPath(oldName);
    if (const ReadError e = Unreadable(oldFile); e != ReadError::None) {
        lastError_ = NotChangedText(e, oldFile);
        return StoreOutcome::Failed;
    }
    // The file keeps its encoding: a name it cannot hold is refused before
    // anything moves.
    if (IniFile f(oldFile); f.Load() && !(lastError_ = NameUnfitText(f, newName)).empty())
        return StoreOutcome::Failed;
    EnsureFolders();
    if (newName == oldName) return WriteHeader(oldFile, oldFile, newName, h, false, lastError_);
    // Another song's name is refused; the same name in other letters is
    // this song.
    // (The song's own file, found by another form of the new name, is this song.)
    // A name the file system gives another song's file (exFAT folds ａ and
    // Ａ alike, the store does not) is that song's.
    bool taken = false, lookAlike = false, unclear = false;
    const fs::path other = FindSong(newName, taken, &lookAlike, &unclear);
    if (unclear) {
        lastError_ = NameUnclearText(newName);
        return StoreOutcome::Failed;
    }
    // (Both are listed entries: the file system gave the name its entry.)
    taken = taken && other != oldFile;
    if (otherRowHasName || (!EqualsNoCase(newName, oldName) && taken)) {
        prompt.Inform(taken
                          ? NameTakenText(newName, ListedNameOf(other), FoldedHere(newName, other, lookAlike))
                          : std::u16string(kMsgNameExists),
                      PromptIcon::Warning);
        return StoreOutcome::Declined;
    }
    Retitle r{oldFile, NewSongPath(newName), {}, NewTextFolder(newName), newName, h};
    bool there = false;
    if (const fs::path folder = FindTextFolder(oldName, there); there) r.fromFolder = folder;
    if (RetitleBlocked(r)) return StoreOutcome::Failed;
    // On disk before the first change: a start that finds the mark runs the
    // steps that a kill left undone.
    const fs::path mark = MarkPath(MarkKind::Retitle, r.to);
    int error = 0;
    if (!WriteRetitleMark(r, error) || !SyncFolder(LogDir())) {
        ClearMark(mark);
        lastError_ = SystemErrorText(error ? error : EIO);
        return StoreOutcome::Failed;
    }
    const StoreOutcome out = FinishRetitle(r, lastError_);
    ClearMark(mark);
    return out;
}

bool SongStore::DeleteSong(std::u16string_view rawName, const fs::path& listed) const {
    std::u16string name = StoreName(rawName);
    if (name.empty()) return false;
    ChangeScope change(*this, name);
    // A name the file system gives a song it cannot tell deletes none.
    if (!IsThere(listed) && Unclear(name)) return false;
    bool there = false;
    fs::path folder = FindTextFolder(name, there);
    if (!there) folder.clear();
    const fs::path file = IsThere(listed) ? listed : SongPath(name);
    // On disk before the first change: a start that finds the mark finishes
    // the deletion. A mark that cannot be made (a full disk) stops nothing:
    // deleting is how room is made.
    int error = 0;
    const bool marked = WriteDeleteMark(file, folder, error);
    if (marked) SyncFolder(LogDir());
    const bool gone = DropSong(file, folder);
    if (marked) ClearMark(MarkPath(MarkKind::Delete, file));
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
    // The same of its CP932 form when it holds a look-alike, else 0.
    std::vector<std::uint64_t> formKeys;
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
    l.formKeys.resize(n);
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
                const std::u16string decoded = DecodeFileName(fn);
                l.keys[i] = StoreIndex::Folder::Key(decoded);
                if (HasLookAlike(decoded)) l.formKeys[i] = StoreIndex::Folder::Key(Cp932Form(decoded));
                continue;
            }
            // A regular file, or a link to one, named *.ini with a safe song
            // name (one that could not be loaded or saved under the same
            // name is left out of the list, and the user is told).
            std::u16string name = SongNameOf(fn);
            const std::u16string ext = DecodeFileName(std::string_view(fn).substr(fn.size() - 4));
            l.keys[i] = StoreIndex::Folder::Key(name, ext);
            if (HasLookAlike(name)) l.formKeys[i] = StoreIndex::Folder::Key(Cp932Form(name), ext);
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
    for (std::size_t i = 0; i < l.files.size(); ++i)
        index.Add(std::move(l.files[i]), l.keys[i], l.formKeys[i]);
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
    // Checked in the form it is stored under: a name that differs from a
    // song's only by blanks around it is that song's name.
    name = FinalSongName(name);
    for (;;) {
        if (!name.empty() && !clashes(name)) return true;
        MNameAnswer a = ask(name);
        if (a.result == 1 && !name.empty()) return true;
        if (a.result != 2) return false;
        name = FinalSongName(a.name);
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
