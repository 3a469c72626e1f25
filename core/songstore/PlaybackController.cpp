#include "songstore/PlaybackController.h"

namespace fonel {

PlaybackController::PlaybackController(PlaybackHost& host, Settings& settings, MidiOut*& midi,
                                       const Clock& clock)
    : host_(host), settings_(settings), midi_(midi), clock_(clock) {
    gLive.onPosition = [this] { host_.PositionsQueued(); };
}

PlaybackController::~PlaybackController() { Shutdown(); }

void PlaybackController::Shutdown() {
    // The output may be closed already: the thread ends without a message.
    gLive.SetOutput(nullptr);
    gLive.Stop();
    gLive.onPosition = nullptr;
    gPlaying = false;
}

void PlaybackController::PlayStop() {
    int program = host_.SongProgram();
    if (program < 0) program = settings_.NeiroProgram();
    // In turn with the sequencer, which may be sending on its own thread.
    if (midi_) {
        gLive.SetOutput(midi_);
        gLive.Send(MidiProgram(program));
    }
    // Also while live playback runs: the preview comes before the toggle.
    if (settings_.Cur5 || host_.SelectedSongs() > 1) {
        host_.ChordPreview();
        return;
    }
    if (!gPlaying)
        Start();
    else
        Stop();
}

void PlaybackController::Start() {
    if (gPlaying) return;
    const int view = host_.ViewIndex();
    gPlayFamilyView = view > 1;
    // A family view's key text is written again first: the notes read back
    // from it are what plays. The note text and the staff play the text they
    // hold, and are refreshed once the notes are under way.
    std::u16string text = host_.NoteText();
    if (gPlayFamilyView || text.empty()) host_.ShowView();
    if (text.empty()) {
        gPlayFamilyView = false;
        return;
    }
    if (gPlayFamilyView) {
        // The family view plays what the handset will get.
        gPlaySavedText = text;
        host_.ReadBackKeyText(view);
        host_.ShowEditor(host_.StaffMode() && host_.HasStaff());
        text = host_.NoteText();
    }
    gPlayText = std::move(text);
    // The notes are timed from here: the window's own work that follows
    // (greying its controls takes tens of milliseconds on a busy machine)
    // must not make the first note late.
    gLive.Start(gPlayText, host_.Caret(), settings_.gTenpoUnit, settings_.KT, midi_, gPlayOnThread);
    gPlayDeadlines.Reset(clock_.NowMs());
    if (!gPlayFamilyView) host_.ShowView();
    const bool staff = host_.StaffMode() && host_.HasStaff();
    // The music box and the view combo wait too: the editor holds what is
    // played, which is not the song while a family view plays.
    host_.ShowPlaying(true);
    if (!settings_.Cur5 && host_.HasStaff()) host_.SetStaffPlayCursor(true);
    host_.FocusEditor(staff);
    gPlaying = true;
    if (!gLive.OnThread()) host_.StartTimer(NextTick());
}

void PlaybackController::Stop() {
    if (!gPlaying) return;
    host_.ShowPlaying(false);
    if (host_.HasStaff()) {
        if (!settings_.Cur5)
            host_.SetStaffPlayCursor(false);
        else
            host_.SetStaffCurPos(host_.TokensBeforeCaret());
    }
    host_.CollapseSelection();
    // The sounding note ends now rather than at the next tick.
    gLive.Stop();
    gPlaying = false;
    if (gPlayFamilyView) {
        gPlayFamilyView = false;
        host_.RestoreNoteText(gPlaySavedText);
        gPlaySavedText.clear();
        host_.ShowKeyText();
    }
    host_.PlaybackStopped();
}

void PlaybackController::Timer1_Timer() {
    if (gPlaying && gLive.OnThread()) {
        FollowPlay();
        return;
    }
    if (gPlaying && gLive.Playing()) {
        gLive.Step();
        FollowPlay();
        return;
    }
    gLive.SetOutput(midi_);
    gLive.Idle(host_.Caret());
}

long PlaybackController::NextTick() {
    if (gPlaying && !gLive.OnThread()) return gPlayDeadlines.Next(gLive.Interval(), clock_.NowMs());
    return gLive.Interval();
}

void PlaybackController::FollowPlay() {
    if (!gPlaying) return;
    for (const PlayPosition& r : gLive.TakePositions()) {
        if (host_.TextShown()) {
            host_.SelectToken(r.textPos - 1, r.charIdx);
            continue;
        }
        host_.SetCaret(r.textPos - 1);
        if (settings_.Cur5 || !host_.HasStaff()) continue;
        if (r.resync)
            host_.SetStaffCurPos(host_.TokensBeforeCaret());
        else if (host_.StaffCurPos() < host_.StaffCount() - 1)
            host_.SetStaffCurPos(host_.StaffCurPos() + 1);
        else
            host_.SetStaffCurPos(0);
    }
}

void PlaybackController::Reposition(int textPos, bool resync) {
    if (gPlaying) gLive.Reposition(textPos, resync);
}

std::u16string PlaybackController::TypedText() const {
    return gPlayFamilyView ? gPlaySavedText : host_.NoteText();
}

}  // namespace fonel
