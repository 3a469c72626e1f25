#pragma once
// The song server: a song is published by mailing its song file, as
// ISO-2022-JP text, to the server's upload address. Section "曲サーバ" of
// Fonel.ini keeps the "E-Mail アドレス公開" box and the server's addresses;
// the addresses start empty, and nothing is sent until the user has set them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/LineClient.h"
#include "mail/MailSession.h"
#include "platform/IniFile.h"

namespace fonel {

inline constexpr std::u16string_view kServerSection = u"曲サーバ";

struct ServerSetting {
    bool chk = false;                 // "アドレス公開"
    std::u16string uploadAddr;        // "UPLOADADDR": where songs are mailed
    std::u16string smtpServer;        // "SMTP": the server's mail host
    std::u16string smtpPort = u"25";  // "SMTPPORT"
    std::u16string downloadPage;      // "DOWNLOADPAGE": opened by the download button
    std::u16string anonAddr;          // "ANONADDR": own address when none is set and
                                      // the address is not to be shown
};

// The captions of the address boxes, as a message names them.
inline constexpr std::u16string_view kUploadAddrCaption = u"アップロード先アドレス";
inline constexpr std::u16string_view kAnonAddrCaption = u"公開しないときのアドレス";

// An absent or empty key leaves the value in s as it is.
void LoadServerSetting(const std::filesystem::path& iniPath, ServerSetting& s);
// False when Fonel.ini could not be written; why, when given, says why. An
// address (without the blanks at its ends) the mail cannot carry is not
// written: the file keeps what it held, and notSaved, when given, gets it.
bool SaveServerSetting(const std::filesystem::path& iniPath, const ServerSetting& s,
                       std::u16string* why = nullptr, std::vector<NotSaved>* notSaved = nullptr);

// What one upload sends.
struct UploadRequest {
    std::u16string songName;  // lblM
    std::u16string userName;  // dlgSet.txtName
    std::u16string myAddr;    // the mail dialog's own address (may be empty)
    std::u16string songText;  // the song file as text, CR LF after every line
};

// Refusal before any connection: the text for the log, empty when the upload
// may go ahead. Fills the addresses the run uses.
struct UploadPlan {
    std::u16string refusal;
    std::u16string mailFrom;   // MAIL FROM and the own address
    std::u16string fromAngle;  // in angle brackets after the user's name
    std::u16string toAddr;
};
UploadPlan PlanUpload(const ServerSetting& s, const UploadRequest& r);

// The mail text as DATA sends it.
std::u16string BuildUploadMail(const UploadRequest& r, const UploadPlan& p);

// The song file's bytes as the store reads them (IniFile: CP932, UTF-8 with
// or without its mark, bytes CP932 has no character for kept): each section
// and key the store reads, with the value it reads, one "key=value" line
// each, every line followed by CR LF. What the store does not read (comments,
// a second section or key of the same name) is not sent.
// Nothing when the store would not read the file (why: the reason).
std::optional<std::u16string> SongFileText(const Bytes& bytes, ReadError* why = nullptr);

// One upload run over the line client (phase lines and errors as a mail
// send). True when the server took the mail; false also when the mail went
// out whole but its reply never came (the log says that the outcome is
// unknown): the song is not marked uploaded.
bool UploadSession(LineClient& c, const UploadRequest& r, const UploadPlan& p,
                   const std::function<LocalDateTime()>& now = NowLocal);

// After a successful upload: the song file's [曲情報] Icon = "4", written to
// the same file the text was read from.
bool MarkUploaded(const std::filesystem::path& songFile);

}  // namespace fonel
