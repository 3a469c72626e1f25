// The settings of the main window: the settings dialog loaded hidden by the
// load step "dlgSet", shown by the toolbar's "Set", and the first-run wizard
// before the splash (load step "Splash") when the store is not set up yet.
#include <QFile>
#include <optional>

#include "platform/IniFile.h"
#include "shell/SettingsStore.h"
#include "shell/ShellPrompt.h"
#include "shell/dlgSet.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "shell/frmFonel.h"
#include "shell/wizName.h"
#include "songstore/dlgM.h"

void frmFonel::SetupSettings() {
    // The dialog's defaults are the settings a window starts with.
    for (int tab = 0; tab <= 4; ++tab) fonel::SetDefaults(Prefs(), tab);

    SetTopButtonAction("Set", [this] {
        if (!dlgSetWin) {
            dlgSetWin = new dlgSet(this);
            dlgSetWin->Form_Load();
        }
        dlgSetWin->ShowModal();
    });
}

void frmFonel::LoadSettingsDialog() {
    if (!dlgSetWin) dlgSetWin = new dlgSet(this);
    dlgSetWin->Form_Load();
}

void frmFonel::CloseSettingsDialog() {
    if (dlgSetWin) dlgSetWin->close();
}

bool frmFonel::RunWizardIfNeeded() {
    const bool wanted = gShowWizard.value_or(gShowSplash);
    if (!wanted) return false;
    fonel::IniFile ini(IniPath(), fonel::IniReading::BySection);
    // A Fonel.ini that is there but cannot be read belongs to a store that
    // exists: no wizard over it (the settings' load says why it was not read).
    if (!ini.Load() && ini.LoadError() != fonel::ReadError::Missing) return false;
    if (fonel::IsSetUp(ini)) return false;
    wizName wiz(IniPath(), &Prompt());
    if (gEndProgram) wiz.SetEndProgram(gEndProgram);
    return wiz.exec() == QDialog::Accepted;
}
