#pragma once
// The mail account of the mail dialog between runs: section "メイル" of
// Fonel.ini (servers, addresses and user ID with their histories, ports, the
// i-mode address, the check boxes and the last mail type) and the password
// in the keyring. The dialog copies its controls to and from MailSetting.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretStore.h"
#include "shell/SettingsStore.h"

namespace fonel {

class LineClient;
class MailSession;

// The name of the mail password in the keyring.
inline constexpr std::u16string_view kMailPassSecret = u"MAILPASS";

// The combo boxes cmbMail(0..4).
enum MailBox { kSmtpBox = 0, kPop3Box, kToBox, kMyAddrBox, kUserIdBox, kMailBoxes };

// What the dialog shows.
struct MailSetting {
    int MAILTYPE = 2;                                           // optMT index; -1 none
    std::array<std::vector<std::u16string>, kMailBoxes> lists;  // histories, most recent first
    std::array<std::u16string, kMailBoxes> texts;               // the texts of the boxes
    std::array<std::u16string, 2> txtPort{u"25", u"110"};       // SMTP, POP3
    std::u16string txtiMail;
    bool chkPass = false, chkDel = false;
    std::u16string txtPass;
    // Servers and addresses that were built in once; empty until set in the file.
    std::u16string makerSmtp;   // "MAKERSMTP": used when the SMTP box is empty
    std::u16string noticeAddr;  // "NOTICEADDR": where a URL-notice mail goes

    // What the keyring holds of the password, as far as this run knows
    // (LoadMailSetting and SaveMailSetting keep it): a save asks the keyring
    // only when what it should hold has changed, so a session without a
    // password to keep never touches it.
    enum class Kept { Nothing, Password, Unknown };
    Kept passKept = Kept::Unknown;
    std::u16string keptPass;  // for Kept::Password
};

// The account as the exchange reads it (filled by MailDataChk).
struct MailFields {
    std::u16string mSmtpServer, mPop3Server, mToAddr, mMyAddr, mUserId, mPass;
    int mSmtpPort = 25, mPop3Port = 110;
};

// Where the dialog puts the focus after a refusal.
enum class MailFocus { None, Box, SmtpPort, Pop3Port, NoticeAddr, IModeAddr, Pass };

struct MailCheck {
    bool ok = true;
    std::u16string message;  // for an OK-only message box; empty when none
    MailFocus focus = MailFocus::None;
    int box = -1;             // cmbMail index for MailFocus::Box
    bool saved = true;        // the account went into Fonel.ini (when the check got so far)
    std::u16string notSaved;  // why it could not
    // Boxes the run does not send whose text the mail cannot carry: not
    // written (the file keeps what it held), said in this message; empty
    // when none.
    std::u16string unsaved;
};

inline constexpr std::u16string_view kPop3PortMessage =
    u"POP3のポートには、整数を指定して下さい。既定値は、110 です。";
inline constexpr std::u16string_view kSmtpServerMessage = u"SMTPサーバを指定して下さい！";
inline constexpr std::u16string_view kPop3ServerMessage = u"POP3サーバを指定して下さい！";
inline constexpr std::u16string_view kToAddrMessage = u"宛先メイルアドレスを指定して下さい！";
inline constexpr std::u16string_view kMyAddrMessage = u"自分のメイルアドレスを指定して下さい！";
inline constexpr std::u16string_view kUserIdMessage = u"ユーザＩＤを指定して下さい！";

// Reads everything over the defaults of s. The password comes from the
// keyring when "PASS" is "1"; an old "音の状態" value of section "設定" is
// read once, moved to the keyring (when the box is ticked) and removed.
void LoadMailSetting(const std::filesystem::path& iniPath, SecretStore& secrets, MailSetting& s);
// Writes every key (the file only when a value changed); a non-empty
// password goes to the keyring while chkPass is ticked, and a password kept
// there is removed otherwise. False when the file could not be written.
bool SaveMailSetting(const std::filesystem::path& iniPath, SecretStore& secrets, MailSetting& s,
                     std::u16string* why = nullptr);

// Checks the boxes for mMode (1 send, 2 receive, 0 closing), fills f, moves
// the entries used to the top of their histories and saves everything. A
// refusal changes nothing on disk. A URL notice (MAILTYPE 4) goes to the
// notice service's address, so its send asks for that instead of the
// destination box, which it leaves as it is. Addresses lose the blanks at
// their ends. A send to or from an address the mail cannot carry
// (AddressRefusal: destination or notice address, own address, a notice's
// i-mode address), or a receive with such a user ID or password, is refused
// the same way; such a text in a box the run does not send is neither
// written nor put into its history (MailCheck::unsaved).
MailCheck MailDataChk(int mMode, MailSetting& s, MailFields& f, const std::filesystem::path& iniPath,
                      SecretStore& secrets);

// Most recent first, only once (exact comparison).
void UpdateHistory(std::vector<std::u16string>& list, const std::u16string& text);
// "a,b," -> {a, b}; text after the last "," is ignored.
std::vector<std::u16string> ReadHistory(std::u16string_view value);
// Every non-empty entry followed by ",".
std::u16string WriteHistory(const std::vector<std::u16string>& list);

// The old scrambled form of "音の状態" ("良好" + offsets, or without the marker
// the older offsets) back to the password.
std::u16string UnscrambleMailPass(std::u16string_view stored);

// The checked fields onto the line client and the exchange.
void ApplyMailFields(const MailFields& f, const MailSetting& s, LineClient& c, MailSession& session);

}  // namespace fonel
