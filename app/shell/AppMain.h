#pragma once
// Start-up: the store root, the single running copy and the hand-over of a
// song file, the INI path, the splash, then the main window. The steps run
// in order and are recorded in gStepsDone:
//   StoreRoot SingleInstance gIniPath Splash ConvOldLogFolder frmFonel
// The store root ($FONEL_HOME, else the XDG data folder) is looked up here
// only; "gIniPath" builds the application context the windows are given.
// The first-run wizard is shown by the window's load before its splash.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "shell/AppContext.h"
#include "platform/StorePaths.h"
#include "songstore/SongStore.h"
#include "shell/frmFonel.h"
#include "shell/frmSplash.h"

namespace fonel {
class UserPrompt;
class SecretStore;
}  // namespace fonel

// The command line: the first argument, taken whole as one path.
QString CommandLineOf(int argc, char** argv);

class FonelStartup {
public:
    FonelStartup();
    ~FonelStartup();

    // Main. True when this process is the running copy and its window has
    // loaded; false when it handed its work to the running copy (exitCode
    // tells how that went).
    bool Main(const QString& cmdLine);

    // Message boxes of the program (tests answer them through their own).
    void SetPrompt(fonel::UserPrompt* p) { prompt = p; }
    void SetShowSplash(bool show) { showSplash = show; }

    const QStringList& StepsDone() const { return gStepsDone; }
    // The song folders' leftover temporary files are removed behind the
    // running window; this waits until that is done.
    void WaitSwept();
    int ExitCode() const { return exitCode; }
    const std::filesystem::path& IniPath() const { return gIniPath; }
    SingleInstance* Instance() const { return instance.get(); }
    bool HoldsStore() const { return storeLock != nullptr; }
    frmFonel* Window() const { return window.get(); }

private:
    QStringList gStepsDone;
    int exitCode = 0;
    std::filesystem::path gStoreRoot;
    std::filesystem::path gIniPath;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<fonel::StoreLock> storeLock;  // held while this copy runs
    std::unique_ptr<frmSplash> splash;            // shown before the store is read; handed to the window
    std::unique_ptr<frmFonel> window;
    fonel::UserPrompt* prompt = nullptr;  // message boxes of the program
    bool showSplash = true;
    int SecondCopy(const QString& cmdLine);
    int StoreHeldElsewhere(const QString& cmdLine);
    std::unique_ptr<fonel::UserPrompt> ownPrompt_;
    fonel::SteadyClock clock_;
    std::unique_ptr<fonel::SecretStore> secrets_;
    std::thread sweeper_;
    struct ScannedSongs {
        fonel::SongStore store;
        std::vector<fonel::SongRow> rows;
    };
    std::future<ScannedSongs> songsAhead_;  // the songs, listed while the window is built
};

// Qt's own texts (the buttons of a question box) in Japanese, as the rest of
// the program; null when the translation is not installed.
class QTranslator;
QTranslator* LoadQtTranslations();

int FonelMain(int argc, char** argv);
