#include "mail/MailRecvHost.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongFile.h"

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

MailRecvHost::MailRecvHost(frmFonel& w, fonel::UserPrompt& prompt, int mailType)
    : w_(w), prompt_(prompt, &w), mailType_(mailType) {}

void MailRecvHost::OnWindow(const std::function<void()>& fn) {
    if (QThread::currentThread() == w_.thread())
        fn();
    else
        QMetaObject::invokeMethod(&w_, fn, Qt::BlockingQueuedConnection);
}

bool MailRecvHost::EditorModified() {
    bool r = false;
    OnWindow([&] { r = w_.Entry().NoteText() != w_.Box().MusicSaved(); });
    return r;
}

std::u16string MailRecvHost::CurrentSongName() {
    std::u16string r;
    OnWindow([&] { r = w_.Box().SongName().toStdU16String(); });
    return r;
}

void MailRecvHost::SaveCurrent() {
    OnWindow([&] { w_.Box().SaveM(); });
}

void MailRecvHost::RevertEditor() {
    OnWindow([&] {
        w_.Entry().SetNoteText(w_.Box().MusicSaved());
        w_.Entry().RefreshMusic();
    });
}

bool MailRecvHost::ChkMusicName(std::u16string& name) {
    bool r = false;
    OnWindow([&] {
        QString n = Q(name);
        // The name check gives the normal pointer back while it asks and
        // takes the hourglass again afterwards: it expects one to be set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        r = w_.Box().ChkMusicName(n);
        QApplication::restoreOverrideCursor();
        name = n.toStdU16String();
    });
    return r;
}

bool MailRecvHost::AddSong(const fonel::RecvSong& s, std::u16string& why) {
    bool r = false;
    OnWindow([&] {
        // The melody stands in the editor before the song is added.
        w_.Entry().SetNoteText(Q(s.noteText));
        w_.Entry().RefreshMusic();
        const QString tenpo =
            s.tempo ? QString::number(*s.tempo) : Q(fonel::TempoText(60.0 / w_.Prefs().gTenpoUnit / 4.0));
        const QString neiro = QString::number(s.program ? *s.program : w_.Prefs().NeiroProgram());
        w_.Box().SetMusicName(Q(s.name));
        (void)why;
        r = w_.Box().AddMusicBoxItem(Q(s.name), Q(s.header.Body), Q(s.header.Kashu), Q(s.header.Jan),
                                     Q(s.header.From), Q(s.header.Date), tenpo, neiro, s.icon);
    });
    return r;
}
