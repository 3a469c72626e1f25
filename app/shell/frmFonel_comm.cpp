// The main window's part of the cable transfer: the toolbar's "Comm" button
// (and F11) shows the cable window, made on first use and kept hidden after.
// When the main window goes away, a running transfer ends with it.
#include "cable/CommHost.h"
#include "cable/frmComm.h"
#include "shell/AdapterWires.h"
#include "shell/frmFonel.h"

void frmFonel::SetupComm() {
    SetTopButtonAction("Comm", [this] {
        if (!frmCommWin) {
            frmCommWin = new frmComm(IniPath(), Context().secrets, Prompt(), this);
            frmCommWin->SetHost(std::make_unique<MainWindowHost>(MakeCommPeers(*this), *frmCommWin));
        }
        frmCommWin->ShowModal();
    });
}

void frmFonel::EndComm() {
    if (frmCommWin) frmCommWin->Abandon();
}
