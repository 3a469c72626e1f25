#pragma once
// The main window. Each subsystem keeps its members in its own block below and
// its code in its own file (Setup* is called once from the constructor):
//   shell     app/shell/frmFonel.cpp            SetupShell
//   melody    app/melody/frmFonel_melody.cpp    SetupMelody
//   entry     app/melody/frmFonel_entry.cpp     SetupEntry
//   key view  app/keyentry/frmFonel_keyview.cpp SetupKeyView
//   reader    app/keyread/frmFonel_keyread.cpp  SetupKeyRead
//   songs     app/songstore/frmFonel_songs.cpp  SetupSongStore
//   playback  app/songstore/PlaybackPart.cpp    (a part of its own)
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "melody/KeyEntry.h"
#include "melody/KeyTables.h"
#include "platform/MidiDevices.h"
#include <array>
class QTimer;
#include "melody/NoteEditor.h"
#include "platform/MidiOut.h"
#include "shell/Settings.h"
#include "songstore/MusicBox.h"
#include "platform/Clock.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>
class QAction;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class dlgM;
class dlgSet;
class dlgImport;
#include <optional>
#include "platform/UserPrompt.h"
#include "shell/AppContext.h"

class Music;
class frmComm;
class dlgMail;
class dlgServer;
namespace fonel { class SecretStore; }

class frmSplash;
class PlaybackPart;
class frmFonel : public QMainWindow {
    Q_OBJECT
public:
    explicit frmFonel(AppContext& ctx, QWidget* parent = nullptr);
    ~frmFonel() override;

    static QString Caption() { return QStringLiteral("Fonel Ver 1.6Z"); }
    // The size a window without a saved size starts with.
    QSize StartSize() const;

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

    AppContext& Context() const { return ctx_; }

private:
    AppContext& ctx_;

public:
    // Shared state of the program: the settings and the output live in the context.
    fonel::Settings& gSettings;       // live settings
    fonel::NoteKeyboard gKeys;        // key tables
    fonel::MidiOut*& gMidiOut;        // open output, or null when there is none

private:
    void SetupShell();
    void SetupMelody();
    void SetupEntry();
    void SetupKeyView();
    void SetupKeyRead();
    void SetupSongStore();
    void SetupImport();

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
    std::function<bool()> gCloseSave; // the close's save (SaveM); false: not saved
    void Form_Unload();
    bool gAppEnding = false;          // dialogs only hide themselves until this is true
    bool gQuitOnUnload = false;       // the program ends with the window (not in tests)

    const std::filesystem::path& gStoreRoot;  // the program folder (Fonel.ini, log/, Text/)
    const std::filesystem::path& gIniPath;    // Fonel.ini in it
    QString gCommandLine;             // the first argument, one path; "" when none
    bool gShowSplash = true;
    // The splash is up while the window loads behind it; the window shows
    // when the splash closes.
    std::unique_ptr<frmSplash> gSplash;
    bool gShowAfterSplash = false;
    fonel::UserPrompt* gPrompt = nullptr;  // message boxes: the context's

    // A song file in log/ handed over by a second copy: recorded, then imported
    // exactly as the hand-over chord would (ImportHandedOver: CopyDownloadMusic,
    // LvwSet, RowChange). One that comes during the load waits for its end.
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
    static void RaiseButtons(QToolBar* bar);  // none left drawn pressed after its action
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
    std::vector<QString> gPendingHandOver;
    bool gLoaded = false;
    bool noMidiToTell_ = false;       // no MIDI output: said in the status bar after the load
    bool gUnloaded = false;
    void RunShellStep(const QString& name);
    QString SongName() const;

public:

    // --- cable ---
    // The "Comm" button shows the cable window (app/cable/frmFonel_comm.cpp).
    void SetupComm();
    frmComm* frmCommWin = nullptr;

    // --- mail ---
    // "Mail" (F10) prepares and shows the mail dialog, "Server" the
    // song-server dialog; both are made on first use (app/mail/frmFonel_mail.cpp).
    void SetupMail();
    dlgMail* MailDialog();            // made on first use
    void tbTop_Mail();
    dlgMail* dlgMailWin = nullptr;
    dlgServer* dlgServerWin = nullptr;

    // --- settings ---
    // The settings dialog, loaded hidden by the load step "dlgSet" (which makes
    // Fonel.ini with the defaults when there is none) and shown by "Set". The
    // first-run wizard runs before the splash while Fonel.ini has no set-up
    // marker; a load without the splash leaves it out unless gShowWizard says.
    void SetupSettings();
    dlgSet* dlgSetWin = nullptr;
    std::optional<bool> gShowWizard;    // unset: shown with the splash
    std::function<void()> gEndProgram;  // the wizard's Cancel; null: the process ends
    bool RunWizardIfNeeded();           // true when the wizard ran to its end

    // --- melody (editing, staff view) ---
    void RefreshMusic();              // rebuild the staff view from txt
    Music* cm5 = nullptr;             // staff view (in editArea beside txt and pnl)
    bool gNoRefresh = false;          // txt is being rewritten: txt_Change leaves cm5 alone
    std::unique_ptr<fonel::NoteEditor> gEditor;  // whole-token edits over txt and cm5
    // txt's text as last read or written, until the document changes; a key
    // then neither reads nor rewrites the whole melody.
    std::u16string gTxtShadow;
    bool gTxtShadowValid = false;
    const std::u16string& TxtText();
    // Whole-token edits at the caret of txt; each keeps caret and cm5.CurPos equal.
    // A refused edit beeps and shows its message in the status bar (views 0 and 1).
    void SetTxt(const QString& token);  // token + blank at the caret; cm5 untouched
    void InsOnpu(const QString& token, const QString& Tone, const QString& Length);  // SetTxt + cm5 Ins
    void SetTen();                    // toggle the dot of the note before the caret
    void SetRen(const QString& mark); // "3" triplet / "6" sextuplet toggle
    void SetSlur();                   // tie "^" after a note or tie (refusals as the tie key)
    void DelOnpuBack();               // Backspace (nothing while playing)
    void DelOnpuFore();               // Delete (nothing while playing)
    int GetCurOnpuNo() const;         // tokens before the caret
    void FindOnpuPos(int No);         // caret to the start of token No
    void CaretHome();                 // caret keys by whole tokens; cm5 follows
    void CaretEnd();
    void CaretRight();
    void CaretLeft();
    void IchouOnpuText(int step);     // transpose the melody by -1 / +1 semitone
    void ImportMmlText(QString& text);   // txt from MML text; leaves gNoRefresh true
    void ImportCodeText(QString& text);  // txt from two-character code text; same
    void txt_Change();
    void cm5_Click(int& CurPos);
    void cm5_TrueClick(int& CurPos);
    void cm5_KeyDown(int& KeyCode, int& Shift);

    // --- note entry ---
    // Every key pressed in the window reaches Form_KeyDown first (key preview);
    // the on-screen keys and the length toolbar feed the same handler.
    std::unique_ptr<fonel::KeyEntry> keyEntry;  // key decisions and the preview note
    fonel::MidiDevices& midiDevices;  // port list: "(標準)", then ALSA sequencer ports
    void OpenMidi();                  // list the ports and open entry 0, or show the no-device text
    void OpenFirstMidiPort();         // entry 0 of the list as it is, or the no-device text
    bool OpenMidiPort(int listIndex); // close gMidiOut and open entry listIndex; false when it cannot
    void Form_KeyDown(int KeyCode, int Shift);
    void Form_KeyUp(int KeyCode, int Shift);
    void ApplyKeyScheme(int scheme);  // optKey_Click: key codes and the captions of the keys below
    void pnlClr_MouseDown();          // clear the melody
    std::array<QToolButton*, 21> pnlK{};  // natural keys, 低 0..6, 中 7..13, 高 14..20
    std::array<QToolButton*, 15> pnlS{};  // sharp keys, 低 0..4, 中 5..9, 高 10..14
    QToolButton* pnlSR = nullptr;     // tie; property "Tag" holds the tie key
    QToolButton* pnlClr = nullptr;
    QToolBar* tbFu = nullptr;         // lengths: buttons 1..5, 7..11 and 13 (".")
    QAction* tbFuButton(int button) const;
    QToolBar* rbRen = nullptr;        // "3連" "6連"
    QTimer* tmFu = nullptr;           // end of the mode-2 preview note
    // Opens the help at its contents (F1, and the Help button, which sends F1);
    // null: F1 does nothing.
    std::function<void()> gHelpViewer;

    // --- key-entry view ---
    void cmb_Click();                 // show the chosen view / family key text
    int gStaffMode = 0;               // 1: the staff view was the editor shown last, 0: txt
    QToolButton* pnlRef = nullptr;    // "更新 F5": recompute the key text
    void pnlRef_MouseDown();
    void pnlRef_MouseUp();
    QLabel* lblCmb = nullptr;         // "携帯タイプ:" and the hint beside the combo
    QWidget* keyTextErrorBox = nullptr;  // "変換エラー！" of the last switch, while shown
    int gKeyTextErrors = 0;           // conversion errors of the last switch
    bool cmbChanged_ = false;         // the row changed since the last switch

    // --- key-text reader ---
    void KeyTextToOnpu(int typeIndex);  // pnl back into txt
    // Shows key text in pnl and keeps it as written: pnl's own copy has its
    // line breaks normalised (CR LF becomes LF), which shifts every later cell.
    void ShowKeyText(std::u16string_view keyText);
    std::optional<std::u16string> pnlKeyText_;  // what pnl shows, while it shows it

    // --- song store ---
    // The song flows are decided by the music box model; the window forwards
    // clicks to it and shows what it says (app/songstore/frmFonel_songs.cpp).
    fonel::MusicBox& Songs();
    QString gMusicSaved;              // note text as last loaded or saved
    bool SaveM();                     // save the current song; false when it failed
    bool SaveM(QTreeWidgetItem* Item);  // header values from Item (received songs)
    QLabel* lblM = nullptr;           // name of the current song
    QTreeWidget* lvwMusicBox = nullptr;  // one row per song file; columns 1..7 the header
    QToolBar* tbM = nullptr;          // New Open Save Del Folder; F6..F9 press 1..4
    dlgM* dlgMWin = nullptr;          // song property dialog, loaded hidden
    bool gDlgOK = false;              // dlgM (or the import dialog) closed with OK
    int gNoSaveAsk = 0;               // 999: RowChange does not ask to save
    QTreeWidgetItem* gCurMusicItem = nullptr;  // row RowChange made current last
    QString gMusicName;               // title of a song on the cable / in a mail
    bool gLvwKeyMove = false;         // Up/Down handed from the editor to the list
    int gSortKey = 0;                 // music-box sort column
    bool gSortDesc = false;
    // "Folder" button: false when nothing could open the folder. Tests replace it.
    std::function<bool(const QString&)> openFolder;
    void SongStoreLoadDialogs();      // load step "dlgM": dlgM hidden
    void SongStoreFillMusicBox();     // load step "MusicBox": clear and LvwSet
    void SongStoreUnloadDialogs();    // unload step "dlgM"
    void LvwSet();
    bool RowChange(QTreeWidgetItem* Item, bool keepText = false);
    void AddM(bool keepText = false);
    void UpdM();
    void DelM();
    bool ChkMusicName(QString& Name);
    bool AddMusicBoxItem(QString Name, const QString& Body, const QString& Kashu, const QString& Jan,
                         const QString& From, const QString& Date, const QString& Tenpo,
                         const QString& Neiro, int Icon);
    void tbM_ButtonClick(int index);  // 1 New, 2 Open, 3 Save, 4 Del, 5 Folder
    void tbM_ButtonClick(const QString& key);
    QToolButton* tbMButton(int index) const;
    void PressTbMButton(int index);   // F6..F9: drawn pressed, then clicked
    void lvwMusicBox_Click();
    void lvwMusicBox_ColumnClick(int column);
    void lvw_Up();
    void lvw_Down();
    QTreeWidgetItem* FindMusicItem(const QString& name) const;
    // The selected song has a timbre of its own (the settings' timbre is for songs without).
    bool SongHasOwnTimbre() const;
    void FocusEditor();               // the note text when shown, else the staff view
    void RefreshKeyText();            // pnl for the family shown in cmb
    // Songs from outside: the file named on the command line (load step
    // "MusicBox" when gCommandLine is set) and a file handed over into log/.
    void ChgCommandMusic();
    void ImportHandedOver(const QString& file);

    // --- import (app/formats/frmFonel_import.cpp) ---
    dlgImport* dlgImportWin = nullptr;  // loaded hidden by the load step "dlgImport"

    // --- playback (app/songstore/PlaybackPart.cpp) ---
    // The play button and F4 go to the part; while it plays only the editor
    // and "Close" are taken.
    PlaybackPart& Playback() const { return *playback_; }

private:
    std::unique_ptr<fonel::MusicBoxHost> songsHost_;
    std::unique_ptr<fonel::UserPrompt> songsPrompt_;
    std::unique_ptr<fonel::MusicBox> songs_;
    std::unique_ptr<PlaybackPart> playback_;
};
