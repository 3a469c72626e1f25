#pragma once
// What a cable transfer asks of the program, answered on the window's thread
// while the transfer waits on its worker: the song in the editor, the
// music box, and the received songs going into it.
#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

#include "cable/TransferHost.h"

class frmComm;
class frmFonel;

class CommHost : public fonel::TransferHost {
public:
    // The tempo of the editor in beats per minute (window thread).
    virtual double CurrentTempo() = 0;
};

// The main window's editor and music box.
class MainWindowHost : public CommHost {
public:
    MainWindowHost(frmFonel* main, frmComm* comm) : main_(main), comm_(comm) {}
    fonel::UserPrompt& Prompt() override;
    fonel::TransferSong CurrentSong() override;
    std::vector<std::u16string> SelectedSongNames() override;
    std::u16string SongMusic(const std::u16string& name) override;
    bool ChkMusicName(std::u16string& name) override;
    bool AddMusicBoxItem(const std::u16string& name, const std::u16string& noteText,
                         const fonel::SongHeader& header, int icon) override;
    void SelectFamily(int index) override;
    double CurrentTempo() override;

private:
    frmFonel* main_;   // owns the cable window, so outlives it
    frmComm* comm_;
};

// A cable window on its own: no song to write and nowhere to store one.
class DetachedHost : public CommHost {
public:
    explicit DetachedHost(frmComm* comm) : comm_(comm) {}
    fonel::UserPrompt& Prompt() override;
    fonel::TransferSong CurrentSong() override { return {}; }
    std::vector<std::u16string> SelectedSongNames() override { return {}; }
    std::u16string SongMusic(const std::u16string&) override { return {}; }
    bool ChkMusicName(std::u16string&) override { return false; }
    bool AddMusicBoxItem(const std::u16string&, const std::u16string&, const fonel::SongHeader&, int) override {
        return false;
    }
    void SelectFamily(int index) override;
    double CurrentTempo() override { return 100; }

private:
    frmComm* comm_;
};
