#pragma once
// The song-server dialog "Fonelサーバ(曲のアップロード・ダウンロード)": the
// current song's file is mailed to the server's upload address, and the
// download button opens the server's page in the browser. The server's
// addresses are set in the dialog and kept in section "曲サーバ"; they start
// empty, and nothing is sent before they are set. The upload runs on a
// worker thread; closing the dialog ends it.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>

#include "mail/MailWorker.h"
#include "mail/SongServer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace fonel {
struct Settings;
class UserPrompt;
}  // namespace fonel

// What the song-server dialog asks of the main window: the song in the
// editor, saved before it goes, and its row in the music box. The frame
// implements it (app/shell/frmFonel_adapters.cpp).
class ServerPeers {
public:
    virtual ~ServerPeers() = default;
    virtual std::filesystem::path IniPath() const = 0;
    virtual std::filesystem::path StoreRoot() const = 0;
    virtual const fonel::Settings& Prefs() = 0;
    virtual std::u16string NoteText() = 0;  // the editor's text
    virtual bool EditorModified() = 0;      // the editor differs from the song saved
    virtual bool SaveCurrent() = 0;         // false when it failed
    virtual std::u16string CurrentSongName() = 0;
    virtual void SetSongIcon(const std::u16string& name, int icon) = 0;  // 4: uploaded
};

class dlgServer : public QDialog {
    Q_OBJECT
public:
    dlgServer(std::unique_ptr<ServerPeers> w, fonel::UserPrompt& prompt, QWidget* parent = nullptr);
    ~dlgServer() override;

    static QString Caption() { return QStringLiteral("Fonelサーバ(曲のアップロード・ダウンロード)"); }

    void ShowModal();
    void cmdMail_Click();
    void cmdGET_Click();
    void cmdLog_Click();
    void cmdEnd_Click() { close(); }
    void LoadServerSetting();
    // Saves the boxes; an address the mail cannot carry is not saved, and
    // the return says so (empty when every box was).
    std::u16string SaveServerSetting();

    bool Busy() const { return gWorker.Running(); }
    bool WaitRunEnded(int ms) { return gWorker.WaitEnded(ms); }
    const std::u16string& LogText() const { return gLogText; }

    // Opens the download page (the system's browser); tests replace it.
    void SetOpenUrl(std::function<void(const QString& url)> fn) { openUrl = std::move(fn); }
    // The own address of the mail dialog ("自分(受信)").
    void SetOwnAddress(std::function<std::u16string()> fn) { ownAddress = std::move(fn); }

    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowGetButton();  // the download button, greyed with its reason without a page
    void GatherSetting();
    void SetBusy(bool busy);
    void AppendLog(const QString& piece, bool cleared);
    void UploadEnded(bool ok, const std::u16string& name, const std::filesystem::path& file);

    QPushButton* cmdMail = nullptr;  // upload
    QPushButton* cmdGET = nullptr;   // download page
    QCheckBox* chk = nullptr;        // "E-Mail アドレス公開"
    QPlainTextEdit* txt = nullptr;   // protocol log
    QPushButton* cmdLog = nullptr;
    QPushButton* cmdEnd = nullptr;
    QLineEdit* txtUpAddr = nullptr;  // "UPLOADADDR"
    QLineEdit* txtSmtp = nullptr;    // "SMTP"
    QLineEdit* txtPort = nullptr;    // "SMTPPORT"
    QLineEdit* txtPage = nullptr;    // "DOWNLOADPAGE"
    QLineEdit* txtAnon = nullptr;    // "ANONADDR"

    std::function<void(const QString& url)> openUrl;
    std::function<std::u16string()> ownAddress;

    std::unique_ptr<ServerPeers> w_;
    fonel::UserPrompt& prompt_;
    MailWorker gWorker;
    fonel::ServerSetting gSetting;
    std::u16string gLogText;
};
