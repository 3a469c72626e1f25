#pragma once
// The main window's playback: the play command (button and F4) toggles live
// playback of the note text, or previews the selected songs as one chord
// score. The decisions are the core controller's; this part carries them out
// on the window and keeps the playback state to itself.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppContext.h"
#include "shell/PartFrame.h"
#include "songstore/ChordScore.h"

class QTimer;
namespace fonel {
class PlaybackController;
}

// What playback asks of the others, one interface for each it depends on;
// the frame wires each call to the part that answers it. Text positions are
// 0-based.

// What playback asks of the music box: the selected songs for the chord
// preview, and the songs handed over while it played.
class PlaybackMusicBox {
public:
    virtual int SelectedSongs() const = 0;
    virtual int SongProgram() const = 0;  // timbre chosen in the song dialog; -1: none
    // The selected songs as chord parts; readBack, when set, turns a melody
    // into what the family view plays.
    virtual std::vector<fonel::ChordPart> ChordParts(
        const std::function<std::u16string(const std::u16string&, bool&)>& readBack) = 0;
    virtual void PlaybackStopped() = 0;  // songs handed over meanwhile come in now

protected:
    ~PlaybackMusicBox() = default;
};

// What playback asks of the key-text view and its view combo.
class PlaybackKeyView {
public:
    virtual int ViewIndex() const = 0;  // 0 note text, 1 staff, 2.. families
    virtual void ShowView() = 0;        // the chosen view again from the note text
    virtual bool StaffMode() const = 0;
    virtual void ReadBackKeyText(int view) = 0;  // the family's key text into the note text
    virtual void ShowKeyText() = 0;

protected:
    ~PlaybackKeyView() = default;
};

// What playback asks of the note editor: its text, caret and view.
class PlaybackEditor {
public:
    virtual std::u16string NoteText() const = 0;
    virtual void RestoreNoteText(const std::u16string& text) = 0;  // the staff rebuilt from it
    virtual void ShowEditor(bool staff) = 0;
    virtual void FocusEditor(bool staff) = 0;
    virtual bool TextShown() const = 0;
    virtual int Caret() const = 0;
    virtual void Select(int pos, int length) = 0;
    virtual int TokensBeforeCaret() const = 0;

protected:
    ~PlaybackEditor() = default;
};

// What playback asks of the staff view: the cursor that follows the notes.
class PlaybackStaff {
public:
    virtual void SetStaffPlayCursor(bool block) = 0;
    virtual int StaffCount() const = 0;
    virtual int StaffCurPos() const = 0;
    virtual void SetStaffCurPos(int pos) = 0;  // and drawn there

protected:
    ~PlaybackStaff() = default;
};

// What playback asks of the window's controls: the play button's caption,
// and every control but the editor waiting while a song plays.
class PlaybackControls {
public:
    virtual void ShowPlaying(bool playing) = 0;

protected:
    ~PlaybackControls() = default;
};

// Everything playback asks of the others.
struct PlaybackPeers {
    PlaybackMusicBox& box;
    PlaybackKeyView& keyView;
    PlaybackEditor& editor;
    PlaybackStaff& staff;
    PlaybackControls& controls;
};

class PlaybackPart : public QObject {
    Q_OBJECT
public:
    PlaybackPart(PartFrame& frame, PlaybackPeers peers, AppContext& ctx);
    ~PlaybackPart() override;

    void PlayStop();  // the play command
    void Start();     // live playback from the caret
    void Stop();      // ends live playback; nothing when none runs
    bool IsPlaying() const;
    // The user's own note text: the typed text also while a family view
    // plays what it reads back.
    QString TypedText() const;

    // Ticks run on the sequencer's thread unless told otherwise; then
    // Timer1 steps it (Timer1_Timer, also by hand).
    void SetOnThread(bool onThread);
    void Timer1_Timer();
    // A click in the text or on the staff while playing moves the read
    // position (1-based); resync: the staff cursor is taken from the caret.
    void Reposition(int textPos, bool resync);

    // The chord preview's player; tests see the file without a modal dialog.
    void SetMidiPlayer(std::function<void(const QString& midiPath)> show);
    std::filesystem::path ChordMmlPath() const;  // in the store root
    std::filesystem::path ChordMidPath() const;

signals:
    void playingChanged(bool playing);

private:
    class Host;
    void ChordPreview();
    void RestoreStatus();  // after a stop: the status the no-sound message covered
    PartFrame& frame_;
    PlaybackPeers peers_;
    AppContext& ctx_;
    QTimer* Timer1 = nullptr;
    std::function<void(const QString&)> showMidiPlayer_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<fonel::PlaybackController> ctl_;
    std::optional<QString> statusUnderSilence_;
};
