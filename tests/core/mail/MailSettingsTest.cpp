// Mail settings: the histories, the defaults, the checks before a run, what
// survives a restart, and the password kept out of Fonel.ini.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "mail/LineClient.h"
#include "mail/MailSession.h"
#include "mail/MailSettings.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "support/SecretPieces.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

// Converts a UTF-16 string to UTF-8, so comparisons run on std::string and a failing expectation
// prints readable text rather than char16_t code units.
std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

// In-memory keyring standing in for SecretStore. Each call counts in reads, writes or removes,
// including calls that fail. Setting available to false makes every call fail, so the tests can
// check that nothing is stored anywhere without a keyring.
class MemorySecrets : public SecretStore {
public:
    std::optional<std::u16string> Read(std::u16string_view name) override {
        ++reads;
        // With no keyring a read finds nothing, even if secrets still holds a value, so a load
        // sees an empty password.
        if (!available) return std::nullopt;
        auto it = secrets.find(std::u16string(name));
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }
    bool Write(std::u16string_view name, std::u16string_view value) override {
        ++writes;
        // Counts the write before the availability check, so a refused write still shows in writes
        // and in Calls().
        if (!available) return false;
        secrets[std::u16string(name)] = value;
        return true;
    }
    bool Remove(std::u16string_view name) override {
        ++removes;
        // Erases the entry whether or not the keyring is available, but reports success only when
        // it is.
        secrets.erase(std::u16string(name));
        return available;
    }
    bool available = true;
    // Per-kind call counters; WrittenOnlyWhenSomethingChanged resets them and compares differences
    // to tell which steps touched the keyring.
    int reads = 0, writes = 0, removes = 0;
    // Sum of all three counters; zero proves the keyring was never asked at all.
    int Calls() const { return reads + writes + removes; }
    std::map<std::u16string, std::u16string> secrets;
};

// Gives each test case its own fresh temporary directory with a Fonel.ini path in it. The file
// itself is not created, so fs::exists(ini) stays false until the code under test writes it.
struct IniDir {
    IniDir() {
        char tmpl[] = "/tmp/fonel-mailset-XXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl in place and returns that buffer, so dir is built
        // from the unique name it made.
        dir = mkdtemp(tmpl);
        ini = dir / "Fonel.ini";
    }
    // Removes the directory and everything written into it when the case's scope ends.
    ~IniDir() { fs::remove_all(dir); }
    // A missing file reads as empty bytes and so as an empty string; tests compare this text
    // before and after a check to see whether anything changed.
    std::u16string Text() const { return Cp932Decode(ReadFileBytes(ini).value_or(Bytes{})); }
    // Encodes to CP932 before writing, the same form the code under test reads, so hand-made
    // files, including section names outside ASCII, load as it would load its own.
    void Write(std::u16string_view text) const { WriteFileAtomic(ini, Cp932Encode(text)); }
    fs::path dir, ini;
};

using List = std::vector<std::u16string>;

// A setting whose five boxes all hold plain ASCII values, in the order the box constants index
// them: SMTP, POP3, destination, own address and user ID. A check in any mode passes with it
// unless a case blanks or alters one of them.
MailSetting Filled() {
    MailSetting s;
    s.texts = {u"smtp.example.org", u"pop.example.org", u"you@example.org", u"me@example.org", u"me"};
    s.txtPass = u"s3cret!";
    return s;
}

}  // namespace

// A stored history is a list of entries, each closed by a comma. Text after the last comma is not
// an entry, so "a.example,b.example" yields only a.example, and a lone name with no comma yields
// nothing.
TEST(MailSettings, HistoryTexts) {
    struct Case {
        const char* name;
        std::u16string stored;
        List list;
    };
    const Case cases[] = {
        {"two names, each closed", u"a.example,b.example,", {u"a.example", u"b.example"}},
        {"the last name lacks its comma", u"a.example,b.example", {u"a.example"}},
        {"empty", u"", {}},
        {"no comma at all", u"a.example", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadHistory(c.stored), c.list) << c.name;
    // WriteHistory closes every entry with a comma and skips empty ones, so {a, "", b} becomes
    // "a,b," and an empty list becomes an empty string.
    EXPECT_EQ(WriteHistory({u"a", u"", u"b"}), u"a,b,") << "empty entries are not written";
    EXPECT_EQ(WriteHistory({}), u"");
}

// UpdateHistory puts the used value first and removes its earlier place, so each entry appears
// once.
TEST(MailSettings, HistoryMostRecentFirstOnlyOnce) {
    struct Case {
        const char* name;
        List before;
        std::u16string used;
        List after;
    };
    const Case cases[] = {
        {"existing entry moves to the top", {u"a", u"b", u"c"}, u"c", {u"c", u"a", u"b"}},
        {"top entry stays", {u"a", u"b"}, u"a", {u"a", u"b"}},
        {"new entry on top", {u"a", u"b"}, u"n", {u"n", u"a", u"b"}},
        {"case differs: a new entry", {u"Mail.example"}, u"mail.example", {u"mail.example", u"Mail.example"}},
        {"empty list", {}, u"x", {u"x"}},
    };
    for (const Case& c : cases) {
        List l = c.before;
        // The match is case-sensitive: "Mail.example" and "mail.example" are both kept, with the
        // used one on top.
        UpdateHistory(l, c.used);
        EXPECT_EQ(l, c.after) << c.name;
    }
}

// Each case loads from either no file or a hand-written mail section, then checks the values that
// are filled in when the stored ones are missing or unusable.
TEST(MailSettings, DefaultsAndStoredForms) {
    struct Case {
        const char* name;
        std::u16string ini;
        int mailType;
        std::u16string smtpPort, pop3Port;
        List smtp;
        std::u16string smtpText;
        bool chkDel;
    };
    const Case cases[] = {
        {"no file", u"", 2, u"25", u"110", {}, u"", false},
        {"values",
         u"[メイル]\r\nMAILTYPE=3\r\nSMTP=s1,s2,\r\nSMTPPORT=587\r\nPOP3PORT=995\r\nDEL=1\r\n",
         3,
         u"587",
         u"995",
         {u"s1", u"s2"},
         u"s1",
         true},
        {"MAILTYPE not a number", u"[メイル]\r\nMAILTYPE=abc\r\n", 2, u"25", u"110", {}, u"", false},
        {"MAILTYPE out of range", u"[メイル]\r\nMAILTYPE=7\r\n", 2, u"25", u"110", {}, u"", false},
        {"empty ports", u"[メイル]\r\nSMTPPORT=\r\nPOP3PORT=\r\n", 2, u"25", u"110", {}, u"", false},
    };
    for (const Case& c : cases) {
        IniDir d;
        if (!c.ini.empty()) d.Write(c.ini);
        MemorySecrets secrets;
        MailSetting s;
        // MAILTYPE is set to 0 first so each case proves that the load itself sets it. A missing,
        // non-numeric or out-of-range value such as 7 comes back as 2.
        s.MAILTYPE = 0;
        LoadMailSetting(d.ini, secrets, s);
        EXPECT_EQ(s.MAILTYPE, c.mailType) << c.name;
        EXPECT_EQ(s.txtPort[0], c.smtpPort) << c.name;
        EXPECT_EQ(s.txtPort[1], c.pop3Port) << c.name;
        // The SMTP box takes the first history entry: with SMTP=s1,s2, the list is {s1, s2} and
        // the box shows s1.
        EXPECT_EQ(s.lists[kSmtpBox], c.smtp) << c.name;
        EXPECT_EQ(s.texts[kSmtpBox], c.smtpText) << c.name;
        EXPECT_EQ(s.chkDel, c.chkDel) << c.name;
        // Neither the maker's SMTP server nor the notice address gets a built-in value; both stay
        // empty unless stored.
        EXPECT_EQ(s.makerSmtp, u"") << c.name << ": no built-in server";
        EXPECT_EQ(s.noticeAddr, u"") << c.name << ": no built-in address";
    }
}

// What MailDataChk asks for in each mode; nothing is written on a refusal.
TEST(MailSettings, MailDataChkPerMode) {
    // mode is 0 for a close, 1 for a send and 2 for a receive. The expected message is empty when
    // the check should accept. smtpPortAfter is what the SMTP port text box must hold after the
    // check.
    struct Case {
        const char* name;
        int mode;
        // The index of the box the case blanks out; it is filled with two spaces, so only blanks
        // count as empty.
        int emptyBox;  // -1 none
        std::u16string smtpPort, pop3Port;
        std::u16string makerSmtp;
        std::u16string_view message;
        MailFocus focus;
        // The send with SMTP port "abc" expects the box reset to "25". The receive keeps "x", and
        // so does the close, which also leaves its POP3 "y".
        std::u16string smtpPortAfter;
        int mailType = 2;
        // A single space here counts as no notice address, as the MAILTYPE 4 send case shows.
        std::u16string notice = u"notice@example.org";  // the notice service's address
    };
    const Case cases[] = {
        {"send, all there", 1, -1, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"send without SMTP server", 1, kSmtpBox, u"25", u"110", u"", kSmtpServerMessage, MailFocus::Box,
         u"25"},
        {"send without SMTP server, maker's set", 1, kSmtpBox, u"25", u"110", u"mx.maker.example", u"",
         MailFocus::None, u"25"},
        {"send without POP3 server", 1, kPop3Box, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"send without destination", 1, kToBox, u"25", u"110", u"", kToAddrMessage, MailFocus::Box, u"25"},
        {"send without own address", 1, kMyAddrBox, u"25", u"110", u"", kMyAddrMessage, MailFocus::Box,
         u"25"},
        {"send without user ID", 1, kUserIdBox, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"send, SMTP port no number: 25", 1, -1, u"abc", u"110", u"", u"", MailFocus::None, u"25"},
        {"send, POP3 port no number", 1, -1, u"25", u"x", u"", u"", MailFocus::None, u"25"},
        {"receive, all there", 2, -1, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"receive without POP3 server", 2, kPop3Box, u"25", u"110", u"", kPop3ServerMessage, MailFocus::Box,
         u"25"},
        {"receive without user ID", 2, kUserIdBox, u"25", u"110", u"", kUserIdMessage, MailFocus::Box, u"25"},
        {"receive without destination", 2, kToBox, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"receive without own address", 2, kMyAddrBox, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"receive without SMTP server", 2, kSmtpBox, u"25", u"110", u"", u"", MailFocus::None, u"25"},
        {"receive, POP3 port no number", 2, -1, u"25", u"１１０", u"", kPop3PortMessage, MailFocus::Pop3Port,
         u"25"},
        {"receive, SMTP port no number: kept", 2, -1, u"x", u"110", u"", u"", MailFocus::None, u"x"},
        {"closing, everything empty", 0, kUserIdBox, u"x", u"y", u"", u"", MailFocus::None, u"x"},
        // The URL notice goes to the notice service, never to the destination.
        {"URL notice without destination", 1, kToBox, u"25", u"110", u"", u"", MailFocus::None, u"25", 4},
        {"URL notice without the notice address", 1, -1, u"25", u"110", u"", kNoticeAddrMessage,
         MailFocus::NoticeAddr, u"25", 4, u" "},
        {"receive in the URL notice's mode without it", 2, -1, u"25", u"110", u"", u"", MailFocus::None,
         u"25", 4, u""},
    };
    for (const Case& c : cases) {
        IniDir d;
        MemorySecrets secrets;
        MailSetting s = Filled();
        if (c.emptyBox >= 0) s.texts[static_cast<std::size_t>(c.emptyBox)] = u"  ";
        // A close runs with every box empty and still must be accepted.
        if (c.mode == 0) s.texts = {};
        s.txtPort = {c.smtpPort, c.pop3Port};
        s.makerSmtp = c.makerSmtp;
        s.MAILTYPE = c.mailType;
        s.noticeAddr = c.notice;
        MailFields f;
        // The check fills f and writes Fonel.ini only when it accepts; each case has its own
        // directory, so whether the file exists tells which of the two happened.
        const MailCheck r = MailDataChk(c.mode, s, f, d.ini, secrets);
        EXPECT_EQ(r.ok, c.message.empty()) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.focus, c.focus) << c.name;
        // The box index is only meaningful when the focus is a box; other foci are checked in the
        // next test with box equal to -1.
        if (c.focus == MailFocus::Box) { EXPECT_EQ(r.box, c.emptyBox) << c.name; }
        EXPECT_EQ(s.txtPort[0], c.smtpPortAfter) << c.name;
        EXPECT_EQ(fs::exists(d.ini), r.ok) << c.name << ": written only when accepted";
        if (!r.ok) continue;
        // The SMTP server field falls back to the maker's server when the box is blank. It is
        // empty for a close, whose boxes were all cleared.
        const std::u16string expectSmtp =
            c.emptyBox == kSmtpBox ? c.makerSmtp : (c.mode == 0 ? u"" : u"smtp.example.org");
        EXPECT_EQ(f.mSmtpServer, expectSmtp) << c.name;
        EXPECT_EQ(f.mMyAddr, c.emptyBox == kMyAddrBox || c.mode == 0 ? u"" : u"me@example.org")
            << c.name << ": never invented";
        // Every accepted case, even with port texts "abc", "x" or "y", hands 25 and 110 to the
        // fields. For example, a send with POP3 port "x" is not refused, and mPop3Port is still
        // 110.
        EXPECT_EQ(f.mSmtpPort, 25) << c.name;
        EXPECT_EQ(f.mPop3Port, 110) << c.name;
    }
}

// A send to or from an address the mail cannot carry is refused before
// anything is written, the address named and its box focused. Addresses the
// run does not use (a receive's, a notice's destination box) do not matter.
TEST(MailSettings, AnAddressTheMailCannotCarryRefusesTheSend) {
    // Names which address gets the non-ASCII value. Only the run's mode and MAILTYPE decide
    // whether that address is checked.
    enum Where { To, Mine, Notice, IMode };
    struct Case {
        const char* name;
        int mode, mailType;
        Where where;
        MailFocus focus;  // None: accepted
        // -1 is the box index reported when the focus is not a box, such as the notice or txtiMail
        // address.
        int box = -1;
    } cases[] = {
        {"destination", 1, 2, To, MailFocus::Box, kToBox},
        {"own address", 1, 0, Mine, MailFocus::Box, kMyAddrBox},
        {"notice service's address", 1, 4, Notice, MailFocus::NoticeAddr},
        {"i-mode address of a notice", 1, 4, IMode, MailFocus::IModeAddr},
        {"a notice's unused destination", 1, 4, To, MailFocus::None},
        {"an i-mode address no other type sends", 1, 2, IMode, MailFocus::None},
        {"own address on receiving", 2, 2, Mine, MailFocus::None},
    };
    // A single address with a non-ASCII letter, put into exactly one place per case.
    const std::u16string bad = FromUtf8("yéu@example.org");
    for (const Case& c : cases) {
        IniDir d;
        MemorySecrets secrets;
        MailSetting s = Filled();
        s.MAILTYPE = c.mailType;
        s.noticeAddr = u"notice@example.org";
        // txtiMail matters only for MAILTYPE 4 sends: with type 2 the same bad value there is
        // accepted.
        s.txtiMail = u"handset";
        (c.where == To       ? s.texts[kToBox]
         : c.where == Mine   ? s.texts[kMyAddrBox]
         : c.where == Notice ? s.noticeAddr
                             : s.txtiMail) = bad;
        MailFields f;
        const MailCheck r = MailDataChk(c.mode, s, f, d.ini, secrets);
        EXPECT_EQ(r.ok, c.focus == MailFocus::None) << c.name;
        EXPECT_EQ(r.focus, c.focus) << c.name;
        EXPECT_EQ(r.box, c.box) << c.name;
        // A refusal's message is exactly AddressRefusal of the bad address; an acceptance has no
        // message.
        EXPECT_EQ(Utf8(r.message), r.ok ? "" : Utf8(AddressRefusal(bad))) << c.name;
        EXPECT_EQ(fs::exists(d.ini), r.ok) << c.name << ": written only when accepted";
    }
}

// A text the mail cannot carry in a box the run does not send (every box at
// a close) is not written: Fonel.ini would keep it as another text ("é" as
// "?", "¥" as "\", "‾" as "~"), which would read back and be sent. The file
// keeps what it held byte for byte, the history does not take it, and the
// message names the box, the character (an unseen one by its code) and what
// stays. The box keeps what was typed, to be put right.
TEST(MailSettings, WhatTheMailCannotCarryIsNotSavedWhereItIsNotSent) {
    enum Where { To, Mine, UserId, IMode, Notice };
    // Each place's caption as the message names it, and the value a close saved there first. That
    // saved value is what the message says stays.
    const struct Place {
        const char* name;
        Where where;
        const char16_t* caption;
        const char16_t* kept;
    } places[] = {{"destination", To, u"宛先(送信)", u"you@example.org"},
                  {"own address", Mine, u"自分(受信)", u"me@example.org"},
                  {"user ID", UserId, u"ユーザＩＤ", u"me"},
                  {"i-mode address", IMode, u"i-mode 携帯電話のメールアドレス", u"handset"},
                  {"notice address", Notice, u"通知サービスのアドレス", u"notice@example.org"}};
    // The non-carryable characters tried in each place, one per iteration.
    const char* const chars[] = {"é", "¥", "‾", "\xF0\x9F\x98\x80", "\xE2\x80\x8B", "\x7F"};
    // The runs that do not send the place (a close sends none).
    const struct Run {
        // Each run pairs a mode and MAILTYPE with a place that the run does not send, so the check
        // accepts and only reports what it did not save.
        int mode, mailType;
        Where where;
    } runs[] = {{0, 2, To},    {0, 2, Mine},   {0, 2, UserId}, {0, 2, IMode}, {0, 2, Notice}, {1, 2, UserId},
                {1, 2, IMode}, {1, 0, Notice}, {2, 2, To},     {2, 2, Mine},  {2, 2, IMode}};
    for (const Run& run : runs) {
        // places is indexed by Where, so its entries must stay in the enum's order, To through
        // Notice.
        const Place& p = places[run.where];
        for (const char* ch : chars) {
            const std::u16string c = FromUtf8(ch);
            SCOPED_TRACE(std::string(p.name) + " " + ch + " mode " + std::to_string(run.mode));
            IniDir d;
            MemorySecrets secrets;
            MailSetting s = Filled();
            s.txtiMail = u"handset";
            s.noticeAddr = u"notice@example.org";
            MailFields f;
            // A first close saves the filled values, giving a baseline file and histories to
            // compare against.
            ASSERT_TRUE(MailDataChk(0, s, f, d.ini, secrets).ok);
            const std::u16string before = d.Text();
            const auto lists = s.lists;

            // MAILTYPE changes only after the baseline, so the notice place is tried in a type 0
            // send, which does not send it.
            s.MAILTYPE = run.mailType;
            // The user ID gets no domain; the other places get an address with the character after
            // its first letter.
            const std::u16string typed = p.where == UserId ? u"y" + c + u"u" : u"y" + c + u"u@example.org";
            (p.where == To       ? s.texts[kToBox]
             : p.where == Mine   ? s.texts[kMyAddrBox]
             : p.where == UserId ? s.texts[kUserIdBox]
             : p.where == IMode  ? s.txtiMail
                                 : s.noticeAddr) = typed;
            // The check accepts the run but reports in unsaved what it left out of the file.
            const MailCheck r = MailDataChk(run.mode, s, f, d.ini, secrets);
            ASSERT_TRUE(r.ok) << Utf8(r.message);
            // One entry per place not saved: its caption, the typed text, the offending character
            // and the value kept before.
            std::u16string expected = NotSavedText({{p.caption, typed, c, p.kept}});
            EXPECT_EQ(Utf8(r.unsaved), Utf8(expected));
            // NamedChars gives the character's name as the message shows it, by its code when it
            // cannot be seen.
            EXPECT_NE(r.unsaved.find(NamedChars(c)), std::u16string::npos);
            // The one run with MAILTYPE 0 may rewrite the file for that value, so the
            // byte-for-byte check covers only the type 2 runs.
            if (run.mailType == 2) {
                EXPECT_EQ(Utf8(d.Text()), Utf8(before)) << "the file keeps what it held";
            }
            EXPECT_EQ(s.lists, lists) << "no history takes it";
            // Loading afresh proves the stored value is still the one kept before, not the typed
            // text.
            MailSetting back;
            LoadMailSetting(d.ini, secrets, back);
            EXPECT_EQ(Utf8(p.where == To       ? back.texts[kToBox]
                           : p.where == Mine   ? back.texts[kMyAddrBox]
                           : p.where == UserId ? back.texts[kUserIdBox]
                           : p.where == IMode  ? back.txtiMail
                                               : back.noticeAddr),
                      Utf8(p.kept));
            EXPECT_EQ(Utf8(p.where == IMode    ? s.txtiMail
                           : p.where == Notice ? s.noticeAddr
                                               : typed),
                      Utf8(typed))
                << "the box keeps what was typed";
        }
    }
    // Nothing kept before: said as such.
    EXPECT_EQ(Utf8(NotSavedText({{u"宛先(送信)", u"yéu@example.org", u"é", u""}})),
              "「宛先(送信)」の「yéu@example.org」はメールで送れない文字「é」を含むため、保存しませんでした。"
              "保存してある「宛先(送信)」は空のままです。\r\n半角の英数字と記号で入力して下さい。");
}

// A receive whose user ID or password the POP3 line cannot carry (it would
// go as "?" or other bytes, and the refusal read as a wrong password) is
// refused before anything is written and the box focused: the user ID's
// character named, the password's only by its kind, never a piece of it.
TEST(MailSettings, AUserIdOrPasswordTheLineCannotCarryRefusesTheReceive) {
    // Characters the POP3 user ID and password must not hold, including a tab and a full-width
    // sign; each is put between "ab" and "cd".
    const char* const chars[] = {"é", "¥", "\xF0\x9F\x98\x80", "＠", "\t", "\xE3\x80\x80", "\x7F"};
    for (const bool pass : {false, true}) {
        for (const char* ch : chars) {
            SCOPED_TRACE(std::string(pass ? "password " : "user ID ") + ch);
            IniDir d;
            MemorySecrets secrets;
            MailSetting s = Filled();
            // Exactly one of user ID and password gets the character per iteration; the other
            // keeps its filled value.
            const std::u16string typed = u"ab" + FromUtf8(ch) + u"cd";
            (pass ? s.txtPass : s.texts[kUserIdBox]) = typed;
            MailFields f;
            const MailCheck r = MailDataChk(2, s, f, d.ini, secrets);
            EXPECT_FALSE(r.ok);
            // A password refusal focuses the password field with no box index; a user ID refusal
            // focuses the user ID box.
            EXPECT_EQ(r.focus, pass ? MailFocus::Pass : MailFocus::Box);
            EXPECT_EQ(r.box, pass ? -1 : int{kUserIdBox});
            EXPECT_EQ(Utf8(r.message), Utf8(pass ? PassRefusal(typed) : UserIdRefusal(typed)));
            if (pass) {
                // SecretPieceIn returns an empty string when no piece of the typed password
                // appears in the message, and the offending character's name must not appear
                // either.
                EXPECT_EQ(test::SecretPieceIn(typed, r.message), "") << Utf8(r.message);
                EXPECT_EQ(r.message.find(NamedChars(FromUtf8(ch))), std::u16string::npos) << Utf8(r.message);
            } else {
                // The user ID's message names the character and quotes the whole typed value.
                EXPECT_NE(r.message.find(NamedChars(FromUtf8(ch))), std::u16string::npos);
                EXPECT_NE(r.message.find(QuotedText(typed)), std::u16string::npos);
            }
            // Refused before any write: a fresh directory still has no file.
            EXPECT_FALSE(fs::exists(d.ini));
            // A send does not use them: it goes.
            EXPECT_TRUE(MailDataChk(1, s, f, d.ini, secrets).ok);
        }
    }
}

// Addresses lose the blanks at their ends (ASCII, tab, U+3000, no-break
// space) wherever they are typed, and are kept and used without them. A file
// an earlier version wrote with such blanks, or with "?" where "é" was typed,
// still loads: the blanks go, the rest is read as it stands.
TEST(MailSettings, AddressBlanksAtTheEndsGo) {
    IniDir d;
    MemorySecrets secrets;
    MailSetting s = Filled();
    // Leading and trailing blanks of several kinds: space, tab, U+3000 and U+00A0.
    s.texts[kToBox] = u" you@example.org\u3000";
    s.texts[kMyAddrBox] = u"\tme@example.org\u00A0";
    s.txtiMail = u"handset\u3000";
    s.noticeAddr = u"\u3000notice@example.org ";
    s.MAILTYPE = 2;
    MailFields f;
    // A send of type 2 still keeps txtiMail and the notice address, trimmed, even though it does
    // not send them.
    const MailCheck r = MailDataChk(1, s, f, d.ini, secrets);
    ASSERT_TRUE(r.ok) << Utf8(r.message);
    EXPECT_EQ(r.unsaved, u"");
    EXPECT_EQ(f.mToAddr, u"you@example.org");
    EXPECT_EQ(f.mMyAddr, u"me@example.org");
    // The history takes the trimmed address, so the padded and the plain form never appear as two
    // entries.
    EXPECT_EQ(s.lists[kToBox], List{u"you@example.org"});
    const std::u16string text = d.Text();
    // Each stored key holds the trimmed value; the address boxes store histories, closed by a
    // comma.
    for (const char16_t* line : {u"SENDADDR=you@example.org,\r\n", u"MYADDR=me@example.org,\r\n",
                                 u"IMODEADDR=handset\r\n", u"NOTICEADDR=notice@example.org\r\n"})
        EXPECT_NE(text.find(line), std::u16string::npos) << Utf8(line) << Utf8(text);

    // A file as an earlier version could leave it: padded duplicates, a "?" address and a
    // blank-only entry.
    d.Write(
        u"[メイル]\r\nSENDADDR=you@example.org\u3000,you@example.org,y?u@example.org, ,\r\n"
        u"MYADDR=\u3000me@example.org\u3000,\r\nIMODEADDR=handset\u3000\r\nNOTICEADDR=notice@example."
        u"org\u3000\r\n");
    MailSetting old;
    LoadMailSetting(d.ini, secrets, old);
    EXPECT_EQ(old.lists[kToBox], (List{u"you@example.org", u"y?u@example.org"}));
    EXPECT_EQ(old.texts[kToBox], u"you@example.org");
    EXPECT_EQ(old.texts[kMyAddrBox], u"me@example.org");
    EXPECT_EQ(old.txtiMail, u"handset");
    EXPECT_EQ(old.noticeAddr, u"notice@example.org");
    // A close of the loaded setting writes back the cleaned list and reports nothing unsaved.
    const MailCheck closed = MailDataChk(0, old, f, d.ini, secrets);
    EXPECT_TRUE(closed.ok);
    EXPECT_EQ(closed.unsaved, u"");
    EXPECT_NE(d.Text().find(u"SENDADDR=you@example.org,y?u@example.org,\r\n"), std::u16string::npos)
        << Utf8(d.Text());

    // An address an earlier version kept that the mail cannot carry stays
    // kept: the close has nothing new to refuse (a send still refuses it).
    d.Write(u"[メイル]\r\nMYADDR=ふぉね@example.org,me@example.org,\r\n");
    // MYADDR here starts with a non-ASCII address that an earlier version stored.
    MailSetting kept;
    LoadMailSetting(d.ini, secrets, kept);
    const std::u16string was = d.Text();
    // A close leaves that stored address in the file and reports it as nothing new not saved.
    EXPECT_EQ(MailDataChk(0, kept, f, d.ini, secrets).unsaved, u"");
    EXPECT_NE(d.Text().find(u"MYADDR=ふぉね@example.org,me@example.org,\r\n"), std::u16string::npos);
    // A send also needs a destination and an SMTP server, which this file lacks, so they are
    // supplied to reach the address check.
    kept.texts[kToBox] = u"you@example.org";
    kept.texts[kSmtpBox] = u"smtp.example.org";
    EXPECT_EQ(Utf8(MailDataChk(1, kept, f, d.ini, secrets).message),
              Utf8(AddressRefusal(u"ふぉね@example.org")));
}

// An accepted check writes everything; a new run reads it all back, the
// password from the keyring and never from Fonel.ini.
TEST(MailSettings, ValuesSurviveARestart) {
    IniDir d;
    MemorySecrets secrets;
    MailSetting s = Filled();
    s.MAILTYPE = 3;
    // The SMTP history holds the box's value second, so the send must move it to the top.
    s.lists[kSmtpBox] = {u"old.example.org", u"smtp.example.org"};
    s.txtPort = {u"2525", u"1110"};
    s.txtiMail = u"imode-user";
    // Ticking chkPass asks the check to keep the password in the keyring; the file only records
    // that it is ticked.
    s.chkPass = true;
    s.chkDel = true;
    MailFields f;
    ASSERT_TRUE(MailDataChk(1, s, f, d.ini, secrets).ok);
    EXPECT_EQ(f.mSmtpPort, 2525);
    EXPECT_EQ(f.mPop3Port, 1110);
    // Port texts are parsed into the numeric fields, and the password reaches mPass whether or not
    // it is kept.
    EXPECT_EQ(f.mPass, u"s3cret!");

    MailSetting back;
    LoadMailSetting(d.ini, secrets, back);
    EXPECT_EQ(back.MAILTYPE, 3);
    // The used server now leads the history: {smtp, old}.
    EXPECT_EQ(back.lists[kSmtpBox], (List{u"smtp.example.org", u"old.example.org"}));
    EXPECT_EQ(back.texts, s.texts);
    EXPECT_EQ(back.lists[kUserIdBox], List{u"me"});
    EXPECT_EQ(back.txtPort, s.txtPort);
    EXPECT_EQ(back.txtiMail, u"imode-user");
    EXPECT_TRUE(back.chkPass);
    EXPECT_TRUE(back.chkDel);
    EXPECT_EQ(back.txtPass, u"s3cret!");

    const std::u16string text = d.Text();
    EXPECT_NE(text.find(u"SMTP=smtp.example.org,old.example.org,"), std::u16string::npos) << Utf8(text);
    EXPECT_NE(text.find(u"PASS=1"), std::u16string::npos) << Utf8(text);
    // The password must not appear anywhere in the file text, nor the key that held the old
    // scrambled password.
    EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos) << Utf8(text);
    EXPECT_EQ(text.find(u"音の状態"), std::u16string::npos) << Utf8(text);

    // Unticking the box removes the stored password.
    back.chkPass = false;
    // A close with chkPass cleared removes the keyring entry and stores the box as unticked.
    ASSERT_TRUE(MailDataChk(0, back, f, d.ini, secrets).ok);
    EXPECT_TRUE(secrets.secrets.empty());
    MailSetting third;
    LoadMailSetting(d.ini, secrets, third);
    EXPECT_FALSE(third.chkPass);
    EXPECT_EQ(third.txtPass, u"");

    // No keyring: nothing stored anywhere.
    MemorySecrets none;
    // A keyring that refuses everything: reads, writes and removes all fail.
    none.available = false;
    third.chkPass = true;
    third.txtPass = u"another";
    // Even with the box ticked, a check without a keyring writes the password to neither the file
    // nor the keyring.
    ASSERT_TRUE(MailDataChk(0, third, f, d.ini, none).ok);
    EXPECT_EQ(d.Text().find(u"another"), std::u16string::npos);
    MailSetting fourth;
    LoadMailSetting(d.ini, none, fourth);
    // With no keyring to read from, the load leaves the password empty.
    EXPECT_EQ(fourth.txtPass, u"");
}

// The old scrambled password is read when the box is ticked, moved to the
// keyring and removed from the file, but only once the keyring holds it:
// without a keyring, or with the box unticked, it stays in the file (and is
// still there after the dialog saved its account).
TEST(MailSettings, OldStoredPasswordMovesOut) {
    // Each case writes the old scrambled value under the settings section, next to an unrelated
    // key, with PASS as the ticked flag.
    struct Case {
        const char* name;
        std::u16string stored;
        // "1" means the box is ticked, so the old value is read and moved; "0" leaves it
        // untouched.
        std::u16string pass;  // "PASS" value
        bool keyring;
        std::u16string want;
        bool stays;
    };
    // stays tells whether the old value must still be in the file after the load and after each
    // save.
    const Case cases[] = {
        {"current form", u"良好ccc", u"1", true, u"abc", false},
        {"older form", u"hed", u"1", true, u"abc", false},
        {"marker alone: empty password", u"良好", u"1", true, u"", false},
        {"box unticked: stays, not moved", u"良好ccc", u"0", true, u"", true},
        {"no keyring: shown and kept in the file", u"良好ccc", u"1", false, u"abc", true},
        {"no keyring, box unticked", u"良好ccc", u"0", false, u"", true},
    };
    for (const Case& c : cases) {
        IniDir d;
        // The file has a settings section with another key, kept to prove that removing the old
        // value leaves its neighbours alone.
        d.Write(u"[設定]\r\n音色=ピアノ\r\n音の状態=" + c.stored + u"\r\n[メイル]\r\nPASS=" + c.pass +
                u"\r\n");
        MemorySecrets secrets;
        secrets.available = c.keyring;
        MailSetting s;
        // The load reads the old value, stores it in the keyring if there is one, and removes it
        // from the file only after that.
        LoadMailSetting(d.ini, secrets, s);
        EXPECT_EQ(s.txtPass, c.want) << c.name;
        // Without a keyring this read finds nothing, so only the keyring cases expect the password
        // there.
        EXPECT_EQ(secrets.Read(kMailPassSecret).value_or(u""), c.keyring ? c.want : u"") << c.name;
        // Round 0 checks the file right after the load; round 1 checks it after the dialog's close
        // has saved once, which must keep it in the file where it stays.
        for (int round = 0; round < 2; ++round) {
            const std::u16string text = d.Text();
            EXPECT_EQ(text.find(u"音の状態=" + c.stored) != std::u16string::npos, c.stays)
                << c.name << " " << round << ": " << Utf8(text);
            EXPECT_NE(text.find(u"音色=ピアノ"), std::u16string::npos) << c.name << ": other keys kept";
            // The dialog's close saves the account as it shows it.
            MailFields f;
            ASSERT_TRUE(MailDataChk(0, s, f, d.ini, secrets).ok) << c.name;
        }
    }
    // Checks UnscrambleMailPass directly on the current-form value used in the first case.
    EXPECT_EQ(UnscrambleMailPass(u"良好ccc"), u"abc");
}

// The checked fields reach the line client and the exchange as they are.
TEST(MailSettings, FieldsReachTheExchange) {
    // A socket whose every operation fails, so nothing here reaches a network; the test only reads
    // the values copied into the client and session.
    struct NoSocket : LineSocket {
        Result Connect(const std::u16string&, int, Deadline) override { return {Status::Refused, 0, {}}; }
        Result Send(const Bytes&) override { return {Status::Closed, 0, {}}; }
        Result Read(Bytes&, Deadline) override { return {Status::Closed, 0, {}}; }
        void Close() override {}
        bool IsOpen() const override { return false; }
        void Interrupt() override {}
    } sock;
    // The session is built over the client; ApplyMailFields fills both from the fields and the
    // setting.
    LineClient c(sock);
    MailSession session(c);
    MailSetting s = Filled();
    s.chkDel = true;
    s.noticeAddr = u"notice@maker.example";
    MailFields f;
    f.mSmtpServer = u"smtp.example.org";
    f.mPop3Server = u"pop.example.org";
    f.mSmtpPort = 2525;
    f.mPop3Port = 1110;
    f.mUserId = u"me";
    f.mPass = u"pw";
    ApplyMailFields(f, s, c, session);
    EXPECT_EQ(c.mPop3Server, u"pop.example.org");
    // Ports reach the line client as decimal text: 2525 becomes "2525".
    EXPECT_EQ(c.mSmtpPort, u"2525");
    EXPECT_EQ(c.mPop3Port, u"1110");
    EXPECT_EQ(session.mUserId, u"me");
    EXPECT_EQ(session.mPass, u"pw");
    // The deletion flag comes from the setting's chkDel, and the notice address from the setting,
    // not from the fields.
    EXPECT_TRUE(session.mDelete);
    EXPECT_EQ(session.mNoticeAddr, u"notice@maker.example");
}

// A send or a close with nothing changed leaves Fonel.ini as it is (no write,
// no sync), and the keyring is asked only when the password to keep changed:
// a session without a password to keep never asks it at all.
TEST(MailSettings, WrittenOnlyWhenSomethingChanged) {
    IniDir d;
    // Returns the file's inode number, or -1 when it is missing. The test takes a changed inode as
    // the sign of a write, so it relies on each write replacing the file.
    auto inode = [&] {
        struct stat st {};
        return ::stat(d.ini.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1LL;
    };
    MemorySecrets secrets;
    MailSetting s = Filled();
    // No password, so nothing in this session is a password to keep.
    s.txtPass.clear();
    s.noticeAddr = u"notice@maker.example";
    MailFields f;
    ASSERT_TRUE(MailDataChk(1, s, f, d.ini, secrets).ok);
    const std::u16string first = d.Text();
    EXPECT_NE(first.find(u"NOTICEADDR=notice@maker.example"), std::u16string::npos) << Utf8(first);

    // A new session: loaded, then sent and closed three times.
    secrets.reads = secrets.writes = secrets.removes = 0;
    MailSetting t;
    // Cleared before loading so the assertion proves the load restores it.
    t.noticeAddr = u"";
    LoadMailSetting(d.ini, secrets, t);
    ASSERT_EQ(t.noticeAddr, u"notice@maker.example");
    // Each of these checks writes nothing, so the inode must stay the same.
    const long long kept = inode();
    // A send, a receive, a close and a send again, all with unchanged values.
    for (int mode : {1, 2, 0, 1}) {
        ASSERT_TRUE(MailDataChk(mode, t, f, d.ini, secrets).ok) << mode;
        EXPECT_EQ(inode(), kept) << mode << ": nothing changed, nothing written";
    }
    // Beyond the inode, the whole text matches the first session's file.
    EXPECT_EQ(d.Text(), first);
    EXPECT_EQ(secrets.Calls(), 0) << "no password to keep: the keyring is never asked";

    struct Step {
        const char* name;
        std::function<void(MailSetting&)> change;
        bool written;
        // How many keyring writes and removes this step alone makes.
        int writes, removes;  // keyring calls of this step
    };
    // Steps run in order on the same setting t, so each step's expectation depends on the ones
    // before it.
    const Step steps[] = {
        {"another destination", [](MailSetting& m) { m.texts[kToBox] = u"other@example.org"; }, true, 0, 0},
        {"the same again", [](MailSetting&) {}, false, 0, 0},
        {"a new notice address", [](MailSetting& m) { m.noticeAddr = u"n2@maker.example"; }, true, 0, 0},
        {"a password, not to be kept", [](MailSetting& m) { m.txtPass = u"pw"; }, false, 0, 0},
        {"kept from now on", [](MailSetting& m) { m.chkPass = true; }, true, 1, 0},
        {"kept, unchanged", [](MailSetting&) {}, false, 0, 0},
        {"another password", [](MailSetting& m) { m.txtPass = u"pw2"; }, false, 1, 0},
        {"not kept any more", [](MailSetting& m) { m.chkPass = false; }, true, 0, 1},
        {"still not kept", [](MailSetting&) {}, false, 0, 0},
    };
    // A password change with the box unticked touches nothing. Ticking it writes the file and
    // stores the password once. A new password while ticked goes to the keyring without a file
    // write. Unticking writes the file and removes the stored password.
    for (const Step& st : steps) {
        const long long before = inode();
        // Counters are read before each step so only that step's calls are compared.
        const int w0 = secrets.writes, r0 = secrets.removes;
        st.change(t);
        ASSERT_TRUE(MailDataChk(1, t, f, d.ini, secrets).ok) << st.name;
        // before is taken per step, so a rewrite shows as an inode differing from the previous
        // step's.
        EXPECT_EQ(inode() != before, st.written) << st.name;
        EXPECT_EQ(secrets.writes - w0, st.writes) << st.name;
        EXPECT_EQ(secrets.removes - r0, st.removes) << st.name;
    }
    // The last password step unticked the box, so the keyring ends empty.
    EXPECT_TRUE(secrets.secrets.empty());
    MailSetting back;
    LoadMailSetting(d.ini, secrets, back);
    EXPECT_EQ(back.texts[kToBox], u"other@example.org");
    EXPECT_EQ(back.noticeAddr, u"n2@maker.example");
}
