#pragma once
// The music box and the song flows: which song is current, the save
// question, new, retitle, save, save as, delete, received songs, songs from
// outside and the melodies a chord preview reads. The window forwards clicks
// here and shows what the host calls tell it; every decision is made here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPrompt.h"
#include "songstore/ChordScore.h"
#include "songstore/SongStore.h"

namespace fonel {

// The song-property dialog's fields as the flows read them.
struct SongFields {
    std::u16string Kashu, Jan, Body;
    int Program = -1;  // General MIDI program of the selected timbre; -1: none
};

// How the song-property dialog is shown by the toolbar.
enum class PropertyMode { New, Change, Save };

// The window's side of the music box.
class MusicBoxHost {
public:
    virtual ~MusicBoxHost() = default;

    // The list: rows in the order shown. A row read stays valid until the
    // list next changes.
    virtual int RowCount() const = 0;
    virtual const SongRow& Row(int i) const = 0;
    virtual bool IsSelected(int i) const = 0;
    // The selected rows in list order; a list that knows its selection
    // answers without asking every row.
    virtual std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int i = 0, n = RowCount(); i < n; ++i)
            if (IsSelected(i)) rows.push_back(i);
        return rows;
    }
    virtual int CurrentRow() const = 0;            // the list's selected item; -1 none
    virtual void SelectRow(int i, bool only) = 0;  // current item; only: the one selected
    virtual void ClearSelection() = 0;
    virtual int InsertRow(const SongRow& r) = 0;  // sorted in; returns its position
    virtual void SetRow(int i, const SongRow& r) = 0;
    virtual void RemoveRow(int i) = 0;
    virtual void SetRows(std::vector<SongRow> rows) = 0;  // all rows, sorted by name
    virtual void Progress(int /*i*/, int /*n*/) {}        // filling: every 100 rows; n < 0: done
    virtual void SetCurMusicItem(int /*i*/) {}            // the row made current last (-1 none)

    // The editor. NoteText is the user's own note text, also while a
    // family view plays what it reads back.
    virtual std::u16string NoteText() const = 0;
    virtual void SetNoteText(const std::u16string& text) = 0;
    virtual std::u16string MusicSaved() const = 0;  // gMusicSaved
    virtual void SetMusicSaved(const std::u16string& text) = 0;
    virtual void RefreshMusic() {}    // staff view from the note text
    virtual void RefreshKeyText() {}  // the shown family's key text
    virtual void FocusEditor() {}
    virtual bool Playing() const { return false; }

    // The song-name label lblM and the song-property dialog.
    virtual std::u16string SongName() const = 0;
    virtual void SetSongName(const std::u16string& name) = 0;
    virtual SongFields Fields() const = 0;
    virtual void FillFields(const SongRow& row) = 0;  // a song is opened
    virtual void RevertFields() = 0;                  // back to the current song
    // Shows the dialog modally; true when closed with OK (SongName() then
    // holds the confirmed name).
    virtual bool EditProperties(PropertyMode mode) = 0;
    // The received-song name dialog: 0 discard, 1 overwrite, 2 renamed.
    virtual MNameAnswer AskReceivedName(std::u16string_view /*name*/) { return {}; }
    // The same, told what the name meets: the song it would replace, as
    // listed (replaces, empty when none), and the characters of it that
    // the song's file cannot hold (unfit, empty when none). whyNot says
    // what refuses a name typed there, judged as it will be stored (its
    // characters, its length in its file's form); empty when it is taken.
    // refused: why the name cannot be stored at all (nothing to overwrite).
    struct ReceivedNameQuestion {
        std::u16string replaces, unfit;
        std::function<std::u16string(std::u16string_view)> whyNot;
        std::u16string refused;
    };
    virtual MNameAnswer AskReceivedName(std::u16string_view name, const ReceivedNameQuestion& /*q*/) {
        return AskReceivedName(name);
    }

    // Settings and the clock.
    virtual std::u16string UserName() const = 0;
    virtual std::u16string TempoText() const = 0;  // 60 / gTenpoUnit / 4
    virtual int SettingsProgram() const = 0;
    virtual void SetTempoText(const std::u16string& /*tempo*/) {}  // a received song's tempo
    virtual std::u16string Now() const = 0;                        // "yyyy/mm/dd hh:nn"
    virtual std::array<bool, 39> Families() const = 0;
    virtual void OpenFolder(const std::filesystem::path& /*folder*/) {}
    virtual void SetStatus(const std::u16string& /*text*/) {}
};

class MusicBox {
public:
    MusicBox(MusicBoxHost& host, SongStore store, UserPrompt& prompt)
        : host_(host), store_(std::move(store)), prompt_(prompt) {}

    const SongStore& Store() const { return store_; }
    int gNoSaveAsk = 0;  // 999: RowChange asks nothing when the row's song file exists

    // --- the current song ---
    // The song in the editor has changes no file holds: its note text
    // differs from what was last loaded or saved, or it keeps values of its
    // own that its file lost (PutBack). Every window asks this, not the text.
    bool Changed() const;
    // The editor back to the song as stored, changes discarded: the note
    // text last loaded or saved, and the values its row shows in place of
    // values of its own that no file holds.
    void Revert();
    // The values of the song in the editor as the song dialog's Cancel puts
    // them back: its own when no file holds them, else the list's current
    // row; none without one.
    std::optional<SongRow> SongValues() const;
    // The save question "「name」を保存しますか？" (Yes/No/Cancel), shown here only.
    PromptAnswer AskSaveQuestion();
    // Asks when the song is changed: Yes saves, No goes on, Cancel (or a
    // failed save) stays: false.
    bool OfferSave();
    // The header of the current song as the editor, the dialog and the
    // settings give it, or (row) as a received song's row gives it.
    SongHeader BuildHeader() const;
    SongHeader BuildHeader(const SongRow& row) const;

    bool RowChange(int row, bool keepText = false);
    // Why no song is current, when the song last asked for could not be
    // opened: "「name」を開けませんでした：<why>" and its file on the next
    // line. Empty when a song is current or none was refused.
    std::u16string NoSongCause() const;
    bool SaveM();
    bool SaveM(int row);
    // The characters of text (a value of the song-property dialog closed with
    // OK in mode, naming name) that the song file it goes into cannot hold:
    // the current song's own file for a change or a save under its name,
    // the file of the song a new one of that name replaces, else a new file
    // (CP932). Empty when it holds them all.
    std::u16string UnfitFor(PropertyMode mode, std::u16string_view name, std::u16string_view text) const;
    // What the name typed in the song-property dialog (closed with OK in
    // mode) becomes in the song file it goes into, chosen as for UnfitFor:
    // the name to store, or why it cannot be (SongNameIn).
    SongNameAnswer NameFor(PropertyMode mode, std::u16string_view name) const;

    // --- the list ---
    void LvwSet();  // fill from the store, load the first row
    // The same with the rows a scan of this store made ahead (on another
    // thread, while the window was being built): the store that scanned
    // comes along, with what it learnt of its folders.
    void LvwSet(SongStore scanned, std::vector<SongRow> rows);
    int FindRow(std::u16string_view name) const;  // the row of that song, letter case aside
    void Click();                                 // the last selected row becomes current
    bool KeyMoveAllowed();                        // Up/Down: offers to save first
    void Step(int dir);                           // lvw_Up / lvw_Down

    // --- store operations ---
    void AddM(bool keepText = false);
    // Retitles the song open in the editor to the name lblM holds now (the
    // dialog's); with no song open it says so and touches no file.
    void UpdM();
    void DelM();
    void ButtonClick(std::u16string_view key);  // "New" "Open" "Save" "Del" "Folder"

    // --- received songs ---
    // name comes back as the song is stored: a name that is only another
    // reading of a listed song's file name, overwritten, is that song's.
    bool ChkMusicName(std::u16string& name);
    const std::u16string& LastFailure() const { return lastFailure_; }
    // The editor as a store step of received songs finds it, and the same
    // put back when the step is taken back: the songs it stored are gone
    // from the store by then, and the list is read again. The song that
    // was open is open again from its file, wherever the take-back left it
    // (file: set to where it lies now), with the text the editor held; when
    // the file no longer holds the song it held (any of its stored values,
    // not only its melody), the song keeps its own values (row) and counts
    // as changed until saved.
    // A song that is no longer listed keeps its label and values, and
    // counts as changed. With none open, none is.
    struct OpenSong {
        std::u16string label, current, text, saved;
        std::filesystem::path file;        // the open song's file
        std::vector<std::u16string> held;  // the song that file held, key by key
        SongRow row;                       // the open song's row
    };
    OpenSong Opened() const;
    void PutBack(const OpenSong& was);
    bool AddMusicBoxItem(std::u16string name, const std::u16string& body, const std::u16string& kashu,
                         const std::u16string& jan, const std::u16string& from, const std::u16string& date,
                         const std::u16string& tempo, const std::u16string& neiro, int icon);

    // --- songs from outside ---
    // Imports the song file "log/<name>" (hand-over, command line). While a
    // song plays it waits for the stop (PlaybackStopped). Returns the song
    // name, or "" when nothing was imported.
    std::u16string ImportOutside(std::u16string_view fnlFile);
    // The command line: copied into log/ first; a file that cannot be read
    // is reported. Fills the list.
    void ImportCommandLine(const std::filesystem::path& path);
    void PlaybackStopped();
    const std::vector<std::u16string>& PendingImports() const { return pending_; }

    // --- chord preview ---
    // The parts of the selected rows (at most kMaxChordParts, asked beyond);
    // the current song is heard as it stands in the editor. readBack turns a
    // note text into what the shown family's key text gives back (with
    // countRepeats); null: the note text as it is.
    std::vector<ChordPart> ChordParts(
        const std::function<std::u16string(const std::u16string&, bool&)>& readBack);

private:
    // What storing a received song under name meets: the listed song it
    // would replace (empty: none), the name it is then stored under (that
    // song's when name is only another reading of its file name), and the
    // characters of that name the file cannot hold.
    // why: what refuses that name, as stored (its characters the file
    // cannot hold, its length), for a name typed in the dialog.
    // unclear: the file system cannot tell which song the name opens.
    struct ReceivedTarget {
        std::u16string replaces, stored, unfit, why, unclear;
    };
    // cut: a name received, cut when its file's form is too long; else a
    // name typed, judged whole.
    ReceivedTarget ReceivedTargetOf(std::u16string_view name, bool cut = true) const;
    // The song file a value of the song-property dialog goes into (UnfitFor).
    // title: the song in the editor when the dialog opened.
    IniFile FileFor(PropertyMode mode, std::u16string_view name, std::u16string_view title) const;
    SongNameAnswer NameFor(PropertyMode mode, std::u16string_view name, std::u16string_view title) const;
    // The listed name of the song other than title's (its file: file, or
    // found by title) that form, the form its file holds title in, names;
    // empty when none.
    std::u16string FormTakenBy(std::u16string_view title, std::u16string_view form,
                               const std::filesystem::path& file) const;
    // Renames the open song title to name, another spelling of it (letter
    // case, its file's form), as a save under that name does: the row, lblM
    // and the open song follow. False when it is not (said, under head when
    // the form is another song's).
    bool Respell(std::u16string_view head, const std::u16string& title, const std::u16string& name);
    // A save of the open song whose file holds its name only in another
    // form (an earlier version's "あ〜.ini" reading "あ～") renames it to
    // that form first. False when it cannot (said).
    bool TakeFileForm();
    // The song-property dialog, shown by the host; its name is then taken
    // as NameFor takes it.
    bool EditProperties(PropertyMode mode);
    // The row of the listed song that a name denotes (itself, another
    // letter case, another reading of its file name, another spelling of
    // its file's form: SongStore::SongPath); -1 none.
    int ListedRow(std::u16string_view name) const;
    // The row listed from the song file file (name: the name it was listed
    // under, looked at first); by name alone when file is empty; -1 none.
    int FileRow(const std::filesystem::path& file, std::u16string_view name) const;
    void LvwSet(std::vector<SongRow> rows);
    // The list's rows go through these, so the index of names stays the list's.
    int InsertRow(const SongRow& r);
    void RemoveRow(int i);
    void SetRow(int i, const SongRow& r);
    void SetRows(std::vector<SongRow> rows);
    void RemoveRowsNamed(std::u16string_view name);
    // Rows showing the name, letter case aside: counted when the index of
    // names says there may be any.
    int RowsNamed(std::u16string_view name) const;
    // At least as many as there are rows showing the name, letter case
    // aside (two names may share a hash): 0 means none does.
    int MayBeNamed(std::u16string_view name) const;
    // The index of names: the hashes of the rows' names, sorted; built again
    // when the list was changed behind the model's back. Hashes, not names:
    // filling the list with many songs makes no string per song.
    void IndexNames() const;
    void IndexName(std::u16string_view name, int delta) const;  // one row more (+1) or less (-1)
    mutable std::vector<std::uint64_t> names_;
    mutable int indexedRows_ = -1;
    bool LoadRow(int row, bool keepText, bool asked);
    void MakeCurrent(int row, bool keepText, bool asked);
    void ShowImported(const std::u16string& name);
    // Names the song files the last listing left out that were not named
    // yet: each once while the program runs.
    void TellUnlisted();
    std::set<std::u16string> toldUnlisted_;
    MusicBoxHost& host_;
    SongStore store_;
    UserPrompt& prompt_;
    std::vector<std::u16string> pending_;
    std::u16string lastFailure_;
    bool askedForMove_ = false;
    struct Refused {
        std::u16string name;
        std::filesystem::path file;
        ReadError error = ReadError::None;
    } refused_;                          // the song last refused at opening
    std::u16string current_;             // the song open in the editor; empty when none is
    std::filesystem::path currentFile_;  // and the file it was opened from
    // The values the editor keeps for the song in it that no file holds
    // (PutBack); none when its file holds them.
    std::optional<SongRow> own_;
    int CurrentSongRow() const;  // Up/Down asked already; the row change does not ask again
    // The row of the song open in the editor (the one made current last,
    // whatever lblM says while a dialog names a new one); -1 when none is.
    int OpenSongRow() const;
    // "<what>する曲が開かれていません。" and, when a song could not be
    // opened, why (NoSongCause).
    std::u16string NoSongToText(std::u16string_view what) const;
};

}  // namespace fonel
