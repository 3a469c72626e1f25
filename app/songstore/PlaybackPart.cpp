#include "songstore/PlaybackPart.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/IniFile.h"
#include "songstore/ChordScore.h"
#include "songstore/Mml2Midi.h"
#include "songstore/PlaybackController.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMidiPlay.h"

namespace {
// Playing goes on without sound (the cursor still follows); the user hears
// why nothing comes.
const QString kMsgSilentPlay = QStringLiteral("音源がないので、再生しても音は鳴りません。(-_-;)");
}  // namespace

// The controller's calls: the window's through the peers, the timer, the
// chord preview and the sequencer's queue here.
class PlaybackPart::Host : public fonel::PlaybackHost {
public:
    Host(PlaybackPart& part, const PlaybackPeers& peers) : part_(part), p_(peers) {}

    int SelectedSongs() const override { return p_.box.SelectedSongs(); }
    int SongProgram() const override { return p_.box.SongProgram(); }
    void ChordPreview() override { part_.ChordPreview(); }

    int ViewIndex() const override { return p_.keyView.ViewIndex(); }
    void ShowView() override { p_.keyView.ShowView(); }
    bool StaffMode() const override { return p_.keyView.StaffMode(); }
    bool HasStaff() const override { return true; }
    std::u16string NoteText() const override { return p_.editor.NoteText(); }
    void ReadBackKeyText(int view) override { p_.keyView.ReadBackKeyText(view); }
    void RestoreNoteText(const std::u16string& text) override { p_.editor.RestoreNoteText(text); }
    void ShowEditor(bool staff) override { p_.editor.ShowEditor(staff); }
    void ShowKeyText() override { p_.keyView.ShowKeyText(); }
    void FocusEditor(bool staff) override { p_.editor.FocusEditor(staff); }
    bool TextShown() const override { return p_.editor.TextShown(); }

    int Caret() const override { return p_.editor.Caret(); }
    void SetCaret(int pos) override { p_.editor.Select(pos, 0); }
    void SelectToken(int pos, int length) override { p_.editor.Select(pos, length); }
    void CollapseSelection() override { p_.editor.Select(p_.editor.Caret(), 0); }
    int TokensBeforeCaret() const override { return p_.editor.TokensBeforeCaret(); }

    void SetStaffPlayCursor(bool block) override { p_.staff.SetStaffPlayCursor(block); }
    int StaffCount() const override { return p_.staff.StaffCount(); }
    int StaffCurPos() const override { return p_.staff.StaffCurPos(); }
    void SetStaffCurPos(int pos) override { p_.staff.SetStaffCurPos(pos); }

    void ShowPlaying(bool playing) override {
        p_.controls.ShowPlaying(playing);
        if (!playing) part_.RestoreStatus();
    }
    void StartTimer(long ms) override { part_.Timer1->start(static_cast<int>(ms)); }
    void PositionsQueued() override {
        // From the sequencer's thread: the window takes every position queued
        // meanwhile, so the staff cursor steps once a token.
        QMetaObject::invokeMethod(
            &part_, [p = &part_] { p->ctl_->FollowPlay(); }, Qt::QueuedConnection);
    }
    void PlaybackStopped() override { p_.box.PlaybackStopped(); }

private:
    PlaybackPart& part_;
    const PlaybackPeers& p_;
};

PlaybackPart::PlaybackPart(PartFrame& frame, PlaybackPeers peers, AppContext& ctx)
    : frame_(frame),
      peers_(peers),
      ctx_(ctx),
      host_(std::make_unique<Host>(*this, peers_)),
      ctl_(std::make_unique<fonel::PlaybackController>(*host_, ctx.settings.Values(), ctx.midiOut,
                                                       ctx.clock)) {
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
        // On the heap: the main window may go away while the player is open
        // and takes its child with it.
        QPointer<dlgMidiPlay> dlg = new dlgMidiPlay(frame_.Window(), ctx_, path);
        dlg->exec();
        delete dlg;
    };
}

PlaybackPart::~PlaybackPart() {
    // The sequencer's thread ends before the window it reports to.
    ctl_->Shutdown();
}

void PlaybackPart::PlayStop() {
    const bool was = ctl_->Playing();
    // The chord player is modal: the window may be gone when it returns.
    const QPointer<PlaybackPart> alive(this);
    ctl_->PlayStop();
    if (!alive) return;
    if (ctl_->Playing() && !was && !ctx_.midiOut) {
        // What the view said (a family's limits) comes back after the stop.
        statusUnderSilence_ = frame_.StatusText();
        frame_.SetStatusText(kMsgSilentPlay);
    }
    if (ctl_->Playing() != was) emit playingChanged(ctl_->Playing());
}

void PlaybackPart::RestoreStatus() {
    if (!statusUnderSilence_) return;
    // Unless something has said more since.
    if (frame_.StatusText() == kMsgSilentPlay) frame_.SetStatusText(*statusUnderSilence_);
    statusUnderSilence_.reset();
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
std::filesystem::path PlaybackPart::ChordMmlPath() const { return ctx_.storeRoot / "Fonel.mml"; }
std::filesystem::path PlaybackPart::ChordMidPath() const { return ctx_.storeRoot / "Fonel.mid"; }

void PlaybackPart::ChordPreview() {
    const int view = peers_.keyView.ViewIndex();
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
    const std::vector<fonel::ChordPart> parts = peers_.box.ChordParts(readBack);
    if (parts.empty()) {
        frame_.SetStatusText(QStringLiteral("試聴する曲がありません。"));
        return;
    }
    const std::string mml = fonel::MakeChordMml(parts);
    const fonel::Bytes mmlBytes(mml.begin(), mml.end());
    std::error_code ec;
    std::filesystem::remove(ChordMidPath(), ec);
    const fonel::MmlConversion conv = fonel::MmlToMidi(mml);
    if (!fonel::WriteFileAtomic(ChordMmlPath(), mmlBytes) ||
        !fonel::WriteFileAtomic(ChordMidPath(), fonel::WriteMidiFile(conv.song))) {
        ctx_.prompt.Inform(u"MMLファイル→MIDIファイル変換失敗！（；＿；", fonel::PromptIcon::Warning);
        return;
    }
    // The player takes the output live sound has; without one it plays in silence.
    if (!ctx_.midiOut && !ctx_.midiDevices.Current()) frame_.SetStatusText(kMsgSilentPlay);
    if (showMidiPlayer_) showMidiPlayer_(QString::fromStdString(ChordMidPath().string()));
}
