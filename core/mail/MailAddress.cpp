/*
 * Finds the characters of an address, user ID or password that a CP932 command line would not
 * carry as typed, and builds the Japanese messages that refuse them. LineUnfit is the base test:
 * it puts one character at a time through the CP932 encoder. AddressUnfit adds the comma to that
 * test. NamedChars, through Named and UnseenName, gives invisible characters a code and a name for
 * the refusal texts. No function keeps state, and each refusal builder returns an empty string
 * when nothing is unfit.
 */
#include "mail/MailAddress.h"

#include <cstdio>

#include "platform/Cp932.h"
#include "platform/Jis.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {

namespace {

// Joins a UTF-16 surrogate pair into one code point. For example, D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600; a one-unit character is its own value, and an empty view gives 0.
char32_t CodePoint(std::u16string_view ch) {
    if (ch.size() == 2) return 0x10000 + ((char32_t(ch[0]) - 0xD800) << 10) + (char32_t(ch[1]) - 0xDC00);
    return ch.empty() ? 0 : ch[0];
}

// Unicode's White_Space characters: what an address loses at its ends.
bool IsSpace(char16_t c) {
    // Tests a single UTF-16 unit, so only BMP spaces can match; 0x85 and the line and paragraph
    // separators count as blanks here too.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The name of a character that shows no glyph of its own; empty for one that
// can be seen.
std::u16string UnseenName(char32_t cp) {
    // The order matters: tab, line feed and carriage return get their own names before the general
    // test below catches every other code under 0x20 and 0x80 to 0x9F.
    if (cp == 0x09) return u"タブ";
    if (cp == 0x0A) return u"改行";
    if (cp == 0x0D) return u"復帰";
    if (cp == 0x7F) return u"制御文字 DEL";
    if (cp < 0x20 || (cp >= 0x80 && cp <= 0x9F)) return u"制御文字";
    if (cp == 0xA0) return u"ノーブレークスペース";
    if (cp == 0xAD) return u"ソフトハイフン";
    if (cp == 0x3000) return u"全角空白";
    if (cp == 0x200B) return u"ゼロ幅スペース";
    if (cp == 0x200C) return u"ゼロ幅非接合子";
    if (cp == 0x200D) return u"ゼロ幅接合子";
    if (cp == 0x2060) return u"ワードジョイナー";
    if (cp == 0xFEFF) return u"ゼロ幅ノーブレークスペース";
    if (cp == 0x2028) return u"行区切り";
    if (cp == 0x2029) return u"段落区切り";
    if (cp == 0x202F) return u"狭いノーブレークスペース";
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x205F || cp == 0x3164 || cp == 0x115F ||
        cp == 0x1160 || cp == 0xFFA0)
        return u"空白";
    if (cp == 0x200E || cp == 0x200F || cp == 0x061C || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069))
        return u"書字方向の制御文字";
    if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0x180B && cp <= 0x180F))
        return u"異体字セレクタ";
    if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
        (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x3099 || cp == 0x309A ||
        cp == 0x034F)
        return u"結合文字";
    if ((cp >= 0x2061 && cp <= 0x2064) || (cp >= 0x206A && cp <= 0x206F) || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
        (cp >= 0xE0000 && cp <= 0xE007F) || cp == 0x17B4 || cp == 0x17B5)
        return u"見えない文字";
    // A byte kept from a file is shown as the music box shows it (ShownName).
    if (cp >= 0xE000 && cp <= 0xF8FF && !IsKeptByte(static_cast<char16_t>(cp))) return u"私用領域の文字";
    if ((cp >= 0xF0000 && cp <= 0x10FFFF) || (cp >= 0xD800 && cp <= 0xDFFF)) return u"見えない文字";
    // An empty result means the character is visible, and Named then shows it through ShownName
    // instead of by its code.
    return {};
}

std::u16string Named(std::u16string_view ch) {
    const char32_t cp = CodePoint(ch);
    const std::u16string name = UnseenName(cp);
    if (name.empty()) return ShownName(ch);
    char code[16];
    // %04X pads to at least four hex digits and grows past them, so U+3000 and U+E0100 both print
    // whole; the buffer also holds the longest, U+10FFFF.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return FromUtf8(code) + u"（" + name + u"）";
}

}  // namespace

std::u16string TrimAddress(std::u16string_view addr) {
    std::size_t b = 0, e = addr.size();
    while (b < e && IsSpace(addr[b])) ++b;
    while (e > b && IsSpace(addr[e - 1])) --e;
    // An address of blanks alone trims to empty, because the second loop stops at b.
    return std::u16string(addr.substr(b, e - b));
}

std::u16string LineUnfit(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = CharLength(text, i);
        const std::u16string_view ch = text.substr(i, n);
        i += n;
        // Asked of the encoder the line client writes with, one character at
        // a time: ASCII bytes carry no state, so the whole reads back as its parts.
        const Bytes b = Cp932Encode(ch);
        // Since each character is encoded alone, it counts as carried only when the result is
        // exactly one printable byte that decodes back to the same character; a two-byte result,
        // or a byte below 0x20 or at 0x7F, fails.
        const bool carried = b.size() == 1 && b[0] >= 0x20 && b[0] < 0x7F && Cp932Decode(b) == ch;
        if (!carried && out.find(ch) == std::u16string::npos) out += ch;
    }
    return out;
}

std::u16string AddressUnfit(std::u16string_view addr) {
    std::u16string out;
    for (std::size_t i = 0; i < addr.size();) {
        const std::size_t n = CharLength(addr, i);
        const std::u16string_view ch = addr.substr(i, n);
        i += n;
        // Each character goes through LineUnfit on its own, so the comma is the only printable
        // ASCII character refused here.
        if ((ch == u"," || !LineUnfit(ch).empty()) && out.find(ch) == std::u16string::npos) out += ch;
    }
    return out;
}

std::u16string NamedChars(std::u16string_view chars) {
    std::u16string out;
    for (std::size_t i = 0; i < chars.size();) {
        const std::size_t n = CharLength(chars, i);
        // Every character, visible or not, gets its own 「」 pair, so two unfit characters give two
        // bracketed entries side by side.
        out += u"「" + Named(chars.substr(i, n)) + u"」";
        i += n;
    }
    return out;
}

std::u16string AddressRefusal(std::u16string_view addr) {
    const std::u16string unfit = AddressUnfit(addr);
    if (unfit.empty()) return {};
    return u"「" + QuotedText(addr) + u"」はメールで送れない文字" + NamedChars(unfit) +
           u"を含むため、送信しませんでした。メールアドレスは半角の英数字と記号で入力して下さい。";
}

std::u16string AddressNotKept(std::u16string_view addr) {
    const std::u16string unfit = AddressUnfit(addr);
    if (unfit.empty()) return {};
    return u"「" + QuotedText(addr) + u"」はメールで送れない文字" + NamedChars(unfit) +
           u"を含むため、保存できません。メールアドレスは半角の英数字と記号で入力して下さい。";
}

std::u16string UserIdRefusal(std::u16string_view userId) {
    const std::u16string unfit = LineUnfit(userId);
    if (unfit.empty()) return {};
    // Only LineUnfit is asked, so a comma in a user ID passes.
    return u"ユーザＩＤ「" + QuotedText(userId) + u"」はメールサーバに送れない文字" + NamedChars(unfit) +
           u"を含むため、受信しませんでした。ユーザＩＤは半角の英数字と記号で入力して下さい。";
}

std::u16string PassRefusal(std::u16string_view pass) {
    const std::u16string unfit = LineUnfit(pass);
    if (unfit.empty()) return {};
    // Only the kinds, in a fixed order: no character of the password, not
    // even where in it one stands, is ever shown.
    bool fullWidth = false, blank = false, unseen = false, other = false;
    for (std::size_t i = 0; i < unfit.size();) {
        const std::size_t n = CharLength(unfit, i);
        const char32_t cp = CodePoint(unfit.substr(i, n));
        i += n;
        // Each unfit character falls into the first kind it matches, in this order: full-width
        // ASCII forms, non-ASCII blanks, anything UnseenName names, then the rest. 0x85 and the
        // two separators are kept out of the blanks, so they count as unseen. The test below
        // 0x10000 comes before the cast, so a supplementary code point is never cut to 16 bits.
        if ((cp >= 0xFF01 && cp <= 0xFF5E) || (cp >= 0xFFE0 && cp <= 0xFFE6))
            fullWidth = true;  // what an input method left on types for ASCII
        else if (cp > 0x7F && cp != 0x85 && cp != 0x2028 && cp != 0x2029 && cp < 0x10000 &&
                 IsSpace(static_cast<char16_t>(cp)))
            blank = true;
        else if (!UnseenName(cp).empty())
            unseen = true;
        else
            other = true;
    }
    std::u16string kinds;
    const auto add = [&kinds](std::u16string_view k) {
        if (!kinds.empty()) kinds += u"、";
        kinds += k;
    };
    // Kinds are listed in this fixed order whatever order the characters came in. For example, a
    // tab followed by a full-width ａ reads 全角の英数字・記号、制御文字・見えない文字; the other kind says その他 only
    // when an earlier kind is already listed.
    if (fullWidth) add(u"全角の英数字・記号");
    if (blank) add(u"全角空白などの空白");
    if (unseen) add(u"制御文字・見えない文字");
    if (other) add(kinds.empty() ? u"半角英数字・記号以外の文字" : u"その他の半角英数字・記号以外の文字");
    // Controls and unseen characters come from a paste, the rest mostly
    // from an input method left on.
    return u"パスワードはメールサーバに送れない文字（" + kinds + u"）を含むため、受信しませんでした。" +
           (fullWidth || blank || other
                ? u"日本語入力をオフにして、パスワードを半角の英数字と記号で入力し直して下さい。"
                : u"パスワードを半角の英数字と記号で入力し直して下さい。");
}

std::u16string NotSavedText(const std::vector<NotSaved>& boxes) {
    std::u16string out;
    for (const NotSaved& b : boxes) {
        // Boxes are separated by CRLF, so a single box gives one paragraph with no leading break.
        if (!out.empty()) out += u"\r\n";
        out += u"「" + b.field + u"」の「" + QuotedText(b.typed) + u"」はメールで送れない文字" +
               NamedChars(b.unfit) + u"を含むため、保存しませんでした。";
        // An empty kept text is told as the box staying empty, instead of quoting nothing.
        out += b.kept.empty() ? u"保存してある「" + b.field + u"」は空のままです。"
                              : u"保存してあるのは前の「" + QuotedText(b.kept) + u"」のままです。";
    }
    // The closing instruction is added once, and only when at least one box was listed; an empty
    // list gives an empty string.
    if (!out.empty()) out += u"\r\n半角の英数字と記号で入力して下さい。";
    return out;
}

}  // namespace fonel
