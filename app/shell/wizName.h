#pragma once
// The first-run wizard: the user's name and address, then the handset
// families in use, written into Fonel.ini. Cancel ends the program.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <functional>
#include <utility>

namespace fonel {
class UserPrompt;
}

class wizName : public QDialog {
    Q_OBJECT
public:
    wizName(std::filesystem::path iniPath, fonel::UserPrompt* prompt, QWidget* parent = nullptr);

    // Cancel ends the program through this (tests put their own here).
    void SetEndProgram(std::function<void()> fn) { endProgram_ = std::move(fn); }
    // Whether the mail client's account gave the name and address.
    bool MailAccountFound() const { return gMailAccountFound; }

    void Form_Load();
    void cmd_Click(int Index);
    // The mail client's account data; this system keeps none, so nothing is found.
    static bool GetRegString(const QString& subKey, const QString& valueName, QString& value);

protected:
    void reject() override;  // Esc is the cancel button

private:
    // The controls; tests find them by object name.
    QLabel* lblTitle = nullptr;
    std::array<QWidget*, 2> pic{};  // page 1, page 2
    QLineEdit* txtName = nullptr;
    QLineEdit* txtAddr = nullptr;
    QListWidget* lstT = nullptr;
    std::array<QPushButton*, 4> cmd{};  // 0 next / finish, 1 cancel, 3 back (2 unused)
    bool gMailAccountFound = false;
    std::function<void()> endProgram_;
    std::filesystem::path iniPath_;
    fonel::UserPrompt* prompt_;
};
