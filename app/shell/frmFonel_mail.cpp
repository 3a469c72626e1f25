// The main window's part of the mail exchange: the toolbar's "Mail" button
// (and F10) prepares and shows the mail dialog; "Server" shows the
// song-server dialog. Both only hide when closed and go with the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "mail/MailDialogRules.h"
#include "mail/MailSettings.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "platform/IniFile.h"
#include "platform/QtText.h"
#include "shell/AdapterWires.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/dlgM.h"

// Each dialog is deleted at once and its pointer cleared, so the next "Mail" or "Server" press
// builds a fresh one; deleting a null pointer does nothing, so a second call is harmless.
void frmFonel::UnloadMailDialogs() {
    delete dlgMailWin;
    dlgMailWin = nullptr;
    delete dlgServerWin;
    dlgServerWin = nullptr;
}

void frmFonel::SetupMail() {
    SetTopButtonAction("Mail", [this] { tbTop_Mail(); });
    // The server dialog is built on the first press only and kept for later presses.
    SetTopButtonAction("Server", [this] {
        if (!dlgServerWin) {
            dlgServerWin = new dlgServer(MakeServerPeers(*this), Prompt(), this);
            // The own address comes from the live mail dialog when there is one. Otherwise it is
            // the first entry of the MYADDR history in the ini's mail section. An empty or absent
            // value gives an empty string.
            dlgServerWin->SetOwnAddress([this]() -> std::u16string {
                if (dlgMailWin) return dlgMailWin->OwnAddress();
                const auto list = fonel::ReadHistory(fonel::IniFile::ReadValue(
                    IniPath(), fonel::kMailSection, u"MYADDR", u"", fonel::IniReading::BySection));
                return list.empty() ? std::u16string() : list.front();
            });
        }
        dlgServerWin->ShowModal();
    });
}

// The mail dialog is built on first use. tbTop_Mail and anyone else asking then share that one
// instance.
dlgMail* frmFonel::MailDialog() {
    if (!dlgMailWin) dlgMailWin = new dlgMail(MakeMailPeers(*this), Context().secrets, Prompt(), this);
    return dlgMailWin;
}

void frmFonel::tbTop_Mail() {
    dlgMail* d = MailDialog();
    d->setWindowTitle(Q(fonel::kMailDialogCaption));
    const std::vector<std::u16string> titles = box_->SelectedTitles();
    // The name and comment come from the song dialog when it is loaded. Without it, the name is
    // the music box's song name and the comment is empty. The callback turns a Yes to the
    // four-parts question into true.
    const fonel::MailDialogPrep p = fonel::PrepareMailDialog(
        titles, box_->PropertyDialog() ? U(box_->PropertyDialog()->SongName()) : U(box_->SongName()),
        box_->PropertyDialog() ? U(box_->PropertyDialog()->Comment()) : u"", d->MailType(), d->PassSaved(),
        [this] {
            return Prompt().Ask(fonel::kToolbarFourPartsQuestion, fonel::PromptButtons::YesNo) ==
                   fonel::PromptAnswer::Yes;
        });
    // A cancelled preparation leaves both the music box and the dialog untouched.
    if (p.cancelled) return;
    // The music name goes to the box before the dialog's fields are filled and the dialog is
    // shown.
    box_->SetMusicName(Q(p.musicName));
    d->SetSubject(Q(p.subject));
    d->SetMailType(p.mailType);
    d->SetSingleTypesEnabled(p.singleTypesEnabled);
    d->SetBody(Q(p.body));
    if (p.clearPass) d->ClearPass();
    d->ShowModal();
}
