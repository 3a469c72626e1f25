// The mail dialog's and the mail button's decisions, as tables.
#include <gtest/gtest.h>

#include <array>

#include "formats/Cml.h"
#include "formats/Mld.h"
#include "formats/Smd.h"
#include "mail/MailAddress.h"
#include "mail/MailDialogRules.h"
#include "mail/SongServer.h"
#include "platform/Cp932.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScratchDir.h"
#include "support/SecretPieces.h"

using namespace fonel;

namespace {
std::u16string U(const char* s) { return FromUtf8(s); }

// A mail text as the line client puts it on the wire.
std::string Wire(std::u16string_view text) {
    const Bytes b = Cp932Encode(text);
    return std::string(b.begin(), b.end());
}

// The bytes a header field of the wire carries: each encoded word as the
// bytes inside it, the blanks after the last one dropped.
std::string HeaderBytes(const std::string& wire, const std::string& field) {
    std::size_t p = wire.rfind(field, 0) == 0 ? 0 : wire.find("\r\n" + field);
    if (p == std::string::npos) return "<no " + field + ">";
    if (p != 0) p += 2;
    p += field.size();
    const std::size_t end = wire.find("\r\n", p);
    const std::string prefix = "=?ISO-2022-JP?B?";
    std::string out;
    while (p < end) {
        const std::size_t close = wire.find("?=", p + prefix.size());
        if (wire.compare(p, prefix.size(), prefix) == 0 && close < end) {
            const std::string b64 = wire.substr(p + prefix.size(), close - p - prefix.size());
            const Bytes b = Base64Decode(FromUtf8(b64));
            out.append(b.begin(), b.end());
            p = close + 2;
        } else {
            out += wire[p++];
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
}  // namespace

TEST(MailDialogRules, ChoosePartsTakesFourAndAsksAtTheFifth) {
    struct Case {
        const char* name;
        std::vector<const char*> titles;
        int answer;  // -1 not asked, 0 No, 1 Yes
        bool cancelled;
        std::vector<int> rows;
        const char* musicName;
        int asked;
    } cases[] = {
        {"none selected", {}, -1, false, {}, "", 0},
        {"one", {"さくら"}, -1, false, {0}, "さくら", 0},
        {"shortest wins", {"abc", "de", "fgh"}, -1, false, {0, 1, 2}, "de", 0},
        {"first among equal lengths", {"xyz", "ab", "cd"}, -1, false, {0, 1, 2}, "ab", 0},
        {"four: no question", {"a1", "a2", "a3", "a4"}, -1, false, {0, 1, 2, 3}, "a1", 0},
        {"five, Yes: first four",
         {"long1", "long2", "long3", "long4", "x"},
         1,
         false,
         {0, 1, 2, 3},
         "long1",
         1},
        {"five, No: cancelled", {"a", "b", "c", "d", "e"}, 0, true, {}, "", 1},
        {"six asks once", {"a", "b", "c", "d", "e", "f"}, 1, false, {0, 1, 2, 3}, "a", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> titles;
        for (auto* t : c.titles) titles.push_back(U(t));
        int asked = 0;
        const PartChoice r = ChooseParts(titles, [&] {
            ++asked;
            return c.answer == 1;
        });
        EXPECT_EQ(r.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(r.rows, c.rows) << c.name;
        EXPECT_EQ(ToUtf8(r.musicName), c.musicName) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

TEST(MailDialogRules, MailButtonPreparesTheDialog) {
    struct Case {
        const char* name;
        std::vector<const char*> titles;
        int type;
        bool chkPass;
        int answer;
        bool cancelled;
        const char* subject;
        int typeAfter;
        bool singleEnabled;
        bool clearPass;
    } cases[] = {
        {"no selection: current song's name", {}, 0, true, -1, false, "今の曲", 0, true, false},
        {"one selected: still the current name", {"別の曲"}, 1, false, -1, false, "今の曲", 1, true, true},
        {"two, PmailDX chosen: MLD instead", {"abc", "de"}, 0, true, -1, false, "de", 2, false, false},
        {"two, CML chosen: MLD instead", {"abc", "de"}, 1, true, -1, false, "de", 2, false, false},
        {"three, SMD stays", {"abc", "de", "f"}, 3, true, -1, false, "f", 3, false, false},
        {"five, Yes", {"aaa", "bb", "ccc", "ddd", "e"}, 4, true, 1, false, "bb", 4, false, false},
        {"five, No: nothing opens", {"a", "b", "c", "d", "e"}, 2, true, 0, true, "", 2, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> titles;
        for (auto* t : c.titles) titles.push_back(U(t));
        const MailDialogPrep p = PrepareMailDialog(titles, U("今の曲"), U("コメント"), c.type, c.chkPass,
                                                   [&] { return c.answer == 1; });
        EXPECT_EQ(p.cancelled, c.cancelled) << c.name;
        if (c.cancelled) continue;
        EXPECT_EQ(ToUtf8(p.subject), c.subject) << c.name;
        EXPECT_EQ(p.mailType, c.typeAfter) << c.name;
        EXPECT_EQ(p.singleTypesEnabled, c.singleEnabled) << c.name;
        EXPECT_EQ(p.clearPass, c.clearPass) << c.name;
        EXPECT_EQ(ToUtf8(p.body), "コメント") << c.name;
    }
}

TEST(MailDialogRules, WhatASendNeedsAndWhereThePartsComeFrom) {
    EXPECT_TRUE(MelodyEmpty(u""));
    EXPECT_TRUE(MelodyEmpty(u"   "));
    EXPECT_FALSE(MelodyEmpty(U("D中ド ")));
    for (int t = 0; t <= 4; ++t) {
        EXPECT_TRUE(MailTypeFits(t, 0)) << t;
        EXPECT_TRUE(MailTypeFits(t, 1)) << t;
        EXPECT_EQ(MailTypeFits(t, 2), t >= 2) << t;
    }
    EXPECT_FALSE(MailTypeFits(5, 1));

    auto src = PartSources({}, U("今"));
    ASSERT_EQ(src.size(), 1u) << "no selection: the song in the editor";
    EXPECT_TRUE(src[0].fromEditor);
    src = PartSources({U("a"), U("今"), U("b")}, U("今"));
    ASSERT_EQ(src.size(), 3u);
    EXPECT_FALSE(src[0].fromEditor);
    EXPECT_TRUE(src[1].fromEditor) << "the current song keeps its unsaved edits";
    EXPECT_FALSE(src[2].fromEditor);
}

// A stored song as a part: its melody and timbre from its song file, the
// default timbre where the file has none that fits.
TEST(MailDialogRules, AStoredSongAsAPart) {
    test::ScratchDir dir("fonel-mail-part-");
    SongStore store(dir.root);
    ASSERT_TRUE(store.EnsureFolders());
    struct Case {
        const char* name;
        const char* neiro;  // nullptr: no song file
        const char* melody;
        int program;
    } cases[] = {
        {"its timbre", "5", "C中ド D中レ ", 5},
        {"timbre 0", "0", "E高ミ ", 0},
        {"timbre 127", "127", "E高ミ ", 127},
        {"over 127: the default", "128", "E高ミ ", 9},
        {"not a number: the default", "x", "E高ミ ", 9},
        {"none: the default", "", "E高ミ ", 9},
        {"no song file", nullptr, "", 9},
    };
    const std::array<bool, 39> noFamilies{};
    for (const Case& c : cases) {
        const std::u16string name = U(c.name);
        if (c.neiro) {
            SongHeader h;
            h.Neiro = U(c.neiro);
            ASSERT_TRUE(store.SaveSong(name, u"1", h, U(c.melody), noFamilies, {}).ok()) << c.name;
        }
        const MailPart part = StoredMailPart(store, name, 9);
        EXPECT_EQ(part.noteText, store.LoadMusic(name)) << c.name;
        EXPECT_EQ(ToUtf8(part.noteText), c.melody) << c.name;
        EXPECT_EQ(part.program, c.program) << c.name;
    }
}

TEST(MailDialogRules, EachTypeHasItsWriter) {
    const std::u16string melody = U("D中ド D中レ F E高フ# ");  // a trailing rest is no MLD event
    struct Case {
        int type;
        std::vector<std::u16string> parts;
        bool ok;
    } cases[] = {
        {0, {melody}, true},
        {1, {melody}, true},
        {1, {U("2中ド 2中レ 2中ミ ")}, false},  // a tuplet has no CML digits
        {2, {melody, melody}, true},
        {3, {melody, melody, melody}, true},
        {4, {melody}, true},
        {2, {}, false},  // no part: nothing to send
        {7, {melody}, false},
    };
    for (const auto& c : cases) {
        std::vector<MailPart> parts;
        for (const auto& t : c.parts) parts.push_back({t, 5});
        const MailPayload p = WriteMailPayload(c.type, parts, U("題"), 120);
        EXPECT_EQ(p.ok, c.ok) << "type " << c.type << " parts " << c.parts.size();
        if (!p.ok) continue;
        switch (c.type) {
            case 0:
                EXPECT_FALSE(p.alpha5Bin.empty());
                EXPECT_FALSE(p.melodyBin.empty());
                break;
            case 1:
                EXPECT_EQ(p.cmlText.substr(0, 2), u"]]");
                EXPECT_EQ(DecodeCharaMail(p.cmlText.substr(2)).noteText, melody);
                break;
            case 2:
            case 4: {
                for (std::size_t k = 0; k < parts.size(); ++k) {
                    const FormatMelody m = DecodeMldMailBytes(p.melodyBin, static_cast<int>(k));
                    EXPECT_TRUE(m.ok) << c.type << " part " << k;
                    EXPECT_EQ(m.text, melody) << c.type << " part " << k;
                    EXPECT_EQ(m.program, 5) << c.type;
                }
                break;
            }
            case 3:
                for (std::size_t k = 0; k < parts.size(); ++k)
                    EXPECT_EQ(ParseSmd(p.melodyBin, static_cast<int>(k)).noteText, melody)
                        << "SMD part " << k;
                break;
        }
    }
}

TEST(MailDialogRules, TheMldMailIsCutAtItsLimitButTheNoticeIsNot) {
    std::u16string longMelody;
    for (int i = 0; i < 300; ++i) longMelody += U("E中ド ");
    const MailPayload cut = WriteMailPayload(2, {{longMelody, 0}}, u"t", 120);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.message, kMldSizeOver);
    const MailPayload whole = WriteMailPayload(4, {{longMelody, 0}}, u"t", 120);
    ASSERT_TRUE(whole.ok);
    EXPECT_TRUE(whole.message.empty());
    EXPECT_GT(whole.melodyBin.size(), cut.melodyBin.size());
}

// What a mail's ISO-2022-JP text cannot carry: a character CP932 lacks
// (sent as "?"), one without a JIS X 0208 code and a byte kept from a file
// (both sent as "〓"). Half-width kana go as their full-width forms; the
// NEC specials keep their codes.
TEST(MailDialogRules, WhatAMailCannotCarry) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string unfit;
    } cases[] = {
        {"letters, kana and kanji", U("abc テスト 歌 ♪ 〓"), u""},
        {"half-width kana and voiced marks", U("ﾃｽﾄ ｶﾞ ﾞ"), u""},
        {"a NEC special", U("①"), u""},
        {"an IBM-extension kanji", U("髙橋"), U("髙")},
        {"a character CP932 lacks", U("€ é"), U("€é")},
        {"outside the BMP, once each", U("\xF0\x9F\x8E\xB5 \xF0\x9F\x8E\xB5 \xF0\xA0\xAE\xB7"),
         U("\xF0\x9F\x8E\xB5\xF0\xA0\xAE\xB7")},
        {"kept bytes", u"\uEF80x\uEFFD\uEF82\u3042", u"\uEF80\uEFFD\uEF82"},
        {"a lone surrogate", std::u16string(1, char16_t(0xD800)) + u"a", std::u16string(1, char16_t(0xD800))},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(MailUnfit(c.text)), ToUtf8(c.unfit)) << c.name;
    // A kept byte is named by its value: it has no glyph.
    EXPECT_EQ(ToUtf8(MailUnfitQuestion(u"\uEF80" + U("髙"))),
              "次の文字はメールで送れません（「?」か「〓」になります）：<80> 髙\r\nこのまま送信しますか？");
}

// An address goes only when the bytes its SMTP line carries are printable
// ASCII that reads back as typed: CP932 writes "é" and "😀" as "?", and "¥"
// and "‾" as the ASCII "\" and "~" they look like, which name another mailbox.
TEST(MailDialogRules, WhatAnAddressCannotCarry) {
    struct Case {
        const char* name;
        std::u16string addr;
        std::u16string unfit;
    } cases[] = {
        {"a plain address", u"you@example.test", u""},
        {"ASCII that looks like the yen and overline", U("a~b\\c+d@example.test"), u""},
        {"an accented letter, named once", U("yéué@example.test"), U("é")},
        {"outside the BMP", U("\xF0\x9F\x98\x80@example.test"), U("\xF0\x9F\x98\x80")},
        {"the yen sign", U("me¥@example.test"), U("¥")},
        {"the overline", U("me‾@example.test"), U("‾")},
        {"a full-width at sign CP932 holds", U("me＠example.test"), U("＠")},
        {"a line end that would end the command", u"me@example.test\r\nRSET", u"\r\n"},
        {"DEL, a control of no glyph", u"me\u007F@example.test", u"\u007F"},
        {"a zero-width space", u"me\u200B@example.test", u"\u200B"},
        {"a full-width blank inside", u"me\u3000x@example.test", u"\u3000"},
        {"the comma the histories end each entry with", u"a@example.test,b@example.test", u","},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(AddressUnfit(c.addr)), ToUtf8(c.unfit)) << c.name;
        EXPECT_EQ(AddressRefusal(c.addr).empty(), c.unfit.empty()) << c.name;
    }
    EXPECT_EQ(ToUtf8(AddressRefusal(U("yéu😀@example.test"))),
              "「yéu😀@example.test」はメールで送れない文字「é」「😀」を含むため、送信しませんでした。"
              "メールアドレスは半角の英数字と記号で入力して下さい。");
}

// Blanks at an address's ends go wherever it is typed, the ones an input
// method or a paste leaves included; a character that cannot be seen is named
// by its code and name, so that it can be found in the box.
TEST(MailDialogRules, AddressBlanksAndUnseenCharacters) {
    const struct {
        const char* name;
        std::u16string typed, trimmed;
    } trims[] = {
        {"ASCII blanks", u"  you@example.test ", u"you@example.test"},
        {"a full-width blank after it", u"you@example.test\u3000", u"you@example.test"},
        {"a no-break space and a tab", u"\u00A0you@example.test\t", u"you@example.test"},
        {"an en space and a line end", u"\u2002you@example.test\r\n", u"you@example.test"},
        {"inside stays", u"you\u3000x@example.test", u"you\u3000x@example.test"},
        {"a zero-width space is no blank", u"you@example.test\u200B", u"you@example.test\u200B"},
        {"blanks alone", u" \u3000\t", u""},
    };
    for (const auto& c : trims) EXPECT_EQ(ToUtf8(TrimAddress(c.typed)), ToUtf8(c.trimmed)) << c.name;

    const struct {
        std::u16string chars;
        const char* named;
    } names[] = {
        {U("é"), "「é」"},
        {U("¥‾"), "「¥」「‾」"},
        {U("😀"), "「😀」"},
        {u"\u3000", "「U+3000（全角空白）」"},
        {u"\u00A0", "「U+00A0（ノーブレークスペース）」"},
        {u"\t", "「U+0009（タブ）」"},
        {u"\u200B", "「U+200B（ゼロ幅スペース）」"},
        {u"\u007F", "「U+007F（制御文字 DEL）」"},
        {u"\uFEFF", "「U+FEFF（ゼロ幅ノーブレークスペース）」"},
        {u"\u0301", "「U+0301（結合文字）」"},
        {u"\uEF80", "「<80>」"},
        {u"\U000E0041", "「U+E0041（見えない文字）」"},
    };
    for (const auto& c : names) EXPECT_EQ(ToUtf8(NamedChars(c.chars)), c.named) << c.named;
    EXPECT_EQ(
        ToUtf8(AddressRefusal(u"me\u200B@example.test")),
        ToUtf8(u"「me\u200B@example.test」はメールで送れない文字「U+200B（ゼロ幅スペース）」を含むため、"
               u"送信しませんでした。メールアドレスは半角の英数字と記号で入力して下さい。"));
}

// A password the POP3 line cannot carry is refused by the kinds of character
// it holds, in a fixed order, with how to go on; never by a character of it,
// its code or where it stands. The user ID beside it is still named.
TEST(MailDialogRules, APasswordIsRefusedByTheKindsOfItsCharactersOnly) {
    const std::u16string ime =
        u"日本語入力をオフにして、パスワードを半角の英数字と記号で入力し直して下さい。";
    const std::u16string retype = u"パスワードを半角の英数字と記号で入力し直して下さい。";
    const auto refusal = [](std::u16string_view kinds, std::u16string_view next) {
        return u"パスワードはメールサーバに送れない文字（" + std::u16string(kinds) +
               u"）を含むため、受信しませんでした。" + std::u16string(next);
    };
    const struct {
        const char* name;
        std::u16string pass;
        std::u16string message;
    } cases[] = {
        {"typed with the input method on", U("ｔａｒｏ２０２６ｐｗ"), refusal(u"全角の英数字・記号", ime)},
        {"full-width symbols and yen", U("ＱＸ＠＃＄％￥"), refusal(u"全角の英数字・記号", ime)},
        {"an accented letter", U("Qzé"), refusal(u"半角英数字・記号以外の文字", ime)},
        {"the yen sign", U("Qz¥Xq"), refusal(u"半角英数字・記号以外の文字", ime)},
        {"an emoji", U("Qz\xF0\x9F\x98\x80Xq"), refusal(u"半角英数字・記号以外の文字", ime)},
        {"kana", U("ぱすQz"), refusal(u"半角英数字・記号以外の文字", ime)},
        {"a full-width blank", u"Qz\u3000Xq", refusal(u"全角空白などの空白", ime)},
        {"a no-break space", u"Qz\u00A0Xq", refusal(u"全角空白などの空白", ime)},
        {"a tab", u"Qz\tXq", refusal(u"制御文字・見えない文字", retype)},
        {"DEL", u"Qz\u007FXq", refusal(u"制御文字・見えない文字", retype)},
        {"a line end", u"Qz\r\nXq", refusal(u"制御文字・見えない文字", retype)},
        {"a zero-width space", u"Qz\u200BXq", refusal(u"制御文字・見えない文字", retype)},
        {"every kind, the kinds in their own order", U("éQz\x7F\xE3\x80\x80ｑｚ"),
         refusal(u"全角の英数字・記号、全角空白などの空白、制御文字・見えない文字、その他の半角英数字・記号以"
                 u"外の文字",
                 ime)},
        {"full-width and DEL", U("ｔａｒｏ\x7F"),
         refusal(u"全角の英数字・記号、制御文字・見えない文字", ime)},
        {"a tab and an emoji", U("\tQz\xF0\x9F\x98\x80"),
         refusal(u"制御文字・見えない文字、その他の半角英数字・記号以外の文字", ime)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string m = PassRefusal(c.pass);
        EXPECT_EQ(ToUtf8(m), ToUtf8(c.message));
        EXPECT_EQ(test::SecretPieceIn(c.pass, m), "") << ToUtf8(m);
        EXPECT_EQ(m.find(u"U+"), std::u16string::npos) << "no code either";
    }
    // What the line carries goes: printable ASCII, the blank included.
    for (const std::u16string pass : {u"", u"Qz Xq", u"a~b\\c!\"#$%&'()*+,-./:;<=>?@[]^_`{|}"})
        EXPECT_EQ(ToUtf8(PassRefusal(pass)), "") << ToUtf8(pass);
    // The user ID is shown in its box: its refusal names what to put right.
    EXPECT_EQ(ToUtf8(UserIdRefusal(U("ｔａｒｏ"))),
              "ユーザＩＤ「ｔａｒｏ」はメールサーバに送れない文字「ｔ」「ａ」「ｒ」「ｏ」を含むため、受信しま"
              "せんでした。"
              "ユーザＩＤは半角の英数字と記号で入力して下さい。");
}

// A character is named exactly when what is sent for it is a stand-in: "?"
// (CP932 lacks it) or "〓" (no JIS code). The CP932 look-alikes an input
// method types (U+301C for U+FF5E, U+2212 for U+FF0D, ...) go as the JIS code
// CP932 gives them, which every reader shows as the character, in either
// form. Judged on the bytes the mail dialog and the song upload put on the
// wire: Subject, message, CML line and song file.
TEST(MailDialogRules, MailUnfitNamesWhatGoesAsAStandIn) {
    const std::string esc = "\x1B$B", back = "\x1B(B";
    struct Case {
        const char* name;
        std::u16string ch;
        std::string sent;  // the bytes the character goes as
        bool named;
    } cases[] = {
        {"wave dash U+301C", u"\u301C", esc + "\x21\x41" + back, false},
        {"full-width tilde U+FF5E", u"\uFF5E", esc + "\x21\x41" + back, false},
        {"minus sign U+2212", u"\u2212", esc + "\x21\x5D" + back, false},
        {"full-width hyphen-minus U+FF0D", u"\uFF0D", esc + "\x21\x5D" + back, false},
        {"em dash U+2014", u"\u2014", esc + "\x21\x3D" + back, false},
        {"horizontal bar U+2015", u"\u2015", esc + "\x21\x3D" + back, false},
        {"double vertical line U+2016", u"\u2016", esc + "\x21\x42" + back, false},
        {"parallel to U+2225", u"\u2225", esc + "\x21\x42" + back, false},
        {"cent U+00A2", u"\u00A2", esc + "\x21\x71" + back, false},
        {"full-width cent U+FFE0", u"\uFFE0", esc + "\x21\x71" + back, false},
        {"pound U+00A3", u"\u00A3", esc + "\x21\x72" + back, false},
        {"full-width pound U+FFE1", u"\uFFE1", esc + "\x21\x72" + back, false},
        {"not sign U+00AC", u"\u00AC", esc + "\x22\x4C" + back, false},
        {"full-width not sign U+FFE2", u"\uFFE2", esc + "\x22\x4C" + back, false},
        {"the geta mark itself", U("〓"), esc + "\x22\x2E" + back, false},
        {"a question mark", u"?", "?", false},
        {"yen sign: CP932's backslash byte", u"\u00A5", "\\", false},
        {"e acute", U("é"), "?", true},
        {"an emoji", U("\xF0\x9F\x98\x80"), "?", true},
        {"a kept byte", u"\uEF80", esc + "\x22\x2E" + back, true},
        {"a kept byte of a half-width kana", u"\uEFB1", "?", true},
        {"an IBM-extension kanji", U("髙"), esc + "\x22\x2E" + back, true},
        {"the user-defined area", u"\uE000", esc + "\x22\x2E" + back, true},
    };
    const LocalDateTime sentAt{2024, 5, 6, 7, 8, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string named = c.named ? c.ch : u"";
        const std::string form = c.sent;
        EXPECT_EQ(ToUtf8(MailUnfit(u"a" + c.ch + u"b" + c.ch)), ToUtf8(named));

        // The mail dialog: the Subject and the message of a PmailDX mail,
        // the CML line.
        MailContent m;
        m.subject = c.ch;
        m.text = u"<" + c.ch + u">";
        m.userName = m.musicName = m.kashu = c.ch;
        m.jan = u"J-POP";
        m.mailType = 0;
        const std::string pdx = Wire(BuildMailText(m, u"me@x.test", u"you@x.test", sentAt));
        EXPECT_EQ(HeaderBytes(pdx, "Subject: "), form);
        EXPECT_NE(pdx.find("\r\n\r\n<" + form + ">\r\n--"), std::string::npos) << pdx;
        EXPECT_EQ(ToUtf8(MailUnfit(MailTextOf(m))), ToUtf8(named));
        m.mailType = 1;
        m.cmlText = u"]]0";
        const std::string cml = Wire(BuildMailText(m, u"me@x.test", u"you@x.test", sentAt));
        EXPECT_NE(cml.find("MSG=" + form + "***<" + form + ">]]0"), std::string::npos) << cml;
        EXPECT_EQ(ToUtf8(MailUnfit(MailTextOf(m))), ToUtf8(named));

        // The song upload: the song's name as the Subject, the song file as
        // the body, in the same ISO-2022-JP.
        ServerSetting s;
        s.uploadAddr = u"up@x.test";
        s.smtpServer = u"smtp.x.test";
        s.chk = true;
        const UploadRequest r{c.ch, c.ch, u"me@x.test", u"[x]\r\nName=<" + c.ch + u">\r\n"};
        const UploadPlan plan = PlanUpload(s, r);
        ASSERT_TRUE(plan.refusal.empty()) << ToUtf8(plan.refusal);
        const std::string up = Wire(BuildUploadMail(r, plan));
        EXPECT_EQ(HeaderBytes(up, "Subject: "), form);
        EXPECT_NE(up.find("\r\nName=<" + form + ">\r\n"), std::string::npos) << up;
        EXPECT_EQ(ToUtf8(MailUnfit(r.songName + r.userName + r.songText)), ToUtf8(named));
    }
}
