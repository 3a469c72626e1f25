// The song server's upload: what it needs before it connects, the From line,
// the mail text, the song file as text, the settings and the uploaded mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mail/SongServer.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Jis.h"
#include "platform/Ustr.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {
// FromUtf8 turns the UTF-8 literals of these tests into UTF-16, so the Japanese names and expected
// refusals can be written as plain string literals.
std::u16string U(const char* s) { return FromUtf8(s); }

// Each file test gets its own scratch folder under the "fonel-srv-" prefix, and its root is where
// the ini files are written.
struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-srv-") {}
};

// Ready fills the three fields the refusal cases take away one at a time: upload address, mail
// server and the placeholder address. The port and chk keep the struct's defaults.
ServerSetting Ready() {
    ServerSetting s;
    s.uploadAddr = u"up@server.test";
    s.smtpServer = u"mail.server.test";
    s.anonAddr = u"anon@server.test";
    return s;
}
}  // namespace

TEST(SongServer, NothingGoesToAnAddressNotSet) {
    // A case passes when the refusal is empty, or when it contains refusalHas as a substring. The
    // whole refusal text is never compared.
    struct Case {
        const char* name;
        ServerSetting s;
        const char* my;
        const char* user;
        const char* refusalHas;  // empty: accepted
    };
    ServerSetting noUp = Ready();
    noUp.uploadAddr.clear();
    ServerSetting noSmtp = Ready();
    // A server name of blanks alone is refused the same way as an empty one.
    noSmtp.smtpServer = u"  ";
    ServerSetting badPort = Ready();
    badPort.smtpPort = u"x";
    ServerSetting noAnon = Ready();
    noAnon.anonAddr.clear();
    // This copies noAnon with chk set. With the address shown, a user name no longer needs the
    // placeholder, so the "name with the address shown" case is accepted.
    ServerSetting noAnonShown = noAnon;
    noAnonShown.chk = true;
    ServerSetting badUp = Ready();
    badUp.uploadAddr = U("up@sérver.test");
    ServerSetting badAnon = Ready();
    badAnon.anonAddr = U("anon@sérver.test");
    // The unsendable placeholder is refused only when it would go out, after a hidden name. With
    // chk set or no name given, it is accepted.
    ServerSetting badAnonShown = badAnon;
    badAnonShown.chk = true;
    const Case cases[] = {
        {"all set", Ready(), "me@x.test", "山田", ""},
        // The refusal names the box to fill in, as the dialog shows it.
        {"no upload address", noUp, "me@x.test", "", "「サーバの設定」で「アップロード先アドレス」"},
        {"no mail server", noSmtp, "me@x.test", "", "「サーバの設定」で「メールサーバ(SMTP)」"},
        {"bad port", badPort, "me@x.test", "", "「サーバの設定」で「ポート」"},
        {"no own address, no placeholder", noAnon, "", "", "「公開しないときのアドレス」"},
        {"name hidden needs the placeholder", noAnon, "me@x.test", "山田", "「公開しないときのアドレス」"},
        {"name with the address shown", noAnonShown, "me@x.test", "山田", ""},
        {"no name: own address alone", noAnon, "me@x.test", "", ""},
        // An address the mail would change on the way is named, never sent.
        {"upload address", badUp, "me@x.test", "", "「up@sérver.test」はメールで送れない文字「é」"},
        {"own address", Ready(), "mé@x.test", "", "「mé@x.test」はメールで送れない文字「é」"},
        {"placeholder after a hidden name", badAnon, "me@x.test", "山田", "「anon@sérver.test」"},
        {"placeholder not sent with the name shown", badAnonShown, "me@x.test", "山田", ""},
        {"placeholder not sent without a name", badAnon, "me@x.test", "", ""},
    };
    for (const auto& c : cases) {
        // The request fields are, in order, song name, user name, own address and song text, as in
        // FromLineAndMailText.
        UploadRequest r{U("曲"), U(c.user), U(c.my), u"x\r\n"};
        const UploadPlan p = PlanUpload(c.s, r);
        // Testing the first character tells an empty refusalHas from a real one without building a
        // string.
        if (*c.refusalHas == 0)
            EXPECT_TRUE(p.refusal.empty()) << c.name << ": " << ToUtf8(p.refusal);
        else
            EXPECT_NE(ToUtf8(p.refusal).find(c.refusalHas), std::string::npos)
                << c.name << ": " << ToUtf8(p.refusal);
    }
}

TEST(SongServer, FromLineAndMailText) {
    struct Case {
        const char* name;
        bool chk;
        const char* user;
        const char* my;
        const char* from;  // the From line, before encoding
        const char* mailFrom;
    } cases[] = {
        {"name, address shown", true, "yamada", "me@x.test", "From: yamada<me@x.test>", "me@x.test"},
        {"name, address hidden", false, "yamada", "me@x.test", "From: yamada<anon@server.test>", "me@x.test"},
        {"no name", false, "", "me@x.test", "From: me@x.test", "me@x.test"},
        {"no own address", false, "", "", "From: anon@server.test", "anon@server.test"},
    };
    for (const auto& c : cases) {
        ServerSetting s = Ready();
        s.chk = c.chk;
        UploadRequest r{u"song", U(c.user), U(c.my), u"[x]\r\n"};
        const UploadPlan p = PlanUpload(s, r);
        ASSERT_TRUE(p.refusal.empty()) << c.name;
        EXPECT_EQ(ToUtf8(p.mailFrom), c.mailFrom) << c.name;
        const std::string mail = ToUtf8(BuildUploadMail(r, p));
        EXPECT_NE(mail.find(std::string("\r\n") + c.from + "\r\nTo: up@server.test\r\n"), std::string::npos)
            << c.name << "\n"
            << mail;
    }
    // A Japanese song name and user name become encoded words; the body is
    // the song file's text in JIS, unchanged by the header encoding.
    ServerSetting s = Ready();
    s.chk = true;
    UploadRequest r{U("春の歌"), U("山田"), u"me@x.test", U("[曲情報]\r\nName=春の歌\r\n")};
    const std::u16string mail = BuildUploadMail(r, PlanUpload(s, r));
    // The header ends at the first blank line, CR LF CR LF. That is why the body is taken from
    // head.size() + 4 further down.
    const std::u16string head = mail.substr(0, mail.find(u"\r\n\r\n"));
    // No raw Japanese character may be left in the header once the encoded words are made.
    EXPECT_EQ(head.find(U("春")), std::u16string::npos);
    // rfind with position 0 checks that the mail starts with the encoded Subject line.
    EXPECT_EQ(head.rfind(u"Subject: =?ISO-2022-JP?B?", 0), 0u) << ToUtf8(head);
    EXPECT_NE(head.find(u"From: =?ISO-2022-JP?B?"), std::u16string::npos) << ToUtf8(head);
    // The encoded name is followed by a space and then the bracketed address. The plain ASCII form
    // in the cases above has no space.
    EXPECT_NE(head.find(u" <me@x.test>\r\n"), std::u16string::npos) << ToUtf8(head);
    EXPECT_NE(head.find(u"\r\nX-Mailer: Fonel Ver 1.6Z\r\nContent-type: Text/Plain;charset=iso-2022-jp"),
              std::u16string::npos);
    // The body is the song text converted to JIS, followed by one closing CR LF.
    EXPECT_EQ(mail.substr(head.size() + 4), StrToJis(r.songText) + u"\r\n");
    EXPECT_EQ(mail.find(u"X-Fonel-"), std::u16string::npos) << "no program headers in an upload";
}

// The body is the song as the store reads it, whatever the file's encoding:
// never the UTF-8 bytes read as CP932, nor CP932 read as UTF-8.
TEST(SongServer, SongFileTextIsTheSongAsTheStoreReadsIt) {
    // Each case gives the raw bytes of a song file and the text SongFileText must return. In the
    // kept-byte case, 0x80 comes back as U+EF80 and 0xFD as U+EFFD. In the "does not read" case,
    // the line before any section and the comment are dropped, the blanks around "=" are trimmed,
    // and the second b and the [A] section are dropped.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"CP932", "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x89\xCc\r\nMusic=C\x92\x86\x83h \r\n",
         U("[曲情報]\r\nName=歌\r\nMusic=C中ド \r\n")},
        {"UTF-8 without its mark", "[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\nName=\xE6\xAD\x8C\n",
         U("[曲情報]\r\nName=歌\r\n")},
        {"UTF-8 after its mark",
         "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xE6\xAD\x8C\r\n",
         U("[曲情報]\r\nName=歌\r\n")},
        {"CP932 after a mark", "\xEF\xBB\xBF[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x89\xCc\r\n",
         U("[曲情報]\r\nName=歌\r\n")},
        {"bytes CP932 has no character for are kept", "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x80x\xFD\r\n",
         U("[曲情報]\r\nName=") + u"\uEF80x\uEFFD\r\n"},
        {"LF and no last end", "[a]\nb=1", u"[a]\r\nb=1\r\n"},
        {"what the store does not read", "top=0\r\n[a]\r\n; note\r\nb = 1 \r\nb=2\r\n[A]\r\nc=3\r\n",
         u"[a]\r\nb=1\r\n"},
        {"empty", "", u""},
        // Both readings find a song: the store opens neither, nothing goes.
        {"a file of two encodings",
         "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=b\r\n[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName="
         "\xC3\xA9\r\n",
         u"<not read>"},
    };
    for (const auto& c : cases) {
        ReadError why{};
        const auto text = SongFileText(Bytes(c.bytes.begin(), c.bytes.end()), &why);
        // value_or turns a missing result into the text the last case expects, so refusals and
        // readings are checked by one comparison.
        EXPECT_EQ(ToUtf8(text.value_or(u"<not read>")), ToUtf8(c.text)) << c.name;
        // A text is returned exactly when why stays None, so every refusal carries a reason and
        // every success carries none.
        EXPECT_EQ(text.has_value(), why == ReadError::None) << c.name;
    }
}

TEST(SongServer, SettingsStartEmptyAndRoundTrip) {
    TempDir d;
    const fs::path ini = d.root / "Fonel.ini";
    ServerSetting s;
    // A file that does not exist yet leaves the three addresses empty and gives port "25".
    LoadServerSetting(ini, s);
    EXPECT_TRUE(s.uploadAddr.empty());
    EXPECT_TRUE(s.smtpServer.empty());
    EXPECT_TRUE(s.downloadPage.empty());
    EXPECT_EQ(s.smtpPort, u"25");
    s = Ready();
    s.chk = true;
    s.downloadPage = u"https://server.test/songs";
    s.smtpPort = u"2525";
    ASSERT_TRUE(SaveServerSetting(ini, s));
    // chk is read back raw through IniFile to check its stored form: key アドレス公開 with the value
    // "1".
    EXPECT_EQ(IniFile::ReadValue(ini, kServerSection, U("アドレス公開")), u"1");
    ServerSetting back;
    LoadServerSetting(ini, back);
    EXPECT_TRUE(back.chk);
    EXPECT_EQ(back.uploadAddr, s.uploadAddr);
    EXPECT_EQ(back.smtpServer, s.smtpServer);
    EXPECT_EQ(back.smtpPort, u"2525");
    EXPECT_EQ(back.downloadPage, s.downloadPage);
    EXPECT_EQ(back.anonAddr, s.anonAddr);
}

TEST(SongServer, MarkUploadedWritesOnlyTheIcon) {
    TempDir d;
    const fs::path f = d.root / "song.ini";
    // The song file is given as CP932 bytes, including a non-ASCII Music line. The mark must leave
    // these bytes exactly as they are.
    const std::string before = "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nName=x\r\nMusic=D\x92\x86\x83h \r\n";
    std::ofstream(f, std::ios::binary) << before;
    ASSERT_TRUE(MarkUploaded(f));
    std::ifstream in(f, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected = before;
    // The only expected difference is Icon=1 becoming Icon=4. Every other byte and every CR LF
    // stays the same.
    expected.replace(expected.find("Icon=1"), 6, "Icon=4");
    EXPECT_EQ(after, expected);
    // A missing song file gives false, and the call must not create it.
    EXPECT_FALSE(MarkUploaded(d.root / "missing.ini")) << "no song file is made";
    EXPECT_FALSE(fs::exists(d.root / "missing.ini"));
}
