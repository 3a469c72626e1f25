#include "cable/CommHost.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "codecs/CodecCommon.h"
#include "shell/Settings.h"
#include "songstore/SongStore.h"

fonel::UserPrompt& MainWindowHost::Prompt() { return comm_->JobPrompt(); }

fonel::TransferSong MainWindowHost::CurrentSong() {
    return OnGui(fonel::TransferSong{}, [w = main_] { return w->CurrentSong(); });
}

bool MainWindowHost::EditorModified() {
    return OnGui(false, [w = main_] { return w->EditorModified(); });
}

bool MainWindowHost::SaveCurrent() {
    return OnGui(false, [w = main_] { return w->SaveCurrent(); });
}

void MainWindowHost::RevertEditor() {
    OnGui(0, [w = main_] {
        w->RevertEditor();
        return 0;
    });
}

std::vector<std::u16string> MainWindowHost::SelectedSongNames() {
    return OnGui(std::vector<std::u16string>{}, [w = main_] { return w->SelectedSongNames(); });
}

std::u16string MainWindowHost::SongMusic(const std::u16string& name) {
    const std::filesystem::path root = OnGui(std::filesystem::path{}, [w = main_] { return w->StoreRoot(); });
    if (root.empty()) return {};
    return fonel::SongStore(root).LoadMusic(name);
}

bool MainWindowHost::ChkMusicName(std::u16string& name) {
    using Answer = std::pair<bool, std::u16string>;
    const Answer a = OnGui(Answer{false, name}, [w = main_, n = name]() mutable {
        const bool ok = w->ChkMusicName(n);
        return Answer{ok, n};
    });
    if (a.first) name = a.second;
    return a.first;
}

fonel::SongsStored MainWindowHost::AddMusicBoxItems(const std::vector<fonel::ReceivedSong>& songs) {
    // The transfer has offered the editor's unsaved changes for saving
    // before it stores anything (TransferDriver::OfferSave). One call on the
    // window's thread: a close of the main window that comes meanwhile is
    // handled after it, so the read's songs go in together or not at all.
    return OnGuiWhole(fonel::SongsStored{}, [w = main_, songs] { return w->AddReceived(songs); });
}

void MainWindowHost::SelectFamily(int index) {
    OnGui(0, [c = comm_, index] {
        c->SelectFamily(index);
        return 0;
    });
}

double MainWindowHost::CurrentTempo() {
    if (!main_) return 100;
    const fonel::Settings& s = main_->Prefs();
    if (s.TenpoIndex < 0 || s.OnpuIndex < 0) return 60.0 / s.gTenpoUnit / 4.0;
    return fonel::CommTempo::FromSetting(s.TempoValue(), s.OnpuData()).Bpm();
}

fonel::UserPrompt& DetachedHost::Prompt() { return comm_->JobPrompt(); }

void DetachedHost::SelectFamily(int index) {
    OnGui(0, [c = comm_, index] {
        c->SelectFamily(index);
        return 0;
    });
}

fonel::SongsStored DetachedHost::AddMusicBoxItems(const std::vector<fonel::ReceivedSong>& songs) {
    // Nowhere to store a song: the first is not stored, and none is.
    fonel::SongsStored r;
    r.began = true;
    if (!songs.empty()) r.failed = songs.front().name;
    r.all = songs.empty();
    return r;
}
