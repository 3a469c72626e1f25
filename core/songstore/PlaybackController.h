#pragma once
// Live playback of the note text (PlayStop, Timer1_Timer): whether the play
// command previews chords or toggles live playback, what a family view plays
// and what comes back on the stop, which controls wait meanwhile, and how the
// editor follows the tokens the sequencer plays. The window carries the
// decisions out through PlaybackHost.
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/MidiOut.h"
#include "shell/Settings.h"
#include "songstore/Sequencer.h"

namespace fonel {

// The window's side of playback. Text positions are 0-based.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;

    // The music box and the song-property dialog.
    virtual int SelectedSongs() const = 0;  // rows selected in the music box
    virtual int SongProgram() const = 0;    // timbre chosen for the song; -1: none
    virtual void ChordPreview() = 0;        // the selected songs as one score

    // The view combo and the editors.
    virtual int ViewIndex() const = 0;   // 0 note text, 1 staff, 2.. families
    virtual void ShowView() = 0;         // cmb_Click: the view from the note text
    virtual bool StaffMode() const = 0;  // gStaffMode: the staff was the editor shown last
    virtual bool HasStaff() const = 0;
    virtual std::u16string NoteText() const = 0;
    virtual void ReadBackKeyText(int view) = 0;  // KeyTextToOnpu: the family's key text as note text
    virtual void RestoreNoteText(const std::u16string& text) = 0;  // staff rebuilt from it
    virtual void ShowEditor(bool staff) = 0;  // the note text or the staff instead of the key text
    virtual void ShowKeyText() = 0;
    virtual void FocusEditor(bool staff) = 0;
    virtual bool TextShown() const = 0;  // the note text is the view shown

    // The caret of the note text.
    virtual int Caret() const = 0;  // selection start
    virtual void SetCaret(int pos) = 0;
    virtual void SelectToken(int pos, int length) = 0;
    virtual void CollapseSelection() = 0;       // the caret stays at the selection's start
    virtual int TokensBeforeCaret() const = 0;  // GetCurOnpuNo

    // The staff cursor.
    virtual void SetStaffPlayCursor(bool block) = 0;  // cm5.SetCurType
    virtual int StaffCount() const = 0;
    virtual int StaffCurPos() const = 0;
    virtual void SetStaffCurPos(int pos) = 0;  // and RefreshCur

    // The play button's caption, the input controls, the music box and the
    // view combo: all but the editor wait while a song plays.
    virtual void ShowPlaying(bool playing) = 0;
    // Timer1 ticks once after ms.
    virtual void StartTimer(long ms) = 0;
    // Runs on the sequencer's thread after it queued a position: the window
    // asks for FollowPlay on its own thread.
    virtual void PositionsQueued() = 0;
    // Songs handed over during playback come in now.
    virtual void PlaybackStopped() = 0;
};

class PlaybackController {
public:
    PlaybackController(PlaybackHost& host, Settings& settings, MidiOut*& midi, const Clock& clock);
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // The play command (button and F4): the program change of the song's
    // timbre, then the chord preview or the live toggle.
    void PlayStop();
    void Start();  // live playback from the caret; nothing when playing
    void Stop();   // nothing when not playing
    bool Playing() const { return gPlaying; }

    // Ticks on the sequencer's thread (default), or by Timer1_Timer.
    void SetOnThread(bool onThread) { gPlayOnThread = onThread; }
    // A tick of Timer1: steps the sequencer when it has no thread, or keeps
    // the read position at the caret while nothing plays.
    void Timer1_Timer();
    // The wait until the next tick. While stepping, waits are measured from
    // the previous deadline, so timer latency does not pile up.
    long NextTick();
    // Shows the tokens the sequencer has read since the last call.
    void FollowPlay();
    // A click in the text or on the staff while playing.
    void Reposition(int textPos, bool resync);

    // The user's own note text: the typed text also while a family view
    // plays what it reads back.
    std::u16string TypedText() const;
    // Ends the sequencer without touching the window (the window is going).
    void Shutdown();

private:
    PlaybackHost& host_;
    Settings& settings_;
    MidiOut*& midi_;
    const Clock& clock_;
    Sequencer gLive;
    DeadlineChain gPlayDeadlines;
    bool gPlaying = false;
    bool gPlayOnThread = true;
    std::u16string gPlayText;       // what is played (the sequencer holds a copy)
    std::u16string gPlaySavedText;  // typed note text while a family view plays
    bool gPlayFamilyView = false;   // the family view was switched to its note text
};

}  // namespace fonel
