#include "shell/AppMain.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/KeychainSecretStore.h"
#include "platform/DesktopTrash.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "shell/Settings.h"
#include "shell/SettingsStore.h"
#include "shell/ShellPrompt.h"
#include "shell/Startup.h"
#include "shell/StoreMessages.h"
#include "shell/frmSplash.h"
#include "songstore/MusicBox.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"

namespace fs = std::filesystem;

namespace {

// Whether dir may hold folders. A file system that counts a folder's links
// gives it two plus one for each folder in it: two means none, and the
// song folder of a large store need not be read for the old layout's
// per-song folders. Others (which give one) are read.
bool HasSubfolders(const fs::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) != 0 || st.st_nlink != 2;
}

// A path as text, decoded as the system decodes file names.
std::u16string PathText(const fs::path& p) { return QFile::decodeName(p.c_str()).toStdU16String(); }

}  // namespace

QString CommandLineOf(int argc, char** argv) { return argc > 1 ? QFile::decodeName(argv[1]) : QString(); }

FonelStartup::FonelStartup() : ownPrompt_(MakeProgramPrompt()) {
    prompt = ownPrompt_.get();
    auto keyring = std::make_unique<KeychainSecretStore>();
    // Without a keyring the user is told once that nothing is remembered.
    keyring->SetUnavailableNotice(
        [this] { prompt->Inform(fonel::kMsgNoKeyring, fonel::PromptIcon::Warning); });
    secrets_ = std::move(keyring);
}
FonelStartup::~FonelStartup() {
    WaitSwept();
    window.reset();  // the window goes before the context it was given
}

bool FonelStartup::Main(const QString& cmdLine) {
    bool second = false;
    // Temporary files written before this are a crash's leftovers.
    const std::int64_t started = fonel::WallClockNs();
    const std::vector<std::pair<QString, std::function<void()>>> steps = {
        {"StoreRoot",
         [&] {
             gStoreRoot = fonel::StoreRoot();
             std::error_code ec;
             fs::create_directories(gStoreRoot, ec);
         }},
        // The PC-key tables of the key macros are constants (keyentry/PcKeys.h).
        {"SingleInstance",
         [&] {
             instance = std::make_unique<SingleInstance>(gStoreRoot);
             if (!instance->Listen()) {
                 second = true;
                 exitCode = SecondCopy(cmdLine);
                 return;
             }
             // A copy started with another runtime folder listens elsewhere;
             // the lock in the store root still keeps it to one writer.
             int lockError = 0;
             storeLock = fonel::StoreLock::TryAcquire(gStoreRoot, &lockError);
             if (!storeLock) {
                 second = true;
                 instance.reset();
                 if (lockError != 0) {
                     // Not another copy: the store cannot be written at all.
                     prompt->Inform(fonel::StoreNotWritableText(PathText(gStoreRoot), lockError),
                                    fonel::PromptIcon::Critical);
                     exitCode = 1;
                     return;
                 }
                 exitCode = StoreHeldElsewhere(cmdLine);
                 return;
             }
         }},
        {"gIniPath",
         [&] {
             context = std::make_unique<AppContext>(gStoreRoot, *prompt, clock_, *secrets_);
             gIniPath = context->iniPath;
         }},
        // The splash is on the screen before the songs are touched: a large
        // store takes a while. A store not set up yet shows the first-run
        // wizard first, and the window's load shows the splash after it.
        {"Splash",
         [&] {
             if (!showSplash) return;
             fonel::IniFile ini(gIniPath, fonel::IniReading::BySection);
             ini.Load();
             if (!fonel::IsSetUp(ini)) return;
             splash = std::make_unique<frmSplash>();
             splash->ShowPainted();
         }},
        // Songs of the old per-song folders become song files, on every start.
        {"ConvOldLogFolder",
         [&] {
             // Only the copy that owns the store may clear what a crash left.
             // The song folders under Text/ (one per song) are swept once the
             // window is up; a save cut short is finished here, before anything
             // else writes.
             fonel::RemoveStaleTempFiles(gStoreRoot, fonel::StoreFolder::Root, started);
             const fs::path log = fonel::LogDirIn(gStoreRoot);
             // A song folder that is no folder would leave the music box
             // empty without a word.
             if (const int e = fonel::UnusableFolder(log); e != 0)
                 prompt->Inform(fonel::SongFolderUnusableText(PathText(log), e), fonel::PromptIcon::Warning);
             const fonel::SongStore store(gStoreRoot);
             const fonel::LogSweep swept = store.SweepLog(started);
             if (!swept.cutShort.empty()) {
                 fonel::IniFile ini(gIniPath, fonel::IniReading::BySection);
                 ini.Load();
                 fonel::Settings prefs;
                 fonel::LoadSettings(ini, prefs);
                 for (const fs::path& song : swept.cutShort)
                     store.RepairKeyTexts(song, prefs.Families, fonel::DefaultFamilyTextMaker(), started);
             }
             // What the tidying gave a name is said once, at the start that
             // did; what it left as it found it is named at every start.
             if (!swept.putBack.empty())
                 prompt->Inform(fonel::PutBackText(swept.putBack), fonel::PromptIcon::Information);
             if (!swept.kept.empty() || !swept.refused.empty() || !swept.unmoved.empty())
                 prompt->Inform(fonel::SweepLeftText(swept.kept, swept.refused, swept.unmoved),
                                fonel::PromptIcon::Warning);
             if (HasSubfolders(log)) {
                 fonel::DesktopTrash trash = fonel::DesktopTrash::ForThisUser();
                 fonel::ConvOldLogFolder(store, &trash, prompt);
             }
             // The songs are listed on their own thread while the window is
             // built; the window's load takes the list (a command line
             // imports its song and lists the store itself).
             if (cmdLine.isEmpty())
                 songsAhead_ = std::async(std::launch::async, [root = gStoreRoot] {
                     // The window being built comes first on a machine of
                     // few cores: the listing (and the threads it starts)
                     // takes what the window leaves.
                     ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
                     ScannedSongs s{fonel::SongStore(root), {}};
                     s.rows = s.store.ScanRows();
                     fonel::SortRows(s.rows, 0, false);  // as the list shows them
                     return s;
                 });
         }},
        // The first-run wizard runs in the window's load, before the splash.
        {"frmFonel",
         [&] {
             window = std::make_unique<frmFonel>(*context);
             window->SetCommandLine(cmdLine);
             window->SetQuitOnUnload(true);
             window->SetShowSplash(showSplash);
             if (splash) window->SetSplash(std::move(splash));
             if (songsAhead_.valid())
                 window->SetMusicBoxFill([this, w = window.get()] {
                     std::optional<ScannedSongs> s;
                     try {
                         // While the songs are still being listed the splash
                         // takes keys (a key closes it at once), and once it
                         // is gone the window is drawn without its rows.
                         while (songsAhead_.wait_for(std::chrono::milliseconds(1)) !=
                                std::future_status::ready)
                             w->WhileLoadWaits();
                         s = songsAhead_.get();
                     } catch (const std::exception&) {}
                     if (s)
                         w->Box().Songs().LvwSet(std::move(s->store), std::move(s->rows));
                     else
                         w->Box().FillMusicBox();
                 });
             // A song file given on the command line is read once the window
             // is on the screen (after the splash): what it says comes over
             // the window, not before it.
             if (!cmdLine.isEmpty()) window->SetMusicBoxFill([] {});
             window->Form_Load();
             if (!cmdLine.isEmpty()) window->Box().ChgCommandMusic();
             frmFonel* w = window.get();
             instance->SetHandler([w](const fonel::InstanceMessage& m) {
                 if (m.kind == fonel::InstanceMessage::HandOver) {
                     w->HandOver(QString::fromStdU16String(m.file));
                 } else {
                     if (w->isMinimized()) w->showNormal();
                     w->raise();
                     w->activateWindow();
                 }
             });
         }},
    };
    for (const auto& [name, fn] : steps) {
        if (!fn) continue;
        gStepsDone << name;
        fn();
        if (second) return false;
    }
    sweeper_ = std::thread([root = gStoreRoot, started] {
        fonel::RemoveStaleTempFiles(fonel::TextDirIn(root), fonel::StoreFolder::Texts, started);
    });
    return true;
}

void FonelStartup::WaitSwept() {
    if (sweeper_.joinable()) sweeper_.join();
}

int FonelStartup::StoreHeldElsewhere(const QString& cmdLine) {
    const std::u16string cmd = cmdLine.toStdU16String();
    if (fonel::DecideSecondCopy(cmd) == fonel::SecondCopyAction::ReportRunning) {
        prompt->Inform(fonel::AlreadyRunningText(), fonel::PromptIcon::Information);
        return 0;
    }
    const QString name = QString::fromStdU16String(fonel::HandOverFileName(cmd));
    prompt->Inform((QString("起動中の Fonel に「") + name + "」を渡せませんでした。").toStdU16String(),
                   fonel::PromptIcon::Warning);
    return 1;
}

int FonelStartup::SecondCopy(const QString& cmdLine) {
    const std::u16string cmd = cmdLine.toStdU16String();
    if (fonel::DecideSecondCopy(cmd) == fonel::SecondCopyAction::ReportRunning) {
        prompt->Inform(fonel::AlreadyRunningText(), fonel::PromptIcon::Information);
        instance->Send(fonel::EncodeActivate());
        return 0;
    }
    // Hand-over: the song file goes into log/ first, then the running copy is told.
    const QString name = QString::fromStdU16String(fonel::HandOverFileName(cmd));
    const fs::path target = fonel::HandOverTarget(fonel::LogDirIn(gStoreRoot), cmd);
    const fs::path source(QFile::encodeName(cmdLine).toStdString());
    std::error_code ec;
    fs::path handed;  // where the song file lies in log/ for the running copy
    int error = 0;
    if (!target.empty()) {
        fs::create_directories(target.parent_path(), ec);
        if (fs::equivalent(source, target, ec))
            handed = target;
        else
            // Copied under a name of its own and then renamed, so the running
            // copy never sees half a file, and a copy handing over a file of
            // the same name at the same moment neither removes this one's
            // nor replaces it before it is taken.
            handed = fonel::HandOverCopy(source, target, error);
    }
    if (handed.empty()) {
        prompt->Inform(
            error == EEXIST
                ? fonel::HandOverNameTakenText(name.toStdU16String())
                : (QString("「") + name + "」を log フォルダにコピーできませんでした。").toStdU16String(),
            fonel::PromptIcon::Warning);
        return 1;
    }
    if (!instance->Send(fonel::EncodeHandOver(PathText(handed)))) {
        prompt->Inform((QString("起動中の Fonel に「") + name + "」を渡せませんでした。").toStdU16String(),
                       fonel::PromptIcon::Warning);
        return 1;
    }
    return 0;
}

QTranslator* LoadQtTranslations() {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return nullptr;
    }
    return t;
}

int FonelMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fonel");
    if (!LoadQtTranslations()) qWarning("Qt's Japanese texts (qtbase_ja) are not installed");
    FonelStartup start;
    if (!start.Main(CommandLineOf(argc, argv))) return start.ExitCode();
    return app.exec();
}
