#pragma once
// The cable window "ケーブル接続でのデータ転送": port, ringtone slot, handset
// family and PIN, the read and write buttons and the protocol log. It takes
// what it needs through its constructor; closing it only hides it, so its
// choices stay for the next time it is shown. Transfers run on a worker
// thread: the log grows while they run and "中止" ends them.
#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cable/CommHost.h"
#include "cable/CommLink.h"
#include "cable/CommLog.h"
#include "cable/CommSettings.h"
#include "cable/CommWorker.h"
#include "cable/TransferDriver.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace fonel {
class SecretStore;
class UserPrompt;
}  // namespace fonel

class frmComm : public QDialog, public CommDialogSide {
    Q_OBJECT
public:
    // ini: Fonel.ini of the store root; the secret store keeps the PIN.
    frmComm(std::filesystem::path ini, fonel::SecretStore&, fonel::UserPrompt&, QWidget* parent = nullptr);
    ~frmComm() override;

    static QString Caption() { return QStringLiteral("ケーブル接続でのデータ転送"); }

    void ShowModal();
    void LoadCommSetting();
    void SaveCommSetting();
    void LogSet(std::u16string_view text, int mode = 1) { gLog.LogSet(text, mode); }
    void LogClr() { gLog.LogClr(); }
    void SelComboByType(QComboBox* combo, std::u16string_view TypeText);

    void cmdRead_Click(int Index);
    void cmdLog_Click() { LogClr(); }
    void cmdEnd_Click() { close(); }

    // Runs job on the worker thread with the window's controls locked (the
    // stop button stays live); ended runs on the window's thread afterwards.
    bool RunTransfer(CommWorker::Job job, std::function<void()> ended = {});
    void CancelTransfer();
    // The main window goes away: a running transfer stops, and neither asks
    // anything more nor stores a song; the songs of a read already going
    // into the music box all go in first (the store step is never cut).
    void Abandon();
    bool Busy() const;
    bool WaitTransferEnded(int ms) { return gWorker.WaitEnded(ms); }
    // Opens the port of cmbPort at 600,E,8,1 on the worker thread (the
    // transfer's start); false when it cannot (the caller shows kPortMessage).
    bool OpenCommPort(fonel::CommLink& link);

    // The device path that cmbPort stands for.
    std::string DevicePath() const;

    // The jobs ask their questions through it, on the window's thread.
    fonel::UserPrompt& JobPrompt() override { return gJobPrompt; }
    // The editor and music box the transfers use; without one the window
    // has no song to write and nowhere to store one.
    void SetHost(std::unique_ptr<CommHost> host);
    // Pauses and time-outs of the next transfers (tests scale them down).
    void SetTiming(const fonel::CommTiming& timing) { gTiming = timing; }
    // Of the transfer that ended last.
    const fonel::TransferResult& LastResult() const { return gLastResult; }
    // Puts the family box on index (a transfer's identification).
    void SelectFamily(int index) override;
    QObject* WindowObject() override { return this; }

    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void SetBusy(bool busy);
    void ShowLog(bool cleared, const QString& text);
    void GatherSetting();
    void ShowDevice();

    QComboBox* cmbPort = nullptr;           // COM1 ... COM9
    QLabel* lblDevice = nullptr;            // the device the chosen entry stands for
    QComboBox* cmbMNo = nullptr;            // the 20 ringtone slots
    QComboBox* cmb = nullptr;               // handset family
    QLineEdit* txtPass = nullptr;           // handset PIN
    std::array<QPushButton*, 2> cmdRead{};  // 0 read, 1 write
    QPushButton* cmdLog = nullptr;
    QPushButton* cmdEnd = nullptr;
    QPushButton* cmdStop = nullptr;  // ends a running transfer
    QPlainTextEdit* txtLog = nullptr;

    fonel::CommLog gLog;
    fonel::CommTiming gTiming;
    fonel::CommSetting gSetting;  // devices of the port entries, PIN at load
    GuiThreadPrompt gJobPrompt;   // for the jobs' questions
    std::unique_ptr<CommHost> gHost;
    fonel::TransferResult gLastResult;

    std::filesystem::path iniPath_;
    fonel::SecretStore& secrets_;
    fonel::UserPrompt& prompt_;
    CommWorker gWorker;
    std::function<void()> ended_;
};

inline constexpr std::u16string_view kPortMessage = u"シリアルポートの指定が間違っているようです。";
