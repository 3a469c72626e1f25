#include "songstore/OutsideSongs.h"

#include <optional>
#include <system_error>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "songstore/StoreFiles.h"

namespace fonel {
namespace fs = std::filesystem;

std::u16string DownloadOverwriteQuestion(std::u16string_view name) {
    return u"ダウンロードした「" + ShownName(name) + u"」は、既に存在します。上書きしてよろしいですか？";
}

std::u16string DownloadLoadedMessage(std::u16string_view name) {
    return u"ダウンロードした「" + ShownName(name) + u"」を読み込みました。";
}

std::u16string ImportFailedMessage(std::u16string_view file) {
    return u"「" + std::u16string(file) + u"」を読み込めませんでした。";
}

std::u16string ImportCancelledMessage(std::u16string_view file) {
    return u"「" + OutsideFileName(file) + u"」の読み込みを取り止めました。";
}

namespace {

bool EndsWithNoCase(std::u16string_view s, std::u16string_view tail) {
    if (s.size() < tail.size()) return false;
    return EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool HasSongSection(const IniFile& ini) {
    for (const auto& s : ini.Sections())
        if (EqualsNoCase(s, kSongSection)) return true;
    return false;
}

}  // namespace

std::u16string OutsideFileName(std::u16string_view path) {
    const size_t cut = path.find_last_of(u'/');
    std::u16string file(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
    if (file.size() <= 4 || !EndsWithNoCase(file, u".fnl") || file.find(u'\0') != std::u16string::npos)
        return {};
    return file;
}

bool DropRepeatedHandOver(const SongStore& store, std::u16string_view waiting, std::u16string_view added) {
    const std::u16string a = OutsideFileName(waiting), b = OutsideFileName(added);
    if (a.empty() || b.empty()) return waiting == added;
    if (a == b) return true;
    if (!EqualsNoCase(a, b)) return false;
    // Another song of the same name (two downloads) is taken too.
    const fs::path first = store.LogDir() / ToUtf8(a), again = store.LogDir() / ToUtf8(b);
    // On a file system that ignores case both names are the one file that
    // waits: nothing is removed, and it is taken once. While the folder
    // cannot tell, both stay.
    const std::optional<bool> one = OneEntry(first, again);
    if (!one) return false;
    if (*one) return true;
    const auto x = ReadFileBytes(first), y = ReadFileBytes(again);
    if (!x || !y || *x != *y) return false;
    std::error_code ec;
    fs::remove(again, ec);
    return true;
}

void DiscardOutside(const SongStore& store, std::u16string_view fnlFile) {
    const std::u16string file = OutsideFileName(fnlFile);
    if (file.empty()) return;
    std::error_code ec;
    fs::remove(store.LogDir() / ToUtf8(file), ec);  // a link goes, not what it points to
}

std::u16string CopyDownloadMusic(const SongStore& store, std::u16string_view fnlFile, UserPrompt& prompt) {
    const std::u16string file = OutsideFileName(fnlFile);
    const std::u16string shown = file.empty() ? std::u16string(fnlFile) : file;
    const fs::path source = file.empty() ? fs::path() : store.LogDir() / ToUtf8(file);
    std::error_code ec;
    auto fail = [&](std::u16string_view message) {
        if (!source.empty()) fs::remove(source, ec);
        prompt.Inform(message, PromptIcon::Warning);
        return std::u16string();
    };
    if (file.empty() || !IsRegularFile(source)) return fail(ImportFailedMessage(shown));
    const auto bytes = ReadFileBytes(source);
    if (!bytes) return fail(ImportFailedMessage(shown));
    IniFile ini;
    ini.LoadFromBytes(*bytes);
    // A file no reading can be told to be is not taken in part.
    if (ini.LoadError() != ReadError::None)
        return fail(ImportFailedMessage(shown) + ReadErrorText(ini.LoadError()) + u"。");
    if (!HasSongSection(ini)) return fail(u"「" + shown + u"」は曲のファイルではありません。");

    const std::u16string base = file.substr(0, file.size() - 4);
    // The name checked below is the name the song is stored under. A file
    // whose names are all blanks keeps the song under its file's name as it
    // stands rather than lose it.
    std::u16string name = FinalSongName(ini.Get(kSongSection, u"Name"));
    if (name.empty()) name = FinalSongName(base);
    if (name.empty()) name = ToSafeFileName(base);
    if (name.empty()) return fail(ImportFailedMessage(shown));

    // The file keeps its encoding: the name is taken in the form it reads
    // back from it, and a name it cannot hold is refused, never written as
    // "?" nor left out, so the song is never read in as another.
    const SongNameAnswer answer = SongNameIn(name, ini);
    if (!answer.unfit.empty()) return fail(ImportFailedMessage(shown) + u"\n" + answer.Why());
    name = answer.tooLong ? FinalSongName(answer.name) : answer.name;

    bool closingMessage = true;
    bool otherForm = false;
    if (store.Unclear(name)) return fail(ImportFailedMessage(shown) + u"\n" + NameUnclearText(name));
    const fs::path existing = store.SongPath(name, &otherForm);
    if (IsRegularFile(existing)) {
        closingMessage = false;
        // The song replaced is named as listed when that is not the name.
        std::u16string question = DownloadOverwriteQuestion(name);
        const std::u16string listed = store.ListedName(name);
        if (!listed.empty() && listed != name)
            question += u"\n上書きされる曲：「" + ShownName(listed) + u"」";
        if (prompt.Ask(question, PromptButtons::YesNo) != PromptAnswer::Yes) {
            fs::remove(source, ec);  // declined: nothing is left behind in log/
            return {};
        }
        // As a received song: another letter case is the handed-over
        // spelling (given below); a name the folder's file system gives a
        // file of another (exFAT: ａｂｃ for ＡＢＣ.ini) keeps the song's own,
        // so that its file and its Name say one name.
        if (!otherForm && !listed.empty() && !EqualsNoCase(SongNameOf(existing.filename().string()), name))
            name = listed;
    }
    // Written afresh (CP932, CRLF) under the song's name; the other keys stay.
    // An existing song keeps its file name unless that is no UTF-8, or
    // another spelling of the name's form (an earlier version's "あ〜.ini"
    // replaced by あ～): the list, the file and Name then name it alike.
    const fs::path target = IsThere(existing) && !otherForm && IsUtf8(existing.filename().string())
                                ? existing
                                : store.NewSongPath(name);
    if (ini.Get(kSongSection, u"Name") != name) ini.Set(kSongSection, u"Name", name);
    store.EnsureFolders();
    if (!ini.SaveAs(target)) return fail(u"「" + ShownName(name) + u"」を保存できませんでした。");
    if (target != existing && IsThere(existing)) fs::remove(existing, ec);
    // The file takes the name's letter case, as its Name has it.
    if (target.filename() != store.NewSongPath(name).filename()) store.Respell(name);
    fs::remove(source, ec);
    if (closingMessage) prompt.Inform(DownloadLoadedMessage(name));
    return name;
}

std::u16string CopyCommandFile(const SongStore& store, const fs::path& path, std::u16string& error) {
    const std::u16string shown = FromUtf8(path.string());
    ReadResult read = ReadFileChecked(path);
    auto& bytes = read.bytes;
    if (!bytes) {
        error = u"「" + shown + u"」を読み込めませんでした。";
        if (read.error == ReadError::TooLarge) error += ReadErrorText(read.error) + u"。";
        return {};
    }
    IniFile ini;
    ini.LoadFromBytes(*bytes);
    if (ini.LoadError() != ReadError::None) {
        error = u"「" + shown + u"」を読み込めませんでした。" + ReadErrorText(ini.LoadError()) + u"。";
        return {};
    }
    bool isSong = false;
    for (const auto& s : ini.Sections()) isSong = isSong || EqualsNoCase(s, kSongSection);
    if (!isSong) {
        error = u"「" + shown + u"」は曲のファイルではありません。";
        return {};
    }
    std::u16string file = ToSafeFileName(FromUtf8(path.filename().string()));
    if (!EndsWithNoCase(file, u".fnl")) file += u".fnl";
    store.EnsureFolders();
    if (!WriteFileAtomic(store.LogDir() / ToUtf8(file), *bytes)) {
        error = u"「" + shown + u"」を読み込めませんでした。";
        return {};
    }
    return file;
}

namespace {

// The note text of an old melody file: its first line that is not a comment.
std::u16string OldMelody(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::u16string n = FromUtf8(it->path().filename().string());
        if (!EndsWithNoCase(n, u".log") || !it->is_regular_file(ec)) continue;
        auto bytes = ReadFileBytes(it->path());
        if (!bytes) return {};
        std::u16string text;
        if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF)
            text = FromUtf8(std::string(bytes->begin() + 3, bytes->end()));
        else
            text = Cp932Decode(*bytes);
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find_first_of(u"\r\n", pos);
            if (eol == std::u16string::npos) eol = text.size();
            std::u16string line = text.substr(pos, eol - pos);
            pos = eol + 1;
            if (pos < text.size() && text[eol] == u'\r' && text[pos] == u'\n') ++pos;
            if (line.empty() || line[0] != u'#') return line;
        }
        return {};  // only comments: an empty melody
    }
    return {};
}

}  // namespace

namespace {

// The old song files of a folder: "log.ini" and the "*.log" melody files.
std::vector<fs::path> OldSongFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string n = DecodeFileName(it->path().filename().string());
        if ((EqualsNoCase(n, u"log.ini") || EndsWithNoCase(n, u".log")) && IsRegularFile(it->path()))
            files.push_back(it->path());
    }
    return files;
}

}  // namespace

std::u16string OldFoldersKeptMessage(const std::vector<std::u16string>& folders) {
    std::u16string names;
    for (const std::u16string& f : folders) names += u"「" + ShownName(f) + u"」";
    return names +
           u"の古い曲フォルダをごみ箱に移せませんでした。曲は変換しました。古いフォルダは log "
           u"フォルダに残してあります。";
}

int ConvOldLogFolder(const SongStore& store, Trash* trash, UserPrompt* prompt) {
    const fs::path logDir = store.LogDir();
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(logDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        // A real folder holding an old song; links and other folders stay as they are.
        if (n.empty() || n[0] == '.' || !fs::is_directory(it->symlink_status(ec))) continue;
        if (OldSongFiles(it->path()).empty()) continue;
        folders.push_back(it->path());
    }
    int migrated = 0;
    std::vector<std::u16string> kept;
    for (const fs::path& folder : folders) {
        std::u16string song = ToSafeFileName(DecodeFileName(folder.filename().string()));
        if (song.empty()) continue;
        Bytes header;
        fs::path headerFile = FindNoCase(folder, "log.ini");
        if (IsRegularFile(headerFile)) {
            IniFile old(headerFile);
            old.Load();
            header = old.ToBytes();
        }
        const std::u16string music = OneLine(OldMelody(folder));
        // The song file this folder becomes under a name.
        auto songFile = [&](const std::u16string& name) {
            IniFile ini(store.NewSongPath(name));
            ini.LoadFromBytes(header);
            ini.Set(kSongSection, u"Name", name);
            ini.Set(kSongSection, u"Music", music);
            return ini;
        };
        // A name the song file cannot hold stays an old folder, and is said;
        // one it holds in its own form is taken in that form.
        if (const SongNameAnswer a = SongNameIn(song, songFile(song)); !a.unfit.empty()) {
            if (prompt)
                prompt->Inform(
                    u"「" + ShownName(song) + u"」の古い曲フォルダは変換しませんでした。\n" + a.Why(),
                    PromptIcon::Warning);
            continue;
        } else {
            song = ToSafeFileName(a.name);
        }
        std::u16string name = song;
        bool done = false;
        for (int k = 2; !done && store.Taken(name); ++k) {
            // A folder no trash could take was converted at an earlier start.
            auto existing = ReadFileBytes(store.SongPath(name));
            done = existing && *existing == songFile(name).ToBytes();
            if (!done) name = ToSafeFileName(song + u"(" + FromUtf8(std::to_string(k)) + u")");
        }
        if (!done) {
            IniFile ini = songFile(name);
            if (!ini.Save()) continue;
            auto written = ReadFileBytes(ini.path());
            if (!written || *written != ini.ToBytes()) continue;  // keep the old folder
            ++migrated;
        }
        // Into the trash, or kept whole where it is: never deleted.
        if (trash && trash->MoveToTrash(folder)) continue;
        kept.push_back(DecodeFileName(folder.filename().string()));
    }
    if (prompt && !kept.empty()) prompt->Inform(OldFoldersKeptMessage(kept), PromptIcon::Warning);
    return migrated;
}

}  // namespace fonel
