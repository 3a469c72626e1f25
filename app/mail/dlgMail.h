#pragma once
// The mail dialog "メールで着信音送受信": the song in the editor, or up to four
// songs of the music box as the parts of one chord song, mailed in one of
// five mail types, and mails received into the music box. Sending and
// receiving run on a worker thread; the log grows while they run, the send
// and receive buttons stay disabled until the run has ended, and closing the
// dialog ends the run. Closing only hides the dialog and stores the account.
#include <QDialog>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/MailRecvHost.h"
#include "mail/MailWorker.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class MailWindowGate;
namespace fonel {
class SecretStore;
class UserPrompt;
struct MailSetting;
struct MailFields;
}  // namespace fonel

// The song dialog's name, singer and genre, as a mail takes them.
struct MailSongFields {
    std::u16string musicName, kashu, jan;
};

// What the mail dialog asks of the main window, on the window's thread: a
// send takes the editor's melody or songs of the music box; a receive run
// stores songs through MailRecvPeers. The frame implements it
// (app/shell/frmFonel_adapters.cpp).
class MailPeers : public MailRecvPeers {
public:
    virtual QWidget* Window() = 0;  // the window a receive run's calls go to
    virtual std::filesystem::path IniPath() const = 0;
    virtual std::filesystem::path StoreRoot() const = 0;
    virtual std::u16string NoteText() = 0;  // the editor's text
    // The melody of the view shown: read back from the key text when a
    // family's key text is on screen.
    virtual std::u16string NoteTextOfView() = 0;
    // The song's timbre; below 0 when it has none.
    virtual int SongProgram() = 0;
    virtual std::vector<std::u16string> SelectedTitles() = 0;  // in list order
    // The song dialog's fields; none before it is loaded.
    virtual std::optional<MailSongFields> SongDialogFields() = 0;
};

class dlgMail : public QDialog {
    Q_OBJECT
public:
    dlgMail(std::unique_ptr<MailPeers> w, fonel::SecretStore&, fonel::UserPrompt&, QWidget* parent = nullptr);
    ~dlgMail() override;

    void ShowModal();
    void cmdMail_Click(int Index);
    void cmdLog_Click();
    void cmdEnd_Click() { close(); }
    void optMT_Click();
    int MailType() const;
    void SetMailType(int type);
    // optMT(0) and optMT(1): only for one song (the mail button decides).
    void SetSingleTypesEnabled(bool on);

    bool Busy() const { return gWorker.Running(); }
    // Ends a running exchange: its calls into the window stop at once (the
    // mail being read stays on the server) and its waits end. The window
    // calls it once its close is certain, and before its parts go away.
    void EndRun();
    // While the result lives, a receive run hands the window no mail: the
    // window decides its close meanwhile (MailWindowGate::HoldRun). Null
    // when no receive has run.
    std::shared_ptr<void> HoldRun();
    bool WaitRunEnded(int ms) { return gWorker.WaitEnded(ms); }
    // The log as the dialog holds it (CR LF line ends).
    const std::u16string& LogText() const { return gLogText; }

    // What the mail button hands in before the dialog shows.
    void SetSubject(const QString& subject);
    void SetBody(const QString& body);
    bool PassSaved() const;
    void ClearPass();
    // The own address as the box shows it ("自分(受信)").
    std::u16string OwnAddress() const;

    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void LoadMailSetting();
    void GatherSetting();
    void ShowSetting();
    void SetBusy(bool busy);
    void AppendLog(const QString& piece, bool cleared);
    void StartSend(const fonel::MailFields& fields);

    std::array<QRadioButton*, 5> optMT{};  // mail types
    QLineEdit* txtSub = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    std::array<QComboBox*, 5> cmbMail{};  // SMTP, POP3, destination, own address, user ID
    QLabel* lblTo = nullptr;              // "宛先(送信)"
    std::array<QLineEdit*, 2> txtPort{};  // SMTP, POP3
    QLineEdit* txtPass = nullptr;
    QCheckBox* chkPass = nullptr;
    QCheckBox* chkDel = nullptr;
    std::array<QPushButton*, 2> cmdMail{};  // send, receive
    QPushButton* cmdEnd = nullptr;
    QPushButton* cmdLog = nullptr;
    QPlainTextEdit* txt = nullptr;  // protocol log
    QGroupBox* fraimode = nullptr;
    QLineEdit* txtiMail = nullptr;
    QLineEdit* txtNotice = nullptr;  // where the URL notice mail goes ("NOTICEADDR")

    int mMode = 0;
    // The account as the boxes show it (MailSettings.h).
    std::unique_ptr<fonel::MailSetting> gSettingPtr;
    fonel::MailSetting& gSetting;

    std::unique_ptr<MailPeers> w_;  // declared before the worker: outlives a run
    fonel::SecretStore& secrets_;
    fonel::UserPrompt& prompt_;
    MailWorker gWorker;
    std::shared_ptr<MailWindowGate> gate_;  // of the receive run
    std::u16string gLogText;
    QString pop3Copy_;  // the SMTP server copied into the empty POP3 box, until that box is entered
};
