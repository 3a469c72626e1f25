#pragma once
// The entries of the store's folders as its operations change them: a song
// file or a Text folder given another spelling, dropped or deleted, never
// moved onto another entry and never written or emptied through a link; a
// song's header written into its file. Shared by the store's operations and
// the finishing of their marks at a start (StoreMarks).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"

namespace fonel {

// An entry of that path is there (a link counts, whatever it points to).
bool IsThere(const std::filesystem::path& p);
bool IsLink(const std::filesystem::path& p);
// A real folder, not a link to one.
bool IsOwnFolder(const std::filesystem::path& p);

// A song file's name: "<name>.ini", any letter case.
bool IsSongFileName(std::string_view n);
// The song name of a song file's name ("<name>.ini", any letter case).
std::u16string SongNameOf(std::string_view fileName);
// Two song files' names are spellings of one song's (letter case, CP932).
bool SameSong(std::string_view a, std::string_view b);

// Removes the files of a song's Text folder. A folder that is a link loses
// the link only: the files it points to are not the store's.
void EmptyTextFolder(const std::filesystem::path& folder);

// Which entry of its folder the file system gives a name: none, the entry
// the folder lists under that very name (Own), or a listed entry of another
// name (Other): a file system that folds letters (exFAT gives ａｂｃ.ini the
// entry ＡＢＣ.ini, and μ's.ini but never µ's.ini to Μ's.ini) answers a
// name for the entry it folds alike by its own table, which may not be the
// C library's, nor the same on every stick. Told by the file system alone:
// the one entry of the name in other ASCII letters, or else the entry whose
// inode number, or else whose size, time and bytes, are what the name opens
// (of entries alike in all of these, the one whose time changes when it is
// set through the name). Unknown when that cannot be told (a listing that
// cannot be read, a time that cannot be set): nothing may then be changed
// on that name's account.
struct GivenEntry {
    enum class Is { None, Own, Other, Unknown };
    Is is = Is::None;
    std::filesystem::path entry;  // Own, Other: the listed entry
    bool unlisted = false;        // Unknown: the folder's listing could not be read
    bool askedFolder = false;     // every entry of the folder had to be asked about
    bool Known() const { return is == Is::Own || is == Is::Other; }
};
GivenEntry EntryGiven(const std::filesystem::path& p);

// Two file names differ in ASCII letter case alone (or not at all).
bool AsciiCaseOnly(std::string_view a, std::string_view b);
// The name p, which its folder does not list, opens the listed entry e of
// the same name in other ASCII letters: asked of the file system for e
// alone, whose type, size and time p shows (a file system that folds
// letters folds ASCII, and never lists two entries it folds alike). False
// when it does not show so.
bool OpensAsListed(const std::filesystem::path& p, const std::filesystem::path& e);

// Two names of one folder are one entry: both answer, for the same listed
// entry (EntryGiven). Nothing when that cannot be told (or the listing
// cannot be read): two names are then never taken for one entry, nor is
// either removed as the other's.
std::optional<bool> OneEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// Where a move onto the entry's own name in other letters goes between its
// two renames: "<to>.move".
std::filesystem::path MovingName(const std::filesystem::path& to);

// Gives an entry its new spelling (letter case, UTF-8). False when it could
// not be moved; nothing is ever moved onto another entry. An entry that the
// new spelling already names (a file system that ignores case) moves
// through "<to>.move", since a rename onto its own name may do nothing
// there; when the second rename fails, the entry goes back under its old
// name, and a move cut short between the two is finished by ResumeMove. A
// new spelling the file system gives another entry, or of which it cannot
// tell (EntryGiven), is never moved onto, not even for a moment.
// error: why it was not moved (0 when nothing failed).
bool MoveEntry(const std::filesystem::path& from, const std::filesystem::path& to, int* error = nullptr);

// A move cut short between its two renames left its entry at "<to>.move":
// while the folder lists no entry of to's name (and its listing can be
// read), the entry gets it. Only for a move an operation's mark names.
bool ResumeMove(const std::filesystem::path& to);

// Once a song is stored at kept, the file it replaces in another spelling
// (another letter case, a name that is not UTF-8) goes; on a file system
// that ignores case it is the same file, which only takes the new spelling.
// Only the folder's listing tells the two apart, and nothing goes while kept
// is not there or the listing cannot be read.
bool DropReplaced(const std::filesystem::path& old, const std::filesystem::path& kept, int* error = nullptr);

// Deletes a song: its file first, so a file that cannot go leaves the song
// whole; then the files of its Text folder and the folder (only when empty
// then). A link goes, never what it points to. False when the file is
// still there.
bool DropSong(const std::filesystem::path& file, const std::filesystem::path& folder);

// Sets the header fields of a song file; withSender also sets sender and date.
// Every value is one line.
void SetHeaderFields(IniFile& f, const SongHeader& raw, bool withSender);
// The song's name into its file. A name the file would not read back as it
// is (SongNameIn: a CP932 file and "é", or "〜", which it reads back as
// "～") is not written: false, and the file is left as it is; the operation
// is then refused (NameUnfitText), so that no song file names another song
// or none.
[[nodiscard]] bool SetName(IniFile& f, std::u16string_view name);
// "曲名に保存できない文字があります：" and the characters of name the file
// would not read back as themselves; empty when it holds them all.
std::u16string NameUnfitText(const IniFile& f, std::u16string_view name);

// Writes a song's header into its file, keeping what else it holds. A new
// song also gets its icon, sender and date and holds no melody; a retitle
// keeps the old ones. intoExisting: only into a file that is there (a
// repair never makes a song file of a header alone).
// A name the file cannot hold is refused, with nothing written.
StoreOutcome WriteHeader(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::u16string_view name, const SongHeader& h, bool newSong, std::u16string& why,
                         bool intoExisting = false);
// What a retitle's WriteHeader makes of the song file: its bytes with the
// header written in; nothing when the file is there but cannot be read.
std::optional<Bytes> HeaderedBytes(const std::filesystem::path& file, std::u16string_view name,
                                   const SongHeader& h);

}  // namespace fonel
