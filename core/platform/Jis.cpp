/*
 * Converts between UTF-16 text and ISO-2022-JP, using CP932 (Shift-JIS) as the pivot. Each
 * character first gets its CP932 form, and a double-byte form is moved to its JIS X 0208 row and
 * cell by SjisToJis, or back by JisToSjisPair. EncodeJis is the only encoding walk; StrToJis,
 * StrToJisBytes and JisUnfit differ only in what their put and miss callbacks keep. The decoders
 * JisToStr, JisBytesToStr and JisRunsToText each run a small state machine that holds the first
 * byte of a pair until the second arrives. Half-width katakana are widened by HankakuToZenkaku
 * before encoding and before SjisByte1 or SjisByte2 look them up.
 */
#include "platform/Jis.h"

#include <unordered_set>

namespace fonel {
namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kGeta = u'〓';                   // stands for a pair that names no character
constexpr std::uint8_t kGetaJis[2] = {0x22, 0x2E};  // its JIS pair

// Full-width forms of U+FF61..U+FF9F. The lone voiced marks take the spacing
// forms, which CP932 holds.
constexpr char16_t kZenkaku[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

bool IsHankaku(char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

// The Shift-JIS form of one character; a character CP932 lacks is "?".
Bytes SjisForm(std::u16string_view ch) {
    // ASCII is answered here without the CP932 table, so U+0000..U+007F always map to themselves,
    // NUL included.
    if (ch.size() == 1 && ch[0] < 0x80) return Bytes{static_cast<std::uint8_t>(ch[0])};
    return Cp932Encode(ch);
}

bool FormIsAscii(const Bytes& f) { return f.size() == 1 && f[0] < 0x80; }

// One walk for the string and byte encoders and for JisUnfit: calls put(byte)
// for every byte of the JIS stream and miss(character) for each character
// sent as a stand-in ("?" or "〓"); returns the kind of the first character
// (36, 40) or -1.
template <class Put, class Miss>
int EncodeJis(std::u16string_view text, Put put, Miss miss) {
    // The text is widened first because ISO-2022-JP has no half-width katakana; the views passed
    // to miss point into this copy, which lives until the walk returns.
    const std::u16string z = HankakuToZenkaku(text);
    std::u16string_view s(z);
    int first = -1;
    // dbl records whether the stream is inside an ESC $ B run, so an escape is written only when
    // the kind of character changes: "aあいb" gives a, ESC $ B, two pairs, ESC ( B, then b.
    bool dbl = false;
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLength(s, i);
        const std::u16string_view ch = s.substr(i, n);
        Bytes f = SjisForm(ch);
        i += n;
        // SjisForm gives "?" for a character CP932 lacks; a real "?" is ASCII.
        if (f.size() == 1 && f[0] == '?' && ch != u"?") miss(ch);
        if (FormIsAscii(f)) {
            // 36 and 40 are the codes of '$' and '(', the middle byte of the escape the first
            // character would need.
            if (first < 0) first = 40;
            if (dbl) {
                put(0x1B), put('('), put('B');
                dbl = false;
            }
            put(f[0]);
        } else {
            if (first < 0) first = 36;
            if (!dbl) {
                put(0x1B), put('$'), put('B');
                dbl = true;
            }
            // A non-ASCII form of only one byte leaves lead at 0 and so takes the 〓 path below.
            std::uint8_t lead = 0, trail = 0;
            if (f.size() >= 2) {
                lead = f[0];
                trail = f[1];
                SjisToJis(lead, trail);
            }
            // No JIS X 0208 code (the IBM extensions, the user-defined area):
            // a NUL would cut the text short in many readers, so the sign
            // for a missing character stands in its place.
            if (lead == 0) {
                lead = kGetaJis[0];
                trail = kGetaJis[1];
                miss(ch);
            }
            put(lead), put(trail);
        }
    }
    // Closing a run that is still open means every stream ends in ASCII mode.
    if (dbl) put(0x1B), put('('), put('B');
    return first;
}

// Appends the decoded character of a pair; never a NUL.
void AppendPair(std::u16string& out, std::uint8_t first, std::uint8_t second) {
    // JisToSjisChr answers one NUL for a pair outside rows and cells 1..94, and that NUL becomes
    // 〓; an empty answer (a valid pair with no CP932 character) appends nothing.
    std::u16string c = JisToSjisChr(first, second);
    if (c.size() == 1 && c[0] == 0)
        out.push_back(kGeta);
    else
        out += c;
}

// First waits for the lead byte of a pair and Second for its trail; Kana is entered only by SO in
// JisBytesToStr.
enum class State { Ascii, Kana, First, Second };

}  // namespace

// Each Shift-JIS lead byte in 81..9F or E0..EF covers two JIS rows. The trail byte, skipping 7F,
// numbers 188 cells: the first 94 fall in the odd row, the rest in the even row. Example: 0x82
// 0xA0 gives r 1 and c 96, so row 4, cell 2, which is the pair 0x24 0x22.
void SjisToJis(std::uint8_t& lead, std::uint8_t& trail) {
    int r, c;
    if (lead >= 0x81 && lead <= 0x9F)
        r = lead - 0x81;
    else if (lead >= 0xE0 && lead <= 0xEF)
        r = lead - 0xC1;
    else {
        lead = trail = 0;
        return;
    }
    if (trail >= 0x40 && trail <= 0x7E)
        c = trail - 0x3F;
    else if (trail >= 0x80 && trail <= 0xFC)
        c = trail - 0x40;
    else {
        lead = trail = 0;
        return;
    }
    int row = 2 * r + 1;
    if (c > 94) {
        c -= 94;
        ++row;
    }
    lead = static_cast<std::uint8_t>(row + 0x20);
    trail = static_cast<std::uint8_t>(c + 0x20);
}

// The bytes are taken by value, so unlike SjisToJis this leaves the caller's bytes untouched.
std::u16string SjisToJisStr(std::uint8_t lead, std::uint8_t trail) {
    SjisToJis(lead, trail);
    return std::u16string{static_cast<char16_t>(lead), static_cast<char16_t>(trail)};
}

// Reverses SjisToJis, with an even row taking the upper half of the lead byte's 188 cells.
// Example: 0x24 0x22 gives r 4 and c 2, so c becomes 96 and r becomes 1; the lead is 0x82 and,
// since 96 > 63, the trail is 0xA0.
bool JisToSjisPair(std::uint8_t first, std::uint8_t second, std::uint8_t& lead, std::uint8_t& trail) {
    if (first < 0x20 || second < 0x20) return false;
    int r = first - 0x20, c = second - 0x20;
    // Cell 0 is the blank of the 7-bit set, no character: it must not borrow
    // cell 94 of the row before.
    if (r < 1 || r > 94 || c < 1 || c > 94) return false;
    if (r % 2 == 0) c += 94;
    r = (r - 1) / 2;
    lead = static_cast<std::uint8_t>(r <= 30 ? r + 0x81 : r + 0xC1);
    trail = static_cast<std::uint8_t>(c <= 63 ? c + 0x3F : c + 0x40);
    return true;
}

std::u16string JisToSjisChr(std::uint8_t first, std::uint8_t second) {
    std::uint8_t b[2];
    if (!JisToSjisPair(first, second, b[0], b[1])) return std::u16string(1, u'\0');
    std::u16string c = Cp932Decode(b, 2);
    // A decode that yields more than one unit, or U+FFFD, counts as no character.
    if (c.size() != 1 || c[0] == 0xFFFD) return {};
    return c;
}

std::u16string StrToJis(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() * 2);
    EncodeJis(
        text, [&](std::uint8_t b) { out.push_back(b); }, [](std::u16string_view) {});
    return out;
}

int StrToJisBytes(std::u16string_view text, Bytes& out) {
    // An empty text returns before anything is written, so out keeps its old bytes; any other call
    // replaces out entirely.
    if (text.empty()) return -1;
    Bytes b;
    b.reserve(text.size() * 2);
    int kind = EncodeJis(
        text, [&](std::uint8_t x) { b.push_back(x); }, [](std::u16string_view) {});
    out = std::move(b);
    return kind;
}

std::u16string JisUnfit(std::u16string_view text) {
    std::u16string out;
    std::unordered_set<std::u16string_view> named;
    // The views point into the encoder's copy of text, alive for the walk.
    EncodeJis(
        text, [](std::uint8_t) {},
        [&](std::u16string_view ch) {
            if (named.insert(ch).second) out += ch;
        });
    return out;
}

std::u16string JisToStr(std::u16string_view s) {
    std::u16string out;
    State st = State::Ascii;
    std::uint8_t kept = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        // An escape needs all three units. ESC followed by another pair, or cut short at the end,
        // falls through and is kept as text.
        if (i + 3 <= n && s[i] == kEsc) {
            if (s[i + 1] == u'$' && s[i + 2] == u'B') {
                st = State::First;
                i += 3;
                continue;
            }
            if (s[i + 1] == u'(' && (s[i + 2] == u'B' || s[i + 2] == u'J')) {
                st = State::Ascii;
                i += 3;
                continue;
            }
        }
        char16_t c = s[i++];
        // Text that is not JIS inside a double-byte run makes an invalid pair.
        std::uint8_t b = c > 0xFF ? 0 : static_cast<std::uint8_t>(c);
        switch (st) {
            case State::Ascii:
            case State::Kana:
                if (c != 0) out.push_back(c);
                break;
            case State::First:
                kept = b;
                st = State::Second;
                break;
            case State::Second:
                // A lead byte still waiting when the text ends is dropped without a mark.
                AppendPair(out, kept, b);
                st = State::First;
                break;
        }
    }
    return out;
}

std::u16string JisBytesToStr(const std::uint8_t* d, size_t n) {
    std::u16string out;
    State st = State::Ascii;
    std::uint8_t kept = 0;
    for (size_t i = 0; i < n;) {
        // Only ESC ( B returns to ASCII here; ESC ( J is not matched, so its bytes are read as
        // data.
        if (i + 3 <= n && d[i] == 0x1B) {
            if (d[i + 1] == '$' && d[i + 2] == 'B') {
                st = State::First;
                i += 3;
                continue;
            }
            if (d[i + 1] == '(' && d[i + 2] == 'B') {
                st = State::Ascii;
                i += 3;
                continue;
            }
        }
        std::uint8_t b = d[i++];
        // SO and SI switch modes in any state, even between the two bytes of a pair, which
        // abandons the stored lead byte.
        if (b == 0x0E) {
            st = State::Kana;
            continue;
        }
        if (b == 0x0F) {
            st = State::Ascii;
            continue;
        }
        switch (st) {
            // In ASCII mode, bytes A1..DF are read as 8-bit half-width katakana: 0xB1 gives
            // U+FF71.
            case State::Ascii:
                if (b == 0) break;
                if (b < 0x80)
                    out.push_back(b);
                else if (b >= 0xA1 && b <= 0xDF)
                    out.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));
                else {
                    // The remaining high bytes (80..A0, E0..FF) go through CP932 one at a time,
                    // and whatever it returns is appended.
                    std::u16string c = Cp932Decode(&b, 1);
                    out += c;
                }
                break;
            // Example: 0x31 gives U+FF71, the same kana that 0xB1 gives in ASCII mode.
            case State::Kana:
                // Bytes outside the 7-bit katakana set have no entry: skipped.
                if (b == 0x20)
                    out.push_back(u' ');
                else if (b >= 0x21 && b <= 0x5F)
                    out.push_back(static_cast<char16_t>(0xFF61 + (b - 0x21)));
                break;
            case State::First:
                kept = b;
                st = State::Second;
                break;
            case State::Second:
                AppendPair(out, kept, b);
                st = State::First;
                break;
        }
    }
    return out;
}

size_t CharLength(std::u16string_view s, size_t i) {
    // A lone or reversed surrogate counts as one unit, so every walk still advances.
    if (i + 1 < s.size() && s[i] >= 0xD800 && s[i] < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
        return 2;
    return 1;
}

std::u16string FirstChars(std::u16string_view s, size_t n) {
    size_t end = 0;
    // The loop stops at the end of s, so an n larger than the character count returns all of s,
    // and n = 0 returns an empty string.
    for (size_t k = 0; k < n && end < s.size(); ++k) end += CharLength(s, end);
    return std::u16string(s.substr(0, end));
}

std::u16string JisRunsToText(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    // pending marks a stored lead byte. Every way out of a pair (an escape, another character, the
    // end) turns a lone lead into 〓, so no byte vanishes unmarked.
    bool dbl = false, pending = false;
    std::uint8_t kept = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == kEsc && i + 2 < s.size()) {
            const char16_t a = s[i + 1], b = s[i + 2];
            // ESC $ @ is accepted alongside ESC $ B and decoded with the same table.
            const bool toDbl = a == u'$' && (b == u'B' || b == u'@');
            const bool toAscii = a == u'(' && (b == u'B' || b == u'J');
            if (toDbl || toAscii) {
                if (pending) out.push_back(kGeta);
                pending = false;
                dbl = toDbl;
                i += 3;
                continue;
            }
        }
        const char16_t c = s[i++];
        // Example: ESC $ B, the units 0x24 and 0x22, then ESC ( B give the single character at JIS
        // 0x24 0x22.
        if (dbl && c >= 0x21 && c <= 0x7E) {
            if (!pending) {
                kept = static_cast<std::uint8_t>(c);
                pending = true;
                continue;
            }
            pending = false;
            std::u16string ch = JisToSjisChr(kept, static_cast<std::uint8_t>(c));
            if (ch.empty() || ch[0] == 0) ch = std::u16string(1, kGeta);
            out += ch;
            continue;
        }
        // Anything but a JIS byte (a line end above all) ends a run that
        // was left open.
        if (pending) out.push_back(kGeta);
        pending = false;
        // After a blank or a line end the run stays closed, so later units are shown as they are
        // until the next double-byte escape.
        dbl = false;
        out.push_back(c);
    }
    if (pending) out.push_back(kGeta);
    return out;
}

std::u16string HankakuToZenkaku(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (!IsHankaku(c)) {
            out.push_back(c);
            continue;
        }
        // The index is the distance from U+FF61; the table's 63 entries cover U+FF61..U+FF9F one
        // for one.
        char16_t z = kZenkaku[c - 0xFF61];
        char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
        bool ka = c >= 0xFF76 && c <= 0xFF84;  // ｶ..ﾄ
        bool ha = c >= 0xFF8A && c <= 0xFF8E;  // ﾊ..ﾎ
        // The voiced form of these kana sits one code above the plain form, and the semi-voiced
        // form two above: ｶ gives 0x30AB and ｶﾞ gives 0x30AC; ﾊﾟ gives 0x30D1. A mark after any
        // other kana stays a separate spacing mark.
        if (next == 0xFF9E && (ka || ha)) {
            z = static_cast<char16_t>(z + 1);
            ++i;
        } else if (next == 0xFF9E && c == 0xFF73) {  // ｳﾞ
            // ｳ is outside the ranges above because its voiced form is not one code above its
            // full-width form.
            z = 0x30F4;
            ++i;
        } else if (next == 0xFF9F && ha) {
            z = static_cast<char16_t>(z + 2);
            ++i;
        }
        out.push_back(z);
    }
    return out;
}

static Bytes FirstCharForm(std::u16string_view ch) {
    if (ch.empty()) return {};
    // Only the first character is widened, so a voiced mark after it is not joined: "ｶﾞ" answers
    // for カ alone.
    std::u16string z = HankakuToZenkaku(ch.substr(0, CharLength(ch, 0)));
    return SjisForm(z);
}

std::uint8_t SjisByte1(std::u16string_view ch) {
    Bytes f = FirstCharForm(ch);
    return f.empty() ? 0 : f[0];
}

std::uint8_t SjisByte2(std::u16string_view ch) {
    Bytes f = FirstCharForm(ch);
    // A one-byte form has no second byte, so the answer is 0.
    return f.size() < 2 ? 0 : f[1];
}

bool IsAsciiStr(std::u16string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLength(s, i);
        // A character CP932 lacks has the one-byte form "?", so it passes as ASCII here.
        if (!FormIsAscii(SjisForm(s.substr(i, n)))) return false;
        i += n;
    }
    return true;
}

}  // namespace fonel
