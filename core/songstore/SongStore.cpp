#include "songstore/SongStore.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_map>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

namespace {

fs::path NamePath(std::u16string_view name) { return fs::path(ToUtf8(name)); }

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

bool EndsWithIniNoCase(const std::string& n) {
    if (n.size() < 4) return false;
    std::string e = n.substr(n.size() - 4);
    for (auto& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return e == ".ini";
}

// Loads an INI file; a path that is there but is no regular file (a folder)
// is refused, since reading it would throw.
bool LoadIni(IniFile& f, bool* blocked = nullptr) {
    std::error_code ec;
    auto st = fs::status(f.path(), ec);
    bool isOther = fs::exists(st) && !fs::is_regular_file(st);
    if (blocked) *blocked = isOther;
    if (isOther) return false;
    return f.Load();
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

std::u16string Folded(std::u16string_view name) {
    std::u16string f(name);
    for (auto& c : f)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return f;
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

// Gives an entry its new spelling (letter case, UTF-8). False when it could
// not be moved; nothing is ever moved onto an existing entry.
bool MoveEntry(const fs::path& from, const fs::path& to) {
    if (from == to || !IsThere(from)) return true;
    std::error_code ec;
    if (IsThere(to)) {
        // The same entry in another case on a file system that ignores case.
        if (!fs::equivalent(from, to, ec)) return false;
        fs::path tmp = to;
        tmp += ".move";
        fs::rename(from, tmp, ec);
        if (ec) return false;
        fs::rename(tmp, to, ec);
        return !ec;
    }
    fs::rename(from, to, ec);
    return !ec;
}

// Writes a song's header into its file, keeping what else it holds. A new
// song also gets its icon, sender and date and holds no melody; a retitle
// keeps the old ones.
StoreOutcome WriteHeader(const fs::path& from, const fs::path& to, std::u16string_view name,
                         const SongHeader& h, bool newSong, std::u16string& why) {
    IniFile f(from);
    bool blocked = false;
    LoadIni(f, &blocked);
    // A file that is there but could not be read is not replaced.
    if (blocked || (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing)) {
        why = NotReplacedText(blocked ? ReadError::NotAFile : f.LoadError());
        return StoreOutcome::Failed;
    }
    if (newSong) {
        f.Set(kSongSection, u"Icon", u"1");
        f.RemoveKey(kSongSection, u"Music");
    }
    f.Set(kSongSection, u"Name", name);
    SetHeaderFields(f, h, newSong);
    if (f.SaveAs(to)) return StoreOutcome::Done;
    why = f.SaveErrorText();
    return StoreOutcome::Failed;
}

}  // namespace

class StoreIndex {
public:
    struct Folder {
        fs::path dir;
        bool built = false;
        fs::file_time_type time{};
        std::unordered_map<std::u16string, std::vector<fs::path>> byName;  // folded decoded name

        fs::file_time_type Now() const {
            std::error_code ec;
            auto t = fs::last_write_time(dir, ec);
            return ec ? fs::file_time_type{} : t;
        }
        bool Fresh() const { return built && Now() == time; }
        void Read(int& reads) {
            ++reads;
            byName.clear();
            time = Now();
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) Add(it->path());
            built = true;
        }
        void Add(const fs::path& p) { byName[Folded(DecodeFileName(p.filename().string()))].push_back(p); }
        // The first entry whose decoded name matches want ignoring case.
        fs::path Find(std::u16string_view want, int& reads) {
            if (!Fresh()) Read(reads);
            auto it = byName.find(Folded(want));
            if (it == byName.end()) return {};
            for (const auto& p : it->second)
                if (IsThere(p)) return p;
            return {};
        }
        // The entries of one name after a change made here.
        void Patch(std::u16string_view entryName) {
            if (!built) return;
            auto& list = byName[Folded(entryName)];
            list.push_back(dir / NamePath(entryName));
            std::vector<fs::path> kept;
            for (const auto& p : list)
                if (IsThere(p) && std::find(kept.begin(), kept.end(), p) == kept.end()) kept.push_back(p);
            if (kept.empty())
                byName.erase(Folded(entryName));
            else
                list = std::move(kept);
        }
    };
    Folder log, text;
    int reads = 0;
};

namespace {

Bytes Utf8Bytes(std::u16string_view text) {
    std::string s = ToUtf8(text);
    return Bytes(s.begin(), s.end());
}

}  // namespace

std::u16string SaveQuestion(std::u16string_view name) {
    return u"「" + std::u16string(name) + u"」を保存しますか？";
}

std::u16string NotOpenedText(std::u16string_view name, ReadError e) {
    return u"「" + std::u16string(name) + u"」を開けませんでした：" + ReadErrorText(e);
}

std::u16string OverwriteQuestion(std::u16string_view name) {
    return u"「" + std::u16string(name) + u"」が既に存在します。上書きしてよろしいですか？";
}

SongStore::SongStore(fs::path root) : root_(std::move(root)), index_(std::make_unique<StoreIndex>()) {
    index_->log.dir = LogDirIn(root_);
    index_->text.dir = TextDirIn(root_);
}
SongStore::~SongStore() = default;
SongStore::SongStore(const SongStore& o) : SongStore(o.root_) {}

int SongStore::FolderReads() const { return index_ ? index_->reads : 0; }

// The entry of a folder named base + ext: the UTF-8 spelling when it is
// there, else the first entry whose decoded name matches ignoring ASCII case.
fs::path SongStore::FindEntry(bool log, std::u16string_view base, std::u16string_view ext) const {
    const std::u16string want = std::u16string(base) + std::u16string(ext);
    const fs::path exact = (log ? LogDir() : TextDir()) / NamePath(want);
    if (IsThere(exact)) return exact;
    StoreIndex::Folder& f = log ? index_->log : index_->text;
    const fs::path found = f.Find(want, index_->reads);
    return found.empty() ? exact : found;
}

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
    if (index_->log.built) {
        index_->log.Patch(safe + u".ini");
        index_->log.Patch(safe + u".ini.move");
        index_->log.time = index_->log.Now();
    }
    if (index_->text.built) {
        index_->text.Patch(safe);
        index_->text.Patch(safe + u".move");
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

fs::path SongStore::LogDir() const { return LogDirIn(root_); }
fs::path SongStore::TextDir() const { return TextDirIn(root_); }

fs::path SongStore::SongPath(std::u16string_view name) const {
    std::u16string safe = StoreName(name);
    if (safe.empty()) return {};
    return FindEntry(true, safe, u".ini");
}

fs::path SongStore::TextFolder(std::u16string_view name) const {
    std::u16string safe = StoreName(name);
    if (safe.empty()) return {};
    return FindEntry(false, safe, u"");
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
    std::error_code ec;
    fs::create_directories(TextDir(), ec);
    bool ok = fs::is_directory(TextDir(), ec);
    fs::create_directories(LogDir(), ec);
    return ok && fs::is_directory(LogDir(), ec);
}

bool SongStore::SongExists(std::u16string_view name) const {
    fs::path p = SongPath(name);
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool SongStore::TextFolderExists(std::u16string_view name) const {
    fs::path p = TextFolder(name);
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

std::u16string SongStore::LoadMusic(std::u16string_view name, const fs::path& file, ReadError* error) const {
    fs::path p = IsThere(file) ? file : SongPath(name);
    if (error) *error = ReadError::Missing;
    if (p.empty()) return u"";
    IniFile f(p);
    bool blocked = false;
    const bool read = LoadIni(f, &blocked);
    if (error) *error = blocked ? ReadError::NotAFile : f.LoadError();
    if (!read) return u"";
    return MusicFromStored(f.Get(kSongSection, u"Music"));
}

namespace {

SongRow ReadRowAt(const fs::path& p, std::u16string_view name) {
    SongRow row;
    row.Name = std::u16string(name);
    row.File = p;
    if (p.empty()) return row;
    IniFile f(p);
    if (!LoadIni(f)) return row;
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
    const fs::path found = IsThere(listed) ? listed : SongPath(name);
    if (found.empty()) return r;
    EnsureFolders();
    // A name that is not UTF-8 (a store copied from Windows) gets its UTF-8
    // spelling; a UTF-8 name keeps its own letter case.
    // (Two files for one name, one of each kind: each keeps its own.)
    const fs::path utf8 = NewSongPath(name);
    const fs::path songPath = IsUtf8(found.filename().string()) || IsThere(utf8) ? found : utf8;
    r.file = songPath;

    IniFile f(found);
    bool blocked = false;
    LoadIni(f, &blocked);
    if (blocked || (f.LoadError() != ReadError::None && f.LoadError() != ReadError::Missing)) {
        // A song file that was not read is never replaced by what this holds.
        r.failed.push_back(songPath);
        r.why = NotReplacedText(blocked ? ReadError::NotAFile : f.LoadError());
        return r;
    }
    f.Set(kSongSection, u"Icon", OneLine(icon));
    SetHeaderFields(f, h, true);
    f.Set(kSongSection, u"Name", name);
    f.Set(kSongSection, u"Music", MusicToStored(OneLine(noteText)));
    r.songWritten = f.SaveAs(songPath);
    std::error_code ec;
    if (!r.songWritten) {
        // Nothing else is made for a song that is not stored.
        r.failed.push_back(songPath);
        r.why = f.SaveErrorText();
        return r;
    }
    if (songPath != found) fs::remove(found, ec);

    // The Text folder takes the spelling of the song file.
    const std::string fileName = songPath.filename().string();
    const fs::path want =
        TextDir() / NamePath(DecodeFileName(std::string_view(fileName).substr(0, fileName.size() - 4)));
    fs::path folder = TextFolder(name);
    if (IsLink(folder)) {
        fs::remove(folder, ec);  // the link goes; nothing is written where it pointed
        folder = want;
    } else if (!IsThere(folder)) {
        folder = want;
    } else if (folder != want && MoveEntry(folder, want)) {
        folder = want;  // left as it is when it cannot move
    }
    fs::create_directories(folder, ec);

    if (!IsOwnFolder(folder)) {
        for (int i = 0; i < static_cast<int>(families.size()); ++i)
            if (families[i]) r.failed.push_back(folder);
        if (!r.failed.empty()) r.why = SystemErrorText(ec ? ec.value() : ENOTDIR);
        return r;
    }
    for (int i = 0; i < static_cast<int>(families.size()); ++i) {
        if (!families[i]) continue;
        const int typeIndex = i + 2;
        const std::u16string family = FamilyShortName(typeIndex);
        std::u16string keyText = maker.keyText ? maker.keyText(typeIndex, noteText) : u"";
        auto write = [&](const std::u16string& file, const std::u16string& text) {
            fs::path p = folder / NamePath(file);
            int error = 0;
            if (!WriteFileAtomic(p, Utf8Bytes(text + u"\r\n"), error)) {
                if (r.why.empty()) r.why = SystemErrorText(error);
                r.failed.push_back(p);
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
    return r;
}

bool SongStore::Respell(std::u16string_view rawName) const {
    const std::u16string name = StoreName(rawName);
    if (name.empty()) return false;
    ChangeScope change(*this, name);
    const fs::path folder = TextFolder(name);
    if (IsOwnFolder(folder) && !MoveEntry(folder, NewTextFolder(name))) return false;
    return MoveEntry(SongPath(name), NewSongPath(name));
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
    if (Taken(name)) {
        if (prompt.Ask(OverwriteQuestion(name), PromptButtons::YesNo) != PromptAnswer::Yes)
            return StoreOutcome::Declined;
        // A song file that cannot be read is not replaced: nothing of it goes.
        if (const ReadError e = Unreadable(SongPath(name)); e != ReadError::None) {
            lastError_ = NotReplacedText(e);
            return StoreOutcome::Failed;
        }
        const fs::path folder = TextFolder(name);
        EmptyTextFolder(folder);
        // The song takes the spelling just given (letter case, UTF-8).
        if (IsOwnFolder(folder) && !MoveEntry(folder, newFolder)) return StoreOutcome::Failed;
        if (!MoveEntry(SongPath(name), newFile)) return StoreOutcome::Failed;
    }
    EnsureFolders();
    const StoreOutcome out = WriteHeader(newFile, newFile, name, h, true, lastError_);
    // The folder is made once the song is there: a failed add leaves none.
    if (out == StoreOutcome::Done) fs::create_directories(newFolder, ec);
    return out;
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
    fs::path target = oldFile;
    if (newName != oldName) {
        // Another song's name is refused; the same name in other letters is
        // this song.
        const bool sameSong = EqualsNoCase(newName, oldName);
        if (otherRowHasName || (!sameSong && Taken(newName))) {
            prompt.Inform(kMsgNameExists, PromptIcon::Warning);
            return StoreOutcome::Declined;
        }
        target = NewSongPath(newName);
        if (!MoveEntry(oldFile, target)) return StoreOutcome::Failed;
        const fs::path oldFolder = TextFolder(oldName), newFolder = NewTextFolder(newName);
        if (IsThere(oldFolder) && (sameSong || !IsThere(newFolder)))
            MoveEntry(oldFolder, newFolder);  // the key texts come back with the next save
    }
    EnsureFolders();
    return WriteHeader(target, target, newName, h, false, lastError_);
}

bool SongStore::DeleteSong(std::u16string_view rawName, const fs::path& listed) const {
    std::u16string name = StoreName(rawName);
    if (name.empty()) return false;
    ChangeScope change(*this, name);
    std::error_code ec;
    const fs::path folder = TextFolder(name);
    EmptyTextFolder(folder);
    if (IsOwnFolder(folder)) fs::remove(folder, ec);  // only when empty
    const fs::path file = IsThere(listed) ? listed : SongPath(name);
    fs::remove(file, ec);  // a link goes, not what it points to
    return !IsThere(file);
}

std::vector<std::pair<std::u16string, fs::path>> SongStore::ListSongFiles() const {
    std::vector<std::pair<std::u16string, fs::path>> files;
    // The same reading fills the index of "log".
    StoreIndex::Folder& index = index_->log;
    ++index_->reads;
    index.byName.clear();
    index.time = index.Now();
    index.built = true;
    std::error_code ec;
    for (fs::directory_iterator it(LogDir(), ec), end; !ec && it != end; it.increment(ec)) {
        index.Add(it->path());
        std::string fn = it->path().filename().string();
        if (!EndsWithIniNoCase(fn)) continue;
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        std::u16string name = DecodeFileName(std::string_view(fn).substr(0, fn.size() - 4));
        // A name that is not a safe song name could not be loaded or saved
        // under the same name; such files are left out of the list.
        if (name.empty() || SafeFileChars(name) != name) continue;
        files.emplace_back(std::move(name), it->path());
    }
    return files;
}

std::vector<std::u16string> SongStore::ListSongNames() const {
    std::vector<std::u16string> names;
    for (auto& f : ListSongFiles()) names.push_back(std::move(f.first));
    return names;
}

std::vector<SongRow> SongStore::ScanRows(const std::function<void(int, int)>& progress) const {
    auto files = ListSongFiles();
    std::vector<SongRow> rows;
    rows.reserve(files.size());
    const int n = static_cast<int>(files.size());
    for (int i = 0; i < n; ++i) {
        rows.push_back(ReadRowAt(files[i].second, files[i].first));
        if (progress && i % 100 == 0) progress(i, n);
    }
    return rows;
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
    std::stable_sort(rows.begin(), rows.end(), [&](const SongRow& a, const SongRow& b) {
        int c = CompareSongText(a.Column(column), b.Column(column));
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace fonel
