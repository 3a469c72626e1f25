#pragma once
// The splash: version and name, closed by its timer's second tick (about two
// seconds), by a key, or by a click on its frame.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QTimer>

class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Shows the splash and returns once its first paint has gone to the
    // screen (or after maxMs): the start then goes on behind it.
    void ShowPainted(int maxMs = 1000);

    void Timer1_Timer();
    // The start works on behind the splash: between its steps the splash
    // takes the keys and clicks that came meanwhile (and closes on them).
    void TakeInput();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QFrame* Frame1 = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblProductName = nullptr;
    QTimer* Timer1 = nullptr;
    int gSplashTicks = 0;
};
