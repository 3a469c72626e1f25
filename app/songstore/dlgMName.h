#pragma once
// Asked when a received song's name is already in the music box: rename it,
// overwrite the song of that name, or discard the received song.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

class frmFonel;

class dlgMName : public QDialog {
    Q_OBJECT
public:
    explicit dlgMName(frmFonel* owner);
    QLabel* lblQ = nullptr;
    QLineEdit* txtName = nullptr;
    std::array<QPushButton*, 3> cmdEnd{};  // 0 discard (Esc), 1 overwrite, 2 rename (Enter)
    void cmdEnd_Click(int Index);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    frmFonel* w_;
};
