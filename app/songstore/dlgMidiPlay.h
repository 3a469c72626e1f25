#pragma once
// The MIDI file player of the chord preview. While it is open it holds the
// MIDI output: live sound is released on load and reopened on close.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include "shell/AppContext.h"
#include "songstore/MidiFile.h"

class dlgMidiPlay : public QDialog {
    Q_OBJECT
public:
    // Loads: releases the window's output, opens the file and plays it in a loop.
    dlgMidiPlay(QWidget* owner, AppContext& ctx, const QString& midiPath);
    ~dlgMidiPlay() override;

    void cmdPlay_ButtonClick(const QString& key);  // "Play" "Stop" "Rew"
    void PosBar_Scroll(int value);
    void Timer1_Timer();

    bool Opened() const { return opened; }          // the file could be read
    fonel::MidiOut* Output() const { return out; }  // what the player sends to
    std::int64_t NowMs() const { return clock_.elapsed(); }

protected:
    void done(int r) override;

private:
    // The controls; tests find them by object name.
    QToolBar* cmdPlay = nullptr;
    QScrollBar* PosBar = nullptr;
    QLabel* stsMode = nullptr;  // panel 1: "playing" / "stopped"
    QLabel* stsPos = nullptr;   // panel 2: position
    QTimer* Timer1 = nullptr;
    bool opened = false;  // the file could be read
    fonel::MidiSequencer seq;
    fonel::MidiOut* out = nullptr;
    void Form_Unload();
    AppContext& ctx_;
    int portIndex_ = -1;
    bool unloaded_ = false;
    QElapsedTimer clock_;
};
