#pragma once
// The received-mail parser's host in the program: the songs go into the song
// store and the music box of the main window. The receive run calls it on its
// worker thread; every call is answered on the window's thread.
#include <functional>

#include "cable/CommWorker.h"
#include "mail/RecvMailParser.h"

class frmFonel;

class MailRecvHost : public fonel::RecvMailHost {
public:
    MailRecvHost(frmFonel& w, fonel::UserPrompt& prompt, int mailType);

    int SelectedMailType() override { return mailType_; }
    bool EditorModified() override;
    std::u16string CurrentSongName() override;
    fonel::UserPrompt& Prompt() override { return prompt_; }
    void SaveCurrent() override;
    void RevertEditor() override;
    bool ChkMusicName(std::u16string& name) override;
    bool AddSong(const fonel::RecvSong& song, std::u16string& why) override;

private:
    // Runs fn on the window's thread and waits for it.
    void OnWindow(const std::function<void()>& fn);
    frmFonel& w_;
    GuiThreadPrompt prompt_;
    int mailType_;
};
