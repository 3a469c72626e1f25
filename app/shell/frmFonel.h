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

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>
class QAction;
class QToolBar;
class QToolButton;
namespace fonel { class UserPrompt; }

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
    // Form_Load runs the named steps of LoadStepNames() in order and records
    // each in gLoadDone. A subsystem puts its work into a step from its Setup*
    // function with SetLoadStep (replacing the step's default; a step with no
    // work is passed over and not recorded). The order:
    //   Splash gNoRefresh Caption SetCurType LoadFormPos Show KeyTables OpenMidi
    //   dlgM dlgSet dlgMail dlgImport gPlaying Folders HelpFile cmb gAppEnding
    //   StackViews KeyLabels Octaves MusicBox KeyPreview Program
    // "MusicBox" fills the music box from the store (LvwSet) or imports
    // gCommandLine (ChgCommandMusic) when that is not empty.
    void Form_Load();
    static QStringList LoadStepNames();
    void SetLoadStep(const QString& name, std::function<void()> fn);
    QStringList gLoadDone;
    // The close: save question, SaveFormPos, gAppEnding, then the unload steps
    // "dlgM" "dlgSet" "dlgMail" "dlgImport" (SetUnloadStep, recorded in
    // gUnloadDone), then Form_Unload (MIDI output reset and closed).
    void SetUnloadStep(const QString& name, std::function<void()> fn);
    QStringList gUnloadDone;
    bool Form_QueryUnload();          // true: the close is refused
    void Form_Unload();
    bool gAppEnding = false;          // dialogs only hide themselves until this is true
    bool gQuitOnUnload = false;       // the program ends with the window (not in tests)

    std::filesystem::path gStoreRoot; // the program folder (Fonel.ini, log/, Text/)
    std::filesystem::path gIniPath;   // Fonel.ini in it
    QString gCommandLine;             // the first argument, one path; "" when none
    bool gShowSplash = true;
    fonel::UserPrompt* gPrompt = nullptr;  // message boxes; tests put in a scripted one

    // A song file in log/ handed over by a second copy. The song store imports
    // it exactly as the hand-over chord would (CopyDownloadMusic, LvwSet,
    // RowChange); until then it is recorded and shown in the status bar.
    void HandOver(const QString& file);
    QStringList gHandedOver;

    void LoadFormPos();               // section "メイン"
    void SaveFormPos();

    // Main toolbar: buttons keyed "Mail" "Comm" "Change" "Server" "Set" "Help"
    // "Close". Mail, Comm, Change, Server and Set stay disabled until their
    // window gives the button its action (SetTopButtonAction enables it).
    QToolBar* tbTop = nullptr;
    QAction* TopButton(const QString& key) const;
    void SetTopButtonAction(const QString& key, std::function<void()> fn);
    void tbTop_ButtonClick(const QString& key);
    void PressTopButton(const QString& key);  // F2 F3 F10 F11 F12: drawn pressed, then clicked
    QToolButton* gLastButton = nullptr;
    QToolBar* cmdPlay = nullptr;      // play toolbar, one button "再生 F4"
    QAction* cmdPlayButton = nullptr;
    void cmdPlay_ButtonClick();
    QLabel* stsPanel2 = nullptr;      // date
    QLabel* stsPanel3 = nullptr;      // time

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    std::map<QString, std::function<void()>> gLoadSteps, gUnloadSteps;
    std::map<QString, std::function<void()>> gTopActions;
    std::unique_ptr<fonel::UserPrompt> gOwnPrompt;
    std::vector<QString> gPendingHandOver;
    bool gLoaded = false;
    bool gUnloaded = false;
    void RunShellStep(const QString& name);
    QString SongName() const;

public:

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
