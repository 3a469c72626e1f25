// The main window's part of the cable transfer: the toolbar's "Comm" button
// (and F11) shows the cable window, made on first use and kept hidden after.
#include "cable/frmComm.h"
#include "platform/KeychainSecretStore.h"
#include "shell/frmFonel.h"

void frmFonel::SetupComm() {
    SetTopButtonAction("Comm", [this] {
        if (!frmCommWin) {
            if (gSecretStore) {
                frmCommWin = new frmComm(gIniPath, *gSecretStore, *gPrompt, this);
            } else {
                auto keyring = std::make_unique<KeychainSecretStore>();
                frmCommWin = new frmComm(gIniPath, *keyring, *gPrompt, this);
                frmCommWin->gOwnedSecrets = std::move(keyring);
            }
        }
        frmCommWin->ShowModal();
    });
}
