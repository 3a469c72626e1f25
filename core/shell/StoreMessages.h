#pragma once
// What the program says about the store: Fonel.ini that cannot be read or
// written, the folders, and song files it leaves alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"

namespace fonel {

// What to do about a Fonel.ini that holds a section in both encodings.
inline constexpr std::u16string_view kSectionTwiceAdvice =
    u"Fonel を終了し、Fonel.ini の同じ名前のセクションを一つにまとめて"
    u"（どちらかを消すか、同じ文字コードで書き直して）から、もう一度起動して下さい。";

// The settings, the wizard's answers and the window layout all go to Fonel.ini:
// "設定を Fonel.ini に保存できませんでした（<why>）。"
inline std::u16string SettingsNotSavedText(std::u16string_view why) {
    return u"設定を Fonel.ini に保存できませんでした（" + std::u16string(why) + u"）。";
}

// The store folder cannot be written (the lock file or a file beside it
// could not be made): the program does not start.
inline std::u16string StoreNotWritableText(std::u16string_view folder, int error) {
    return u"曲と設定の保存フォルダに書き込めないため、Fonel を起動できません。\r\n" +
           std::u16string(folder) + u"\r\n" + SystemErrorText(error);
}

// "Fonel.ini を読み込めませんでした（<why>）。既定の設定で起動します。" and,
// when known, the file's path on the next line; a section in both encodings
// is followed by what to do about it. error: the system's errno.
inline std::u16string SettingsNotReadText(ReadError e, int error = 0, std::u16string_view path = {}) {
    return u"Fonel.ini を読み込めませんでした（" + ReadErrorText(e, error) + u"）。既定の設定で起動します。" +
           (path.empty() ? std::u16string() : u"\r\n" + std::u16string(path)) +
           (e == ReadError::SectionTwice ? u"\r\n" + std::u16string(kSectionTwiceAdvice) : std::u16string());
}
// The same for a Fonel.ini whose Load failed.
inline std::u16string SettingsNotReadText(const IniFile& ini) {
    return SettingsNotReadText(ini.LoadError(), ini.LoadErrno(), FromUtf8(ini.path().string()));
}

// The song folder "log" is there but is no folder (a file, a broken link):
// no song can be listed or stored.
inline std::u16string SongFolderUnusableText(std::u16string_view folder, int error) {
    return u"曲のフォルダ（log）が使えないため、曲の読み込みも保存もできません。\r\n" +
           std::u16string(folder) + u"\r\n" + SystemErrorText(error);
}

// Files named in a message, as QuotedText shows them: at most
// kShownFiles of them and then how many more.
inline constexpr std::size_t kShownFiles = 10;
inline std::u16string NamedFilesText(const std::vector<std::u16string>& files) {
    std::u16string names;
    for (std::size_t i = 0; i < files.size() && i < kShownFiles; ++i)
        names += u"「" + QuotedText(files[i]) + u"」";
    if (files.size() > kShownFiles)
        names += u"ほか" + ZenkakuNumber(static_cast<long>(files.size() - kShownFiles)) + u"件";
    return names;
}
// Song files in log/ that the music box leaves out: their names hold a
// character a song name cannot (the name rule would change it) or are dots
// alone.
inline std::u16string UnlistedSongFilesText(const std::vector<std::u16string>& files) {
    return u"次の曲のファイルは、名前に曲名に使えない文字（\\ / : * ? < > | やタブなどの制御文字）があるか、"
           u"名前がピリオド（.）だけのため、ミュージックボックスに表示していません。ファイルは log "
           u"フォルダにそのまま残してあります。\r\n" +
           NamedFilesText(files);
}

// One song file at "<file>.move" a line: 「file」（曲「song」）→「name」,
// the song when the file names one, the name when there is one; at most
// kShownFiles lines and then how many more.
struct MoveLine {
    std::u16string_view file, song, name;
};
inline std::u16string MoveLinesText(const std::vector<MoveLine>& lines) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size() && i < kShownFiles; ++i) {
        const MoveLine& l = lines[i];
        text += (i ? u"\r\n「" : u"「") + QuotedText(l.file) + u"」";
        if (!l.song.empty()) text += u"（曲「" + QuotedText(l.song) + u"」）";
        if (!l.name.empty()) text += u"→「" + QuotedText(l.name) + u"」";
    }
    if (lines.size() > kShownFiles)
        text += u"\r\nほか" + ZenkakuNumber(static_cast<long>(lines.size() - kShownFiles)) + u"件";
    return text;
}

// What a name ending in ".move" is not to be given: the name without it
// may be one the file system takes for another song's file.
inline constexpr std::u16string_view kMoveNameAdvice =
    u"曲を表示するには、ファイルの名前を「→」の後の名前に変えて下さい（この log フォルダで、ほかの曲の"
    u"ファイルと同じ名前とみなされない名前です。名前の最後の .move を取るだけでは、ほかの曲のファイルと"
    u"同じ名前とみなされて、その曲が消えることがあります）。";

// What the start's tidying of log/ left as it found it, said once a start:
// the temporary files of song files that are not there (kept: each may hold
// its song's only copy), files named as the program's marks of an
// operation cut short that it did not act on (refused: they do not read as
// marks, or ask to change another song or a file that is no song's), and
// song files at "<file>.move" that could not be given a name (unmoved),
// each with the song it holds and a name it can be given by hand. Of those,
// only one that a mark names is said to be a change of name that stopped:
// of any other it is not known how it came there.
inline std::u16string SweepLeftText(const std::vector<std::u16string>& kept,
                                    const std::vector<std::u16string>& refused,
                                    const std::vector<LeftAtMove>& unmoved = {}) {
    std::u16string text;
    if (!kept.empty())
        text +=
            u"次のファイルは曲のファイルの書きかけですが、その曲のファイルがないため、曲のただ一つの写しかも"
            u"しれません。消さずに log フォルダに残してあります。\r\n" +
            NamedFilesText(kept);
    if (!refused.empty())
        text += (text.empty() ? u"" : u"\r\n\r\n") +
                std::u16string(
                    u"次のファイルは Fonel の作業の印の名前ですが、印として読めないか、ほかの曲や曲でない"
                    u"ファイルを指しているため、何もせずに log フォルダに残してあります。\r\n") +
                NamedFilesText(refused);
    for (const bool marked : {true, false}) {
        std::vector<MoveLine> lines;
        for (const LeftAtMove& l : unmoved)
            if (l.marked == marked) lines.push_back({l.file, l.song, l.freeName});
        if (lines.empty()) continue;
        text +=
            (text.empty() ? u"" : u"\r\n\r\n") +
            std::u16string(marked ? u"次のファイルは、Fonel が曲のファイルの名前を付け替える途中で止まった"
                                    u"曲のファイルです。名前を付け直せなかったため、log フォルダにそのまま"
                                    u"残してあります（起動のたびに付け直しを試みます）。"
                                  : u"次のファイルは曲のファイルですが、名前が .move で終わるため、"
                                    u"ミュージックボックスに表示していません。log フォルダにそのまま"
                                    u"残してあります。") +
            std::u16string(kMoveNameAdvice) + u"\r\n" + MoveLinesText(lines);
    }
    return text;
}

// Song files at "<file>.move" that no mark names, which the start gave the
// name of the song each holds (said once, at that start).
inline std::u16string PutBackText(const std::vector<PutBack>& putBack) {
    std::vector<MoveLine> lines;
    for (const PutBack& p : putBack) lines.push_back({p.file, p.song, p.now});
    return u"次の曲のファイルは、名前が .move "
           u"で終わっていたため、ミュージックボックスに表示していませんでした。"
           u"ファイルの中の曲名に合わせて名前を変え、表示しました（この log フォルダで、ほかの曲のファイルと"
           u"同じ名前とみなされない名前です）。\r\n" +
           MoveLinesText(lines);
}

// A second copy found every spelling of its song file's name taken in log/
// (files handed over before, not yet taken): nothing was handed over.
inline std::u16string HandOverNameTakenText(std::u16string_view file) {
    return u"log フォルダに同じ名前のファイルがあるため、「" + std::u16string(file) +
           u"」を起動中の Fonel に渡せませんでした。";
}

}  // namespace fonel
