// The wiring of the windows the main window opens (cable, mail, song
// server, import): what each asks of the window (its peers interface, in
// its own header) carried to the part that answers it. Those windows know
// no part; only the frame knows every part.
#include "shell/AdapterWires.h"

#include "cable/CommHost.h"
#include "cable/ReceivedTakeBack.h"
#include "formats/dlgImport.h"
#include "keyentry/KeyTextView.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "melody/NoteEntryPanel.h"
#include "platform/QtText.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/dlgM.h"

namespace {

// What the cable, the mail and the song server ask alike of the editor and
// the music box.
struct SongSide {
    std::u16string NoteText() const { return U(w.Entry().NoteText()); }
    std::u16string SongName() const { return U(w.Box().SongName()); }
    // Changed as the music box tells it for every window.
    bool EditorModified() const { return w.Box().Songs().Changed(); }
    bool SaveCurrent() const { return w.Box().SaveM(); }
    void RevertEditor() const { w.Box().Songs().Revert(); }
    bool ChkMusicName(std::u16string& name) const { return w.Box().ChkMusicName(name); }
    void ShowMelody(const std::u16string& noteText) const {
        w.Entry().SetNoteText(Q(noteText));
        w.Entry().RefreshMusic();
    }
    bool AddMusicBoxItem(const std::u16string& name, const fonel::SongHeader& h, int icon) const {
        return w.Box().AddMusicBoxItem(name, h, icon);
    }

    frmFonel& w;
};

class CommWires : public CommPeers {
public:
    explicit CommWires(frmFonel& w) : s_{w} {}
    fonel::TransferSong CurrentSong() override { return {s_.SongName(), s_.NoteText()}; }
    bool EditorModified() override { return s_.EditorModified(); }
    bool SaveCurrent() override { return s_.SaveCurrent(); }
    void RevertEditor() override { s_.RevertEditor(); }
    std::vector<std::u16string> SelectedSongNames() override { return s_.w.Box().SelectedTitles(); }
    std::filesystem::path StoreRoot() override { return s_.w.StoreRoot(); }
    bool ChkMusicName(std::u16string& name) override { return s_.ChkMusicName(name); }
    fonel::SongsStored AddReceived(const std::vector<fonel::ReceivedSong>& songs) override {
        fonel::SongsStored r;
        r.began = true;
        const frmFonel::CloseHold hold(s_.w);
        MusicBoxPanel& box = s_.w.Box();
        fonel::MusicBox::OpenSong before = box.Songs().Opened();
        // Each part stored makes its tempo the settings' tempo.
        const fonel::Settings found = s_.w.Prefs();
        fonel::ReceivedTakeBack undo(box.Songs().Store());
        for (const fonel::ReceivedSong& s : songs) {
            undo.Before(s.name);
            s_.ShowMelody(s.noteText);
            if (!s_.AddMusicBoxItem(s.name, s.header, s.icon)) {
                r.failed = s.name;
                break;
            }
            undo.Stored();
        }
        r.all = r.failed.empty();
        if (r.all) return r;
        // None of the read stays: the songs it stored go again, and the list
        // and the editor show the music box as it was.
        r.left = undo.TakeBack(s_.w.Prefs().Families, fonel::DefaultFamilyTextMaker());
        // The open song, when the read replaced it, is found where the
        // take-back left it.
        before.file = undo.NowAt(before.file);
        box.Songs().PutBack(before);
        // Nor does the settings' tempo stay the read's (the song put back
        // may have none to give it).
        fonel::Settings& now = s_.w.Prefs();
        if (now.OnpuIndex != found.OnpuIndex || now.TenpoIndex != found.TenpoIndex ||
            now.gTenpoUnit != found.gTenpoUnit) {
            now.OnpuIndex = found.OnpuIndex;
            now.TenpoIndex = found.TenpoIndex;
            now.gTenpoUnit = found.gTenpoUnit;
            s_.w.Context().settings.Notify(SettingsModel::Tempo);
        }
        return r;
    }
    const fonel::Settings& Prefs() override { return s_.w.Prefs(); }

private:
    SongSide s_;
};

class MailWires : public MailPeers {
public:
    explicit MailWires(frmFonel& w) : s_{w} {}
    bool EditorModified() override { return s_.EditorModified(); }
    std::u16string CurrentSongName() override { return s_.SongName(); }
    bool SaveCurrent() override { return s_.SaveCurrent(); }
    void RevertEditor() override { s_.RevertEditor(); }
    bool ChkMusicName(std::u16string& name) override { return s_.ChkMusicName(name); }
    const fonel::Settings& Prefs() override { return s_.w.Prefs(); }
    void ShowMelody(const std::u16string& noteText) override { s_.ShowMelody(noteText); }
    void SetMusicName(const std::u16string& name) override { s_.w.Box().SetMusicName(Q(name)); }
    fonel::MusicBox& Songs() override { return s_.w.Box().Songs(); }
    bool AddMusicBoxItem(const std::u16string& name, const fonel::SongHeader& h, int icon) override {
        return s_.AddMusicBoxItem(name, h, icon);
    }
    std::shared_ptr<void> HoldClose() override { return std::make_shared<frmFonel::CloseHold>(s_.w); }

    QWidget* Window() override { return &s_.w; }
    std::filesystem::path IniPath() const override { return s_.w.IniPath(); }
    std::filesystem::path StoreRoot() const override { return s_.w.StoreRoot(); }
    std::u16string NoteText() override { return s_.NoteText(); }
    std::u16string NoteTextOfView() override { return U(s_.w.KeyView().NoteTextOfView()); }
    int SongProgram() override { return s_.w.Box().SongProgram(); }
    std::vector<std::u16string> SelectedTitles() override { return s_.w.Box().SelectedTitles(); }
    std::optional<MailSongFields> SongDialogFields() override {
        const dlgM* song = s_.w.Box().PropertyDialog();
        if (!song) return std::nullopt;
        return MailSongFields{U(song->SongName()), U(song->Musician()), U(song->Genre())};
    }

private:
    SongSide s_;
};

class ServerWires : public ServerPeers {
public:
    explicit ServerWires(frmFonel& w) : s_{w} {}
    std::filesystem::path IniPath() const override { return s_.w.IniPath(); }
    std::filesystem::path StoreRoot() const override { return s_.w.StoreRoot(); }
    const fonel::Settings& Prefs() override { return s_.w.Prefs(); }
    std::u16string NoteText() override { return s_.NoteText(); }
    bool EditorModified() override { return s_.EditorModified(); }
    bool SaveCurrent() override { return s_.SaveCurrent(); }
    std::u16string CurrentSongName() override { return s_.SongName(); }
    void SetSongIcon(const std::u16string& name, int icon) override { s_.w.Box().SetSongIcon(Q(name), icon); }

private:
    SongSide s_;
};

// The import's side of the main window: its editor, song name and the song
// dialog dlgM.
class ImportWires : public ImportPeers {
public:
    explicit ImportWires(frmFonel& w) : w_(w) {}
    QWidget* Window() override { return &w_; }
    std::filesystem::path IniPath() const override { return w_.IniPath(); }
    fonel::MusicBox& Songs() override { return w_.Box().Songs(); }
    fonel::UserPrompt& Prompt() override { return w_.Prompt(); }
    void SetStatusText(const QString& s) override { w_.SetStatusText(s); }
    QString StatusText() const override { return w_.StatusText(); }
    bool AppEnding() const override { return w_.AppEnding(); }
    std::u16string NoteText() const override { return U(w_.Entry().NoteText()); }
    void SetNoteText(const std::u16string& text) override {
        w_.Entry().SetNoteText(Q(text));
        w_.Entry().RefreshMusic();
    }
    void RefreshView() override { w_.KeyView().cmb_Click(); }
    std::u16string SongName() const override { return U(w_.Box().SongName()); }
    void SetSongName(const std::u16string& name) override { w_.Box().SetSongName(Q(name)); }
    std::u16string TempoText() const override {
        return w_.Box().PropertyDialog() ? U(w_.Box().PropertyDialog()->TempoText()) : std::u16string(u"120");
    }
    bool EditImportedSong(const fonel::ImportProposal& p) override {
        w_.Box().LoadDialogs();
        dlgM* d = w_.Box().PropertyDialog();
        d->FillImported(Q(fonel::kImportSongCaption), Q(p.name), Q(p.singer), Q(p.tempo), p.program);
        d->ShowModal();
        return w_.Box().DialogOK();
    }

private:
    frmFonel& w_;
};

}  // namespace

std::unique_ptr<CommPeers> MakeCommPeers(frmFonel& w) { return std::make_unique<CommWires>(w); }
std::unique_ptr<MailPeers> MakeMailPeers(frmFonel& w) { return std::make_unique<MailWires>(w); }
std::unique_ptr<ServerPeers> MakeServerPeers(frmFonel& w) { return std::make_unique<ServerWires>(w); }
std::unique_ptr<ImportPeers> MakeImportPeers(frmFonel& w) { return std::make_unique<ImportWires>(w); }
