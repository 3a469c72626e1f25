#pragma once
// What a cable transfer asks of the program, answered on the window's thread
// while the transfer waits on its worker: the song in the editor, the
// music box, and the received songs going into it.
#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

#include "cable/TransferHost.h"
#include "platform/WindowGate.h"

namespace fonel {
struct Settings;
}

// What a host asks of the cable window it serves (frmComm): the object on
// the window's thread, where a transfer's questions go, and its family box.
class CommDialogSide {
public:
    virtual QObject* WindowObject() = 0;
    virtual fonel::UserPrompt& JobPrompt() = 0;
    virtual void SelectFamily(int index) = 0;  // on the window's thread

protected:
    ~CommDialogSide() = default;
};

// What a transfer asks of the main window, always on the window's thread:
// the song in the editor, the music box and its store. The frame
// implements it (app/shell/frmFonel_adapters.cpp).
class CommPeers {
public:
    virtual ~CommPeers() = default;
    virtual fonel::TransferSong CurrentSong() = 0;  // the song-name label and the editor's text
    virtual bool EditorModified() = 0;              // the editor differs from the song saved
    virtual bool SaveCurrent() = 0;                 // false when it failed
    virtual void RevertEditor() = 0;                // the editor shows the song saved again
    virtual std::vector<std::u16string> SelectedSongNames() = 0;
    virtual std::filesystem::path StoreRoot() = 0;
    virtual bool ChkMusicName(std::u16string& name) = 0;
    // The songs of one read into the music box, all or none
    // (TransferHost::AddMusicBoxItems); for each the melody stands in the
    // editor, then the song goes into the music box.
    virtual fonel::SongsStored AddReceived(const std::vector<fonel::ReceivedSong>& songs) = 0;
    virtual const fonel::Settings& Prefs() = 0;
};

// The transfer's calls wait on the window's thread through a WindowGate.
// When the window has gone away (Abandon, or the cable window destroyed) a
// call answers its default at once: no song, nothing modified, nothing
// saved or stored, so the transfer ends without asking or storing more.
// The store step of a read is the exception: once begun on the window's
// thread it runs to its end, and the transfer learns what it did.
class CommHost : public fonel::TransferHost {
public:
    explicit CommHost(QObject* window) : gate_(window) {}
    // The tempo of the editor in beats per minute (window thread).
    virtual double CurrentTempo() = 0;
    // From now on every call returns its default at once with nothing done
    // (a store step under way still ends and answers).
    void Abandon() { gate_.Close(); }
    // The cable window is being destroyed: as Abandon, and a store step
    // under way is no longer waited for.
    void Release() { gate_.Release(); }
    // Abandoned, or the cable window is gone: an answer that came all the
    // same (the gate voids one given while it closed) must not be acted on.
    bool Gone() override { return gate_.Closed(); }

protected:
    // f's result from the window's thread; r when the window has gone away.
    template <class R, class F>
    R OnGui(R r, F f) {
        std::optional<R> v = gate_.Call<R>(std::move(f));
        return v ? std::move(*v) : std::move(r);
    }
    // The same for a step that a close does not cut once begun (CallWhole).
    template <class R, class F>
    R OnGuiWhole(R r, F f) {
        std::optional<R> v = gate_.CallWhole<R>(std::move(f));
        return v ? std::move(*v) : std::move(r);
    }

private:
    WindowGate gate_;
};

// The main window's editor and music box.
class MainWindowHost : public CommHost {
public:
    MainWindowHost(std::unique_ptr<CommPeers> main, CommDialogSide& comm)
        : CommHost(comm.WindowObject()), main_(std::move(main)), comm_(&comm) {}
    fonel::UserPrompt& Prompt() override;
    fonel::TransferSong CurrentSong() override;
    bool EditorModified() override;
    bool SaveCurrent() override;
    void RevertEditor() override;
    std::vector<std::u16string> SelectedSongNames() override;
    std::u16string SongMusic(const std::u16string& name) override;
    bool ChkMusicName(std::u16string& name) override;
    fonel::SongsStored AddMusicBoxItems(const std::vector<fonel::ReceivedSong>& songs) override;
    void SelectFamily(int index) override;
    double CurrentTempo() override;

private:
    // Shared with each call under way: the cable window (and this host
    // with it) may go while a call's dialog is up on the window's thread.
    std::shared_ptr<CommPeers> main_;
    CommDialogSide* comm_;
};

// A cable window on its own: no song to write and nowhere to store one.
class DetachedHost : public CommHost {
public:
    explicit DetachedHost(CommDialogSide& comm) : CommHost(comm.WindowObject()), comm_(&comm) {}
    fonel::UserPrompt& Prompt() override;
    fonel::TransferSong CurrentSong() override { return {}; }
    bool EditorModified() override { return false; }
    bool SaveCurrent() override { return false; }
    void RevertEditor() override {}
    std::vector<std::u16string> SelectedSongNames() override { return {}; }
    std::u16string SongMusic(const std::u16string&) override { return {}; }
    bool ChkMusicName(std::u16string&) override { return false; }
    fonel::SongsStored AddMusicBoxItems(const std::vector<fonel::ReceivedSong>& songs) override;
    void SelectFamily(int index) override;
    double CurrentTempo() override { return 100; }

private:
    CommDialogSide* comm_;
};
