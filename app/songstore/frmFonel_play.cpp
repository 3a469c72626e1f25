// Live playback of the note text and the chord preview of several songs.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>

#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/Music.h"
#include "platform/IniFile.h"
#include "shell/frmFonel.h"
#include "songstore/ChordScore.h"
#include "songstore/Mml2Midi.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMidiPlay.h"

std::filesystem::path frmFonel::ChordMmlPath() const { return gStoreRoot / "Fonel.mml"; }
std::filesystem::path frmFonel::ChordMidPath() const { return gStoreRoot / "Fonel.mid"; }

void frmFonel::SetupPlayback() {
    // Runs from the start and is never switched off; only playback sets its interval.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1_Timer();
        // Waits are measured from the previous deadline, not from now, so
        // timer latency does not pile up while a melody plays.
        if (gPlaying && !gLive.OnThread())
            Timer1->start(static_cast<int>(gPlayDeadlines.Next(gLive.Interval(), Context().clock.NowMs())));
        else
            Timer1->start(static_cast<int>(gLive.Interval()));
    });
    Timer1->start();

    // The sequencer's thread asks the window to follow; the window takes
    // every position queued meanwhile, so the staff cursor steps once a token.
    gLive.onPosition = [this] {
        QMetaObject::invokeMethod(this, [this] { FollowPlay(); }, Qt::QueuedConnection);
    };
    // A click in the text or on the staff while playing moves the read position.
    onPlayReposition = [this](int textPos, bool resync) { gLive.Reposition(textPos, resync); };
    showMidiPlayer = [this](const QString& path) {
        dlgMidiPlay dlg(this, path);
        dlg.exec();
    };
}

void frmFonel::FollowPlay() {
    if (!gPlaying) return;
    for (const fonel::PlayPosition& r : gLive.TakePositions()) {
        QTextCursor c = txt->textCursor();
        c.setPosition(r.textPos - 1);
        if (editArea->currentWidget() == txt) {
            c.setPosition(r.textPos - 1 + r.charIdx, QTextCursor::KeepAnchor);
            txt->setTextCursor(c);
            continue;
        }
        txt->setTextCursor(c);
        if (gSettings.Cur5 || !cm5) continue;
        if (r.resync)
            cm5->setCurPos(GetCurOnpuNo());
        else if (cm5->CurPos() < cm5->Count() - 1)
            cm5->setCurPos(cm5->CurPos() + 1);
        else
            cm5->setCurPos(0);
        cm5->RefreshCur();
    }
}

void frmFonel::Timer1_Timer() {
    if (gPlaying && gLive.OnThread()) {
        FollowPlay();
        return;
    }
    if (gPlaying && gLive.Playing()) {
        gLive.Step();
        FollowPlay();
        return;
    }
    gLive.SetOutput(gMidiOut);
    gLive.Idle(txt->textCursor().selectionStart());
}

void frmFonel::PlayStop() {
    QList<QTreeWidgetItem*> rows;
    if (lvwMusicBox)
        for (int i = 0; i < lvwMusicBox->topLevelItemCount(); ++i)
            if (lvwMusicBox->topLevelItem(i)->isSelected()) rows << lvwMusicBox->topLevelItem(i);

    int program = dlgMWin ? dlgMWin->SelectedProgram() : -1;
    if (program < 0) program = gSettings.NeiroProgram();
    // In turn with the sequencer, which may be sending on its own thread.
    if (gMidiOut) {
        gLive.SetOutput(gMidiOut);
        gLive.Send(fonel::MidiProgram(program));
    }

    if (gSettings.Cur5 || rows.size() > 1) {
        ChordPreview(rows);
        return;
    }

    const int view = cmb ? cmb->currentIndex() : 0;
    if (!gPlaying) {
        cmb_Click();
        if (txt->toPlainText().isEmpty()) return;
        if (cmdPlayButton) cmdPlayButton->setText(QStringLiteral("停止 F4"));
        entryArea->setEnabled(false);
        // The music box and the view combo wait until the song has played:
        // the editor holds what is played, not the song.
        lvwArea->setEnabled(false);
        pic->setEnabled(false);
        if (!gSettings.Cur5 && cm5) cm5->SetCurType(true);
        gPlayFamilyView = view > 1;
        if (gPlayFamilyView) {
            // The family view plays what the handset will get.
            gPlaySavedText = txt->toPlainText();
            KeyTextToOnpu(view);
            editArea->setCurrentWidget(gStaffMode == 0 || !cm5 ? static_cast<QWidget*>(txt) : cm5);
        }
        gPlayText = txt->toPlainText().toStdU16String();
        gLive.Start(gPlayText, txt->textCursor().selectionStart(), gSettings.gTenpoUnit,
                    gSettings.KT, gMidiOut, gPlayOnThread);
        if (gStaffMode == 0 || !cm5)
            txt->setFocus();
        else
            cm5->setFocus();
        gPlaying = true;
        gPlayDeadlines.Reset(Context().clock.NowMs());
        if (!gLive.OnThread())
            Timer1->start(static_cast<int>(gPlayDeadlines.Next(gLive.Interval(), Context().clock.NowMs())));
    } else {
        if (cmdPlayButton) cmdPlayButton->setText(QStringLiteral("再生 F4"));
        if (cm5) {
            if (!gSettings.Cur5) {
                cm5->SetCurType(false);
            } else {
                cm5->setCurPos(GetCurOnpuNo());
                cm5->RefreshCur();
            }
        }
        QTextCursor c = txt->textCursor();
        c.setPosition(c.selectionStart());
        txt->setTextCursor(c);
        entryArea->setEnabled(true);
        lvwArea->setEnabled(true);
        pic->setEnabled(true);
        // The sounding note ends now rather than at the next tick.
        gLive.Stop();
        gPlaying = false;
        if (gPlayFamilyView) {
            gPlayFamilyView = false;
            gNoRefresh = true;
            txt->setPlainText(gPlaySavedText);
            RefreshMusic();
            gNoRefresh = false;
            editArea->setCurrentWidget(pnl);
        }
        // Songs handed over meanwhile come in now.
        Songs().PlaybackStopped();
    }
}

void frmFonel::ChordPreview(const QList<QTreeWidgetItem*>& /*selected*/) {
    const int view = cmb ? cmb->currentIndex() : 0;
    std::function<std::u16string(const std::u16string&, bool&)> readBack;
    if (view > 1) {
        // A family view is heard as the handset will play it.
        readBack = [view](const std::u16string& note, bool& countRepeats) {
            const fonel::KeyTextResult keys = fonel::MakeKeyText(view, note);
            countRepeats = keys.countedRepeats;
            const fonel::KeyReadResult back = fonel::KeyTextToOnpu(view, keys.text);
            return back.ran ? back.noteText : note;
        };
    }
    const std::vector<fonel::ChordPart> parts = Songs().ChordParts(readBack);
    if (parts.empty()) {
        SetStatusText(QStringLiteral("試聴する曲がありません。"));
        return;
    }
    const std::string mml = fonel::MakeChordMml(parts);
    const fonel::Bytes mmlBytes(mml.begin(), mml.end());
    std::error_code ec;
    std::filesystem::remove(ChordMidPath(), ec);
    const fonel::MmlConversion conv = fonel::MmlToMidi(mml);
    if (!fonel::WriteFileAtomic(ChordMmlPath(), mmlBytes) ||
        !fonel::WriteFileAtomic(ChordMidPath(), fonel::WriteMidiFile(conv.song))) {
        if (gPrompt)
            gPrompt->Inform(u"MMLファイル→MIDIファイル変換失敗！（；＿；", fonel::PromptIcon::Warning);
        return;
    }
    if (showMidiPlayer) showMidiPlayer(QString::fromStdString(ChordMidPath().string()));
}
