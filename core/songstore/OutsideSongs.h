#pragma once
// Songs that come from outside the editor: a song file (".fnl") named on the
// command line or handed over by a second copy, and the old store layout with
// one folder per song.
#include <filesystem>
#include <string>

#include "platform/UserPrompt.h"
#include "songstore/SongStore.h"

namespace fonel {

// "ダウンロードした「name」は、既に存在します。上書きしてよろしいですか？"
std::u16string DownloadOverwriteQuestion(std::u16string_view name);
// "ダウンロードした「name」を読み込みました。"
std::u16string DownloadLoadedMessage(std::u16string_view name);

// Turns the song file "log/<fnlFile>" into the song file of the song it names
// (its Name key, else the file name less its last four characters), asking
// before it replaces a song. Returns the song name, or "" when the user
// declined or the file is not there. Only the file name part of fnlFile is
// used, and the song name is made safe, so nothing outside "log" is touched.
std::u16string CopyDownloadMusic(const SongStore& store, std::u16string_view fnlFile,
                                 UserPrompt& prompt);

// Copies a song file from anywhere into "log" for CopyDownloadMusic. The copy
// always ends in ".fnl", so it can never replace a song file. Returns the
// copy's file name, or "" with a message in error when the file is missing,
// unreadable or no song file.
std::u16string CopyCommandFile(const SongStore& store, const std::filesystem::path& path,
                               std::u16string& error);

// The folders "log/<song>/" of the old layout ("log.ini" and a "*.log" melody
// file) become song files. An existing song is never replaced: the old song
// then gets the first free name "<song>(2)", "<song>(3)" ... A folder is
// removed only after its song file was written and read back. Returns the
// number of songs migrated.
int ConvOldLogFolder(const SongStore& store);

}  // namespace fonel
