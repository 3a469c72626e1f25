/*
 * Plays a MIDI file in a modal dialog on a port borrowed from live sound. The constructor builds
 * the controls, closes the live output, reopens the same port for the player, loads the file into
 * the sequencer and starts it. A 10 ms timer then pumps the sequencer, moves the position bar and
 * updates the status. Every sequencer call takes NowMs(), the milliseconds counted from
 * construction. Form_Unload runs once, from done() or the destructor, and hands the port back to
 * live sound.
 */
#include "songstore/dlgMidiPlay.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Said beside the mode when nothing sounds.
const QString& SilentNote() {
    // Built on first use and shared by the width measurement below and the status text.
    static const QString note = QStringLiteral("（音源なし：鳴りません）");
    return note;
}

}  // namespace

dlgMidiPlay::dlgMidiPlay(QWidget* owner, AppContext& ctx, const QString& midiPath)
    : QDialog(owner), ctx_(ctx) {
    setObjectName("dlgMidiPlay");
    setWindowTitle(QStringLiteral("和音の試聴"));
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("和音の試聴"), this);
    label->setObjectName("Label1");
    lay->addWidget(label);
    cmdPlay = new QToolBar(this);
    cmdPlay->setObjectName("cmdPlay");
    for (auto [key, text] :
         {std::pair{"Play", "再生 &4"}, std::pair{"Stop", "停止 &5"}, std::pair{"Rew", "最初から &6"}}) {
        QAction* a = cmdPlay->addAction(QString::fromUtf8(text));
        a->setObjectName(key);
        QString k = key;
        connect(a, &QAction::triggered, this, [this, k] { cmdPlay_ButtonClick(k); });
    }
    lay->addWidget(cmdPlay);
    PosBar = new QScrollBar(Qt::Horizontal, this);
    PosBar->setObjectName("PosBar");
    // The range stays 0..0 until a file is loaded, so the bar is inert when reading fails.
    PosBar->setRange(0, 0);
    connect(PosBar, &QScrollBar::sliderMoved, this, &dlgMidiPlay::PosBar_Scroll);
    // Page and step clicks arrive only as actions; SliderMove is skipped because sliderMoved
    // already seeks during a drag.
    connect(PosBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) PosBar_Scroll(PosBar->sliderPosition());
    });
    lay->addWidget(PosBar);
    auto* bottom = new QHBoxLayout;
    stsMode = new QLabel(this);
    stsMode->setObjectName("stsMode");
    stsPos = new QLabel(this);
    stsPos->setObjectName("stsPos");
    auto* cndClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    cndClose->setObjectName("cndClose");
    connect(cndClose, &QPushButton::clicked, this, &QDialog::accept);
    // The status changes many times a second; the player keeps the width of
    // the longest one it can show, whatever it shows now.
    const QFontMetrics fm(stsMode->font());
    int modeWidth = 0;
    for (const char* mode : {"playing", "stopped"})
        modeWidth = std::max(modeWidth, fm.horizontalAdvance(QString::fromLatin1(mode) + SilentNote()));
    stsMode->setMinimumWidth(modeWidth);
    stsMode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Seven digits are reserved, so positions up to 9999999 ms fit without the label resizing.
    stsPos->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("0000000")));
    stsPos->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(stsMode, 1);
    bottom->addWidget(stsPos, 1);
    bottom->addWidget(cndClose);
    lay->addLayout(bottom);

    // Started before Play so the first NowMs() is near zero.
    clock_.start();
    // Form_Load: live sound gives the output up while the player holds it.
    portIndex_ = ctx_.midiDevices.CurrentIndex();
    if (ctx_.midiOut) ctx_.midiOut->Reset();
    ctx_.midiDevices.Close();
    ctx_.midiOut = nullptr;
    // With no current port (-1), out stays null and the sequencer still advances, but nothing
    // sounds.
    if (portIndex_ >= 0) out = ctx_.midiDevices.Open(portIndex_);

    QFile f(midiPath);
    std::optional<fonel::MidiSong> song;
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray b = f.readAll();
        // If the file cannot be opened or parsed, song stays empty: the warning is shown, opened
        // stays false and the mode text is blank.
        song = fonel::ReadMidiFile(fonel::Bytes(b.begin(), b.end()));
    }
    if (song) {
        opened = true;
        seq.Load(std::move(*song));
        // The bar counts milliseconds, like PosBar_Scroll and the position shown.
        PosBar->setMaximum(static_cast<int>(seq.LengthMs()));
        seq.Play(NowMs());
    } else {
        ctx_.prompt.Inform(u"和音の再生に失敗しました。\r\nもう一度曲を選択してやり直して下さい。m(_ _)m",
                           fonel::PromptIcon::Warning);
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &dlgMidiPlay::Timer1_Timer);
    Timer1->start();
    // Called once at once so the bar and status are filled before the first tick.
    Timer1_Timer();
}

dlgMidiPlay::~dlgMidiPlay() { Form_Unload(); }

void dlgMidiPlay::cmdPlay_ButtonClick(const QString& key) {
    if (key == "Play") {
        seq.Play(NowMs());
    } else if (key == "Stop") {
        seq.Stop(NowMs(), out);
    } else if (key == "Rew") {
        // Seeks to 0 and then plays, so Rew restarts even from a stopped state.
        seq.Seek(0, NowMs(), out);
        seq.Play(NowMs());
    }
    Timer1_Timer();
}

void dlgMidiPlay::PosBar_Scroll(int value) { seq.Seek(value, NowMs(), out); }

void dlgMidiPlay::Timer1_Timer() {
    seq.Pump(NowMs(), out);
    const std::int64_t p = seq.PositionMs(NowMs());
    // While the thumb is held, the bar is not moved under the user's drag.
    if (!PosBar->isSliderDown()) {
        QSignalBlocker b(PosBar);
        PosBar->setValue(static_cast<int>(p));
    }
    QString mode = !opened         ? QString()
                   : seq.Playing() ? QStringLiteral("playing")
                                   : QStringLiteral("stopped");
    // The position moves on without an output: say that nothing sounds.
    if (opened && !out) mode += SilentNote();
    stsMode->setText(mode);
    stsPos->setText(QString::number(p));
}

void dlgMidiPlay::done(int r) {
    // Returns the port as the dialog closes rather than when it is destroyed.
    Form_Unload();
    QDialog::done(r);
}

void dlgMidiPlay::Form_Unload() {
    // The destructor calls this again after done(); the flag makes that call do nothing.
    if (unloaded_) return;
    unloaded_ = true;
    if (Timer1) Timer1->stop();
    seq.Stop(NowMs(), out);
    out = nullptr;
    // Live sound gets its output back on the port chosen in the settings.
    ctx_.midiDevices.Close();
    // Reopens the port that was current at load, or leaves live sound without output if there was
    // none.
    ctx_.midiOut = portIndex_ >= 0 ? ctx_.midiDevices.Open(portIndex_) : nullptr;
}
