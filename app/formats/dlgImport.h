#pragma once
// The import dialog: a file kind, a file and (for key text) a family. It is
// made once, hidden, and closing only hides it; the import itself is decided
// by the core's ImportFlow.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <memory>

#include "formats/ImportFlow.h"

class QWidget;
namespace fonel {
class MusicBox;
class UserPrompt;
}  // namespace fonel

// What the import dialog asks of the main window: the import's side of it
// (editor, song name, song dialog) and what the dialog itself needs. The
// frame implements it (app/shell/frmFonel_adapters.cpp).
class ImportPeers : public fonel::ImportHost {
public:
    virtual QWidget* Window() = 0;  // the owner the dialog is centred over
    virtual std::filesystem::path IniPath() const = 0;
    virtual fonel::MusicBox& Songs() = 0;  // the music box the songs go into
    virtual fonel::UserPrompt& Prompt() = 0;
    virtual void SetStatusText(const QString& s) = 0;
    virtual QString StatusText() const = 0;
    virtual bool AppEnding() const = 0;  // the dialog only hides until then
};

class dlgImport : public QDialog {
    Q_OBJECT
public:
    explicit dlgImport(std::unique_ptr<ImportPeers> w);
    ~dlgImport() override;

    void ShowModal();
    int Kind() const;  // the selected option
    void opt_Click(int index);
    void cmdLook_Click();
    void cmdLoad_Click();
    void cmdEnd_Click();
    // The file choice's filter for the selected kind, as QFileDialog takes it.
    QString FilterText() const;
    // The folder the file choice opens in: the one browsed to last, else the
    // folder of the path in txtFPath, else the home folder.
    QString LookDir() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // The controls; tests find them by object name.
    std::array<QRadioButton*, fonel::kImportKindCount> opt{};  // index = file kind
    QComboBox* cmb = nullptr;                                  // families Type-A .. Type-AM
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbl = nullptr;
    QLineEdit* txtFPath = nullptr;   // the file to import
    QPushButton* cmdLook = nullptr;  // browse
    QPushButton* cmdLoad = nullptr;  // import
    QPushButton* cmdEnd = nullptr;   // close (Esc)

    fonel::ImportOutcome lastOutcome;  // of the last cmdLoad_Click
    void FinishClose();                // Form_Unload: the family is kept, the dialog hides
    void SaveImportType();             // the family into Fonel.ini; a failure is said
    void ShowFamilyTip();              // why the family list is greyed
    std::unique_ptr<ImportPeers> w_;
    QString lastDir_;
    // The line the last import put on the status bar, and what it covered.
    QString statusSaid_, statusUnder_;
};
