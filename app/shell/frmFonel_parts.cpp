// The wiring of the main window's parts: what each part asks of the others
// (its peers interface) carried to the part that answers it. Only the frame
// knows every part; a part knows its own header and PartFrame.
#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QTreeWidget>

#include "keyentry/KeyTextView.h"
#include "melody/Music.h"
#include "melody/NoteEntryPanel.h"
#include "platform/QtText.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"

namespace {

// Carries the note entry panel's view requests to KeyTextView. ViewCount is the combo's item
// count, so valid indices for SetViewIndex run from 0 to count-1.
class EntryKeyViewWires : public EntryKeyView {
public:
    explicit EntryKeyViewWires(frmFonel& w) : w_(w) {}
    int ViewIndex() const override { return w_.KeyView().ViewIndex(); }
    int ViewCount() const override { return w_.KeyView().Combo()->count(); }
    void SetViewIndex(int i) override { w_.KeyView().Combo()->setCurrentIndex(i); }
    void ShowView() override { w_.KeyView().cmb_Click(); }
    void RefreshKeyText() override { w_.KeyView().pnlRef_MouseDown(); }
    void ShowRefreshPressed(bool pressed) override { w_.KeyView().RefreshButton()->setDown(pressed); }

private:
    frmFonel& w_;
};

// Carries the entry panel's play, stop and reposition requests to the playback part.
class EntryPlaybackWires : public EntryPlayback {
public:
    explicit EntryPlaybackWires(frmFonel& w) : w_(w) {}
    bool Playing() const override { return w_.Playback().IsPlaying(); }
    void PlayStop() override { w_.Playback().PlayStop(); }
    void Reposition(int textPos, bool resync) override { w_.Playback().Reposition(textPos, resync); }

private:
    frmFonel& w_;
};

class EntryMusicBoxWires : public EntryMusicBox {
public:
    explicit EntryMusicBoxWires(frmFonel& w) : w_(w) {}
    // tbMButton can give no button for an index; then the pressed look is simply not shown.
    void ShowSongButtonPressed(int index, bool pressed) override {
        if (QToolButton* b = w_.Box().tbMButton(index)) b->setDown(pressed);
    }
    void ClickSongButton(int index) override { w_.Box().tbM_ButtonClick(index); }
    void FocusMusicBox() override { w_.Box().List()->setFocus(); }

private:
    frmFonel& w_;
};

// Lets the entry panel reach the frame itself: top buttons, hand-over, help, the no-MIDI notice
// and closing the window.
class EntryWindowWires : public EntryWindow {
public:
    explicit EntryWindowWires(frmFonel& w) : w_(w) {}
    void PressTopButton(const QString& key) override { w_.PressTopButton(key); }
    void HandOver(const QString& file) override { w_.HandOver(file); }
    void ShowHelp() override { w_.ShowHelp(); }
    void CloseWindow() override { w_.close(); }
    void TellNoMidiAfterLoad() override { w_.TellNoMidiAfterLoad(); }

private:
    frmFonel& w_;
};

// Answers KeyTextView's requests with the note entry panel and the playback part. NoteText here
// reads the panel's TxtText, while the other wires read NoteText.
class KeyViewWires : public KeyViewPeers {
public:
    explicit KeyViewWires(frmFonel& w) : w_(w) {}
    std::u16string NoteText() const override { return w_.Entry().TxtText(); }
    void SetNoteText(const std::u16string& text) override { w_.Entry().SetNoteText(Q(text)); }
    void RefreshMusic() override { w_.Entry().RefreshMusic(); }
    int TokensBeforeCaret() const override { return w_.Entry().GetCurOnpuNo(); }
    // The staff position is set first and then RefreshCur is called, so the moved cursor is drawn.
    void ShowStaffCursor(int token) override {
        w_.Entry().Staff()->setCurPos(token);
        w_.Entry().Staff()->RefreshCur();
    }
    void ShowEditor(bool staff) override { w_.Entry().ShowEditor(staff); }
    void FocusEditor() override { w_.Entry().FocusEditor(); }
    bool Playing() const override { return w_.Playback().IsPlaying(); }
    // Only enables the play button; the playing label is set by PlaybackControlsWires.
    void EnablePlay() override { w_.PlayButton()->setEnabled(true); }

private:
    frmFonel& w_;
};

// Answers the music box's requests. Typed text comes from the playback part and is converted from
// QString.
class MusicBoxWires : public MusicBoxPeers {
public:
    explicit MusicBoxWires(frmFonel& w) : w_(w) {}
    std::u16string TypedText() const override { return w_.Playback().TypedText().toStdU16String(); }
    void SetNoteText(const std::u16string& text) override { w_.Entry().SetNoteText(Q(text)); }
    void RefreshMusic() override { w_.Entry().RefreshMusic(); }
    void RefreshKeyText() override { w_.KeyView().RefreshKeyText(); }
    void FocusEditor() override { w_.Entry().FocusEditor(); }
    bool Playing() const override { return w_.Playback().IsPlaying(); }
    QString CommandLine() const override { return w_.CommandLine(); }
    bool AppEnding() const override { return w_.AppEnding(); }

private:
    frmFonel& w_;
};

class PlaybackMusicBoxWires : public PlaybackMusicBox {
public:
    explicit PlaybackMusicBoxWires(frmFonel& w) : w_(w) {}
    // The count is the size of the selected-titles list, built anew on each call.
    int SelectedSongs() const override { return static_cast<int>(w_.Box().SelectedTitles().size()); }
    int SongProgram() const override { return w_.Box().SongProgram(); }
    std::vector<fonel::ChordPart> ChordParts(
        const std::function<std::u16string(const std::u16string&, bool&)>& readBack) override {
        return w_.Box().Songs().ChordParts(readBack);
    }
    // The music box is told of the stop before TakeHandOvers runs, so files handed over during
    // playback are taken in only after the stop.
    void PlaybackStopped() override {
        w_.Box().Songs().PlaybackStopped();
        w_.TakeHandOvers();  // songs handed over meanwhile come in now
    }

private:
    frmFonel& w_;
};

class PlaybackKeyViewWires : public PlaybackKeyView {
public:
    explicit PlaybackKeyViewWires(frmFonel& w) : w_(w) {}
    int ViewIndex() const override { return w_.KeyView().ViewIndex(); }
    void ShowView() override { w_.KeyView().RefreshView(); }
    // KeyTextView's StaffMode value counts as staff mode whenever it is nonzero.
    bool StaffMode() const override { return w_.KeyView().StaffMode() != 0; }
    void ReadBackKeyText(int view) override { w_.KeyView().KeyTextToOnpu(view); }
    void ShowKeyText() override { w_.KeyView().ShowPanel(); }

private:
    frmFonel& w_;
};

// Gives the playback part the editor's text, caret, selection and token position. It can also put
// back the note text it changed.
class PlaybackEditorWires : public PlaybackEditor {
public:
    explicit PlaybackEditorWires(frmFonel& w) : w_(w) {}
    std::u16string NoteText() const override { return w_.Entry().NoteText().toStdU16String(); }
    // The text is set and then the music is refreshed, the same two steps the other SetNoteText
    // users take.
    void RestoreNoteText(const std::u16string& text) override {
        w_.Entry().SetNoteText(Q(text));
        w_.Entry().RefreshMusic();
    }
    void ShowEditor(bool staff) override { w_.Entry().ShowEditor(staff); }
    void FocusEditor(bool staff) override { w_.Entry().FocusEditor(staff); }
    bool TextShown() const override { return w_.Entry().TextShown(); }
    int Caret() const override { return w_.Entry().SelStart(); }
    void Select(int pos, int length) override { w_.Entry().Select(pos, length); }
    int TokensBeforeCaret() const override { return w_.Entry().GetCurOnpuNo(); }

private:
    frmFonel& w_;
};

// Lets playback move the staff's play cursor and choose its kind (block or not). Setting a
// position is followed by RefreshCur so the staff shows it.
class PlaybackStaffWires : public PlaybackStaff {
public:
    explicit PlaybackStaffWires(frmFonel& w) : w_(w) {}
    void SetStaffPlayCursor(bool block) override { w_.Entry().Staff()->SetCurType(block); }
    int StaffCount() const override { return w_.Entry().Staff()->Count(); }
    int StaffCurPos() const override { return w_.Entry().Staff()->CurPos(); }
    void SetStaffCurPos(int pos) override {
        w_.Entry().Staff()->setCurPos(pos);
        w_.Entry().Staff()->RefreshCur();
    }

private:
    frmFonel& w_;
};

class PlaybackControlsWires : public PlaybackControls {
public:
    explicit PlaybackControlsWires(frmFonel& w) : w_(w) {}
    // The play button may be absent, so its label is toggled only when it exists. The entry area,
    // the list area and pic are disabled while playing and enabled again when it stops.
    void ShowPlaying(bool playing) override {
        if (w_.PlayButton())
            w_.PlayButton()->setText(playing ? QStringLiteral("停止 F4") : QStringLiteral("再生 F4"));
        w_.EntryArea()->setEnabled(!playing);
        w_.ListArea()->setEnabled(!playing);
        w_.Pic()->setEnabled(!playing);
    }

private:
    frmFonel& w_;
};

}  // namespace

// One wire object per peer interface, each holding a reference to the frame. The parts are handed
// references to these members rather than copies.
struct frmFonel::PartWires {
    explicit PartWires(frmFonel& w)
        : entryKeyView(w),
          entryPlayback(w),
          entryBox(w),
          entryWindow(w),
          keyView(w),
          box(w),
          playbackBox(w),
          playbackKeyView(w),
          playbackEditor(w),
          playbackStaff(w),
          playbackControls(w) {}
    EntryKeyViewWires entryKeyView;
    EntryPlaybackWires entryPlayback;
    EntryMusicBoxWires entryBox;
    EntryWindowWires entryWindow;
    KeyViewWires keyView;
    MusicBoxWires box;
    PlaybackMusicBoxWires playbackBox;
    PlaybackKeyViewWires playbackKeyView;
    PlaybackEditorWires playbackEditor;
    PlaybackStaffWires playbackStaff;
    PlaybackControlsWires playbackControls;
};

// Delete needs PartWires as a complete type, which it is here, after the struct's definition.
void frmFonel::PartWiresGone::operator()(PartWires* w) const { delete w; }

// Builds the wires and then the four parts. Each part receives its own wires together with the
// shared context and its widget areas.
void frmFonel::SetupParts() {
    // The wires exist before any part is made, because every part constructor below is given
    // references into them.
    wires_.reset(new PartWires(*this));
    PartWires& p = *wires_;
    // The entry panel's four peers are bundled into one EntryPeers value for its constructor.
    const EntryPeers entryPeers{p.entryKeyView, p.entryPlayback, p.entryBox, p.entryWindow};
    entry_ = std::make_unique<NoteEntryPanel>(*this, entryPeers, ctx_, gKeys, editArea, entryAreaLayout);
    keyView_ = std::make_unique<KeyTextView>(*this, p.keyView, ctx_, editArea, pic, picLayout);
    box_ = std::make_unique<MusicBoxPanel>(*this, p.box, ctx_, lvwArea, lvwAreaLayout, pic, picLayout);
    // Playback gets five peers: the music box, the key view, the editor, the staff and the
    // controls.
    const PlaybackPeers playbackPeers{p.playbackBox, p.playbackKeyView, p.playbackEditor, p.playbackStaff,
                                      p.playbackControls};
    playback_ = std::make_unique<PlaybackPart>(*this, playbackPeers, ctx_);
}
