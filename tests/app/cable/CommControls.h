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

namespace fonel::test {

template <class T>
T* CommControl(QWidget* window, const char* name) {
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("the cable window has no control %s", name);
    return c;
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
