#pragma once
// The received-mail parser's host in the program: the songs go into the song
// store and the music box of the main window. The receive run calls it on its
// worker thread; every call is answered on the window's thread, through a
// gate the mail dialog closes before the window's parts go away.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "mail/RecvMailParser.h"
#include "platform/UserPrompt.h"
#include "platform/WindowGate.h"

namespace fonel {
class MusicBox;
struct Settings;
}  // namespace fonel

// What a receive run asks of the main window, always on the window's
// thread: the song in the editor and the music box the songs go into. The
// frame implements it (app/shell/frmFonel_adapters.cpp).
class MailRecvPeers {
public:
    virtual ~MailRecvPeers() = default;
    virtual bool EditorModified() = 0;  // the editor differs from the song saved
    virtual std::u16string CurrentSongName() = 0;
    virtual bool SaveCurrent() = 0;   // false when it failed
    virtual void RevertEditor() = 0;  // the editor shows the song saved again
    virtual bool ChkMusicName(std::u16string& name) = 0;
    virtual const fonel::Settings& Prefs() = 0;
    virtual void ShowMelody(const std::u16string& noteText) = 0;  // the editor and its staff
    virtual void SetMusicName(const std::u16string& name) = 0;
    virtual fonel::MusicBox& Songs() = 0;  // the store, the last failure
    virtual bool AddMusicBoxItem(const std::u16string& name, const fonel::SongHeader& h, int icon) = 0;
    // Held while a mail is handled (its questions, its name checks, its
    // songs stored) and from ShowMelody to the end of AddMusicBoxItem: a
    // close of the window asked for meanwhile waits until it is done.
    virtual std::shared_ptr<void> HoldClose() { return nullptr; }
};

// Thrown into the run when the window's side has gone: the mail being read
// is not taken (it stays on the server).
class WindowClosed : public std::runtime_error {
public:
    WindowClosed();
};

// The receive run's calls into the window, through a WindowGate. When the
// window has gone away (Close, or the window destroyed) a call throws
// WindowClosed into the run, which ends it: the mail being read is not
// taken. A call not yet run never runs. A whole mail handed to the window
// (CallWhole) is waited for once it has begun: what it did reaches the run
// also when the gate closes right after it.
class MailWindowGate : public std::enable_shared_from_this<MailWindowGate> {
public:
    explicit MailWindowGate(QObject* window) : gate_(window), window_(qobject_cast<QWidget*>(window)) {}
    // Window thread: from now on no call runs (and the window draws again).
    void Close();
    // As Close, and a mail under way on the window's thread is no longer
    // waited for: the dialog is destroyed above it.
    void Release();
    bool Closed() const { return gate_.Closed(); }

    // Window thread: while the result lives, the window takes no mail from
    // the run (it decides a close, and its question must not find the
    // editor changed under it). A mail that reaches the window meanwhile
    // goes back, and the run hands it again once no hold is left (or never,
    // when the gate closes).
    std::shared_ptr<void> HoldRun();
    bool RunHeld() const;  // window thread, in a call
    // The run's thread: waits while the run is held and the gate is open.
    void WaitWhileHeld();

    // Window thread. A run can store songs faster than anyone can look at
    // them: the window then draws a few times a second, not after every
    // song. HoldDrawing keeps it from drawing for a tenth of a second at
    // most; DrawNow (the run's end) and Close let it draw at once.
    void HoldDrawing();
    void DrawNow();

    // Runs f on the window's thread and waits for its result.
    template <class R, class F>
    R Call(F f) {
        std::optional<R> r = gate_.Call<R>(std::move(f));
        if (!r) throw WindowClosed();
        return std::move(*r);
    }
    // The same for a step a close does not cut once begun (WindowGate::CallWhole).
    template <class R, class F>
    R CallWhole(F f) {
        std::optional<R> r = gate_.CallWhole<R>(std::move(f));
        if (!r) throw WindowClosed();
        return std::move(*r);
    }

private:
    WindowGate gate_;
    QPointer<QWidget> window_;  // window thread only
    bool drawingHeld_ = false;  // window thread only
    mutable std::mutex holdMutex_;
    std::condition_variable holdEnded_;
    int runHolds_ = 0;
};

// The songs of a receive run are stored with their song files synced but
// "log" synced once for the run (SongStore::DeferLogSync): the server keeps
// every mail until QUIT, and MakeStoredLast runs before it.
//
// Parse hands a whole mail to the window's thread: the parser's questions
// and the songs it stores all need the window, and one call for the mail
// keeps the window from waiting on the run's thread between them. A close
// of the window asked for in one of its questions waits until the mail is
// handled. The other calls work from either thread. Made with
// std::make_shared: a mail being parsed keeps the host, should the run end
// meanwhile (the window destroyed while it asked a question).
class MailRecvHost : public fonel::RecvMailHost, public std::enable_shared_from_this<MailRecvHost> {
public:
    MailRecvHost(MailRecvPeers& w, fonel::UserPrompt& prompt, int mailType,
                 std::shared_ptr<MailWindowGate> gate);
    // Syncs what is still owed, should no QUIT have come.
    ~MailRecvHost() override;
    MailRecvHost(const MailRecvHost&) = delete;
    MailRecvHost& operator=(const MailRecvHost&) = delete;

    // The run's thread, before QUIT: syncs the song folder the run's songs
    // were stored in. False when that failed.
    bool MakeStoredLast();

    // The run's thread: ParseRecvMail on the window's thread. Throws
    // WindowClosed when the window has gone, and what the parser threw.
    fonel::RecvMailResult Parse(std::u16string& mail, int& partCount);

    int SelectedMailType() override { return mailType_; }
    bool EditorModified() override;
    std::u16string CurrentSongName() override;
    fonel::UserPrompt& Prompt() override { return prompt_; }
    bool SaveCurrent() override;
    void RevertEditor() override;
    bool ChkMusicName(std::u16string& name) override;
    bool AddSong(const fonel::RecvSong& song, std::u16string& why) override;

private:
    // The window's questions, through the gate.
    class GatePrompt : public fonel::UserPrompt {
    public:
        GatePrompt(fonel::UserPrompt& prompt, MailWindowGate& gate) : prompt_(prompt), gate_(gate) {}
        fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                                fonel::PromptIcon icon) override;

    private:
        fonel::UserPrompt& prompt_;
        MailWindowGate& gate_;
    };
    MailRecvPeers* w_;
    std::shared_ptr<MailWindowGate> gate_;
    GatePrompt prompt_;
    int mailType_;
    std::filesystem::path unsynced_;  // the song folder owed a sync, if any
};
