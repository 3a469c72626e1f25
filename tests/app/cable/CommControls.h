#pragma once
// The cable window's controls as the user sees them, found by their object
// names, so tests drive the window the way a user would.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "../Controls.h"
#include "cable/frmComm.h"
#include "shell/frmFonel.h"
#include "support/RecordingMidiOut.h"

namespace fonel::test {

template <class T>
T* CommControl(QWidget* window, const char* name) {
    return Ctl<T>(window, QString::fromLatin1(name));
}

// The main window loaded without splash, wizard or MIDI device.
inline void LoadQuietly(frmFonel& w, RecordingMidiOut& midi) {
    w.SetShowSplash(false);
    w.SetShowWizard(false);
    w.SetLoadStep("OpenMidi", [&w, &midi] { w.SetMidiOut(&midi); });
    w.Form_Load();
}

// The cable window, opened from the main window's toolbar.
inline frmComm* OpenCableWindow(frmFonel& w) {
    w.TopButton("Comm")->trigger();
    return w.CommWindow();
}

struct CommControls {
    explicit CommControls(QWidget* w)
        : cmbPort(CommControl<QComboBox>(w, "cmbPort")),
          lblDevice(CommControl<QLabel>(w, "lblDevice")),
          cmbMNo(CommControl<QComboBox>(w, "cmbMNo")),
          cmb(CommControl<QComboBox>(w, "cmb")),
          txtPass(CommControl<QLineEdit>(w, "txtPass")),
          cmdRead{CommControl<QPushButton>(w, "cmdRead0"), CommControl<QPushButton>(w, "cmdRead1")},
          cmdLog(CommControl<QPushButton>(w, "cmdLog")),
          cmdEnd(CommControl<QPushButton>(w, "cmdEnd")),
          cmdStop(CommControl<QPushButton>(w, "cmdStop")),
          txtLog(CommControl<QPlainTextEdit>(w, "txtLog")) {}

    QComboBox* cmbPort;
    QLabel* lblDevice;
    QComboBox* cmbMNo;
    QComboBox* cmb;
    QLineEdit* txtPass;
    std::array<QPushButton*, 2> cmdRead;  // 0 read, 1 write
    QPushButton* cmdLog;
    QPushButton* cmdEnd;
    QPushButton* cmdStop;
    QPlainTextEdit* txtLog;
};

}  // namespace fonel::test
