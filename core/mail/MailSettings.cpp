#include "mail/MailSettings.h"

#include <algorithm>

#include "mail/LineClient.h"
#include "mail/MailAddress.h"
#include "mail/MailSession.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {

namespace {

constexpr std::u16string_view kOldPassKey = u"音の状態";
constexpr std::u16string_view kOldPassMark = u"良好";
constexpr std::u16string_view kTableT2 =
    u"2100120102001210201012020010210102120100201001021210012021000210011020102021002120112002010200102100112"
    u"00102012002101021";
constexpr std::u16string_view kTableT1 =
    u"7318462059731846205973184620597318462059731846205973184620598362519470836251947083625194708362519470836"
    u"25194708362519470";

constexpr std::u16string_view kHistoryKeys[kMailBoxes] = {u"SMTP", u"POP3", u"SENDADDR", u"MYADDR",
                                                          u"USERID"};

std::u16string Decimal(long n) { return FromUtf8(std::to_string(n)); }

int Digit(std::u16string_view table, std::size_t i) { return i < table.size() ? table[i] - u'0' : 0; }

// The single-byte code of a character of the stored text (its CP932 byte).
int ByteCode(char16_t c) {
    if (c < 0x80) return c;
    const Bytes b = Cp932Encode(std::u16string_view(&c, 1));
    return b.size() == 1 ? b[0] : c;
}

char16_t CharOfCode(int code) {
    if (code < 0x80) return static_cast<char16_t>(code < 0 ? 0 : code);
    const std::uint8_t b = static_cast<std::uint8_t>(code);
    const std::u16string s = Cp932Decode(&b, 1);
    return s.size() == 1 ? s[0] : static_cast<char16_t>(code);
}

// Each entry without the blanks at its ends; an entry that then repeats an
// earlier one, or is empty, goes.
std::vector<std::u16string> TrimmedHistory(const std::vector<std::u16string>& list) {
    std::vector<std::u16string> out;
    for (const auto& e : list) {
        std::u16string t = TrimAddress(e);
        if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
    }
    return out;
}

// The captions of the boxes, as a message names them.
constexpr std::u16string_view kBoxCaptions[kMailBoxes] = {u"SMTP(送信)", u"POP3(受信)", u"宛先(送信)",
                                                          u"自分(受信)", u"ユーザＩＤ"};
constexpr std::u16string_view kIModeCaption = u"i-mode 携帯電話のメールアドレス";
constexpr std::u16string_view kNoticeCaption = u"通知サービスのアドレス";

}  // namespace

std::vector<std::u16string> ReadHistory(std::u16string_view value) {
    std::vector<std::u16string> out;
    std::size_t p = 0;
    for (;;) {
        const std::size_t c = value.find(u',', p);
        if (c == std::u16string_view::npos) break;
        out.emplace_back(value.substr(p, c - p));
        p = c + 1;
    }
    return out;
}

std::u16string WriteHistory(const std::vector<std::u16string>& list) {
    std::u16string v;
    for (const auto& e : list)
        if (!e.empty()) v += e + u",";
    return v;
}

void UpdateHistory(std::vector<std::u16string>& list, const std::u16string& text) {
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (list[j] == text) {
            list.erase(list.begin() + static_cast<long>(j));
            break;
        }
    }
    list.insert(list.begin(), text);
}

std::u16string UnscrambleMailPass(std::u16string_view stored) {
    std::u16string out;
    const bool current = stored.substr(0, kOldPassMark.size()) == kOldPassMark;
    const std::u16string_view body = current ? stored.substr(kOldPassMark.size()) : stored;
    const std::u16string_view table = current ? kTableT2 : kTableT1;
    for (std::size_t i = 0; i < body.size(); ++i) out += CharOfCode(ByteCode(body[i]) - Digit(table, i));
    return out;
}

void LoadMailSetting(const std::filesystem::path& iniPath, SecretStore& secrets, MailSetting& s) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    long type = 2;
    if (!ParseNumber(ini.Get(kMailSection, u"MAILTYPE"), type) || type < 0 || type > 4) type = 2;
    s.MAILTYPE = static_cast<int>(type);

    for (int i = 0; i < kMailBoxes; ++i) {
        auto& list = s.lists[static_cast<std::size_t>(i)];
        list = ReadHistory(ini.Get(kMailSection, kHistoryKeys[i]));
        // An address an earlier version kept with the blanks an input method
        // left after it is the address without them.
        if (i == kToBox || i == kMyAddrBox) list = TrimmedHistory(list);
        s.texts[static_cast<std::size_t>(i)] = list.empty() ? u"" : list.front();
    }
    s.txtPort[0] = ini.Get(kMailSection, u"SMTPPORT", u"25");
    s.txtPort[1] = ini.Get(kMailSection, u"POP3PORT", u"110");
    s.txtiMail = TrimAddress(ini.Get(kMailSection, u"IMODEADDR"));
    s.makerSmtp = ini.Get(kMailSection, u"MAKERSMTP");
    s.noticeAddr = TrimAddress(ini.Get(kMailSection, u"NOTICEADDR"));

    long v = 0;
    if (ParseNumber(ini.Get(kMailSection, u"PASS"), v)) s.chkPass = v == 1;
    // An unticked box was saved by removing the password from the keyring.
    s.passKept = MailSetting::Kept::Nothing;
    s.keptPass.clear();
    if (ini.Has(kSetSection, kOldPassKey)) {
        // The old file kept the password next to the settings: it moves to
        // the keyring when the box is ticked, and leaves the file only once
        // the keyring holds it. Unticked, it stays where it was.
        const std::u16string old = UnscrambleMailPass(ini.Get(kSetSection, kOldPassKey));
        if (s.chkPass) {
            s.txtPass = old;
            const bool moved = !old.empty() && secrets.Write(kMailPassSecret, old);
            if (moved) {
                s.passKept = MailSetting::Kept::Password;
                s.keptPass = old;
            }
            if (old.empty() || moved) {
                ini.RemoveKey(kSetSection, kOldPassKey);
                ini.Save();
            }
        }
    } else if (s.chkPass) {
        const std::optional<std::u16string> kept = secrets.Read(kMailPassSecret);
        s.txtPass = kept.value_or(u"");
        s.passKept = kept ? MailSetting::Kept::Password : MailSetting::Kept::Unknown;
        s.keptPass = s.txtPass;
    }
    if (ParseNumber(ini.Get(kMailSection, u"DEL"), v)) s.chkDel = v == 1;
}

bool SaveMailSetting(const std::filesystem::path& iniPath, SecretStore& secrets, MailSetting& s,
                     std::u16string* why) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    const Bytes before = ini.ToBytes();
    ini.Set(kMailSection, u"MAILTYPE", s.MAILTYPE >= 0 && s.MAILTYPE <= 4 ? Decimal(s.MAILTYPE) : u"");
    ini.Set(kMailSection, u"SMTP", WriteHistory(s.lists[kSmtpBox]));
    ini.Set(kMailSection, u"POP3", WriteHistory(s.lists[kPop3Box]));
    ini.Set(kMailSection, u"SMTPPORT", s.txtPort[0]);
    ini.Set(kMailSection, u"POP3PORT", s.txtPort[1]);
    ini.Set(kMailSection, u"SENDADDR", WriteHistory(s.lists[kToBox]));
    ini.Set(kMailSection, u"IMODEADDR", s.txtiMail);
    ini.Set(kMailSection, u"MYADDR", WriteHistory(s.lists[kMyAddrBox]));
    ini.Set(kMailSection, u"USERID", WriteHistory(s.lists[kUserIdBox]));
    ini.Set(kMailSection, u"PASS", s.chkPass ? u"1" : u"0");
    ini.Set(kMailSection, u"DEL", s.chkDel ? u"1" : u"0");
    // Kept beside the account, unless neither file nor box ever held one.
    if (!s.noticeAddr.empty() || ini.Has(kMailSection, u"NOTICEADDR"))
        ini.Set(kMailSection, u"NOTICEADDR", s.noticeAddr);

    // The keyring is asked only when what it should hold differs from what
    // it holds: a password to keep, or none where one may be kept.
    using Kept = MailSetting::Kept;
    const bool keep = s.chkPass && !s.txtPass.empty();
    if (keep) {
        if (s.passKept != Kept::Password || s.keptPass != s.txtPass) {
            if (secrets.Write(kMailPassSecret, s.txtPass)) {
                s.passKept = Kept::Password;
                s.keptPass = s.txtPass;
            } else {
                s.passKept = Kept::Unknown;
            }
        }
    } else if (s.passKept != Kept::Nothing) {
        if (secrets.Remove(kMailPassSecret)) {
            s.passKept = Kept::Nothing;
            s.keptPass.clear();
        }
    }
    const bool kept = keep && s.passKept == Kept::Password && s.keptPass == s.txtPass;
    // An old password in the file goes once the keyring holds the password,
    // or when the box is ticked with the password emptied; never otherwise.
    if (kept || (s.chkPass && s.txtPass.empty())) ini.RemoveKey(kSetSection, kOldPassKey);
    // Written, and synced, only when something changed.
    if (ini.ToBytes() == before && ini.LoadError() == ReadError::None) return true;
    if (ini.Save()) return true;
    if (why) *why = ini.SaveErrorText();
    return false;
}

MailCheck MailDataChk(int mMode, MailSetting& s, MailFields& f, const std::filesystem::path& iniPath,
                      SecretStore& secrets) {
    MailCheck r;
    // Nothing is invented: a box left empty leaves its field empty.
    f = MailFields{};
    // Blanks at an address's ends are no part of it, wherever it is typed.
    for (std::size_t i : {std::size_t{kToBox}, std::size_t{kMyAddrBox}}) s.texts[i] = TrimAddress(s.texts[i]);
    s.txtiMail = TrimAddress(s.txtiMail);
    s.noticeAddr = TrimAddress(s.noticeAddr);
    if (mMode == 1 && ParsePort(s.txtPort[0]) == 0) s.txtPort[0] = u"25";
    if (mMode == 2 && ParsePort(s.txtPort[1]) == 0) {
        r.ok = false;
        r.message = kPop3PortMessage;
        r.focus = MailFocus::Pop3Port;
        return r;
    }
    if (int p = ParsePort(s.txtPort[0])) f.mSmtpPort = p;
    if (int p = ParsePort(s.txtPort[1])) f.mPop3Port = p;

    // A text the line cannot carry refuses the run that would send it. One
    // this run does not send is not written either (Fonel.ini would keep it
    // as another text: "é" as "?", "¥" as "\"): the file keeps what it held,
    // and the user is told, unless the file already holds that very text.
    std::vector<NotSaved> notSaved;
    std::u16string* fields[kMailBoxes] = {&f.mSmtpServer, &f.mPop3Server, &f.mToAddr, &f.mMyAddr, &f.mUserId};
    const bool notice = mMode == 1 && s.MAILTYPE == 4;
    for (int i = 0; i < kMailBoxes; ++i) {
        if (notice && i == kToBox) {
            const std::u16string unfit = AddressRefusal(s.noticeAddr);
            if (s.noticeAddr.empty() || !unfit.empty()) {
                r.ok = false;
                r.message = unfit.empty() ? std::u16string(kNoticeAddrMessage) : unfit;
                r.focus = MailFocus::NoticeAddr;
                return r;
            }
            continue;
        }
        auto& text = s.texts[static_cast<std::size_t>(i)];
        auto& list = s.lists[static_cast<std::size_t>(i)];
        if (TrimBlanks(text).empty()) {
            std::u16string_view refuse;
            if (mMode == 1) {
                if (i == kSmtpBox && !TrimBlanks(s.makerSmtp).empty()) {
                    text = s.makerSmtp;  // the maker's server, when one is set
                } else {
                    refuse = i == kSmtpBox     ? kSmtpServerMessage
                             : i == kToBox     ? kToAddrMessage
                             : i == kMyAddrBox ? kMyAddrMessage
                                               : u"";
                }
            } else if (mMode == 2) {
                refuse = i == kPop3Box ? kPop3ServerMessage : i == kUserIdBox ? kUserIdMessage : u"";
            }
            if (!refuse.empty()) {
                r.ok = false;
                r.message = refuse;
                r.focus = MailFocus::Box;
                r.box = i;
                return r;
            }
            if (TrimBlanks(text).empty()) continue;
        }
        const bool address = i == kToBox || i == kMyAddrBox;
        const std::u16string unfit = address ? AddressUnfit(text) : i == kUserIdBox ? LineUnfit(text) : u"";
        if (!unfit.empty()) {
            if ((mMode == 1 && address) || (mMode == 2 && i == kUserIdBox)) {
                r.ok = false;
                r.message = address ? AddressRefusal(text) : UserIdRefusal(text);
                r.focus = MailFocus::Box;
                r.box = i;
                return r;
            }
            if (std::find(list.begin(), list.end(), text) == list.end()) {
                notSaved.push_back(
                    {std::u16string(kBoxCaptions[i]), text, unfit, list.empty() ? u"" : list.front()});
                continue;
            }
        }
        *fields[i] = text;
        UpdateHistory(list, text);
    }
    if (mMode == 2) {
        r.message = PassRefusal(s.txtPass);
        if (!r.message.empty()) {
            r.ok = false;
            r.focus = MailFocus::Pass;
            return r;
        }
    }
    // The notice's own boxes: sent only by a notice, kept between runs.
    struct Kept {
        std::u16string& text;
        std::u16string_view key, caption;
        std::u16string stored;
        bool refused = false;
    } kept[] = {{s.txtiMail, u"IMODEADDR", kIModeCaption, {}},
                {s.noticeAddr, u"NOTICEADDR", kNoticeCaption, {}}};
    for (Kept& k : kept) {
        const std::u16string unfit = AddressUnfit(k.text);
        if (unfit.empty()) continue;
        if (notice) {  // the notice address was refused above
            r.ok = false;
            r.message = AddressRefusal(k.text);
            r.focus = MailFocus::IModeAddr;
            return r;
        }
        const std::u16string stored =
            TrimAddress(IniFile::ReadValue(iniPath, kMailSection, k.key, u"", IniReading::BySection));
        if (stored == k.text) continue;
        notSaved.push_back({std::u16string(k.caption), k.text, unfit, stored});
        k.stored = stored;
        k.refused = true;
    }
    f.mPass = s.txtPass;
    // What is not saved is written as the file holds it; the boxes keep what
    // was typed, to be put right.
    for (Kept& k : kept)
        if (k.refused) std::swap(k.text, k.stored);
    r.saved = SaveMailSetting(iniPath, secrets, s, &r.notSaved);
    for (Kept& k : kept)
        if (k.refused) std::swap(k.text, k.stored);
    r.unsaved = NotSavedText(notSaved);
    return r;
}

void ApplyMailFields(const MailFields& f, const MailSetting& s, LineClient& c, MailSession& session) {
    c.mSmtpServer = f.mSmtpServer;
    c.mPop3Server = f.mPop3Server;
    c.mSmtpPort = Decimal(f.mSmtpPort);
    c.mPop3Port = Decimal(f.mPop3Port);
    session.mToAddr = f.mToAddr;
    session.mMyAddr = f.mMyAddr;
    session.mUserId = f.mUserId;
    session.mPass = f.mPass;
    session.mDelete = s.chkDel;
    session.mNoticeAddr = s.noticeAddr;
}

}  // namespace fonel
