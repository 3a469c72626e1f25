#include "mail/MailRecvHost.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "melody/NoteEntryPanel.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "platform/IniFile.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

WindowClosed::WindowClosed()
    : std::runtime_error("ウィンドウが閉じられたため、このメールは受け取りませんでした。") {}

void MailWindowGate::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }
    DrawNow();
}

void MailWindowGate::HoldDrawing() {
    auto* w = qobject_cast<QWidget*>(window_);
    if (drawingHeld_ || !w || !w->updatesEnabled()) return;
    // Windows of their own (the mail dialog with its log) draw as before.
    w->setUpdatesEnabled(false);
    drawingHeld_ = true;
    QTimer::singleShot(kDrawHoldMs, window_, [gate = weak_from_this()] {
        if (auto g = gate.lock()) g->DrawNow();
    });
}

void MailWindowGate::DrawNow() {
    if (!drawingHeld_) return;
    drawingHeld_ = false;
    if (auto* w = qobject_cast<QWidget*>(window_)) w->setUpdatesEnabled(true);
}

bool MailWindowGate::Closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

fonel::PromptAnswer MailRecvHost::GatePrompt::Ask(std::u16string_view text, fonel::PromptButtons buttons,
                                                  fonel::PromptIcon icon) {
    return gate_.Call<fonel::PromptAnswer>(
        [p = &prompt_, t = std::u16string(text), buttons, icon] { return p->Ask(t, buttons, icon); });
}

MailRecvHost::MailRecvHost(frmFonel& w, fonel::UserPrompt& prompt, int mailType,
                           std::shared_ptr<MailWindowGate> gate)
    : w_(&w), gate_(std::move(gate)), prompt_(prompt, *gate_), mailType_(mailType) {}

MailRecvHost::~MailRecvHost() { MakeStoredLast(); }

bool MailRecvHost::MakeStoredLast() {
    if (unsynced_.empty()) return true;
    const bool ok = fonel::SyncFolder(unsynced_);
    unsynced_.clear();
    return ok;
}

bool MailRecvHost::EditorModified() {
    return gate_->Call<bool>([w = w_] { return w->Entry().NoteText() != w->Box().MusicSaved(); });
}

std::u16string MailRecvHost::CurrentSongName() {
    return gate_->Call<std::u16string>([w = w_] { return w->Box().SongName().toStdU16String(); });
}

bool MailRecvHost::SaveCurrent() {
    return gate_->Call<bool>([w = w_] { return w->Box().SaveM(); });
}

void MailRecvHost::RevertEditor() {
    gate_->Call<int>([w = w_] {
        w->Entry().SetNoteText(w->Box().MusicSaved());
        w->Entry().RefreshMusic();
        return 0;
    });
}

bool MailRecvHost::ChkMusicName(std::u16string& name) {
    using Answer = std::pair<bool, std::u16string>;
    const Answer a = gate_->Call<Answer>([w = w_, n = name] {
        QString q = Q(n);
        // The name check gives the normal pointer back while it asks and
        // takes the hourglass again afterwards: it expects one to be set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = w->Box().ChkMusicName(q);
        QApplication::restoreOverrideCursor();
        return Answer{ok, q.toStdU16String()};
    });
    name = a.second;
    return a.first;
}

bool MailRecvHost::AddSong(const fonel::RecvSong& s, std::u16string& why) {
    struct Answer {
        bool ok;
        std::u16string why;
        std::filesystem::path log;  // where the song file went
    };
    const Answer a = gate_->Call<Answer>([w = w_, s, gate = gate_.get()] {
        gate->HoldDrawing();
        // The melody stands in the editor before the song is added.
        w->Entry().SetNoteText(Q(s.noteText));
        w->Entry().RefreshMusic();
        const QString tenpo =
            s.tempo ? QString::number(*s.tempo) : Q(fonel::TempoText(60.0 / w->Prefs().gTenpoUnit / 4.0));
        const QString neiro = QString::number(s.program ? *s.program : w->Prefs().NeiroProgram());
        w->Box().SetMusicName(Q(s.name));
        const fonel::SongStore& store = w->Box().Songs().Store();
        const fonel::SongStore::DeferLogSync later(store);
        const bool ok =
            w->Box().AddMusicBoxItem(Q(s.name), Q(s.header.Body), Q(s.header.Kashu), Q(s.header.Jan),
                                     Q(s.header.From), Q(s.header.Date), tenpo, neiro, s.icon);
        return Answer{ok, ok ? std::u16string() : w->Box().Songs().LastFailure(), store.LogDir()};
    });
    why = a.why;
    unsynced_ = a.log;
    return a.ok;
}
