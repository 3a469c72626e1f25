#pragma once
// The song store under a store root: "log/<name>.ini" song files and the
// "Text/<name>/" folders with the key texts of the chosen families. Every
// name passes through SafeFileChars before it becomes a path, and an empty
// name is refused, so no operation reaches outside "log" or "Text". Names
// come in made safe and cut (ToSafeFileName); a name found in the store that
// is longer than a save can write is still opened and deleted under its own
// name, and a save under it is refused.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/UserPrompt.h"
#include "songstore/SongFile.h"

namespace fonel {

// What the key-entry writers give for one family (view index 2 .. 40). A
// save calls them for several families at once, from several threads.
struct FamilyTextMaker {
    std::function<std::u16string(int typeIndex, std::u16string_view noteText)> keyText;
    std::function<std::u16string(int typeIndex, std::u16string_view keyText)> macro;
    std::function<std::u16string(int typeIndex, std::u16string_view keyText)> macro2;
};
// The writers of the key-entry subsystem.
const FamilyTextMaker& DefaultFamilyTextMaker();

struct SaveResult {
    bool songWritten = false;                   // the song file holds the melody
    std::filesystem::path file;                 // the song file written
    std::vector<std::filesystem::path> failed;  // files that could not be written
    std::u16string why;                         // the cause of the first failure
    bool nameRefused = false;                   // the song file cannot hold the name (why says so)
    bool ok() const { return songWritten && failed.empty(); }
};

enum class StoreOutcome { Done, Declined, Failed };

// Beside a song file while a save makes its key texts: "<file>" + this. One
// left at a start marks a save that was cut short. When the save replaces a
// file in another spelling (a song the user chose to replace, or the song's
// own file under a name that is not UTF-8), the mark names that file, which
// goes at the start once the new one is there. A new song over another
// (AddSong) and a change of spelling (Respell) are marked so too.
inline constexpr std::string_view kKeyTextsMark = ".fonel-keys";
// Beside a song file while it is deleted or retitled (the new name's file):
// "<file>" + these. The mark names all the operation changes and is on
// disk before the first change; a start that finds one finishes the
// operation. A mark changes only the song its own name names and that
// song's other spellings (a retitle: the song file it moves there); one
// that asks for anything else, or does not read as a mark, changes nothing.
// How marks are written, read and finished: songstore/StoreMarks.h.
inline constexpr std::string_view kDeleteMark = ".fonel-delete";
inline constexpr std::string_view kRetitleMark = ".fonel-retitle";

// A song file at "<file>.move" that the start left there: what it holds
// and a name it can be given by hand that takes no other song's file.
struct LeftAtMove {
    std::u16string file;  // its name in "log"
    std::u16string song;  // the Name it holds; empty when none is read
    // "<song name>.ini" that no entry of "log" answers for (on this file
    // system, as it folds names) and that is no song's in the store; based
    // on song, else on the file's own name. Empty when none could be told.
    std::u16string freeName;
    // A move of this program's own, cut short, that a mark names: the file
    // and the mark stay for the start that can finish it.
    bool marked = false;
};
// A song file at "<file>.move" that no mark names, given the name of the
// song it holds: file as it was, the song, and the file's name now.
struct PutBack {
    std::u16string file, song, now;
};

// What the start's look at "log" found: how many temporary files a crash
// left there were removed, and the song files whose save was cut short
// before their key texts were all made. What it left as it found it, for
// the start to name (file names): temporary files of song files that are
// not there that hold a melody (each may hold its song's only copy; one
// that holds none goes with the other temporary files), files at a mark's name
// that are no mark or ask for more than their own song, and song files at
// "<file>.move" that could not be given a name (a marked one's mark
// stays). A song file at "<file>.move" that no mark names and that holds a
// song whose name is free is given that name (putBack).
struct LogSweep {
    int removed = 0;
    std::vector<std::filesystem::path> cutShort;
    std::vector<std::u16string> kept;
    std::vector<std::u16string> refused;
    std::vector<LeftAtMove> unmoved;
    std::vector<PutBack> putBack;
};

// The entries of "log" and "Text" by name ignoring ASCII case, so finding
// the file of a name in another spelling does not read the whole folder. A
// folder is read again only when something else changed it (its time).
class StoreIndex;

class SongStore {
public:
    explicit SongStore(std::filesystem::path root);
    ~SongStore();
    // A copy starts with an index of its own.
    SongStore(const SongStore& o);
    SongStore& operator=(const SongStore&) = delete;
    // A store moved keeps what it knows of its folders.
    SongStore(SongStore&& o) noexcept;
    SongStore& operator=(SongStore&& o) noexcept;
    const std::filesystem::path& Root() const { return root_; }

    std::filesystem::path LogDir() const;
    std::filesystem::path TextDir() const;
    // The song file of a name: the UTF-8 spelling when it is there, else an
    // entry whose name, decoded, matches ignoring ASCII case (another case,
    // CP932 bytes). Empty when the name is empty
    // after ToSafeFileName.
    // A name with a look-alike (〜 ～, ¥ ￥ ...) finds the song whose file
    // holds it in the same form (FindSong): otherForm is then set. This is
    // the one lookup of which stored song a name denotes: every operation
    // and question here goes through it.
    std::filesystem::path SongPath(std::u16string_view name, bool* otherForm = nullptr) const;
    // Where the file system cannot tell which song the name opens (EntryGiven):
    // every operation refuses it, changing nothing (NameUnclearText).
    bool Unclear(std::u16string_view name) const;
    // Empty where the name opens a folder the file system cannot tell.
    std::filesystem::path TextFolder(std::u16string_view name) const;
    // Where the song's file and folder go when written: the UTF-8 name.
    std::filesystem::path NewSongPath(std::u16string_view name) const;
    std::filesystem::path NewTextFolder(std::u16string_view name) const;

    // Makes "Text" and "log" when missing.
    bool EnsureFolders() const;
    bool SongExists(std::u16string_view name) const;
    bool TextFolderExists(std::u16string_view name) const;
    // A song of that name is in the store: its song file, in any letter
    // case. A Text folder alone is no song's.
    bool Taken(std::u16string_view name) const { return SongExists(name); }

    // The note text of the song, whole, with the final blank put back; empty
    // when the file or its Music is missing. file: the path the song was
    // listed from, when known. error: why the file could not be read.
    std::u16string LoadMusic(std::u16string_view name, const std::filesystem::path& file = {},
                             ReadError* error = nullptr) const;
    // The row the music box shows for the song file.
    SongRow ReadRow(std::u16string_view name) const;

    // Writes the song file (Icon, Kashu, From, Date, Jan, Body, Tenpo, Neiro,
    // Name, Music; other keys kept) and, for every family ticked in families
    // (index i = view index i + 2), "Text/<name>/<Type-X>.txt" and the macro
    // files "Mac<Type-X>.txt", "Mac<Type-X>2.txt" when the macros are not empty.
    // A file or folder whose name is not UTF-8 gets its UTF-8 name; a file or
    // folder that is a symbolic link is replaced, never written through. The
    // Text folder takes the song file's spelling. A song file that is there
    // but cannot be read is not replaced, and when the song file cannot be
    // written nothing else is made (why says the cause).
    SaveResult SaveSong(std::u16string_view name, std::u16string_view icon, const SongHeader& h,
                        std::u16string_view noteText, const std::array<bool, 39>& families,
                        const FamilyTextMaker& maker, const std::filesystem::path& file = {}) const;

    // Songs whose source keeps them until it is told they are stored (a
    // POP3 server deletes the mails taken only at QUIT) need not wait for
    // "log" to be synced after each one. While a DeferLogSync of this store
    // lives, a save still syncs its song file before the rename but leaves
    // the folder to the caller, who syncs LogDir() (SyncFolder) once, before
    // the source is told: a crash before that loses nothing the source does
    // not hold. Never for the user's own saves.
    class DeferLogSync {
    public:
        explicit DeferLogSync(const SongStore& s) : s_(s), was_(s.deferLogSync_) { s_.deferLogSync_ = true; }
        ~DeferLogSync() { s_.deferLogSync_ = was_; }
        DeferLogSync(const DeferLogSync&) = delete;
        DeferLogSync& operator=(const DeferLogSync&) = delete;

    private:
        const SongStore& s_;
        bool was_;
    };

    // Saves under the name of another song the user chose to replace
    // (otherFile: its file as listed, when known). The song file is written
    // anew, in the spelling of name, over the other's file: until the rename
    // the other song stays whole, and when the write fails it keeps its file,
    // its spelling and its key texts. Only then do the other's file in
    // another spelling and its key texts go (the chosen families' are made
    // again).
    SaveResult ReplaceSong(std::u16string_view name, std::u16string_view icon, const SongHeader& h,
                           std::u16string_view noteText, const std::array<bool, 39>& families,
                           const FamilyTextMaker& maker, const std::filesystem::path& otherFile = {}) const;

    // A new song: when the name is taken (in any letter case), asks "「name」が
    // 既に存在します。上書きしてよろしいですか？" first, naming the song as it is
    // listed (ListedName); Yes empties its Text
    // folder, gives file and folder the new spelling and rewrites the header
    // without a melody; the header is written first, so a write that fails
    // leaves that song as it was. Writes Icon "1", Name, Kashu, From, Date,
    // Jan, Body, Tenpo, Neiro. A name the file cannot hold is refused
    // before anything is asked or written.
    StoreOutcome AddSong(std::u16string_view name, const SongHeader& h, UserPrompt& prompt) const;

    // Retitles oldName to newName and writes Name, Kashu, Jan, Body, Tenpo,
    // Neiro. A name of another song (otherRowHasName, or its file exists) is
    // refused with "既に同じ曲名が存在します。"; a change of letter case only
    // renames the file and the folder. A name the song's file cannot hold is
    // refused before anything moves. A Text folder of the new name that no
    // song has goes. The retitle is marked (kRetitleMark) while it runs.
    StoreOutcome RetitleSong(std::u16string_view oldName, std::u16string_view newName, const SongHeader& h,
                             bool otherRowHasName, UserPrompt& prompt,
                             const std::filesystem::path& file = {}) const;

    // Deletes the song file, then the Text folder's files and the folder; a
    // link is removed, never what it points to. True when no song file of
    // that name is left (else nothing else went). The deletion is marked
    // (kDeleteMark) while it runs.
    bool DeleteSong(std::u16string_view name, const std::filesystem::path& file = {}) const;

    // Gives the song file and Text folder of a name in another letter case
    // (or a CP932 file name) the spelling of name, the file first. False
    // when the song file could not be moved (a folder that could not
    // follows it at the next start).
    bool Respell(std::u16string_view name) const;

    // At a start, before anything is saved: removes the temporary files that
    // a crash left in "log" (those written before startedNs, see
    // RemoveStaleTempFiles; a song file's only while that song's file is
    // there, or when it holds no melody), finishes the deletes and retitles that were cut short and
    // finds the saves that were. Reads the folder once (a song file left at
    // "<file>.move" has the store's index read too). Such a song file that
    // no mark names gets the name of the song it holds (its Name) where
    // that name is free on this file system and in the store, never over
    // an entry; each one left is named with a name it can be given by hand
    // that takes no other song's file.
    LogSweep SweepLog(std::int64_t startedNs) const;
    // Brings the key texts of a song whose save was cut short in line with
    // its song file (as a save would make them, for the families chosen now),
    // drops the file the save replaced once the song file is there, and
    // clears the mark. A move of the song file or its folder to another
    // spelling cut short between its two renames is finished first. True
    // when nothing is left to do; false too for a mark it does not act on.
    bool RepairKeyTexts(const std::filesystem::path& songFile, const std::array<bool, 39>& families,
                        const FamilyTextMaker& maker, std::int64_t startedNs) const;

    // The name the music box lists the song file of name under: the file's
    // name as read, or an old store's CP932 name where the file's own Name
    // says so (Cp932NameOf). Empty when no song file of that name is there.
    std::u16string ListedName(std::u16string_view name) const;
    // What name becomes in the song file a save under it writes: the file
    // of the song it denotes (SongPath), else a new one (CP932); a name
    // found in another form is that song's, in its form (SongNameIn).
    SongNameAnswer NameIn(std::u16string_view name) const;

    // The song file a name denotes (SongPath) is another name's that the
    // folder's file system gives it (exFAT: ａｂｃ opens ＡＢＣ.ini), not
    // the store's own reading (letter case, a look-alike's other form, an
    // early version's CP932 file named with the name's bytes).
    static bool FoldedHere(std::u16string_view name, const std::filesystem::path& file, bool otherForm);

    // Why the last AddSong or RetitleSong failed, for a message.
    const std::u16string& LastError() const { return lastError_; }

    // Song names of "log/*.ini" in directory order ("*.INI" too).
    std::vector<std::u16string> ListSongNames() const;
    // Rows for every song file, in directory order. The folder is listed and
    // each file's identity checked; only files that changed since the last
    // scan (kept in Fonel.idx beside the store) are read, and progress(i, n)
    // runs before row i for every hundredth file read (i = 0, 100, 200 ...
    // when every file is read). The names of "Text" are read at the same
    // time: later operations find a name in either folder without reading it
    // again while only this store changes it.
    std::vector<SongRow> ScanRows(const std::function<void(int, int)>& progress = {}) const;

    // How often a folder of the store was read whole (listing or index).
    int FolderReads() const;
    // How often the file system was asked about every entry of a folder,
    // for the one a name that no entry has opens (EntryGiven).
    int FolderAsks() const;
    // How many song files the last scan read (the rest came from Fonel.idx).
    int FilesRead() const;
    // The song files "log" holds that the last listing left out, their
    // names sorted: a name the name rule would change (a character a song
    // name cannot hold, or dots alone) is no song the store can open or save
    // under that name. They are left as they are.
    std::vector<std::u16string> UnlistedSongFiles() const;

private:
    struct Listing;
    // Lists "log" and fills the index of its names; rows come from cache
    // for the files it still holds (RowCache::Holds).
    Listing ListLog(const std::filesystem::path& logDir, const class RowCache* cache) const;
    void Indexed(Listing& l) const;
    static void FromCache(Listing& l, std::size_t i, const class RowCache& cache, std::size_t at);
    static void ReadListed(Listing& l, std::size_t i, const std::filesystem::path& logDir);
    // Finishes the delete or retitle a mark in "log" names and clears the
    // mark; a mark cut short while written names nothing and goes. False
    // when the operation could not be finished (tried again at the next
    // start), or when the mark is refused (named in out.refused).
    // leftMoving: a song file the operation's move left at "<file>.move".
    bool FinishMarked(const std::filesystem::path& mark, LogSweep& out,
                      std::vector<std::filesystem::path>& leftMoving) const;
    SaveResult Save(std::u16string_view name, std::u16string_view icon, const SongHeader& h,
                    std::u16string_view noteText, const std::array<bool, 39>& families,
                    const FamilyTextMaker& maker, const std::filesystem::path& listed, bool replacing) const;
    // Makes the key texts of the song file's song in its Text folder; false
    // when one could not be written (r says which and why).
    bool WriteKeyTexts(const std::filesystem::path& songPath, std::u16string_view noteText,
                       const std::array<bool, 39>& families, const FamilyTextMaker& maker,
                       SaveResult& r) const;
    // there: an entry of that name is in the folder (else the path is where
    // it would go). unsure: the file system answers the name for an entry
    // it cannot tell (there, and the path is the name's own).
    std::filesystem::path FindEntry(bool log, std::u16string_view base, std::u16string_view ext,
                                    bool* there = nullptr, bool* unsure = nullptr) const;
    std::filesystem::path Cp932Spelled(bool log, std::u16string_view name) const;
    // The song file a name denotes: its own spelling, another letter case,
    // an old store's CP932 name (FindEntry), else the song whose CP932 file
    // holds the name in the same form (otherForm); a UTF-8 file holds its
    // name as spelled. there: it is there (else the path is where the name's
    // own file would go).
    std::filesystem::path FindSong(std::u16string_view name, bool& there, bool* otherForm = nullptr,
                                   bool* unsure = nullptr) const;
    // unsure: the name opens a folder the file system cannot tell (there is
    // then false and the path empty).
    std::filesystem::path FindTextFolder(std::u16string_view name, bool& there, bool* unsure = nullptr) const;
    // Around an operation that changes entries of name: the index takes the
    // change without reading the folders again.
    void BeginChange() const;
    void Changed(std::u16string_view name) const;
    void EndChange() const;
    friend class ChangeScope;
    std::filesystem::path root_;
    std::unique_ptr<StoreIndex> index_;
    mutable std::u16string lastError_;
    mutable bool deferLogSync_ = false;
};

// "既に同じ曲名が存在します。"
inline constexpr std::u16string_view kMsgNameExists = u"既に同じ曲名が存在します。";
// The same, naming the song that has the name as it is listed (listed)
// where that is not the name as typed, and why: the folder's file system
// gives the name that song's file (folded, exFAT: ａ Ａ), else "「listed」と
// いう曲が既にあります。" (its file holds the name in another form, or an
// early version named its file with the name's bytes in CP932).
std::u16string NameTakenText(std::u16string_view name, std::u16string_view listed, bool folded = true);
// "曲を置いているフォルダは大文字と小文字を区別しないため、「name」は「listed」と
// 同じ名前になります。"
std::u16string SameNameHereText(std::u16string_view name, std::u16string_view listed);
// A name the folder's file system gives one of the songs there without it
// being told which: nothing is done under it.
std::u16string NameUnclearText(std::u16string_view name);

// "「name」を保存しますか？" (「編集中の曲」 for a song without a name)
std::u16string SaveQuestion(std::u16string_view name);
// "「name」が既に存在します。上書きしてよろしいですか？"
std::u16string OverwriteQuestion(std::u16string_view name);
// The same about listed, the song the name typed denotes, and why where the
// folder's file system folds the two alike (folded: SameNameHereText).
std::u16string OverwriteQuestion(std::u16string_view listed, std::u16string_view typed, bool folded);
// A song file an operation left as it is because it cannot be read:
// "ファイルを読み込めないため、何も変更していません（<why>）" and the file.
std::u16string NotChangedText(ReadError e, const std::filesystem::path& file);
// "「name」を開けませんでした：<why>"
std::u16string NotOpenedText(std::u16string_view name, ReadError e);

// The received-song name check: returns true when the song may be stored
// under name (no clash, or overwrite chosen) and false when it is discarded.
// ask() shows the rename dialog and returns 0 discard, 1 overwrite or 2 with
// the new name. Every name is given its final form (FinalSongName) before
// it is checked, and name comes back in it; an empty one is asked for.
struct MNameAnswer {
    int result = 0;
    std::u16string name;
};
bool CheckReceivedName(std::u16string& name, const std::function<bool(std::u16string_view)>& clashes,
                       const std::function<MNameAnswer(std::u16string_view)>& ask);

// Sorts rows by a column (0 the name, 1..7 the header values).
void SortRows(std::vector<SongRow>& rows, int column, bool descending);

}  // namespace fonel
