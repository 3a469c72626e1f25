// The import in the main window: the dialog is loaded hidden with the other
// dialogs and shown by the toolbar's "Change" button (F3).
#include "formats/dlgImport.h"
#include "shell/AdapterWires.h"
#include "shell/frmFonel.h"

void frmFonel::LoadImportDialog() {
    if (!dlgImportWin) dlgImportWin = new dlgImport(MakeImportPeers(*this));
}

void frmFonel::UnloadImportDialog() {
    if (!dlgImportWin) return;
    dlgImportWin->close();
    dlgImportWin->deleteLater();
    dlgImportWin = nullptr;
}

void frmFonel::SetupImport() {
    SetTopButtonAction("Change", [this] {
        if (!dlgImportWin) dlgImportWin = new dlgImport(MakeImportPeers(*this));
        dlgImportWin->ShowModal();
    });
}
