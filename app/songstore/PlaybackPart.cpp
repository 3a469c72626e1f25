#include "songstore/PlaybackPart.h"

#include <QTimer>
#include <QTreeWidget>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/Music.h"
#include "platform/IniFile.h"
#include "shell/frmFonel.h"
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

    int SelectedSongs() const override {
        int n = 0;
        if (QTreeWidget* lvw = w_.lvwMusicBox)
            for (int i = 0; i < lvw->topLevelItemCount(); ++i) n += lvw->topLevelItem(i)->isSelected();
        return n;
    }
    int SongProgram() const override { return w_.dlgMWin ? w_.dlgMWin->SelectedProgram() : -1; }
    void ChordPreview() override { part_.ChordPreview(); }

    int ViewIndex() const override { return w_.cmb ? w_.cmb->currentIndex() : 0; }
    void ShowView() override { w_.cmb_Click(); }
    bool StaffMode() const override { return w_.gStaffMode != 0; }
    bool HasStaff() const override { return w_.cm5 != nullptr; }
    std::u16string NoteText() const override { return w_.txt->toPlainText().toStdU16String(); }
    void ReadBackKeyText(int view) override { w_.KeyTextToOnpu(view); }
    void RestoreNoteText(const std::u16string& text) override {
        w_.gNoRefresh = true;
        w_.txt->setPlainText(QString::fromStdU16String(text));
        w_.RefreshMusic();
        w_.gNoRefresh = false;
    }
    void ShowEditor(bool staff) override {
        w_.editArea->setCurrentWidget(staff ? static_cast<QWidget*>(w_.cm5) : w_.txt);
    }
    void ShowKeyText() override { w_.editArea->setCurrentWidget(w_.pnl); }
    void FocusEditor(bool staff) override {
        if (staff)
            w_.cm5->setFocus();
        else
            w_.txt->setFocus();
    }
    bool TextShown() const override { return w_.editArea->currentWidget() == w_.txt; }

    int Caret() const override { return w_.txt->textCursor().selectionStart(); }
    void SetCaret(int pos) override {
        QTextCursor c = w_.txt->textCursor();
        c.setPosition(pos);
        w_.txt->setTextCursor(c);
    }
    void SelectToken(int pos, int length) override {
        QTextCursor c = w_.txt->textCursor();
        c.setPosition(pos);
        c.setPosition(pos + length, QTextCursor::KeepAnchor);
        w_.txt->setTextCursor(c);
    }
    void CollapseSelection() override {
        QTextCursor c = w_.txt->textCursor();
        c.setPosition(c.selectionStart());
        w_.txt->setTextCursor(c);
    }
    int TokensBeforeCaret() const override { return w_.GetCurOnpuNo(); }

    void SetStaffPlayCursor(bool block) override { w_.cm5->SetCurType(block); }
    int StaffCount() const override { return w_.cm5->Count(); }
    int StaffCurPos() const override { return w_.cm5->CurPos(); }
    void SetStaffCurPos(int pos) override {
        w_.cm5->setCurPos(pos);
        w_.cm5->RefreshCur();
    }

    void ShowPlaying(bool playing) override {
        if (w_.cmdPlayButton) w_.cmdPlayButton->setText(playing ? QStringLiteral("停止 F4") : QStringLiteral("再生 F4"));
        w_.entryArea->setEnabled(!playing);
        w_.lvwArea->setEnabled(!playing);
        w_.pic->setEnabled(!playing);
    }
    void StartTimer(long ms) override { part_.Timer1->start(static_cast<int>(ms)); }
    void PositionsQueued() override {
        // From the sequencer's thread: the window takes every position queued
        // meanwhile, so the staff cursor steps once a token.
        QMetaObject::invokeMethod(&part_, [p = &part_] { p->ctl_->FollowPlay(); }, Qt::QueuedConnection);
    }
    void PlaybackStopped() override { w_.Songs().PlaybackStopped(); }

private:
    PlaybackPart& part_;
    frmFonel& w_;
};

PlaybackPart::PlaybackPart(frmFonel& w)
    : w_(w),
      host_(std::make_unique<Host>(*this, w)),
      ctl_(std::make_unique<fonel::PlaybackController>(*host_, w.gSettings, w.gMidiOut, w.Context().clock)) {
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

void PlaybackPart::SetMidiPlayer(std::function<void(const QString&)> show) { showMidiPlayer_ = std::move(show); }
std::filesystem::path PlaybackPart::ChordMmlPath() const { return w_.gStoreRoot / "Fonel.mml"; }
std::filesystem::path PlaybackPart::ChordMidPath() const { return w_.gStoreRoot / "Fonel.mid"; }

void PlaybackPart::ChordPreview() {
    const int view = w_.cmb ? w_.cmb->currentIndex() : 0;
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
    const std::vector<fonel::ChordPart> parts = w_.Songs().ChordParts(readBack);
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
        if (w_.gPrompt)
            w_.gPrompt->Inform(u"MMLファイル→MIDIファイル変換失敗！（；＿；", fonel::PromptIcon::Warning);
        return;
    }
    if (showMidiPlayer_) showMidiPlayer_(QString::fromStdString(ChordMidPath().string()));
}
