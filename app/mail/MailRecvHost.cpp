#include "mail/MailRecvHost.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>
#include <utility>

#include "platform/IniFile.h"
#include "shell/Settings.h"
#include "songstore/MusicBox.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"

namespace {
// How long a receive run may keep the main window from drawing.
constexpr int kDrawHoldMs = 100;
}  // namespace

WindowClosed::WindowClosed()
    : std::runtime_error("ウィンドウが閉じられたため、このメールは受け取りませんでした。") {}

void MailWindowGate::Close() {
    gate_.Close();
    {
        // Taken so that a run about to wait sees the gate closed.
        const std::lock_guard lock(holdMutex_);
    }
    holdEnded_.notify_all();
    DrawNow();
}

void MailWindowGate::Release() {
    gate_.Release();
    Close();
}

std::shared_ptr<void> MailWindowGate::HoldRun() {
    {
        const std::lock_guard lock(holdMutex_);
        ++runHolds_;
    }
    return std::shared_ptr<void>(nullptr, [gate = shared_from_this()](void*) {
        {
            const std::lock_guard lock(gate->holdMutex_);
            --gate->runHolds_;
        }
        gate->holdEnded_.notify_all();
    });
}

bool MailWindowGate::RunHeld() const {
    const std::lock_guard lock(holdMutex_);
    return runHolds_ > 0;
}

void MailWindowGate::WaitWhileHeld() {
    std::unique_lock lock(holdMutex_);
    holdEnded_.wait(lock, [this] { return runHolds_ == 0 || gate_.Closed(); });
}

void MailWindowGate::HoldDrawing() {
    if (drawingHeld_ || !window_ || !window_->updatesEnabled()) return;
    // Windows of their own (the mail dialog with its log) draw as before.
    window_->setUpdatesEnabled(false);
    drawingHeld_ = true;
    QTimer::singleShot(kDrawHoldMs, window_, [gate = weak_from_this()] {
        if (auto g = gate.lock()) g->DrawNow();
    });
}

void MailWindowGate::DrawNow() {
    if (!drawingHeld_) return;
    drawingHeld_ = false;
    if (window_) window_->setUpdatesEnabled(true);
}

fonel::PromptAnswer MailRecvHost::GatePrompt::Ask(std::u16string_view text, fonel::PromptButtons buttons,
                                                  fonel::PromptIcon icon) {
    return gate_.Call<fonel::PromptAnswer>(
        [p = &prompt_, t = std::u16string(text), buttons, icon] { return p->Ask(t, buttons, icon); });
}

MailRecvHost::MailRecvHost(MailRecvPeers& w, fonel::UserPrompt& prompt, int mailType,
                           std::shared_ptr<MailWindowGate> gate)
    : w_(&w), gate_(std::move(gate)), prompt_(prompt, *gate_), mailType_(mailType) {}

MailRecvHost::~MailRecvHost() { MakeStoredLast(); }

bool MailRecvHost::MakeStoredLast() {
    if (unsynced_.empty()) return true;
    const bool ok = fonel::SyncFolder(unsynced_);
    unsynced_.clear();
    return ok;
}

fonel::RecvMailResult MailRecvHost::Parse(std::u16string& mail, int& partCount) {
    struct Answer {
        fonel::RecvMailResult result;
        std::u16string mail;
        int partCount = 0;
        bool closed = false;
        bool later = false;  // came while the run was held: handed again
        std::string error;   // what the parser threw
    };
    Answer a;
    for (;;) {
        // Once begun the mail is handled to its end, and what became of it
        // reaches the run: a close it held comes right after it.
        a = gate_->CallWhole<Answer>([host = shared_from_this(), m = mail, n = partCount]() mutable {
            Answer out;
            if (host->gate_->RunHeld()) {
                out.later = true;
                return out;
            }
            // A close asked for in the mail's questions (a logout) waits
            // until the mail is handled: the questions stay answerable.
            const std::shared_ptr<void> hold = host->w_->HoldClose();
            // Nothing thrown leaves the window's event handler.
            try {
                out.result = fonel::ParseRecvMail(m, *host, n);
            } catch (const WindowClosed&) { out.closed = true; } catch (const std::exception& e) {
                out.error = e.what();
            }
            out.mail = std::move(m);
            out.partCount = n;
            return out;
        });
        if (!a.later) break;
        gate_->WaitWhileHeld();
    }
    if (a.closed) throw WindowClosed();
    if (!a.error.empty()) throw std::runtime_error(a.error);
    mail = std::move(a.mail);
    partCount = a.partCount;
    return a.result;
}

bool MailRecvHost::EditorModified() {
    return gate_->Call<bool>([w = w_] { return w->EditorModified(); });
}

std::u16string MailRecvHost::CurrentSongName() {
    return gate_->Call<std::u16string>([w = w_] { return w->CurrentSongName(); });
}

bool MailRecvHost::SaveCurrent() {
    return gate_->Call<bool>([w = w_] { return w->SaveCurrent(); });
}

void MailRecvHost::RevertEditor() {
    gate_->Call<int>([w = w_] {
        w->RevertEditor();
        return 0;
    });
}

bool MailRecvHost::ChkMusicName(std::u16string& name) {
    using Answer = std::pair<bool, std::u16string>;
    const Answer a = gate_->Call<Answer>([w = w_, n = name]() mutable {
        // The name check gives the normal pointer back while it asks and
        // takes the hourglass again afterwards: it expects one to be set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = w->ChkMusicName(n);
        QApplication::restoreOverrideCursor();
        return Answer{ok, n};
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
        const std::shared_ptr<void> hold = w->HoldClose();
        // The melody stands in the editor before the song is added.
        w->ShowMelody(s.noteText);
        fonel::SongHeader h = s.header;
        h.Tenpo = s.tempo ? QString::number(*s.tempo).toStdU16String()
                          : fonel::TempoText(60.0 / w->Prefs().gTenpoUnit / 4.0);
        h.Neiro = QString::number(s.program ? *s.program : w->Prefs().NeiroProgram()).toStdU16String();
        w->SetMusicName(s.name);
        const fonel::SongStore& store = w->Songs().Store();
        const fonel::SongStore::DeferLogSync later(store);
        const bool ok = w->AddMusicBoxItem(s.name, h, s.icon);
        return Answer{ok, ok ? std::u16string() : w->Songs().LastFailure(), store.LogDir()};
    });
    why = a.why;
    unsynced_ = a.log;
    return a.ok;
}
