#pragma once
// The marks of the store's operations, in one place. An operation that
// changes more than one entry of the store writes a mark beside its song
// file in "log" before its first change and clears it when done; a start
// that finds a mark finishes the operation, or refuses the mark:
// - a save (and a new song over another, a change of spelling) while it
//   makes the key texts: "<song file>" + kKeyTextsMark (SaveMark);
// - a delete: "<song file>" + kDeleteMark;
// - a retitle: "<new song file>" + kRetitleMark (Retitle).
// A mark changes only the song its own name names and that song's other
// spellings; one that asks for anything else, or does not read as a mark,
// changes nothing and is named at the start. A mark cut short while
// written names nothing and goes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "songstore/SongFile.h"
#include "songstore/SongStore.h"

namespace fonel {

enum class MarkKind { Save, Delete, Retitle };

// The kind of mark a name of "log" is; nothing for any other name.
std::optional<MarkKind> MarkKindOf(std::string_view entryName);
// Where an operation on songFile keeps its mark: "<file>" + the kind's
// suffix beside it. For a delete or a retitle the name of a file too long
// for that is cut and ends in a digest of the whole name: such a mark names
// that file alone.
std::filesystem::path MarkPath(MarkKind kind, const std::filesystem::path& songFile);
// Removes a mark once its operation is done.
void ClearMark(const std::filesystem::path& mark);

// What a save's mark says.
struct SaveMark {
    bool replaces = false;  // the song replaces another the user chose: that song's key texts go
    bool newSong = false;   // a new song (AddSong): it has no key texts until its first save
    // The song's file in another spelling, which goes once the song file is
    // there; empty when none.
    std::filesystem::path drops;
};
// Writes a save's mark beside songFile and syncs it; the caller syncs the
// folder when the mark must be on disk before the first change it names. A
// mark that could not be written whole is not left (false, error).
bool WriteSaveMark(const std::filesystem::path& songFile, const SaveMark& m, int& error);
// A save that only makes key texts: an empty mark (one cut short names
// nothing else), not synced: the song file's synced write after it makes it
// last as well.
bool PlaceSaveMark(const std::filesystem::path& songFile, int& error);
// The save's mark a start finds beside songFile; nothing when it is no mark
// or would drop another song's file (such a file changes nothing).
std::optional<SaveMark> ReadSaveMark(const std::filesystem::path& songFile);

// A delete's mark: the song file and its Text folder (empty: none). Written
// and synced as WriteSaveMark.
bool WriteDeleteMark(const std::filesystem::path& file, const std::filesystem::path& folder, int& error);

// What a retitle changes: the song file and its Text folder (from empty
// when the song has none), and the header it writes.
struct Retitle {
    std::filesystem::path from, to, fromFolder, toFolder;
    std::u16string name;
    SongHeader header;
};
// A retitle's mark, beside its new song file, written before its first
// change: besides what it changes, a digest of the song file before the
// retitle and of what the retitle makes of it, so that a start moves only
// the song it was written for, as the retitle left it. Written and synced
// as WriteSaveMark.
bool WriteRetitleMark(const Retitle& r, int& error);
// The song file of the new name is another one: nothing may move onto it.
bool RetitleBlocked(const Retitle& r);
// Runs a retitle's steps; each finds whether it was done already, so a
// start can run them again after a kill (repair). The song file moves
// first (a move that fails changes nothing), then its Text folder: a folder
// of the new name that it would meet belongs to no song (the name is free),
// and what it held goes. Last the header is written; a repair writes it
// only into a song file that is there, never into a new one, and while the
// song file is left at "<to>.move" (a move it could not finish) the retitle
// is not done.
StoreOutcome FinishRetitle(const Retitle& r, std::u16string& why, bool repair = false);

// What a delete's or a retitle's mark found at a start asks for.
struct MarkedOperation {
    enum class Asks {
        Refused,  // no mark, or one that asks for more than its own song
        Nothing,  // cut short while written
        Delete,
        Retitle,
    };
    Asks asks = Asks::Refused;
    std::filesystem::path file, folder;  // a delete's song file and Text folder (empty: none)
    Retitle retitle;
};
MarkedOperation ReadOperationMark(const std::filesystem::path& mark, const std::filesystem::path& logDir,
                                  const std::filesystem::path& textDir);

}  // namespace fonel
