#include "songstore/OutsideSongs.h"

#include <system_error>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

std::u16string DownloadOverwriteQuestion(std::u16string_view name) {
    return u"ダウンロードした「" + std::u16string(name) + u"」は、既に存在します。上書きしてよろしいですか？";
}

std::u16string DownloadLoadedMessage(std::u16string_view name) {
    return u"ダウンロードした「" + std::u16string(name) + u"」を読み込みました。";
}

namespace {

std::u16string FileNamePart(std::u16string_view path) {
    size_t cut = path.find_last_of(u"/\\");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

bool EndsWithNoCase(std::u16string_view s, std::u16string_view tail) {
    if (s.size() < tail.size()) return false;
    return EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::u16string CopyDownloadMusic(const SongStore& store, std::u16string_view fnlFile,
                                 UserPrompt& prompt) {
    const std::u16string file = ToSafeFileName(FileNamePart(fnlFile));
    if (file.empty() || file == u"." || file == u"..") return {};
    const fs::path logDir = store.LogDir();
    const fs::path source = FindNoCase(logDir, ToUtf8(file));
    if (!IsRegularFile(source)) return {};

    std::u16string base = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
    std::error_code ec;
    const fs::path temp = logDir / ToUtf8(ToSafeFileName(u"tmptmp" + base + u"tmptmp.ini"));
    fs::remove(temp, ec);
    fs::rename(source, temp, ec);
    if (ec) return {};

    IniFile ini(temp);
    ini.Load();
    std::u16string name = ToSafeFileName(ini.Get(kSongSection, u"Name"));
    if (name.empty()) name = ToSafeFileName(base);
    if (name.empty()) {
        fs::remove(temp, ec);
        return {};
    }

    bool closingMessage = true;
    const fs::path target = store.SongPath(name);
    if (IsRegularFile(target)) {
        closingMessage = false;
        if (prompt.Ask(DownloadOverwriteQuestion(name), PromptButtons::YesNo) != PromptAnswer::Yes) {
            fs::remove(temp, ec);  // declined: no temporary song is left behind
            return {};
        }
    }
    // Written afresh (CP932, CRLF) under the song's name; the other keys stay.
    if (ini.Get(kSongSection, u"Name") != name) ini.Set(kSongSection, u"Name", name);
    if (!ini.SaveAs(target)) {
        fs::remove(temp, ec);
        prompt.Inform(u"「" + name + u"」を保存できませんでした。", PromptIcon::Warning);
        return {};
    }
    fs::remove(temp, ec);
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

int ConvOldLogFolder(const SongStore& store) {
    const fs::path logDir = store.LogDir();
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(logDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (!n.empty() && n[0] != '.' && it->is_directory(ec)) folders.push_back(it->path());
    }
    int migrated = 0;
    for (const fs::path& folder : folders) {
        std::u16string song = ToSafeFileName(FromUtf8(folder.filename().string()));
        if (song.empty()) continue;
        std::u16string name = song;
        for (int k = 2; store.Taken(name); ++k)
            name = ToSafeFileName(song + u"(" + FromUtf8(std::to_string(k)) + u")");

        IniFile ini(store.SongPath(name));
        fs::path header = FindNoCase(folder, "log.ini");
        if (IsRegularFile(header)) {
            IniFile old(header);
            old.Load();
            ini.LoadFromBytes(old.ToBytes());
        }
        const std::u16string music = OldMelody(folder);
        ini.Set(kSongSection, u"Name", name);
        ini.Set(kSongSection, u"Music", music);
        if (!ini.Save()) continue;
        auto written = ReadFileBytes(ini.path());
        if (!written || *written != ini.ToBytes()) continue;  // keep the old folder
        fs::remove_all(folder, ec);
        ++migrated;
    }
    return migrated;
}

}  // namespace fonel
