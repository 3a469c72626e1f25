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

class frmFonel;
class QTimer;
namespace fonel {
class PlaybackController;
}

class PlaybackPart : public QObject {
    Q_OBJECT
public:
    explicit PlaybackPart(frmFonel& w);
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
    frmFonel& w_;
    QTimer* Timer1 = nullptr;
    std::function<void(const QString&)> showMidiPlayer_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<fonel::PlaybackController> ctl_;
};
