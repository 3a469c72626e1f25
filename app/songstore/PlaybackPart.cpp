#include "songstore/PlaybackPart.h"

#include <QTimer>
#include <QTreeWidget>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/Music.h"
#include "platform/IniFile.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/ChordScore.h"
#include "songstore/Mml2Midi.h"
#include "songstore/PlaybackController.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMidiPlay.h"

// The controller's calls carried out on the window's controls.
class PlaybackPart::Host : public fonel::PlaybackHost {
public:
    Host(PlaybackPart& part, frmFonel& w) : part_(part), w_(w) {}

    int SelectedSongs() const override { return static_cast<int>(w_.Box().SelectedTitles().size()); }
    int SongProgram() const override { return w_.Box().SongProgram(); }
    void ChordPreview() override { part_.ChordPreview(); }

    int ViewIndex() const override { return w_.KeyView().ViewIndex(); }
    void ShowView() override { w_.KeyView().cmb_Click(); }
    bool StaffMode() const override { return w_.KeyView().StaffMode() != 0; }
    bool HasStaff() const override { return true; }
    std::u16string NoteText() const override { return w_.Entry().NoteText().toStdU16String(); }
    void ReadBackKeyText(int view) override { w_.KeyView().KeyTextToOnpu(view); }
    void RestoreNoteText(const std::u16string& text) override {
        w_.Entry().SetNoteText(QString::fromStdU16String(text));
        w_.Entry().RefreshMusic();
    }
    void ShowEditor(bool staff) override { w_.Entry().ShowEditor(staff); }
    void ShowKeyText() override { w_.KeyView().ShowPanel(); }
    void FocusEditor(bool staff) override { w_.Entry().FocusEditor(staff); }
    bool TextShown() const override { return w_.Entry().TextShown(); }

    int Caret() const override { return w_.Entry().SelStart(); }
    void SetCaret(int pos) override { w_.Entry().Select(pos, 0); }
    void SelectToken(int pos, int length) override { w_.Entry().Select(pos, length); }
    void CollapseSelection() override { w_.Entry().Select(w_.Entry().SelStart(), 0); }
    int TokensBeforeCaret() const override { return w_.Entry().GetCurOnpuNo(); }

    void SetStaffPlayCursor(bool block) override { w_.Entry().Staff()->SetCurType(block); }
    int StaffCount() const override { return w_.Entry().Staff()->Count(); }
    int StaffCurPos() const override { return w_.Entry().Staff()->CurPos(); }
    void SetStaffCurPos(int pos) override {
        w_.Entry().Staff()->setCurPos(pos);
        w_.Entry().Staff()->RefreshCur();
    }

    void ShowPlaying(bool playing) override {
        if (w_.PlayButton())
            w_.PlayButton()->setText(playing ? QStringLiteral("停止 F4") : QStringLiteral("再生 F4"));
        w_.EntryArea()->setEnabled(!playing);
        w_.ListArea()->setEnabled(!playing);
        w_.Pic()->setEnabled(!playing);
    }
    void StartTimer(long ms) override { part_.Timer1->start(static_cast<int>(ms)); }
    void PositionsQueued() override {
        // From the sequencer's thread: the window takes every position queued
        // meanwhile, so the staff cursor steps once a token.
        QMetaObject::invokeMethod(
            &part_, [p = &part_] { p->ctl_->FollowPlay(); }, Qt::QueuedConnection);
    }
    void PlaybackStopped() override { w_.Box().Songs().PlaybackStopped(); }

private:
    PlaybackPart& part_;
    frmFonel& w_;
};

PlaybackPart::PlaybackPart(frmFonel& w)
    : w_(w),
      host_(std::make_unique<Host>(*this, w)),
      ctl_(std::make_unique<fonel::PlaybackController>(*host_, w.Prefs(), w.Context().midiOut,
                                                       w.Context().clock)) {
    // Runs from the start and is never switched off; only playback sets its interval.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        ctl_->Timer1_Timer();
        Timer1->start(static_cast<int>(ctl_->NextTick()));
    });
    Timer1->start();
    showMidiPlayer_ = [this](const QString& path) {
        dlgMidiPlay dlg(&w_, path);
        dlg.exec();
    };
}

PlaybackPart::~PlaybackPart() {
    // The sequencer's thread ends before the window it reports to.
    ctl_->Shutdown();
}

void PlaybackPart::PlayStop() {
    const bool was = ctl_->Playing();
    ctl_->PlayStop();
    if (ctl_->Playing() != was) emit playingChanged(ctl_->Playing());
}

void PlaybackPart::Start() {
    const bool was = ctl_->Playing();
    ctl_->Start();
    if (ctl_->Playing() != was) emit playingChanged(true);
}

void PlaybackPart::Stop() {
    const bool was = ctl_->Playing();
    ctl_->Stop();
    if (ctl_->Playing() != was) emit playingChanged(false);
}

bool PlaybackPart::IsPlaying() const { return ctl_->Playing(); }
QString PlaybackPart::TypedText() const { return QString::fromStdU16String(ctl_->TypedText()); }
void PlaybackPart::SetOnThread(bool onThread) { ctl_->SetOnThread(onThread); }
void PlaybackPart::Timer1_Timer() { ctl_->Timer1_Timer(); }
void PlaybackPart::Reposition(int textPos, bool resync) { ctl_->Reposition(textPos, resync); }

void PlaybackPart::SetMidiPlayer(std::function<void(const QString&)> show) {
    showMidiPlayer_ = std::move(show);
}
std::filesystem::path PlaybackPart::ChordMmlPath() const { return w_.StoreRoot() / "Fonel.mml"; }
std::filesystem::path PlaybackPart::ChordMidPath() const { return w_.StoreRoot() / "Fonel.mid"; }

void PlaybackPart::ChordPreview() {
    const int view = w_.KeyView().ViewIndex();
    std::function<std::u16string(const std::u16string&, bool&)> readBack;
    if (view > 1) {
        // A family view is heard as the handset will play it.
        readBack = [view](const std::u16string& note, bool& countRepeats) {
            const fonel::KeyTextResult keys = fonel::MakeKeyText(view, note);
            countRepeats = keys.countedRepeats;
            const fonel::KeyReadResult back = fonel::KeyTextToOnpu(view, keys.text);
            return back.ran ? back.noteText : note;
        };
    }
    const std::vector<fonel::ChordPart> parts = w_.Box().Songs().ChordParts(readBack);
    if (parts.empty()) {
        w_.SetStatusText(QStringLiteral("試聴する曲がありません。"));
        return;
    }
    const std::string mml = fonel::MakeChordMml(parts);
    const fonel::Bytes mmlBytes(mml.begin(), mml.end());
    std::error_code ec;
    std::filesystem::remove(ChordMidPath(), ec);
    const fonel::MmlConversion conv = fonel::MmlToMidi(mml);
    if (!fonel::WriteFileAtomic(ChordMmlPath(), mmlBytes) ||
        !fonel::WriteFileAtomic(ChordMidPath(), fonel::WriteMidiFile(conv.song))) {
        w_.Prompt().Inform(u"MMLファイル→MIDIファイル変換失敗！（；＿；", fonel::PromptIcon::Warning);
        return;
    }
    if (showMidiPlayer_) showMidiPlayer_(QString::fromStdString(ChordMidPath().string()));
}
