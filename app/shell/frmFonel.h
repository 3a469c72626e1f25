#pragma once
// The main window. Each subsystem keeps its members in its own block below and
// its code in its own file (Setup* is called once from the constructor):
//   shell     app/shell/frmFonel.cpp            SetupShell
//   melody    app/melody/frmFonel_melody.cpp    SetupMelody
//   entry     app/melody/frmFonel_entry.cpp     SetupEntry
//   key view  app/keyentry/frmFonel_keyview.cpp SetupKeyView
//   reader    app/keyread/frmFonel_keyread.cpp  SetupKeyRead
//   songs     app/songstore/frmFonel_songs.cpp  SetupSongStore
//   playback  app/songstore/frmFonel_play.cpp   SetupPlayback
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "melody/KeyTables.h"
#include "platform/MidiOut.h"
#include "shell/Settings.h"

class frmFonel : public QMainWindow {
    Q_OBJECT
public:
    explicit frmFonel(QWidget* parent = nullptr);
    ~frmFonel() override;

    static QString Caption() { return QStringLiteral("Fonel Ver 1.6Z"); }

    // Shared controls and areas. The window is laid out top to bottom:
    // topBand (main toolbar), entryArea (key panels, length toolbars),
    // Picture1 splitter { editArea (txt | pnl | cm5), lvwArea (music box) },
    // pic (music-box toolbar, view combo), sts.
    QWidget* topBand = nullptr;
    QHBoxLayout* topBandLayout = nullptr;
    QWidget* entryArea = nullptr;
    QVBoxLayout* entryAreaLayout = nullptr;
    QSplitter* Picture1 = nullptr;
    QStackedWidget* editArea = nullptr;
    QWidget* lvwArea = nullptr;
    QVBoxLayout* lvwAreaLayout = nullptr;
    QWidget* pic = nullptr;
    QHBoxLayout* picLayout = nullptr;

    QPlainTextEdit* txt = nullptr;   // note text
    QComboBox* cmb = nullptr;        // view: 0 note text, 1 staff, 2..40 families
    QPlainTextEdit* pnl = nullptr;   // key text of the chosen family (read-only)
    QStatusBar* sts = nullptr;
    QLabel* stsPanel1 = nullptr;     // message panel

    void SetStatusText(const QString& s);
    QString StatusText() const;

    // Shared state of the program (one instance, owned by the window).
    fonel::Settings gSettings;        // live settings
    fonel::NoteKeyboard gKeys;        // key tables
    fonel::MidiOut* gMidiOut = nullptr;  // open output, or null when there is none

private:
    void SetupShell();
    void SetupMelody();
    void SetupEntry();
    void SetupKeyView();
    void SetupKeyRead();
    void SetupSongStore();
    void SetupPlayback();

public:
    // --- shell ---

    // --- melody (editing, staff view) ---
    void RefreshMusic();              // rebuild the staff view from txt

    // --- note entry ---

    // --- key-entry view ---
    void cmb_Click();                 // show the chosen view / family key text

    // --- key-text reader ---
    void KeyTextToOnpu(int typeIndex);  // pnl back into txt

    // --- song store ---
    QString gMusicSaved;              // note text as last loaded or saved
    bool SaveM();                     // save the current song; false when it failed

    // --- playback ---
    bool gPlaying = false;
    void PlayStop();
};
