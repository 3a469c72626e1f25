#include "songstore/SongStore.h"

#include <algorithm>
#include <system_error>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

namespace {

fs::path NamePath(std::u16string_view name) { return fs::path(ToUtf8(name)); }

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
void SetHeaderFields(IniFile& f, const SongHeader& h, bool withSender) {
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

// Writes a song's header into its file, keeping what else it holds. A new
// song also gets its icon, sender and date; a retitle keeps the old ones.
StoreOutcome WriteHeader(const fs::path& file, std::u16string_view name, const SongHeader& h,
                         bool newSong) {
    IniFile f(file);
    bool blocked = false;
    LoadIni(f, &blocked);
    if (blocked) return StoreOutcome::Failed;
    if (newSong) f.Set(kSongSection, u"Icon", u"1");
    f.Set(kSongSection, u"Name", name);
    SetHeaderFields(f, h, newSong);
    return f.Save() ? StoreOutcome::Done : StoreOutcome::Failed;
}

Bytes Utf8Bytes(std::u16string_view text) {
    std::string s = ToUtf8(text);
    return Bytes(s.begin(), s.end());
}

}  // namespace

std::u16string SaveQuestion(std::u16string_view name) {
    return u"「" + std::u16string(name) + u"」を保存しますか？";
}

std::u16string OverwriteQuestion(std::u16string_view name) {
    return u"「" + std::u16string(name) + u"」が既に存在します。上書きしてよろしいですか？";
}

fs::path SongStore::LogDir() const { return LogDirIn(root_); }
fs::path SongStore::TextDir() const { return TextDirIn(root_); }

fs::path SongStore::SongPath(std::u16string_view name) const {
    std::u16string safe = ToSafeFileName(name);
    if (safe.empty()) return {};
    return FindNoCase(LogDir(), ToUtf8(safe + u".ini"));
}

fs::path SongStore::TextFolder(std::u16string_view name) const {
    std::u16string safe = ToSafeFileName(name);
    if (safe.empty()) return {};
    return FindNoCase(TextDir(), ToUtf8(safe));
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

std::u16string SongStore::LoadMusic(std::u16string_view name) const {
    fs::path p = SongPath(name);
    if (p.empty()) return u"";
    IniFile f(p);
    if (!LoadIni(f)) return u"";
    return MusicFromStored(f.Get(kSongSection, u"Music"));
}

namespace {

SongRow ReadRowAt(const fs::path& p, std::u16string_view name) {
    SongRow row;
    row.Name = std::u16string(name);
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

SaveResult SongStore::SaveSong(std::u16string_view rawName, std::u16string_view icon,
                               const SongHeader& h, std::u16string_view noteText,
                               const std::array<bool, 39>& families,
                               const FamilyTextMaker& maker) const {
    SaveResult r;
    std::u16string name = ToSafeFileName(rawName);
    fs::path songPath = SongPath(name);
    if (songPath.empty()) return r;
    EnsureFolders();
    fs::path folder = TextFolder(name);
    std::error_code ec;
    fs::create_directories(folder, ec);

    IniFile f(songPath);
    bool blocked = false;
    LoadIni(f, &blocked);
    if (blocked) {
        r.failed.push_back(songPath);
        return r;
    }
    f.Set(kSongSection, u"Icon", icon);
    SetHeaderFields(f, h, true);
    f.Set(kSongSection, u"Name", name);
    f.Set(kSongSection, u"Music", MusicToStored(noteText));
    r.songWritten = f.Save();
    if (!r.songWritten) r.failed.push_back(songPath);

    for (int i = 0; i < static_cast<int>(families.size()); ++i) {
        if (!families[i]) continue;
        const int typeIndex = i + 2;
        const std::u16string family = FamilyShortName(typeIndex);
        std::u16string keyText = maker.keyText ? maker.keyText(typeIndex, noteText) : u"";
        auto write = [&](const std::u16string& file, const std::u16string& text) {
            fs::path p = folder / NamePath(file);
            if (!WriteFileAtomic(p, Utf8Bytes(text + u"\r\n"))) r.failed.push_back(p);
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

StoreOutcome SongStore::AddSong(std::u16string_view rawName, const SongHeader& h,
                                UserPrompt& prompt) const {
    std::u16string name = ToSafeFileName(rawName);
    if (name.empty()) return StoreOutcome::Failed;
    std::error_code ec;
    if (Taken(name)) {
        if (prompt.Ask(OverwriteQuestion(name), PromptButtons::YesNo) != PromptAnswer::Yes)
            return StoreOutcome::Declined;
        for (fs::directory_iterator it(TextFolder(name), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) fs::remove(it->path(), ec);
    }
    EnsureFolders();
    fs::create_directories(TextFolder(name), ec);
    return WriteHeader(SongPath(name), name, h, true);
}

StoreOutcome SongStore::RetitleSong(std::u16string_view rawOld, std::u16string_view rawNew,
                                    const SongHeader& h, bool otherRowHasName,
                                    UserPrompt& prompt) const {
    std::u16string oldName = ToSafeFileName(rawOld), newName = ToSafeFileName(rawNew);
    if (oldName.empty() || newName.empty()) return StoreOutcome::Failed;
    std::error_code ec;
    if (newName != oldName) {
        if (otherRowHasName || Taken(newName)) {
            if (prompt.Ask(OverwriteQuestion(newName), PromptButtons::YesNo) != PromptAnswer::Yes)
                return StoreOutcome::Declined;
            if (!DeleteSong(newName)) return StoreOutcome::Failed;
        }
        fs::path oldFile = SongPath(oldName), newFile = SongPath(newName);
        if (fs::exists(oldFile, ec)) {
            fs::rename(oldFile, newFile, ec);
            if (ec) return StoreOutcome::Failed;
        }
        fs::path oldFolder = TextFolder(oldName), newFolder = TextFolder(newName);
        if (fs::is_directory(oldFolder, ec) && !fs::exists(newFolder, ec))
            fs::rename(oldFolder, newFolder, ec);  // the key texts come back with the next save
    }
    EnsureFolders();
    return WriteHeader(SongPath(newName), newName, h, false);
}

bool SongStore::DeleteSong(std::u16string_view rawName) const {
    std::u16string name = ToSafeFileName(rawName);
    if (name.empty()) return false;
    std::error_code ec;
    fs::path folder = TextFolder(name);
    if (fs::is_directory(folder, ec)) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) fs::remove(it->path(), ec);
        fs::remove(folder, ec);  // only when empty
    }
    fs::path file = SongPath(name);
    fs::remove(file, ec);
    return !fs::exists(file, ec);
}

std::vector<std::pair<std::u16string, fs::path>> SongStore::ListSongFiles() const {
    std::vector<std::pair<std::u16string, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(LogDir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string fn = it->path().filename().string();
        if (!EndsWithIniNoCase(fn)) continue;
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        std::u16string name = FromUtf8(std::string_view(fn).substr(0, fn.size() - 4));
        // A name that is not a safe song name could not be loaded or saved
        // under the same name; such files are left out of the list.
        if (name.empty() || ToSafeFileName(name) != name) continue;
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
