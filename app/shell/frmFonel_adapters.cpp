// What the windows the main window opens ask of it, carried to the part
// that answers: the frame knows every part, those windows know none.
#include "shell/AdapterWires.h"

#include "formats/ImportFlow.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/dlgM.h"

namespace {

QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The import's side of the main window: its editor, song name and the song
// dialog dlgM.
class WindowImportHost : public fonel::ImportHost {
public:
    explicit WindowImportHost(frmFonel& w) : w_(w) {}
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

std::unique_ptr<fonel::ImportHost> MakeImportHost(frmFonel& w) { return std::make_unique<WindowImportHost>(w); }
