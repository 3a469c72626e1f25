#include "songstore/MusicBox.h"

#include <algorithm>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <system_error>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/StoreMessages.h"
#include "songstore/OutsideSongs.h"
#include "songstore/StoreFiles.h"

namespace fonel {
namespace fs = std::filesystem;

namespace {

std::u16string Number(long v) { return FromUtf8(std::to_string(v)); }

// A hash of a name with its letter case aside (as EqualsNoCase compares).
std::uint64_t FoldedHash(std::u16string_view name) {
    std::uint64_t h = 1469598103934665603ull;
    for (char16_t c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

bool HasFile(const SongStore& store, const SongRow& r) {
    std::error_code ec;
    if (!r.File.empty() && fs::is_regular_file(r.File, ec)) return true;
    return store.SongExists(r.Name);
}

// The song a file holds, key by key, as a take-back writes it back: the
// icon, the header values, the melody and the name. A file without a Name
// gets its listed name there when written back, so that is what it holds.
// Empty when the file cannot be read.
std::vector<std::u16string> StoredSong(const fs::path& file, std::u16string_view listed) {
    IniFile f(file);
    if (file.empty() || !f.Load()) return {};
    std::vector<std::u16string> song;
    for (const char16_t* key :
         {u"Icon", u"Kashu", u"From", u"Date", u"Jan", u"Body", u"Tenpo", u"Neiro", u"Music"})
        song.push_back(f.Get(kSongSection, key));
    const std::u16string name = f.Get(kSongSection, u"Name");
    song.push_back(name.empty() ? std::u16string(listed) : name);
    return song;
}

}  // namespace

// ---------------------------------------------------------------- current song

bool MusicBox::Changed() const { return own_.has_value() || host_.NoteText() != host_.MusicSaved(); }

void MusicBox::Revert() {
    host_.SetNoteText(host_.MusicSaved());
    host_.RefreshMusic();
    if (!own_) return;
    own_.reset();
    if (const int row = OpenSongRow(); row >= 0) host_.FillFields(host_.Row(row));
}

std::optional<SongRow> MusicBox::SongValues() const {
    if (own_) return own_;
    const int row = host_.CurrentRow();
    if (row < 0) return std::nullopt;
    return host_.Row(row);
}

PromptAnswer MusicBox::AskSaveQuestion() {
    return prompt_.Ask(SaveQuestion(host_.SongName()), PromptButtons::YesNoCancel);
}

bool MusicBox::OfferSave() {
    if (!Changed()) return true;
    switch (AskSaveQuestion()) {
        case PromptAnswer::Yes: return SaveM();  // a failed save keeps the song
        case PromptAnswer::No: return true;
        default: return false;
    }
}

SongHeader MusicBox::BuildHeader() const {
    const SongFields f = host_.Fields();
    SongHeader h;
    h.Kashu = f.Kashu;
    h.From = host_.UserName();
    h.Date = host_.Now();
    h.Jan = f.Jan;
    h.Body = f.Body;
    h.Tenpo = host_.TempoText();
    h.Neiro = Number(f.Program >= 0 ? f.Program : host_.SettingsProgram());
    return OneLine(h);
}

SongHeader MusicBox::BuildHeader(const SongRow& row) const {
    SongHeader h = row.Header;
    long v = 0;
    h.Neiro = ParseNumber(row.Header.Neiro, v) ? Number(v) : Number(host_.SettingsProgram());
    return OneLine(h);
}

bool MusicBox::RowChange(int row, bool keepText) {
    // An answer given for an Up or Down counts for the row change it started only.
    const bool asked = askedForMove_;
    askedForMove_ = false;
    if (row < 0 || row >= host_.RowCount()) return false;
    // While a song plays the editor holds what is played, not the song.
    if (host_.Playing()) return false;
    if (host_.Row(row).Name == host_.SongName()) return true;
    return LoadRow(row, keepText, asked);
}

bool MusicBox::LoadRow(int row, bool keepText, bool asked) {
    const SongRow r = host_.Row(row);
    if (HasFile(store_, r)) {
        // Read first: a song that cannot be read never becomes current (as
        // an empty song a save would write over it), and nothing is asked.
        std::u16string music;
        if (!keepText) {
            ReadError error = ReadError::None;
            music = store_.LoadMusic(r.Name, r.File, &error);
            if (error != ReadError::None && error != ReadError::Missing) {
                refused_ = {r.Name, r.File.empty() ? store_.SongPath(r.Name) : r.File, error};
                prompt_.Inform(NotOpenedText(r.Name, error), PromptIcon::Warning);
                return false;
            }
        }
        if (!asked && gNoSaveAsk != 999 && !OfferSave()) return false;
        if (!keepText) host_.SetNoteText(music);
        host_.RefreshMusic();
    } else if (!keepText) {
        if (!asked && !OfferSave()) return false;
        host_.SetNoteText(u"");
    }
    host_.SetSongName(r.Name);
    current_ = r.Name;
    currentFile_ = r.File;
    own_.reset();
    refused_ = {};
    host_.FillFields(r);
    host_.SetMusicSaved(host_.NoteText());
    host_.RefreshKeyText();
    host_.SetCurMusicItem(row);
    return true;
}

std::u16string MusicBox::NoSongCause() const {
    if (refused_.name.empty() || !ToSafeFileName(host_.SongName()).empty()) return {};
    return NotOpenedText(refused_.name, refused_.error) + u"\n" + ShownPath(refused_.file);
}

IniFile MusicBox::FileFor(PropertyMode mode, std::u16string_view rawName, std::u16string_view title) const {
    const std::u16string name = ToSafeFileName(rawName);
    fs::path file;
    if (mode == PropertyMode::Change || (mode == PropertyMode::Save && EqualsNoCase(name, title)))
        file = !currentFile_.empty() && current_ == title ? currentFile_ : store_.SongPath(title);
    else if (mode == PropertyMode::New && store_.Taken(name))
        file = store_.SongPath(name);
    // A song that replaces another by saving, and a new song, are new files.
    IniFile f(file);
    if (!file.empty()) f.Load();
    return f;
}

std::u16string MusicBox::UnfitFor(PropertyMode mode, std::u16string_view rawName,
                                  std::u16string_view text) const {
    return FileFor(mode, rawName, host_.SongName()).Unfit(text);
}

SongNameAnswer MusicBox::NameFor(PropertyMode mode, std::u16string_view rawName) const {
    return NameFor(mode, rawName, host_.SongName());
}

SongNameAnswer MusicBox::NameFor(PropertyMode mode, std::u16string_view rawName,
                                 std::u16string_view title) const {
    const std::u16string name = SafeFileChars(rawName);
    // (A name given in another spelling of a song's form finds that song's
    // CP932 file: FileFor asks the store's one lookup.)
    const SongNameAnswer a = SongNameIn(name, FileFor(mode, name, title));
    if (a.name == name) return a;
    // Taken in a new file's form, the name may be a song's of its own (a
    // UTF-8 file that holds that form as spelled).
    SongNameAnswer b = SongNameIn(a.name, FileFor(mode, a.name, title));
    b.turned = a.turned;
    return b;
}

bool MusicBox::EditProperties(PropertyMode mode) {
    const std::u16string title = host_.SongName();
    if (!host_.EditProperties(mode)) return false;
    // The name confirmed, in the form its song file reads back, whatever
    // the dialog made of it.
    host_.SetSongName(NameFor(mode, host_.SongName(), title).name);
    return true;
}

namespace {

std::u16string SaveFailedText(std::u16string_view name, const SaveResult& r) {
    std::u16string msg = u"「" + ShownName(name) + u"」を保存できませんでした。";
    if (!r.why.empty()) msg += u"\n" + r.why;
    for (const auto& p : r.failed) msg += u"\n" + ShownPath(p);
    return msg;
}

std::u16string FailedText(std::u16string_view head, std::u16string_view why) {
    return std::u16string(head) + (why.empty() ? u"" : u"\n" + std::u16string(why));
}

// A song's name its file holds only in a form that is another song's name:
// what was not done, why, and how to go on. The other song is named as
// listed (other); the three names tell their look-alikes apart.
std::u16string FormTakenText(std::u16string_view head, std::u16string_view title, std::u16string_view form,
                             std::u16string_view other) {
    const std::vector<std::u16string> shown = ShownApart({title, form, other});
    return std::u16string(head) + u"\n「" + shown[0] + u"」は、曲のファイルには「" + shown[1] +
           u"」として保存されます。「" + shown[2] + u"」という別の曲が既にあります。\n" +
           std::u16string(kNameWayForward);
}

}  // namespace

// Writes the current song with the given icon and header; reports a failure.
// replaced: the song of that name the user chose to replace (its file when
// listed), written over instead of updated.
static SaveResult WriteCurrent(MusicBoxHost& host, const SongStore& store, UserPrompt& prompt, int row,
                               std::u16string_view icon, const SongHeader& h, std::u16string_view noSongCause,
                               const std::optional<fs::path>& replaced = std::nullopt) {
    const std::u16string name = host.SongName();
    if (ToSafeFileName(name).empty()) {
        // No song is current: when one could not be opened, that is why.
        prompt.Inform(u"曲名は必ず入力して下さい。" +
                          (noSongCause.empty() ? std::u16string() : u"\n" + std::u16string(noSongCause)),
                      PromptIcon::Warning);
        return {};
    }
    const std::u16string note = host.NoteText();
    SongRow listed;
    if (row >= 0) listed = host.Row(row);
    const bool ownRow = row >= 0 && EqualsNoCase(listed.Name, name);
    const SaveResult r =
        replaced
            ? store.ReplaceSong(name, icon, h, note, host.Families(), DefaultFamilyTextMaker(), *replaced)
            : store.SaveSong(name, icon, h, note, host.Families(), DefaultFamilyTextMaker(),
                             ownRow ? listed.File : fs::path());
    if (r.songWritten) {
        host.SetMusicSaved(note);
        if (ownRow && listed.File != r.file) {
            listed.File = r.file;  // a CP932 name became a UTF-8 one
            host.SetRow(row, listed);
        }
    }
    host.RefreshKeyText();
    if (!r.ok()) {
        host.SetStatus(u"「" + ShownName(name) + u"」を保存できませんでした。");
        // Only another name stores the song then: the message says how to
        // give it one.
        prompt.Inform(
            SaveFailedText(name, r) + (r.nameRefused ? u"\n" + std::u16string(kNameWayForward) : u""),
            PromptIcon::Critical);
    }
    return r;
}

int MusicBox::OpenSongRow() const {
    if (current_.empty()) return -1;
    // The row the song was opened from, when two rows show one name.
    if (!currentFile_.empty()) {
        const int cur = host_.CurrentRow();
        if (cur >= 0 && host_.Row(cur).Name == current_ && host_.Row(cur).File == currentFile_) return cur;
        for (int i = 0, n = host_.RowCount(); i < n; ++i) {
            const SongRow& r = host_.Row(i);
            if (r.Name == current_ && r.File == currentFile_) return i;
        }
    }
    const int row = FindRow(current_);
    return row >= 0 && host_.Row(row).Name == current_ ? row : -1;
}

std::u16string MusicBox::NoSongToText(std::u16string_view what) const {
    std::u16string text = std::u16string(what) + u"する曲が開かれていません。";
    const std::u16string cause = NoSongCause();
    return cause.empty() ? text : text + u"\n" + cause;
}

int MusicBox::CurrentSongRow() const {
    // The row the song was opened from, when two rows show one name.
    const std::u16string name = host_.SongName();
    if (name == current_ && !currentFile_.empty()) {
        const int cur = host_.CurrentRow();
        if (cur >= 0) {
            const SongRow& r = host_.Row(cur);
            if (r.Name == name && r.File == currentFile_) return cur;
        }
        for (int i = 0, n = host_.RowCount(); i < n; ++i) {
            const SongRow& r = host_.Row(i);
            if (r.Name == name && r.File == currentFile_) return i;
        }
    }
    return FindRow(name);
}

std::u16string MusicBox::FormTakenBy(std::u16string_view title, std::u16string_view form,
                                     const fs::path& file) const {
    if (!store_.SongExists(form)) return {};
    const fs::path other = store_.SongPath(form);
    const fs::path own = file.empty() ? store_.SongPath(title) : file;
    if (other == own) return {};  // both as listed
    return store_.ListedName(form);
}

bool MusicBox::Respell(std::u16string_view head, const std::u16string& title, const std::u16string& name) {
    const int row = OpenSongRow() >= 0 ? OpenSongRow() : FindRow(title);
    const SongRow old = row >= 0 ? host_.Row(row) : SongRow{};
    if (const std::u16string other = EqualsNoCase(title, name) ? u"" : FormTakenBy(title, name, old.File);
        !other.empty()) {
        prompt_.Inform(FormTakenText(head, title, name, other), PromptIcon::Warning);
        return false;
    }
    if (const StoreOutcome out = store_.RetitleSong(title, name, BuildHeader(), false, prompt_, old.File);
        out != StoreOutcome::Done) {
        if (out == StoreOutcome::Failed)
            prompt_.Inform(
                FailedText(u"「" + ShownName(name) + u"」に変更できませんでした。", store_.LastError()),
                PromptIcon::Critical);
        return false;
    }
    SongRow r = old;
    r.Name = name;
    r.File = store_.SongPath(name);
    if (row >= 0) SetRow(row, r);
    host_.SetSongName(name);
    current_ = name;
    currentFile_ = r.File;
    return true;
}

bool MusicBox::TakeFileForm() {
    const std::u16string title = host_.SongName();
    if (title.empty() || title != current_) return true;
    // Only a song whose own file holds its name in another form (an earlier
    // version's "あ〜.ini" reading "あ～") is renamed; a save says why any
    // other name cannot be stored.
    const int row = OpenSongRow();
    const fs::path file =
        row >= 0 && !host_.Row(row).File.empty() ? host_.Row(row).File : store_.SongPath(title);
    IniFile f(file);
    if (!f.Load()) return true;
    const SongNameAnswer a = SongNameIn(title, f);
    if (a.turned.empty() || !a.unfit.empty() || a.name == title) return true;
    if (a.tooLong) {
        prompt_.Inform(u"「" + ShownName(title) + u"」を保存できませんでした。\n" + a.Why() + u"\n" +
                           std::u16string(kNameWayForward),
                       PromptIcon::Warning);
        return false;
    }
    return Respell(u"「" + ShownName(title) + u"」を保存できませんでした。", title, a.name);
}

bool MusicBox::SaveM() {
    if (!TakeFileForm()) return false;
    const int row = CurrentSongRow();
    const SaveResult r = WriteCurrent(host_, store_, prompt_, row, u"1", BuildHeader(), NoSongCause());
    if (row >= 0 && host_.Row(row).Name == current_) currentFile_ = host_.Row(row).File;
    if (own_ && r.songWritten) {
        // The song's own values are in its file now; its row, which showed
        // what the file held before, shows them too.
        own_.reset();
        if (row >= 0) SetRow(row, store_.ReadRow(host_.Row(row).Name));
    }
    return r.ok();
}

bool MusicBox::SaveM(int from) {
    if (from < 0 || from >= host_.RowCount()) return SaveM();
    const SongRow r = host_.Row(from);
    if (!TakeFileForm()) return false;
    const int row = CurrentSongRow();
    const bool ok =
        WriteCurrent(host_, store_, prompt_, row, Number(r.Icon), BuildHeader(r), NoSongCause()).ok();
    if (row >= 0 && host_.Row(row).Name == current_) currentFile_ = host_.Row(row).File;
    return ok;
}

// ---------------------------------------------------------------- the list

void MusicBox::LvwSet() {
    LvwSet(store_.ScanRows([this](int i, int n) { host_.Progress(i, n); }));
}

void MusicBox::LvwSet(SongStore scanned, std::vector<SongRow> rows) {
    if (scanned.Root() == store_.Root()) store_ = std::move(scanned);
    LvwSet(std::move(rows));
}

void MusicBox::LvwSet(std::vector<SongRow> rows) {
    SortRows(rows, 0, false);
    SetRows(std::move(rows));
#ifdef __GLIBC__
    // What the listing of a large store needed for a moment goes back to
    // the system.
    malloc_trim(0);
#endif
    host_.SetCurMusicItem(-1);
    if (host_.RowCount() > 0) {
        host_.SelectRow(0, true);
        RowChange(0);
    }
    host_.Progress(0, -1);
    TellUnlisted();
}

void MusicBox::TellUnlisted() {
    std::vector<std::u16string> fresh;
    for (std::u16string& f : store_.UnlistedSongFiles())
        if (!toldUnlisted_.count(f)) fresh.push_back(std::move(f));
    if (fresh.empty()) return;
    toldUnlisted_.insert(fresh.begin(), fresh.end());
    prompt_.Inform(UnlistedSongFilesText(fresh), PromptIcon::Warning);
}

void MusicBox::IndexNames() const {
    const int n = host_.RowCount();
    if (indexedRows_ == n) return;
    names_.clear();
    names_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) names_.push_back(FoldedHash(host_.Row(i).Name));
    std::sort(names_.begin(), names_.end());
    indexedRows_ = n;
}

void MusicBox::IndexName(std::u16string_view name, int delta) const {
    const std::uint64_t h = FoldedHash(name);
    const auto at = std::lower_bound(names_.begin(), names_.end(), h);
    if (delta > 0)
        names_.insert(at, h);
    else if (at != names_.end() && *at == h)
        names_.erase(at);
    indexedRows_ += delta;
}

int MusicBox::MayBeNamed(std::u16string_view name) const {
    IndexNames();
    const auto [from, to] = std::equal_range(names_.begin(), names_.end(), FoldedHash(name));
    return static_cast<int>(to - from);
}

int MusicBox::RowsNamed(std::u16string_view name) const {
    if (MayBeNamed(name) == 0) return 0;
    int n = 0;
    for (int i = 0, rows = host_.RowCount(); i < rows; ++i) n += EqualsNoCase(host_.Row(i).Name, name);
    return n;
}

int MusicBox::InsertRow(const SongRow& r) {
    IndexNames();
    const int row = host_.InsertRow(r);
    IndexName(r.Name, 1);
    return row;
}

void MusicBox::RemoveRow(int i) {
    if (i < 0 || i >= host_.RowCount()) return;
    IndexNames();
    const std::u16string name = host_.Row(i).Name;
    host_.RemoveRow(i);
    IndexName(name, -1);
}

void MusicBox::SetRow(int i, const SongRow& r) {
    if (i < 0 || i >= host_.RowCount()) return;
    IndexNames();
    const std::u16string name = host_.Row(i).Name;
    host_.SetRow(i, r);
    IndexName(name, -1);
    IndexName(r.Name, 1);
}

void MusicBox::SetRows(std::vector<SongRow> rows) {
    names_.clear();
    names_.reserve(rows.size());
    for (const SongRow& r : rows) names_.push_back(FoldedHash(r.Name));
    std::sort(names_.begin(), names_.end());
    indexedRows_ = static_cast<int>(rows.size());
    host_.SetRows(std::move(rows));
}

void MusicBox::RemoveRowsNamed(std::u16string_view name) {
    if (MayBeNamed(name) == 0) return;
    for (int i = host_.RowCount() - 1; i >= 0; --i)
        if (EqualsNoCase(host_.Row(i).Name, name)) RemoveRow(i);
}

int MusicBox::FindRow(std::u16string_view name) const {
    // Most names asked for are not listed (a new song) or are the selected row.
    const int named = MayBeNamed(name);
    if (named == 0) return -1;
    const int cur = host_.CurrentRow();
    if (named == 1 && cur >= 0 && EqualsNoCase(host_.Row(cur).Name, name)) return cur;
    int folded = -1;
    for (int i = 0, n = host_.RowCount(); i < n; ++i) {
        const std::u16string& t = host_.Row(i).Name;
        if (t == name) return i;
        if (folded < 0 && EqualsNoCase(t, name)) folded = i;
    }
    return folded;
}

void MusicBox::Click() {
    const std::vector<int> selected = host_.SelectedRows();
    const int clicked = selected.empty() ? -1 : selected.back();
    if (clicked >= 0 && !RowChange(clicked)) {
        const int back = FindRow(host_.SongName());
        if (back >= 0) host_.SelectRow(back, true);
    }
    host_.FocusEditor();
}

bool MusicBox::KeyMoveAllowed() {
    askedForMove_ = false;
    if (host_.Playing()) return false;
    if (!Changed()) return true;
    switch (AskSaveQuestion()) {
        case PromptAnswer::Yes: return SaveM();
        case PromptAnswer::No: askedForMove_ = true; return true;
        default: return false;
    }
}

void MusicBox::Step(int dir) {
    const int cur = host_.CurrentRow();
    if (cur < 0) return;
    const int next = cur + dir;
    if (next < 0 || next >= host_.RowCount()) return;
    host_.SelectRow(next, true);
    if (!RowChange(next)) host_.SelectRow(cur, true);
}

// ---------------------------------------------------------------- store operations

int MusicBox::ListedRow(std::u16string_view name) const {
    const int row = FindRow(name);
    if (row >= 0) return row;
    const std::u16string listed = store_.ListedName(name);
    return listed.empty() ? -1 : FindRow(listed);
}

void MusicBox::AddM(bool keepText) {
    const std::u16string name = ToSafeFileName(host_.SongName());
    // The song a new one of that name replaces, as listed.
    const std::u16string goes = store_.ListedName(name);
    const SongHeader h = BuildHeader();
    const StoreOutcome out = store_.AddSong(name, h, prompt_);
    if (out != StoreOutcome::Done) {
        if (out == StoreOutcome::Failed)
            prompt_.Inform(
                FailedText(u"「" + ShownName(name) + u"」を保存できませんでした。", store_.LastError()),
                PromptIcon::Critical);
        // The open song stays current: name and fields come back from it
        // (none when no song is open: the selected row may be one that
        // could not be opened).
        host_.SetSongName(current_);
        host_.RevertFields();
        return;
    }
    // The song of that name, in whatever letter case or reading, is
    // replaced by the new row.
    RemoveRowsNamed(name);
    if (!goes.empty()) RemoveRowsNamed(goes);
    host_.ClearSelection();
    host_.FocusEditor();
    SongRow r;
    r.Name = name;
    r.File = store_.NewSongPath(name);
    r.Header = h;
    const int row = InsertRow(r);
    host_.SelectRow(row, true);
    host_.SetSongName(u"");
    current_.clear();
    own_.reset();
    if (!keepText) {
        host_.SetNoteText(u"");
        host_.SetMusicSaved(u"");
        RowChange(row);
    } else {
        host_.SetMusicSaved(host_.NoteText());
        RowChange(row, true);
    }
    host_.RefreshKeyText();
}

void MusicBox::UpdM() {
    // The song open in the editor is the one the dialog named, whichever
    // row the list has as its current one; with none open no file is touched.
    const int sel = OpenSongRow();
    if (sel < 0) {
        host_.SetSongName(current_);
        host_.RevertFields();
        prompt_.Inform(NoSongToText(u"変更"), PromptIcon::Warning);
        return;
    }
    const SongRow old = host_.Row(sel);
    const std::u16string newName = ToSafeFileName(host_.SongName());
    // The song's own name, in the form its file holds it, may be another
    // song's (an earlier version stored both 「あ〜」 and 「あ～」): said as it is.
    if (newName != old.Name && !EqualsNoCase(newName, old.Name)) {
        IniFile f(old.File.empty() ? store_.SongPath(old.Name) : old.File);
        const std::u16string other = f.Load() && SongNameIn(old.Name, f).name == newName
                                         ? FormTakenBy(old.Name, newName, old.File)
                                         : std::u16string();
        if (!other.empty()) {
            prompt_.Inform(FormTakenText(u"「" + ShownName(old.Name) + u"」の曲名を変更できませんでした。",
                                         old.Name, newName, other),
                           PromptIcon::Warning);
            host_.SetSongName(old.Name);
            host_.RevertFields();
            return;
        }
    }
    const bool otherRow = RowsNamed(newName) > (EqualsNoCase(old.Name, newName) ? 1 : 0);
    const SongHeader h = BuildHeader();
    const StoreOutcome out = store_.RetitleSong(old.Name, newName, h, otherRow, prompt_, old.File);
    if (out != StoreOutcome::Done) {
        if (out == StoreOutcome::Failed)
            prompt_.Inform(
                FailedText(u"「" + ShownName(newName) + u"」に変更できませんでした。", store_.LastError()),
                PromptIcon::Critical);
        host_.SetSongName(old.Name);
        host_.RevertFields();
        return;
    }
    SongRow r = old;
    r.Name = newName;
    r.File = store_.SongPath(newName);
    r.Header.Kashu = h.Kashu;
    r.Header.Jan = h.Jan;
    r.Header.Body = h.Body;
    r.Header.Tenpo = h.Tenpo;
    r.Header.Neiro = h.Neiro;
    SetRow(sel, r);
    host_.SetSongName(newName);
    current_ = newName;
    currentFile_ = r.File;
    own_.reset();  // the values are the file's now
}

void MusicBox::DelM() {
    const std::u16string name = host_.SongName();
    if (ToSafeFileName(name).empty()) return;
    // The deleted song's row: by its name, else the first selected row.
    int row = FindRow(name);
    if (row < 0) {
        const std::vector<int> selected = host_.SelectedRows();
        if (!selected.empty()) row = selected.front();
    }
    const bool own = row >= 0 && EqualsNoCase(host_.Row(row).Name, name);
    if (!store_.DeleteSong(name, own ? host_.Row(row).File : fs::path())) {
        prompt_.Inform(u"「" + ShownName(name) + u"」を削除できませんでした。", PromptIcon::Critical);
        return;
    }
    int p = row >= 0 ? row : host_.RowCount();
    if (row >= 0) RemoveRow(row);
    host_.SetCurMusicItem(-1);
    // The deleted song is not offered for saving: that would bring it back.
    host_.SetMusicSaved(host_.NoteText());
    host_.SetSongName(u"");
    current_.clear();
    own_.reset();
    const int n = host_.RowCount();
    if (n == 0) return;
    if (p >= n) p = n - 1;
    host_.SelectRow(p, true);
    RowChange(p);
}

void MusicBox::ButtonClick(std::u16string_view key) {
    if (host_.Playing()) return;
    const std::u16string title = host_.SongName();
    if (key == u"New") {
        if (!OfferSave()) return;
        if (EditProperties(PropertyMode::New)) AddM();
    } else if (key == u"Open") {
        if (host_.RowCount() == 0) return;
        if (EditProperties(PropertyMode::Change)) UpdM();
    } else if (key == u"Save") {
        if (!EditProperties(PropertyMode::Save)) return;
        const std::u16string name = ToSafeFileName(host_.SongName());
        // The same song in other letters, or in the form its file reads
        // back (a name an earlier version stored as "あ〜"): renamed, then
        // saved.
        const bool sameSong = EqualsNoCase(name, title) ||
                              (!title.empty() && NameFor(PropertyMode::Save, title, title).name == name);
        if (name != title && sameSong) {
            if (!Respell(u"「" + ShownName(title) + u"」を保存できませんでした。", title, name)) {
                host_.SetSongName(title);
                host_.RevertFields();
                return;
            }
        } else if (name != title) {
            // Saving under another song's name replaces that song, after
            // asking; a name it cannot be written under is refused first.
            std::u16string why = NameUnfitText(IniFile(), name);
            if (why.empty() && store_.Unclear(name)) why = NameUnclearText(name);
            if (!why.empty()) {
                prompt_.Inform(SaveFailedText(name, {false, {}, {}, why}), PromptIcon::Critical);
                host_.SetSongName(title);
                host_.RevertFields();
                return;
            }
            const int other = ListedRow(name);
            std::optional<fs::path> replaced;
            std::u16string goes;
            if (other >= 0 || store_.Taken(name)) {
                // The question names the song that goes, as the list shows
                // it, and why when that is not the name typed.
                bool lookAlike = false;
                const fs::path file = store_.SongPath(name, &lookAlike);
                goes = other >= 0 ? host_.Row(other).Name : store_.ListedName(name);
                if (prompt_.Ask(OverwriteQuestion(goes, name, SongStore::FoldedHere(name, file, lookAlike)),
                                PromptButtons::YesNo) != PromptAnswer::Yes) {
                    host_.SetSongName(title);
                    host_.RevertFields();
                    return;
                }
                replaced = other >= 0 ? host_.Row(other).File : fs::path();
            }
            host_.SetSongName(name);
            // The song file is written first, over the other song's; only
            // then does that song's row go. A save that fails leaves the
            // other song as it was and lists nothing new, and the melody
            // stays, unsaved, with the song it came from.
            if (!WriteCurrent(host_, store_, prompt_, -1, u"1", BuildHeader(), NoSongCause(), replaced)
                     .ok()) {
                host_.SetSongName(title);
                host_.RevertFields();
                return;
            }
            RemoveRowsNamed(name);
            if (!goes.empty()) RemoveRowsNamed(goes);
            const int row = InsertRow(store_.ReadRow(name));  // the row shows what was saved
            host_.SelectRow(row, true);
            RowChange(row);
            // lblM named the row already, so the row change found it open.
            current_ = name;
            currentFile_ = host_.Row(row).File;
            own_.reset();
            host_.SetCurMusicItem(row);
            host_.RefreshKeyText();
            return;
        }
        if (SaveM()) {
            // The row shows what was saved.
            const int row = FindRow(host_.SongName());
            if (row >= 0) {
                SongRow saved = store_.ReadRow(host_.Row(row).Name);
                SetRow(row, saved);
            }
        }
    } else if (key == u"Del") {
        if (ToSafeFileName(title).empty()) {
            prompt_.Inform(NoSongToText(u"削除"), PromptIcon::Warning);
            return;
        }
        if (prompt_.Ask(u"「" + ShownName(title) + u"」を削除してよろしいですか？", PromptButtons::YesNo) !=
            PromptAnswer::Yes)
            return;
        DelM();
    } else if (key == u"Folder") {
        fs::path target = store_.TextDir();
        if (!title.empty()) {
            const fs::path folder = store_.TextFolder(title);
            std::error_code ec;
            bool hasFile = false;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !hasFile; it.increment(ec))
                hasFile = it->is_regular_file(ec);
            if (hasFile) target = folder;
        }
        host_.OpenFolder(target);
    }
}

// ---------------------------------------------------------------- received songs

MusicBox::ReceivedTarget MusicBox::ReceivedTargetOf(std::u16string_view given, bool cut) const {
    ReceivedTarget t;
    // In the form its file reads back (〜 as ～ in CP932), so that the
    // received song is listed as its file names it; a name received is cut
    // again when that form is longer (¢ as ￠), so that the name checked is
    // the one stored; a name typed is judged whole.
    const SongNameAnswer in = store_.NameIn(given);
    const std::u16string name = in.tooLong && cut ? FinalSongName(in.name) : in.name;
    if (store_.Unclear(name)) {
        t.stored = name;
        t.why = t.unclear = NameUnclearText(name);
        return t;
    }
    const int row = ListedRow(name);
    if (row >= 0)
        t.replaces = host_.Row(row).Name;
    else if (store_.SongExists(name))
        t.replaces = store_.ListedName(name);
    // Another letter case is the received spelling, and so is another
    // spelling of the listed song's name in its file's form (〜 for ～);
    // another reading of the file name is the listed song.
    const std::u16string replacedAs = t.replaces.empty() ? t.replaces : store_.NameIn(t.replaces).name;
    t.stored = !t.replaces.empty() && !EqualsNoCase(replacedAs, name) ? replacedAs : name;
    const SongNameAnswer stored = store_.NameIn(t.stored);
    t.unfit = stored.unfit;
    t.why = !cut && in.tooLong ? in.Why() : stored.Why();
    return t;
}

bool MusicBox::ChkMusicName(std::u16string& name) {
    // The dialog judges a name typed there as it will be stored.
    const auto whyNot = [this](std::u16string_view typed) {
        const std::u16string n = TrimBlanks(SafeFileChars(typed));
        return n.empty() ? n : ReceivedTargetOf(n, false).why;
    };
    const bool ok = CheckReceivedName(
        name,
        [this](std::u16string_view s) {
            const ReceivedTarget t = ReceivedTargetOf(s);
            return !t.replaces.empty() || !t.unfit.empty() || !t.unclear.empty();
        },
        [&](std::u16string_view s) {
            const ReceivedTarget t = ReceivedTargetOf(s);
            return host_.AskReceivedName(s, {t.replaces, t.unfit, whyNot, t.unclear});
        });
    if (ok) name = ReceivedTargetOf(name).stored;
    return ok;
}

bool MusicBox::AddMusicBoxItem(std::u16string name, const std::u16string& body, const std::u16string& kashu,
                               const std::u16string& jan, const std::u16string& from,
                               const std::u16string& date, const std::u16string& tempo,
                               const std::u16string& neiro, int icon) {
    lastFailure_.clear();
    name = ToSafeFileName(name);
    // The melody stands in the editor; it goes back to the current song when
    // the received one is not stored.
    const auto notStored = [this](std::u16string why) {
        lastFailure_ = std::move(why);
        host_.SetNoteText(host_.MusicSaved());
        host_.RefreshMusic();
        host_.RefreshKeyText();
        return false;
    };
    if (name.empty()) return notStored(u"曲名がありません");
    SongRow r;
    r.Name = name;
    r.Icon = icon;
    r.Header = OneLine(SongHeader{kashu, from, date, jan, body, tempo, neiro});
    const SongHeader written = BuildHeader(r);
    // The song file is written first: the list and the current song change
    // only once it is on disk, and a song it replaces stays as it was when
    // the write fails. One that cannot be read is left as it is.
    ReadError unread = ReadError::None;
    store_.LoadMusic(name, {}, &unread);
    if (unread != ReadError::None && unread != ReadError::Missing) {
        const SaveResult refused{false, {}, {}, NotReplacedText(unread)};
        prompt_.Inform(SaveFailedText(name, refused), PromptIcon::Critical);
        return notStored(refused.why);
    }
    // The song of that name, in whatever spelling, is replaced by the new row.
    const std::u16string goes = store_.ListedName(name);
    const SaveResult saved = store_.SaveSong(name, Number(icon), written, host_.NoteText(), host_.Families(),
                                             DefaultFamilyTextMaker());
    if (!saved.ok()) {
        host_.SetStatus(u"「" + ShownName(name) + u"」を保存できませんでした。");
        prompt_.Inform(SaveFailedText(name, saved), PromptIcon::Critical);
    }
    if (!saved.songWritten) return notStored(saved.why.empty() ? u"保存できませんでした" : saved.why);
    // Once it is stored, the song gives its file and folder the received
    // spelling (a song that stays in its old one is stored all the same).
    r.File = store_.Respell(name) ? store_.SongPath(name) : saved.file;

    // One row per song: the song of that name, in any letter case or form, is replaced.
    r.Header = written;
    RemoveRowsNamed(name);
    if (!goes.empty()) RemoveRowsNamed(goes);
    const int row = InsertRow(r);
    host_.ClearSelection();
    host_.SelectRow(row, true);
    host_.SetSongName(name);
    current_ = name;
    currentFile_ = r.File;
    own_.reset();
    host_.FillFields(r);
    host_.SetTempoText(tempo);
    // The editor shows the song as stored.
    host_.SetNoteText(store_.LoadMusic(name, r.File));
    host_.SetMusicSaved(host_.NoteText());
    host_.RefreshMusic();
    host_.RefreshKeyText();
    host_.SetCurMusicItem(row);
    return true;
}

MusicBox::OpenSong MusicBox::Opened() const {
    OpenSong o{host_.SongName(), current_, host_.NoteText(), host_.MusicSaved(), {}, {}, {}};
    if (current_.empty()) return o;
    if (const int row = OpenSongRow(); row >= 0) o.row = host_.Row(row);
    o.file = !currentFile_.empty() ? currentFile_ : store_.SongPath(current_);
    o.held = StoredSong(o.file, current_);
    return o;
}

int MusicBox::FileRow(const fs::path& file, std::u16string_view name) const {
    const int named = FindRow(name);
    if (file.empty()) return named;
    const auto fileOf = [this](const SongRow& r) {
        return r.File.empty() ? store_.SongPath(r.Name) : r.File;
    };
    if (named >= 0 && fileOf(host_.Row(named)) == file) return named;
    for (int i = 0, n = host_.RowCount(); i < n; ++i)
        if (fileOf(host_.Row(i)) == file) return i;
    return -1;
}

void MusicBox::PutBack(const OpenSong& was) {
    std::vector<SongRow> rows = store_.ScanRows([this](int i, int n) { host_.Progress(i, n); });
    SortRows(rows, 0, false);
    SetRows(std::move(rows));
    host_.Progress(0, -1);
    host_.SetCurMusicItem(-1);
    host_.ClearSelection();
    current_.clear();
    currentFile_.clear();
    own_.reset();
    // By its file: a song put back in its file's form is listed under
    // another name than the label showed ("あ〜" comes back as あ～).
    const int row = was.current.empty() ? -1 : FileRow(was.file, was.current);
    // Opened again from its file without a question: the editor's text is
    // put back below.
    if (row >= 0) host_.SelectRow(row, true);
    if (row >= 0 && LoadRow(row, false, true)) {
        // Saved is what the file holds: as before the read when it holds
        // the whole song again (a part of the read may hold its melody
        // alone), else (the read's song, not taken back) the editor's text
        // and values are a change to it.
        const SongRow& r = host_.Row(row);
        if (StoredSong(r.File.empty() ? store_.SongPath(r.Name) : r.File, r.Name) == was.held) {
            host_.SetMusicSaved(was.saved);
        } else {
            // The song's own values go with its melody: a save writes them
            // again, not the read's, and they count as a change until then.
            SongRow own = was.row;
            own.Name = r.Name;
            own.File = r.File;
            host_.FillFields(own);
            own_ = std::move(own);
        }
    } else {
        host_.SetSongName(was.label);
        SongRow r = was.current.empty() ? SongRow{} : was.row;
        r.Name = was.label;
        r.File.clear();
        host_.FillFields(r);
        // No file holds the song that was open: its text is saved nowhere,
        // nor are its values.
        host_.SetMusicSaved(was.current.empty() ? was.saved : u"");
        if (!was.current.empty()) own_ = std::move(r);
    }
    host_.SetNoteText(was.text);
    host_.RefreshMusic();
    host_.RefreshKeyText();
}

// ---------------------------------------------------------------- songs from outside

void MusicBox::ShowImported(const std::u16string& name) {
    // The user has answered for the song in the editor: the list is filled
    // again and the imported song opened without a second question.
    host_.SetMusicSaved(host_.NoteText());
    host_.SetSongName(u"");
    current_.clear();
    currentFile_.clear();
    own_.reset();
    LvwSet();
    const int row = FindRow(name);
    if (row < 0) return;
    host_.ClearSelection();
    host_.SelectRow(row, true);
    RowChange(row);
}

std::u16string MusicBox::ImportOutside(std::u16string_view fnlFile) {
    if (host_.Playing()) {
        pending_.emplace_back(fnlFile);
        return {};
    }
    // The imported song becomes the current one: unsaved edits are offered
    // for saving first.
    if (Changed()) {
        switch (AskSaveQuestion()) {
            case PromptAnswer::Yes:
                if (SaveM()) break;
                [[fallthrough]];
            case PromptAnswer::Cancel:
            case PromptAnswer::Ok:
                DiscardOutside(store_, fnlFile);
                prompt_.Inform(ImportCancelledMessage(fnlFile));
                return {};
            case PromptAnswer::No: break;
        }
    }
    const std::u16string name = CopyDownloadMusic(store_, fnlFile, prompt_);
    if (!name.empty()) ShowImported(name);
    return name;
}

void MusicBox::ImportCommandLine(const fs::path& path) {
    std::u16string error;
    const std::u16string file = CopyCommandFile(store_, path, error);
    std::u16string name;
    if (file.empty())
        prompt_.Inform(error, PromptIcon::Warning);  // the program starts as usual
    else
        name = CopyDownloadMusic(store_, file, prompt_);
    LvwSet();
    if (name.empty()) return;
    const int row = FindRow(name);
    if (row < 0) return;
    host_.ClearSelection();
    host_.SelectRow(row, true);
    RowChange(row);
}

void MusicBox::PlaybackStopped() {
    std::vector<std::u16string> waiting;
    waiting.swap(pending_);
    for (const auto& f : waiting) ImportOutside(f);
}

// ---------------------------------------------------------------- chord preview

std::vector<ChordPart> MusicBox::ChordParts(
    const std::function<std::u16string(const std::u16string&, bool&)>& readBack) {
    std::vector<int> rows = host_.SelectedRows();
    if (rows.size() > static_cast<size_t>(kMaxChordParts)) {
        if (prompt_.Ask(u"和音の試聴は26パートまでです。\r\n上から26曲を試聴しますか？",
                        PromptButtons::YesNo) == PromptAnswer::Yes)
            rows.resize(kMaxChordParts);
        else
            rows.clear();
    }
    std::vector<ChordPart> parts;
    const std::u16string current = host_.SongName();
    for (size_t i = 0; i < rows.size(); ++i) {
        const SongRow r = host_.Row(rows[i]);
        if (!HasFile(store_, r)) continue;  // a missing song leaves its letter unused
        std::error_code ec;
        IniFile song(!r.File.empty() && fs::is_regular_file(r.File, ec) ? r.File : store_.SongPath(r.Name));
        song.Load();
        ChordPart part;
        part.index = static_cast<int>(i);
        part.tempo = ParseTempo(song.Get(kSongSection, u"Tenpo")).value_or(kDefaultChordTempo);
        long timbre = 0;
        part.timbre = ParseNumber(song.Get(kSongSection, u"Neiro"), timbre)
                          ? static_cast<int>(std::clamp(timbre, 0L, 127L))
                          : host_.SettingsProgram();
        // The song being edited is heard as it stands in the editor, unsaved
        // edits included; the others as stored. The editor is never reloaded.
        const std::u16string note =
            r.Name == current ? host_.NoteText() : MusicFromStored(song.Get(kSongSection, u"Music"));
        part.noteText = readBack ? readBack(note, part.countRepeats) : note;
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace fonel
