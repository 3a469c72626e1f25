#pragma once
// The main window: a frame that owns the parts and wires the other windows.
//   shell      app/shell/frmFonel.cpp (load and unload steps, toolbar, status bar)
//   note entry app/melody/NoteEntryPanel.*
//   key text   app/keyentry/KeyTextView.*
//   music box  app/songstore/MusicBoxPanel.*
//   playback   app/songstore/PlaybackPart.*
//   settings, cable, mail, import: app/shell/frmFonel_*.cpp, the buttons that open them
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "melody/KeyTables.h"
#include "shell/AppContext.h"
#include "shell/PartFrame.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class frmComm;
class dlgImport;
class dlgMail;
class dlgServer;
class dlgSet;
class frmSplash;
class HandOverQueue;
class KeyTextView;
class MusicBoxPanel;
class NoteEntryPanel;
class PlaybackPart;
namespace fonel {
class MidiOut;
struct Settings;
class UserPrompt;
}  // namespace fonel

class frmFonel : public QMainWindow, public PartFrame {
    Q_OBJECT
public:
    explicit frmFonel(AppContext& ctx, QWidget* parent = nullptr);
    ~frmFonel() override;

    static QString Caption() { return QStringLiteral("Fonel Ver 1.6Z"); }
    // The size a window without a saved size starts with.
    QSize StartSize() const;

    // What the program shares: the context and its parts.
    AppContext& Context() const { return ctx_; }
    fonel::Settings& Prefs() const;
    fonel::MidiOut* MidiOut() const { return ctx_.midiOut; }  // null when there is none
    void SetMidiOut(fonel::MidiOut* out) {
        ctx_.midiOut = out;
        ShowSoundState();
    }
    fonel::MidiDevices& Midi() const { return ctx_.midiDevices; }
    fonel::NoteKeyboard& Keys() { return gKeys; }
    fonel::UserPrompt& Prompt() const { return ctx_.prompt; }
    const std::filesystem::path& StoreRoot() const { return ctx_.storeRoot; }  // Fonel.ini, log/, Text/
    const std::filesystem::path& IniPath() const { return ctx_.iniPath; }

    // The parts.
    NoteEntryPanel& Entry() const { return *entry_; }
    KeyTextView& KeyView() const { return *keyView_; }
    MusicBoxPanel& Box() const { return *box_; }
    PlaybackPart& Playback() const { return *playback_; }

    // The areas, top to bottom: topBand (main toolbar, play), entryArea (keys,
    // length bars), Picture1 splitter { editArea (text | key text | staff),
    // lvwArea (music box) }, pic (music-box toolbar, view combo), status bar.
    QWidget* EntryArea() const { return entryArea; }
    QSplitter* Splitter() const { return Picture1; }
    QStackedWidget* EditArea() const { return editArea; }
    QWidget* ListArea() const { return lvwArea; }
    QWidget* Pic() const { return pic; }
    QWidget* Window() override { return this; }
    void SetStatusText(const QString& s) override;
    QString StatusText() const override;
    void RepaintStatus() override;  // at once, during a long load

    // The load runs the steps of the list in LoadSteps() (frmFonel.cpp) top
    // to bottom and records each step that has work in LoadDone(). SetLoadStep
    // gives a step of the list other work (none: passed over).
    void Form_Load();
    QStringList LoadStepNames();  // the list's names, in order
    void SetLoadStep(const QString& name, std::function<void()> fn);
    const QStringList& LoadDone() const { return gLoadDone; }
    // How the step "MusicBox" fills the music box; unset: from the store, or
    // the command line's song when there is one.
    void SetMusicBoxFill(std::function<void()> fill) { gMusicBoxFill = std::move(fill); }
    // The close: save question, SaveFormPos, the steps of UnloadSteps()
    // (recorded in UnloadDone()), then Form_Unload.
    void SetUnloadStep(const QString& name, std::function<void()> fn);
    const QStringList& UnloadDone() const { return gUnloadDone; }
    bool Form_QueryUnload();  // true: the close is refused
    void Form_Unload();
    // The close's save; false: not saved. Unset: the music box saves.
    void SetCloseSave(std::function<bool()> save) { gCloseSave = std::move(save); }
    bool AppEnding() const { return gAppEnding; }  // dialogs only hide until this is true
    // While received songs go into the music box, the editor holds a
    // melody not stored yet under the song it names: a close asked for
    // then (in a message the store shows) comes once the store is done.
    // A received mail is held so from its first question to its last song.
    class CloseHold {
    public:
        explicit CloseHold(frmFonel& w) : w_(&w) { ++w.gCloseHolds; }
        ~CloseHold();
        CloseHold(const CloseHold&) = delete;
        CloseHold& operator=(const CloseHold&) = delete;

    private:
        QPointer<frmFonel> w_;  // the window may be destroyed under a dialog of the hold
    };
    void SetAppEnding(bool on) { gAppEnding = on; }
    void SetQuitOnUnload(bool on) { gQuitOnUnload = on; }  // the program ends with the window
    QString CommandLine() const { return gCommandLine; }   // the first argument; "" when none
    void SetCommandLine(const QString& path) { gCommandLine = path; }
    void SetShowSplash(bool on) { gShowSplash = on; }
    // A splash the start has shown already: the load runs behind it.
    void SetSplash(std::unique_ptr<frmSplash> splash);
    // Called over and over while a load step waits (for the songs being
    // listed): the splash takes keys while it is up; once it is gone the
    // window is on the screen and drawn as it stands, and input waits for
    // the load. A close asked for meanwhile comes once the window has loaded.
    void WhileLoadWaits();
    // The first-run wizard runs before the splash while Fonel.ini has no
    // set-up marker; unset: shown with the splash.
    void SetShowWizard(std::optional<bool> on) { gShowWizard = on; }
    void SetEndProgram(std::function<void()> end) { gEndProgram = std::move(end); }  // the wizard's Cancel
    bool RunWizardIfNeeded();  // true when the wizard ran to its end
    // Without MIDI output the user is told once, when the load has ended.
    void TellNoMidiAfterLoad();
    // The status bar's sign "音源なし" while nothing can sound: no output for
    // live sound and none held by the chord player.
    void ShowSoundState();

    // A song file in log/ handed over by a second copy: imported as the
    // hand-over chord would. One that comes during the load waits for its
    // end; one that comes while a modal window is open or a melody plays
    // waits until neither is so. They are taken one at a time, in the order
    // they came.
    void HandOver(const QString& file);
    // Takes the hand-overs that wait, when nothing holds the window any more.
    void TakeHandOvers();
    const QStringList& HandedOver() const { return gHandedOver; }

    void LoadFormPos();  // section "メイン"
    void SaveFormPos();

    // Main toolbar: buttons keyed "Mail" "Comm" "Change" "Server" "Set" "Help"
    // "Close". Mail, Comm, Change, Server and Set stay disabled until their
    // window gives the button its action.
    QToolBar* TopBar() const { return tbTop; }
    QAction* TopButton(const QString& key) const;
    void SetTopButtonAction(const QString& key, std::function<void()> fn);
    void tbTop_ButtonClick(const QString& key);
    void PressTopButton(const QString& key);  // F2 F3 F10 F11 F12: drawn pressed, then clicked
    // The button a function key drew pressed, raised again after its action.
    QToolButton* LastButton() const override { return gLastButton; }
    void SetLastButton(QToolButton* b) override { gLastButton = b; }
    void ReleaseLastButton() override;
    QAction* PlayButton() const { return cmdPlayButton; }  // "再生 F4"
    void cmdPlay_ButtonClick();
    // Opens the help at its contents (F1); null: F1 does nothing.
    void SetHelpViewer(std::function<void()> show) { gHelpViewer = std::move(show); }
    void ShowHelp();

    // The other windows, made on first use or by their load steps.
    frmComm* CommWindow() const { return frmCommWin; }
    dlgMail* MailDialog();  // made on first use
    dlgMail* MailWindow() const { return dlgMailWin; }
    dlgServer* ServerWindow() const { return dlgServerWin; }
    dlgSet* SettingsDialog() const { return dlgSetWin; }
    dlgImport* ImportWindow() const { return dlgImportWin; }
    void tbTop_Mail();

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void SetupShell();
    void SetupParts();  // frmFonel_parts.cpp
    void SetupSettings();
    void SetupComm();
    void EndComm();  // the window goes away: a cable transfer ends with it
    void SetupMail();
    void UnloadMailDialogs();  // frmFonel_mail.cpp
    void SetupImport();
    void LoadImportDialog();  // frmFonel_import.cpp
    void UnloadImportDialog();
    void FocusEditor();

    // The load and unload lists and the work of their steps.
    struct Step {
        QString name;
        std::function<void()> work;  // none: passed over
    };
    std::vector<Step> LoadSteps();
    std::vector<Step> UnloadSteps();
    static void RunSteps(std::vector<Step> steps, const std::map<QString, std::function<void()>>& replaced,
                         QStringList& done, const std::function<void()>& between);
    void ShowSplash();
    void ShowUnlessSplash();
    void LoadSettingsDialog();
    void CloseSettingsDialog();
    void MakeFolders();
    void ShowFirstView();
    void ResetOctaves();
    void LoadMusicBox();
    void SendProgram();

    AppContext& ctx_;
    fonel::NoteKeyboard gKeys;  // key tables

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
    QLabel* stsPanel1 = nullptr;  // message
    QLabel* stsSound = nullptr;   // "音源なし" while nothing sounds
    QLabel* stsPanel2 = nullptr;  // date
    QLabel* stsPanel3 = nullptr;  // time
    QToolBar* tbTop = nullptr;
    QToolBar* cmdPlay = nullptr;
    QAction* cmdPlayButton = nullptr;
    QToolButton* gLastButton = nullptr;

    std::map<QString, std::function<void()>> gLoadSteps, gUnloadSteps;  // work given by SetLoadStep
    std::function<void()> gMusicBoxFill;
    std::map<QString, std::function<void()>> gTopActions;
    QStringList gLoadDone;
    QStringList gUnloadDone;
    std::function<bool()> gCloseSave;
    std::function<void()> gHelpViewer;
    bool gAppEnding = false;
    bool gQuitOnUnload = false;
    QString gCommandLine;
    bool gShowSplash = true;
    std::optional<bool> gShowWizard;
    std::function<void()> gEndProgram;
    // The splash is up while the window loads behind it; the window shows
    // when the splash closes.
    std::unique_ptr<frmSplash> gSplash;
    bool gShowAfterSplash = false;
    QStringList gHandedOver;
    std::vector<QString> gPendingHandOver;
    HandOverQueue* handOvers_ = nullptr;
    void TakeHandOver(const QString& file);
    bool gLoaded = false;
    bool gLoading = false;         // in Form_Load
    bool gCloseAfterLoad = false;  // a close asked for meanwhile
    int gCloseHolds = 0;           // CloseHolds alive
    bool gCloseAfterHold = false;  // a close asked for meanwhile
    bool noMidiToTell_ = false;
    bool gUnloaded = false;

    frmComm* frmCommWin = nullptr;
    dlgMail* dlgMailWin = nullptr;
    dlgServer* dlgServerWin = nullptr;
    dlgSet* dlgSetWin = nullptr;
    dlgImport* dlgImportWin = nullptr;

    // What each part asks of the others (frmFonel_parts.cpp); made before
    // the parts, gone after them.
    struct PartWires;
    struct PartWiresGone {
        void operator()(PartWires* w) const;
    };
    std::unique_ptr<PartWires, PartWiresGone> wires_;
    std::unique_ptr<NoteEntryPanel> entry_;
    std::unique_ptr<KeyTextView> keyView_;
    std::unique_ptr<MusicBoxPanel> box_;
    std::unique_ptr<PlaybackPart> playback_;
};
