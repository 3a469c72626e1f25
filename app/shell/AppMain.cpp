#include "shell/AppMain.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/KeychainSecretStore.h"
#include "platform/DesktopTrash.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "shell/ShellPrompt.h"
#include "shell/Startup.h"
#include "shell/StoreMessages.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"

namespace fs = std::filesystem;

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
    window.reset();  // the window goes before the context it was given
}

bool FonelStartup::Main(const QString& cmdLine) {
    bool second = false;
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
                     prompt->Inform(fonel::StoreNotWritableText(
                                        QFile::decodeName(gStoreRoot.c_str()).toStdU16String(), lockError),
                                    fonel::PromptIcon::Critical);
                     exitCode = 1;
                     return;
                 }
                 exitCode = StoreHeldElsewhere(cmdLine);
                 return;
             }
             // Only the copy that owns the store may clear what a crash left.
             fonel::RemoveStaleTempFiles(gStoreRoot, 2);
         }},
        {"gIniPath",
         [&] {
             context = std::make_unique<AppContext>(gStoreRoot, *prompt, clock_, *secrets_);
             gIniPath = context->iniPath;
         }},
        // Songs of the old per-song folders become song files, on every start.
        {"ConvOldLogFolder",
         [&] {
             fonel::DesktopTrash trash = fonel::DesktopTrash::ForThisUser();
             fonel::ConvOldLogFolder(fonel::SongStore(gStoreRoot), &trash, prompt);
         }},
        // The first-run wizard runs in the window's load, before the splash.
        {"frmFonel",
         [&] {
             window = std::make_unique<frmFonel>(*context);
             window->SetCommandLine(cmdLine);
             window->SetQuitOnUnload(true);
             window->SetShowSplash(showSplash);
             window->Form_Load();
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
    return true;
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
    bool copied = false;
    if (!target.empty()) {
        fs::create_directories(target.parent_path(), ec);
        if (fs::equivalent(source, target, ec)) {
            copied = true;
        } else {
            // Copied under another name and renamed, so the running copy never
            // sees half a file.
            fs::path part = target;
            part += std::string(fonel::kTempFileMark) + "handover";
            ec.clear();
            if (fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec) && !ec) {
                fs::rename(part, target, ec);
                copied = !ec;
            }
            if (!copied) fs::remove(part, ec);
        }
    }
    if (!copied) {
        prompt->Inform(
            (QString("「") + name + "」を log フォルダにコピーできませんでした。").toStdU16String(),
            fonel::PromptIcon::Warning);
        return 1;
    }
    if (!instance->Send(fonel::EncodeHandOver(QFile::decodeName(target.c_str()).toStdU16String()))) {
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
