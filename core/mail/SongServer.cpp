/*
 * Keeps the song server's settings in an ini section, turns them and an upload request into
 * checked addresses and a mail, and sends that mail over a LineClient as one SMTP exchange.
 * LoadServerSetting and SaveServerSetting move a ServerSetting to and from the file. PlanUpload
 * fills the addresses and sets a refusal text for the first setting that is missing or unusable.
 * UploadSession only checks that refusal, so the plan it is given must come from PlanUpload. A
 * nonempty refusal is logged without connecting; otherwise the session walks HELO, MAIL FROM, RCPT
 * TO, DATA with BuildUploadMail's text, and QUIT. SongFileText gives the song text sent in the
 * body, and MarkUploaded sets Icon to "4" once UploadSession returns true.
 */
#include "mail/SongServer.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "mail/MailDialogRules.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"
#include "songstore/SongFile.h"

namespace fonel {

namespace {

// Every log line, header line and song line built here ends in CR LF, as SMTP text needs.
const std::u16string kCrLf = u"\r\n";

// Decimal text of v, e.g. 10061 gives u"10061"; used for the client's recorded error number.
std::u16string Num(long v) { return FromUtf8(std::to_string(v)); }

// The clock comes in as a function so each marker gets the time it is logged at, and a caller can
// pass its own clock.
void Phase(LineClient& c, std::u16string_view marker, const std::function<LocalDateTime()>& now) {
    c.Log(std::u16string(marker) + MailTimeStamp(now()) + kCrLf);
}

}  // namespace

void LoadServerSetting(const std::filesystem::path& iniPath, ServerSetting& s) {
    IniFile f(iniPath, IniReading::BySection);
    // A file that cannot be loaded leaves every field of s as the caller set it, e.g. SMTPPORT
    // stays "25".
    if (!f.Load()) return;
    long v = 0;
    // The box changes only when the key parses as a number; any nonzero value sets it, and text
    // that is not a number leaves it as it was.
    if (ParseNumber(f.Get(kServerSection, u"アドレス公開"), v)) s.chk = v != 0;
    // Copies a key's text only when it is not empty, so an empty key in the file never blanks a
    // field.
    auto take = [&](std::u16string_view key, std::u16string& out) {
        std::u16string t = f.Get(kServerSection, key);
        if (!t.empty()) out = std::move(t);
    };
    take(u"UPLOADADDR", s.uploadAddr);
    take(u"SMTP", s.smtpServer);
    take(u"SMTPPORT", s.smtpPort);
    take(u"DOWNLOADPAGE", s.downloadPage);
    take(u"ANONADDR", s.anonAddr);
    // Kept by an earlier version with the blanks typed after it.
    s.uploadAddr = TrimAddress(s.uploadAddr);
    s.anonAddr = TrimAddress(s.anonAddr);
}

bool SaveServerSetting(const std::filesystem::path& iniPath, const ServerSetting& s, std::u16string* why,
                       std::vector<NotSaved>* notSaved) {
    IniFile f(iniPath, IniReading::BySection);
    // Load's result is not checked, so the settings are written even when the file could not be
    // read; keys this function does not set keep their loaded values.
    f.Load();
    // An address the mail cannot carry is not written: the file would keep
    // another one ("é" as "?"). The file keeps what it held, unless it holds
    // that very text already.
    auto address = [&](std::u16string_view key, std::u16string_view caption, const std::u16string& value) {
        // Empty when the address fits; otherwise its text goes into the NotSaved entry as the
        // reason.
        const std::u16string unfit = AddressUnfit(value);
        const std::u16string stored = TrimAddress(f.Get(kServerSection, key));
        // An unfit value equal to the stored one is set anyway, since that leaves the file as it
        // was: with "é@x" stored, "é@x" is written again, but "é@y" is skipped and reported next
        // to "é@x".
        if (!unfit.empty() && value != stored) {
            if (notSaved) notSaved->push_back({std::u16string(caption), value, unfit, stored});
            return;
        }
        f.Set(kServerSection, key, value);
    };
    // Written as "1" or "0", which LoadServerSetting reads back through ParseNumber.
    f.Set(kServerSection, u"アドレス公開", s.chk ? u"1" : u"0");
    address(u"UPLOADADDR", kUploadAddrCaption, TrimAddress(s.uploadAddr));
    f.Set(kServerSection, u"SMTP", s.smtpServer);
    f.Set(kServerSection, u"SMTPPORT", s.smtpPort);
    f.Set(kServerSection, u"DOWNLOADPAGE", s.downloadPage);
    address(u"ANONADDR", kAnonAddrCaption, TrimAddress(s.anonAddr));
    // Skipped addresses do not make this false; they reach the caller only through notSaved.
    if (f.Save()) return true;
    if (why) *why = f.SaveErrorText();
    return false;
}

UploadPlan PlanUpload(const ServerSetting& s, const UploadRequest& r) {
    UploadPlan p;
    const std::u16string my = TrimAddress(r.myAddr);
    const std::u16string anon = TrimAddress(s.anonAddr);
    p.toAddr = TrimAddress(s.uploadAddr);
    p.mailFrom = my.empty() ? anon : my;
    // The header shows the real sender only when the box is set: with my "a@b", anon "n@s" and the
    // box clear, MAIL FROM uses "a@b" but the From header shows "n@s".
    p.fromAngle = s.chk ? p.mailFrom : anon;
    // Checks run in a fixed order and only the first failure sets refusal, so the user is told of
    // one missing setting at a time: upload address, SMTP host, port, then sender.
    if (p.toAddr.empty())
        p.refusal =
            u"曲サーバのアップロード先がありません。「Fonelサーバ」の「サーバの設定」で"
            u"「アップロード先アドレス」を入力して下さい。";
    else if (TrimBlanks(s.smtpServer).empty())
        p.refusal =
            u"曲サーバのメールサーバがありません。「Fonelサーバ」の「サーバの設定」で"
            u"「メールサーバ(SMTP)」を入力して下さい。";
    else if (ParsePort(s.smtpPort) == 0)
        p.refusal =
            u"曲サーバのメールサーバのポートが正しくありません。「Fonelサーバ」の"
            u"「サーバの設定」で「ポート」を確かめて下さい。";
    else if (p.mailFrom.empty() || (!r.userName.empty() && p.fromAngle.empty()))
        p.refusal =
            u"差出人のアドレスがありません。「メールで着信音送受信」の「自分(受信)」か、"
            u"「Fonelサーバ」の「サーバの設定」で「公開しないときのアドレス」を入力して下さい。";
    else {
        // The header's own address is the placeholder only after a name.
        const std::u16string_view addrs[] = {p.toAddr, p.mailFrom,
                                             r.userName.empty() ? p.mailFrom : p.fromAngle};
        // Each address that will go on the wire is checked in turn; the first refusal ends the
        // loop, and if none refuses, refusal stays empty and the upload may go ahead.
        for (const std::u16string_view addr : addrs) {
            p.refusal = AddressRefusal(addr);
            if (!p.refusal.empty()) break;
        }
    }
    return p;
}

std::u16string BuildUploadMail(const UploadRequest& r, const UploadPlan& p) {
    std::u16string t;
    t += u"Subject: " + r.songName + kCrLf;
    // With a name the header reads "name<addr>" using fromAngle; without one it is mailFrom alone.
    if (!r.userName.empty())
        t += u"From: " + r.userName + u"<" + p.fromAngle + u">" + kCrLf;
    else
        t += u"From: " + p.mailFrom + kCrLf;
    t += u"To: " + p.toAddr + kCrLf;
    t += u"MIME-Version: 1.0" + kCrLf;
    t += std::u16string(u"X-Mailer: ") + kMailer + kCrLf;
    t += u"Content-type: Text/Plain;charset=iso-2022-jp" + kCrLf;
    // Only the header words are encoded: the body is JIS text already.
    return MimeEncodeHeader(t) + kCrLf + StrToJis(r.songText) + kCrLf;
}

std::optional<std::u16string> SongFileText(const Bytes& bytes, ReadError* why) {
    IniFile f;
    f.LoadFromBytes(bytes);
    // why is set even on success, to ReadError::None.
    if (why) *why = f.LoadError();
    // A file no reading can be told to be (both find its sections) is not
    // the song: nothing goes rather than one guess of it.
    if (f.LoadError() != ReadError::None) return std::nullopt;
    // Names match without regard to case, so "Music" and "MUSIC" count as one and only the first
    // seen is sent.
    auto among = [](const std::vector<std::u16string>& seen, std::u16string_view name) {
        return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return EqualsNoCase(s, name); });
    };
    std::u16string out;
    // The first section and key of a name are the ones the store reads.
    std::vector<std::u16string> sections;
    for (const std::u16string& section : f.Sections()) {
        if (among(sections, section)) continue;
        sections.push_back(section);
        out += u"[" + section + u"]" + kCrLf;
        std::vector<std::u16string> keys;
        for (const std::u16string& key : f.Keys(section)) {
            if (among(keys, key)) continue;
            keys.push_back(key);
            std::u16string value = f.Get(section, key);
            // The melody keeps the blank it ends in (trimmed when read).
            if (EqualsNoCase(section, kSongSection) && EqualsNoCase(key, u"Music"))
                value = MusicFromStored(value);
            // Values go out as read, with no quoting, one line per key.
            out += key + u"=" + value + kCrLf;
        }
    }
    return out;
}

bool UploadSession(LineClient& c, const UploadRequest& r, const UploadPlan& p,
                   const std::function<LocalDateTime()>& now) {
    // The client is reset before any check: abort flag cleared, any earlier connection dropped and
    // its error cleared, so nothing from a previous run is reported.
    c.mMode = 1;
    c.mAbort = false;
    c.DisConnect();
    c.ClearError();
    // A refused plan logs "? " with its text and never connects.
    if (!p.refusal.empty()) {
        c.Log(u"? " + p.refusal + kCrLf);
        return false;
    }
    c.Log(RecipientLine(p.toAddr));
    std::u16string code;
    bool accepted = false;  // the server took the mail
    bool unknown = false;   // the mail went out whole, its reply never came
    auto recorded = [&] { return (c.mErrKind == 1 ? u"??? " : u"$$$ ") + Num(c.mErrNo) + u" " + c.mErrDesc; };
    // Logs the error marker and message only when a message exists, so a clean run logs neither.
    auto errorLines = [&] {
        if (c.mErrMsg.empty()) return;
        Phase(c, u"×うっ、、エラーだ！×", now);
        c.Log(u"　→" + c.mErrMsg + kCrLf);
    };
    try {
        Phase(c, u"■接続開始■", now);
        c.Connect(code);
        // An abort during Connect skips every SMTP step and QUIT.
        if (c.mAbort) {
            if (c.mErrKind != 0) c.mErrMsg = recorded();
            c.DisConnect();
            // A cancel while connecting ends as a cancel at any later step does.
            if (c.mErrMsg.empty()) {
                c.mErrMsg = kCancelledMessage;
                Phase(c, u"■送信異常終了■", now);
            }
            errorLines();
            return false;
        }
        bool sendQuit = true;
        // The single pass lets each failed step break out to the shared QUIT and error handling
        // below.
        do {
            if (code != u"220") {
                c.mErrMsg = u"SMTP CODE 220 to Connection";
                break;
            }
            Phase(c, u"■送信開始■", now);
            // Further "220" lines are read by sending nothing until another code arrives or the
            // user aborts.
            c.SendCommand(u"HELO Fonel\r\n", code);
            while (code == u"220" && !c.mAbort) c.SendCommand(u"", code);
            if (c.mAbort) break;
            if (code != u"250") {
                c.mErrMsg = u"SMTP CODE 250 to HELO";
                break;
            }
            c.SendCommand(u"MAIL FROM:<" + p.mailFrom + u">\r\n", code);
            if (c.mAbort) break;
            if (code != u"250") {
                c.mErrMsg = u"SMTP CODE 250 to MAIL FROM:";
                break;
            }
            c.SendCommand(u"RCPT TO:<" + p.toAddr + u">\r\n", code);
            if (c.mAbort) break;
            // Any 25x reply to RCPT is taken, e.g. 251, not only 250.
            if (code.size() != 3 || code.compare(0, 2, u"25") != 0 || code[2] < u'0' || code[2] > u'9') {
                c.mErrMsg = u"SMTP CODE NOT 25x to RCPT TO:";
                break;
            }
            c.SendData(BuildUploadMail(r, p), code);
            // Read before the abort check, so a cancel after the whole mail went out still counts
            // as an unknown outcome.
            unknown = c.mDataUnanswered;
            if (c.mAbort) break;
            if (code == u"250")
                accepted = true;
            else
                c.mErrMsg = u"SMTP CODE NOT 250 to DATA";
        } while (false);
        // After an abort no QUIT is sent.
        if (c.mAbort) sendQuit = false;
        if (sendQuit) {
            c.SendCommand(u"QUIT\r\n", code);
            if (!c.CancelEnded() && (code != u"221" || c.mAbort)) c.mErrMsg = u"SMTP CODE NOT 221 to QUIT";
        }
        // A recorded client error replaces any SMTP-code message set above.
        if (c.mErrKind != 0) c.mErrMsg = recorded();
        if (c.mAbort && c.mErrMsg.empty()) c.mErrMsg = kCancelledMessage;
    } catch (const std::exception& e) {
        // Appended, so an earlier message stays in front of the exception's text.
        c.mErrMsg += u"+++ 0 " + FromUtf8(e.what());
        c.DisConnect();
        errorLines();
        return false;
    }
    // accepted wins over unknown and over a failed QUIT: once the server replied 250 to DATA the
    // run reports success.
    if (accepted) {
        // The song is uploaded whatever became of the goodbye.
        Phase(c, u"■送信終了■", now);
        c.Log(kCrLf + u"♪ 「" + ShownName(r.songName) + u"」を送信しました。♪ " + kCrLf);
        if (!c.mErrMsg.empty()) c.Log(std::u16string(kSentAnywayLine) + u"　→" + c.mErrMsg + kCrLf);
        c.Log(kCrLf);
    } else if (unknown) {
        // Not uploaded, nor failed for sure: the server may hold the song.
        Phase(c, kSendUnknownMarker, now);
        c.Log(std::u16string(kSendUnknownLine) + u"　→" + c.mErrMsg + kCrLf + kCrLf);
    } else {
        Phase(c, u"■送信異常終了■", now);
        errorLines();
    }
    // Disconnect runs on every path that got this far, success included.
    c.DisConnect();
    return accepted;
}

bool MarkUploaded(const std::filesystem::path& songFile) {
    if (songFile.empty()) return false;
    IniFile f(songFile);
    if (!f.Load()) return false;
    // Only Icon changes; every other key of the file is saved as loaded.
    f.Set(kSongSection, u"Icon", u"4");
    return f.Save();
}

}  // namespace fonel
