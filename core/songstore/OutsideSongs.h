#pragma once
// Songs that come from outside the editor: a song file (".fnl") named on the
// command line or handed over by a second copy, and the old store layout with
// one folder per song.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Trash.h"
#include "platform/UserPrompt.h"
#include "songstore/SongStore.h"

namespace fonel {

// "ダウンロードした「name」は、既に存在します。上書きしてよろしいですか？"
std::u16string DownloadOverwriteQuestion(std::u16string_view name);
// "ダウンロードした「name」を読み込みました。"
std::u16string DownloadLoadedMessage(std::u16string_view name);

// "「file」を読み込めませんでした。"
std::u16string ImportFailedMessage(std::u16string_view file);
// "「file」の読み込みを取り止めました。"
std::u16string ImportCancelledMessage(std::u16string_view file);

// The file name of a song file handed over or named on the command line:
// the part after the last "/", as the second copy names its copy in "log".
// Empty when it is no plain ".fnl" file name.
std::u16string OutsideFileName(std::u16string_view path);

// Turns the song file "log/<fnlFile>" into the song file of the song it names
// (its Name key, else the file name less its last four characters), asking
// before it replaces a song. Returns the song name, or "" when the user
// declined or the file could not be imported (said through prompt). The
// ".fnl" file is gone afterwards either way, and no other name is used on
// the way: no song but the one asked about is ever replaced. A name the
// file cannot hold in its encoding is refused, so the song file's Name
// always reads back as the song's name.
std::u16string CopyDownloadMusic(const SongStore& store, std::u16string_view fnlFile, UserPrompt& prompt);
// A song file handed over again while an earlier hand-over of it waits: added
// names the file waiting names, or (as a second copy names its copy when
// that name waits in "log") the same name in other letters with the same
// bytes; that copy is removed. True when added is to be dropped, so that the
// song is taken once.
bool DropRepeatedHandOver(const SongStore& store, std::u16string_view waiting, std::u16string_view added);
// Removes "log/<fnlFile>" when it is a ".fnl" file there.
void DiscardOutside(const SongStore& store, std::u16string_view fnlFile);

// Copies a song file from anywhere into "log" for CopyDownloadMusic. The copy
// always ends in ".fnl", so it can never replace a song file. Returns the
// copy's file name, or "" with a message in error when the file is missing,
// unreadable or no song file.
std::u16string CopyCommandFile(const SongStore& store, const std::filesystem::path& path,
                               std::u16string& error);

// The folders "log/<song>/" of the old layout (a "log.ini" or a "*.log"
// melody file) become song files; any other folder is left alone. An
// existing song is never replaced: the old song then gets the first free
// name "<song>(2)", "<song>(3)" ... A folder goes to the trash only after its
// song file was written and read back. A folder the trash cannot take (or
// with no trash) stays whole where it is, and prompt says so; at the next
// start it is found converted already and only the trash is tried again.
// A folder whose name the song file cannot hold (a CP932 header and a
// character CP932 lacks) stays as it is, and prompt says so.
int ConvOldLogFolder(const SongStore& store, Trash* trash = nullptr, UserPrompt* prompt = nullptr);
// "「a」「b」の古い曲フォルダをごみ箱に移せませんでした。…"
std::u16string OldFoldersKeptMessage(const std::vector<std::u16string>& folders);

}  // namespace fonel
