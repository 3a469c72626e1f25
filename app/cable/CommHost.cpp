#include "cable/CommHost.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "cable/frmComm.h"
#include "codecs/CodecCommon.h"
#include "shell/frmFonel.h"
#include "songstore/SongStore.h"

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// Runs f on obj's thread and waits for it; a window that is gone gives r.
template <class R, class F>
R OnGui(QObject* obj, R r, F f) {
    if (!obj) return r;
    if (QThread::currentThread() == obj->thread()) return f();
    QMetaObject::invokeMethod(obj, [&] { r = f(); }, Qt::BlockingQueuedConnection);
    return r;
}

}  // namespace

fonel::UserPrompt& MainWindowHost::Prompt() { return comm_->gJobPrompt; }

fonel::TransferSong MainWindowHost::CurrentSong() {
    return OnGui(static_cast<QObject*>(main_), fonel::TransferSong{}, [this] {
        return fonel::TransferSong{U(main_->lblM->text()), U(main_->txt->toPlainText())};
    });
}

std::vector<std::u16string> MainWindowHost::SelectedSongNames() {
    return OnGui(static_cast<QObject*>(main_), std::vector<std::u16string>{}, [this] {
        std::vector<std::u16string> names;
        QTreeWidget* lvw = main_->lvwMusicBox;
        for (int i = 0, n = lvw->topLevelItemCount(); i < n; ++i)
            if (lvw->topLevelItem(i)->isSelected()) names.push_back(U(lvw->topLevelItem(i)->text(0)));
        return names;
    });
}

std::u16string MainWindowHost::SongMusic(const std::u16string& name) {
    const std::filesystem::path root =
        OnGui(static_cast<QObject*>(main_), std::filesystem::path{}, [this] { return main_->gStoreRoot; });
    if (root.empty()) return {};
    return fonel::SongStore(root).LoadMusic(name);
}

bool MainWindowHost::ChkMusicName(std::u16string& name) {
    return OnGui(static_cast<QObject*>(main_), false, [&] {
        QString n = Q(name);
        const bool ok = main_->ChkMusicName(n);
        name = U(n);
        return ok;
    });
}

bool MainWindowHost::AddMusicBoxItem(const std::u16string& name, const std::u16string& noteText,
                                     const fonel::SongHeader& h, int icon) {
    return OnGui(static_cast<QObject*>(main_), false, [&] {
        frmFonel* w = main_;
        // The received melody takes the editor's place: unsaved changes are
        // offered for saving first.
        if (w->txt->toPlainText() != w->gMusicSaved && !w->lblM->text().isEmpty() &&
            w->gPrompt->Ask(fonel::SaveQuestion(U(w->lblM->text())), fonel::PromptButtons::YesNo) ==
                fonel::PromptAnswer::Yes)
            w->SaveM();
        const bool keep = w->gNoRefresh;
        w->gNoRefresh = true;
        w->txt->setPlainText(Q(noteText));
        w->gNoRefresh = keep;
        w->RefreshMusic();
        return w->AddMusicBoxItem(Q(name), Q(h.Body), Q(h.Kashu), Q(h.Jan), Q(h.From), Q(h.Date), Q(h.Tenpo),
                                  Q(h.Neiro), icon);
    });
}

void MainWindowHost::SelectFamily(int index) {
    OnGui(static_cast<QObject*>(comm_), 0, [&] {
        comm_->cmb->setCurrentIndex(index);
        return 0;
    });
}

double MainWindowHost::CurrentTempo() {
    if (!main_) return 100;
    const fonel::Settings& s = main_->gSettings;
    if (s.TenpoIndex < 0 || s.OnpuIndex < 0) return 60.0 / s.gTenpoUnit / 4.0;
    return fonel::CommTempo::FromSetting(s.TempoValue(), s.OnpuData()).Bpm();
}

fonel::UserPrompt& DetachedHost::Prompt() { return comm_->gJobPrompt; }

void DetachedHost::SelectFamily(int index) {
    OnGui(static_cast<QObject*>(comm_), 0, [&] {
        comm_->cmb->setCurrentIndex(index);
        return 0;
    });
}
