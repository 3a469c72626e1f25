#include "cable/CommHost.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "cable/frmComm.h"
#include "codecs/CodecCommon.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongStore.h"

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// Runs f on obj's thread and waits for its result; r when the window is
// gone or the gate was abandoned. f must not refer to the caller's stack
// after the gate is abandoned: it only runs while the caller still waits.
template <class R, class F>
R OnGui(const std::shared_ptr<HostGate>& gate, QObject* obj, R r, F f) {
    if (!obj) return r;
    if (QThread::currentThread() == obj->thread()) return f();
    struct State {
        bool done = false;
        R value;
    };
    auto st = std::make_shared<State>(State{false, r});
    {
        std::lock_guard lock(gate->mutex);
        if (gate->abandoned) return r;
    }
    QMetaObject::invokeMethod(
        obj,
        [gate, st, f]() mutable {
            {
                std::lock_guard lock(gate->mutex);
                if (gate->abandoned) return;
            }
            R v = f();
            std::lock_guard lock(gate->mutex);
            st->value = std::move(v);
            st->done = true;
            gate->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->mutex);
    gate->cv.wait(lock, [&] { return st->done || gate->abandoned; });
    return st->done ? st->value : r;
}

}  // namespace

void CommHost::Abandon() {
    std::lock_guard lock(gate_->mutex);
    gate_->abandoned = true;
    gate_->cv.notify_all();
}

fonel::UserPrompt& MainWindowHost::Prompt() { return comm_->JobPrompt(); }

fonel::TransferSong MainWindowHost::CurrentSong() {
    return OnGui(gate_, static_cast<QObject*>(main_), fonel::TransferSong{}, [w = main_] {
        return fonel::TransferSong{U(w->Box().SongName()), U(w->Entry().NoteText())};
    });
}

bool MainWindowHost::EditorModified() {
    return OnGui(gate_, static_cast<QObject*>(main_), false,
                 [w = main_] { return w->Entry().NoteText() != w->Box().MusicSaved(); });
}

bool MainWindowHost::SaveCurrent() {
    return OnGui(gate_, static_cast<QObject*>(main_), false, [w = main_] { return w->Box().SaveM(); });
}

void MainWindowHost::RevertEditor() {
    OnGui(gate_, static_cast<QObject*>(main_), 0, [w = main_] {
        w->Entry().SetNoteText(w->Box().MusicSaved());
        w->Entry().RefreshMusic();
        return 0;
    });
}

std::vector<std::u16string> MainWindowHost::SelectedSongNames() {
    return OnGui(gate_, static_cast<QObject*>(main_), std::vector<std::u16string>{},
                 [w = main_] { return w->Box().SelectedTitles(); });
}

std::u16string MainWindowHost::SongMusic(const std::u16string& name) {
    const std::filesystem::path root = OnGui(gate_, static_cast<QObject*>(main_), std::filesystem::path{},
                                             [w = main_] { return w->StoreRoot(); });
    if (root.empty()) return {};
    return fonel::SongStore(root).LoadMusic(name);
}

bool MainWindowHost::ChkMusicName(std::u16string& name) {
    using Answer = std::pair<bool, std::u16string>;
    const Answer a = OnGui(gate_, static_cast<QObject*>(main_), Answer{false, name}, [w = main_, n = name] {
        QString q = Q(n);
        const bool ok = w->Box().ChkMusicName(q);
        return Answer{ok, U(q)};
    });
    if (a.first) name = a.second;
    return a.first;
}

bool MainWindowHost::AddReceived(const std::u16string& name, const std::u16string& noteText,
                                 const fonel::SongHeader& h, int icon) {
    // The transfer has offered the editor's unsaved changes for saving
    // before it stores anything (TransferDriver::OfferSave).
    return OnGui(gate_, static_cast<QObject*>(main_), false, [w = main_, name, noteText, h, icon] {
        w->Entry().SetNoteText(Q(noteText));
        w->Entry().RefreshMusic();
        return w->Box().AddMusicBoxItem(Q(name), Q(h.Body), Q(h.Kashu), Q(h.Jan), Q(h.From), Q(h.Date),
                                        Q(h.Tenpo), Q(h.Neiro), icon);
    });
}

void MainWindowHost::SelectFamily(int index) {
    OnGui(gate_, static_cast<QObject*>(comm_), 0, [c = comm_, index] {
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
    OnGui(gate_, static_cast<QObject*>(comm_), 0, [c = comm_, index] {
        c->SelectFamily(index);
        return 0;
    });
}

bool DetachedHost::AddMusicBoxItem(const std::u16string&, const std::u16string&, const fonel::SongHeader&,
                                   int) {
    return false;
}
