/*
 * Writes note text as SMD bytes and reads them back. EncodeSmd writes the title as JIS bytes, then
 * up to four parts, each made of ESC $ D, an optional tempo pair, note events and 0x0F. A note
 * byte holds a pitch code in its upper bits and a length class in its low two bits. Longer lengths
 * add events joined by 0x22, and 0x21 pairs shift the octave region. ParseSmd finds a part by
 * counting part starts, and ReadPart turns the summed ticks back into tokens.
 */
#include "formats/Smd.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "formats/FormatCommon.h"
#include "melody/NoteReader.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

constexpr std::uint8_t kPartStart[3] = {0x1B, 0x24, 0x44};
const char16_t kNames[] = u"ドレミフソラシ";
// Semitone of each name without its sharp.
constexpr int kNameSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
const char16_t* const kChromatic[12][2] = {{u"ド", u""},  {u"ド", u"#"}, {u"レ", u""},  {u"レ", u"#"},
                                           {u"ミ", u""},  {u"フ", u""},  {u"フ", u"#"}, {u"ソ", u""},
                                           {u"ソ", u"#"}, {u"ラ", u""},  {u"ラ", u"#"}, {u"シ", u""}};
// Ticks of length classes 0..3, taken from the low two bits of a note byte or from a rest byte
// minus 0x23.
constexpr int kClassTicks[4] = {12, 24, 48, 96};

bool IsPartStart(const Bytes& d, std::size_t i) {
    return i + 3 <= d.size() && d[i] == kPartStart[0] && d[i + 1] == kPartStart[1] &&
           d[i + 2] == kPartStart[2];
}

// Tempo codes on half-open ranges, so 100.5 is the 120 code.
void AppendTempo(Bytes& out, double t) {
    // A tempo above 120 and up to 148 writes nothing, and ReadPart reads the missing pair as 140.
    // Example: 130 reads back as 140.
    if (t <= 100)
        out.insert(out.end(), {0x21, 0x2B});
    else if (t <= 120)
        out.insert(out.end(), {0x21, 0x2A});
    else if (t <= 148)
        return;
    else
        out.insert(out.end(), {0x21, 0x28});
}

// Up to three events that together make one length; n says how many entries of cls are used.
struct Events {
    std::array<int, 3> cls{};  // length classes of the events, in order
    int n = 0;
};

Events LengthEvents(char16_t len, bool dot) {
    switch (len) {
        // A dotted whole note keeps its length as three whole-length events.
        case u'A': return dot ? Events{{3, 3, 3}, 3} : Events{{3, 3, 0}, 2};
        // The classes sum to the ticks: B. is 96 + 48 = 144, C. is 48 + 24 = 72 and D. is 24 + 12
        // = 36.
        case u'B': return dot ? Events{{3, 2, 0}, 2} : Events{{3, 0, 0}, 1};
        case u'C': return dot ? Events{{2, 1, 0}, 2} : Events{{2, 0, 0}, 1};
        case u'D': return dot ? Events{{1, 0, 0}, 2} : Events{{1, 0, 0}, 1};
        // A dotted tuplet has no row of its own: the shortest event, as
        // every other length the format lacks.
        case u'2': return dot ? Events{{0, 0, 0}, 1} : Events{{1, 0, 0}, 1};
        default: return Events{{0, 0, 0}, 1};
    }
}

// Maps a rest length to a note letter: F..J become A..E, and 0x5C..0x60 become the digits 2..6.
// Any other character comes back unchanged. RestOf does the reverse.
char16_t NoteLetter(char16_t len) {
    if (len >= u'F' && len <= u'J') return static_cast<char16_t>(len - 5);
    if (len >= 0x5C && len <= 0x60) return static_cast<char16_t>(len - 42);
    return len;
}

}  // namespace

Bytes EncodeSmd(const std::vector<std::u16string>& parts, std::u16string_view title, double tempoBpm) {
    Bytes out;
    // Nine characters of the title as it is sent (full width, so a voiced
    // mark stays with its kana); a character outside the BMP counts once.
    // A byte kept from a file goes as "?", as in every other format's title.
    const std::u16string cut = FirstChars(TitleOfWholeChars(HankakuToZenkaku(title)), 9);
    if (!cut.empty()) StrToJisBytes(cut, out);
    for (std::size_t k = 0; k < parts.size() && k <= 3; ++k) {
        out.insert(out.end(), std::begin(kPartStart), std::end(kPartStart));
        AppendTempo(out, tempoBpm);
        int region = 0;
        NoteReader r(parts[k]);
        r.gTextPos = 1;
        for (;;) {
            // Cleared on each token so that fields the token does not set stay empty, and such a
            // token is written as a rest.
            r.gOnpu.Name.clear();
            r.gOnpu.Oct.clear();
            r.gOnpu.Sharp.clear();
            r.gOnpu.Dot.clear();
            if (!r.ReadOnpu()) break;
            if (r.gOnpu.Len.empty()) continue;
            const char16_t len = NoteLetter(r.gOnpu.Len[0]);
            const Events ev = LengthEvents(len, !r.gOnpu.Dot.empty());
            const auto namePos = r.gOnpu.Name.empty() ? std::u16string_view::npos
                                                      : std::u16string_view(kNames).find(r.gOnpu.Name[0]);
            const int oct = r.gOnpu.Oct == u"低"   ? 0
                            : r.gOnpu.Oct == u"中" ? 1
                            : r.gOnpu.Oct == u"高" ? 2
                                                   : -1;
            // A name outside ドレミフソラシ, or an octave other than 低, 中 or 高, makes the token a rest.
            const bool rest = namePos == std::u16string_view::npos || oct < 0;
            if (rest) {
                for (int e = 0; e < ev.n; ++e) {
                    // Each rest event is 0x23 + class, joined by 0x22. Example: D. gives 0x24 0x22
                    // 0x23.
                    if (e) out.push_back(0x22);
                    out.push_back(static_cast<std::uint8_t>(0x23 + ev.cls[e]));
                }
                for (int t = 0; t < r.gTieCount; ++t)
                    out.insert(out.end(), {0x22, static_cast<std::uint8_t>(0x23 + ev.cls[0])});
                continue;
            }
            // Semitones above 低ド, 0 .. 35.
            int s = oct * 12 + kNameSemitone[namePos] + (r.gOnpu.Sharp.empty() ? 0 : 1);
            if (s > 35) s = 35;
            int noteRegion, code;
            // Codes step by 4, which keeps the low two bits free for the class. For s 0..8, region
            // -1 uses the codes of 中ド..中ソ#. For s 9..11, codes 0x28..0x30 are read an octave below
            // the region. For s 12..29, codes 0x34..0x78 are used, and from 0x64 up they read an
            // octave higher. For s 30..35, region 1 is used starting at 0x4C. Example: 中ラ, s = 21,
            // gives 0x58.
            if (s <= 8) {
                noteRegion = -1;
                code = 0x34 + 4 * s;
            } else if (s <= 11) {
                noteRegion = 0;
                code = 0x28 + 4 * (s - 9);
            } else if (s <= 29) {
                noteRegion = 0;
                code = 0x34 + 4 * (s - 12);
            } else {
                noteRegion = 1;
                code = 0x4C + 4 * (s - 30);
            }
            // Leaving a nonzero region writes 0x21 0x24 first. Then 0x21 0x22 shifts up or 0x21
            // 0x23 shifts down, and ReadPart's ref follows the same bytes.
            if (noteRegion != region) {
                if (region != 0) out.insert(out.end(), {0x21, 0x24});
                if (noteRegion == 1) out.insert(out.end(), {0x21, 0x22});
                if (noteRegion == -1) out.insert(out.end(), {0x21, 0x23});
                region = noteRegion;
            }
            for (int e = 0; e < ev.n; ++e) {
                if (e) out.push_back(0x22);
                out.push_back(static_cast<std::uint8_t>(code | ev.cls[e]));
            }
            // A tie continues the note with the same pitch, so it reads back longer.
            for (int t = 0; t < r.gTieCount; ++t)
                out.insert(out.end(), {0x22, static_cast<std::uint8_t>(code | ev.cls[0])});
        }
        out.push_back(0x0F);
    }
    return out;
}

namespace {

struct LenPick {
    std::u16string len;   // note letter or tuplet digit, with "." when dotted
    std::u16string rest;  // a trailing rest code ("" for none)
};

// While a tuplet is open, 12, 24 and 48 ticks read as 6, 3 and 2; exact lengths come from the
// switch. Any other count is split by the rules into a length of minus ticks and a rest of eq
// ticks, and the last matching rule wins. Example: 60 matches both 36 + 24 and 48 + 12, giving C
// then J. Above 192 with no match, A alone is used; other counts give nullopt.
std::optional<LenPick> LengthOfTicks(int T, bool tuplet) {
    if (tuplet) {
        if (T == 12) return LenPick{u"6", u""};
        if (T == 24) return LenPick{u"3", u""};
        if (T == 48) return LenPick{u"2", u""};
    }
    switch (T) {
        case 8: return LenPick{u"6", u""};
        case 12: return LenPick{u"E", u""};
        case 16: return LenPick{u"3", u""};
        case 24: return LenPick{u"D", u""};
        case 32: return LenPick{u"2", u""};
        case 36: return LenPick{u"D.", u""};
        case 48: return LenPick{u"C", u""};
        case 72: return LenPick{u"C.", u""};
        case 96: return LenPick{u"B", u""};
        case 144: return LenPick{u"B.", u""};
        case 192: return LenPick{u"A", u""};
        default: break;
    }
    std::optional<LenPick> p;
    if (T > 192) p = LenPick{u"A", u""};
    struct Rule {
        int minus, eq;
        const char16_t* len;
        const char16_t* rest;
    };
    static const Rule rules[] = {
        {192, 144, u"A", u"G."}, {192, 96, u"A", u"G"},  {192, 72, u"A", u"H."}, {192, 48, u"A", u"H"},
        {192, 36, u"A", u"I."},  {192, 32, u"A", u"\\"}, {192, 24, u"A", u"I"},  {144, 24, u"B.", u"I"},
        {96, 24, u"B", u"I"},    {72, 24, u"C.", u"I"},  {48, 24, u"C", u"I"},   {36, 24, u"D.", u"I"},
        {32, 24, u"2", u"I"},    {192, 12, u"A", u"J"},  {144, 12, u"B.", u"J"}, {96, 12, u"B", u"J"},
        {72, 12, u"C.", u"J"},   {48, 12, u"C", u"J"},   {36, 12, u"D.", u"J"},  {32, 12, u"2", u"J"},
        {24, 12, u"D", u"J"},    {16, 12, u"3", u"J"},
    };
    for (const Rule& r : rules)
        if (T - r.minus == r.eq) p = LenPick{r.len, r.rest};
    return p;
}

// Inverse of NoteLetter on the first character: A..E become F..J and the digits 2..6 become
// 0x5C..0x60. A trailing dot is kept.
std::u16string RestOf(std::u16string_view len) {
    std::u16string s(len);
    s[0] =
        (s[0] >= u'A' && s[0] <= u'E') ? static_cast<char16_t>(s[0] + 5) : static_cast<char16_t>(s[0] + 42);
    return s;
}

// Reads the part that starts at pos (just past its ESC "$D").
bool ReadPart(const Bytes& d, std::size_t pos, SmdRead& out) {
    out.tempo = u"140";
    if (pos + 2 <= d.size() && d[pos] == 0x21) {
        const std::uint8_t t = d[pos + 1];
        if (t == 0x28)
            out.tempo = u"160";
        else if (t == 0x2A)
            out.tempo = u"120";
        else if (t == 0x2B)
            out.tempo = u"100";
        if (t == 0x28 || t == 0x2A || t == 0x2B) pos += 2;
    }
    int ref = 0;  // reference octave: -2 低低 .. 2 高高
    // 100 (from 0x21 0x25) writes the next token three times. 3 (from 0x21 0x26) gives the next
    // three tokens tuplet lengths.
    int tuplet = 0;
    std::u16string prevLen = u"C";
    std::u16string& text = out.noteText;
    text.clear();
    while (pos < d.size()) {
        const std::uint8_t b = d[pos];
        // A part counts as read only if it ends with 0x0F and yields at least one token.
        if (b == 0x0F) return !text.empty();
        if (b == 0x21) {
            const std::uint8_t c = pos + 1 < d.size() ? d[pos + 1] : 0;
            bool control = true;
            switch (c) {
                case 0x22: ref = ref == 2 ? 1 : ref + 1; break;
                case 0x23: ref = ref == -2 ? -1 : ref - 1; break;
                case 0x24: ref = 0; break;
                case 0x25: tuplet = 100; break;
                case 0x26: tuplet = 3; break;
                default: control = false; break;
            }
            // When the second byte is not a control code, only the 0x21 is skipped and the next
            // byte is read as an event.
            pos += control ? 2 : 1;
            continue;
        }
        bool rest;
        int T, pitch = 0;
        if (b >= 0x23 && b <= 0x26) {
            rest = true;
            T = kClassTicks[b - 0x23];
        } else if (b >= 0x28 && b <= 0x7E) {
            rest = false;
            // Example: 0x59 is pitch code 0x58 with class 1, which is 24 ticks.
            pitch = b & 0x7C;
            T = kClassTicks[b & 3];
        } else {
            ++pos;  // bytes no writer makes are passed over
            continue;
        }
        ++pos;
        // Events joined by 0x22 add their ticks. The pitch stays that of the first event, and a
        // rest among them makes the whole event a rest.
        while (pos + 1 < d.size() && d[pos] == 0x22) {
            const std::uint8_t c = d[pos + 1];
            if (c >= 0x23 && c <= 0x26) {
                T += kClassTicks[c - 0x23];
                rest = true;
            } else if (c >= 0x28 && c <= 0x7E) {
                T += kClassTicks[c & 3];
            } else {
                break;
            }
            pos += 2;
        }
        int octave = 0, semitone = 0;
        if (!rest) {
            // Mirrors EncodeSmd's codes: 0x28..0x30 give ラ..シ an octave below ref, 0x34..0x60 give
            // ド..シ at ref, and from 0x64 the notes lie an octave above. Any octave outside 低..高
            // becomes a rest.
            if (pitch <= 0x30) {
                octave = ref - 1;
                semitone = 9 + (pitch - 0x28) / 4;
            } else if (pitch <= 0x60) {
                octave = ref;
                semitone = (pitch - 0x34) / 4;
            } else {
                octave = ref + 1;
                semitone = (pitch - 0x64) / 4;
            }
            if (octave < -1 || octave > 1) rest = true;
        }
        const auto pick = LengthOfTicks(T, tuplet >= 1);
        // With no pick, the previous length is reused with no trailing rest, starting from C.
        const std::u16string len = pick ? pick->len : prevLen;
        const std::u16string trail = pick ? pick->rest : u"";
        prevLen = len;
        std::u16string token;
        if (rest) {
            token = RestOf(len);
        } else {
            token = len;
            token += octave < 0 ? u'低' : octave == 0 ? u'中' : u'高';
            token += kChromatic[semitone][0];
            token += kChromatic[semitone][1];
        }
        token += u' ';
        // The repeated token carries no trailing rest, and the repeat ends the tuplet.
        if (tuplet > 3) {
            text += token + token + token;
            tuplet = 0;
        } else {
            text += token;
            if (!trail.empty()) text += trail + u" ";
            if (tuplet >= 1) --tuplet;
        }
    }
    return false;  // no 0F before the end
}

}  // namespace

SmdRead ParseSmd(const Bytes& data, int partNo) {
    SmdRead out;
    std::size_t first = 0;
    while (first < data.size() && !IsPartStart(data, first)) ++first;
    if (first >= data.size()) return out;
    if (first > 0) out.name = JisBytesToStr(data.data(), first);
    int count = 0;
    // The i += 2 together with the loop's ++i steps past all three bytes of a part start.
    for (std::size_t i = first; i + 3 <= data.size(); ++i) {
        if (!IsPartStart(data, i)) continue;
        if (count == partNo) {
            out.ok = ReadPart(data, i + 3, out);
            // A failed read clears the note text, but name and tempo may already be set.
            if (!out.ok) out.noteText.clear();
            return out;
        }
        ++count;
        i += 2;
    }
    return out;
}

SmdMail DecodeSmdMail(std::u16string_view base64, int partNo) {
    SmdMail m;
    const Bytes bytes = Base64Decode(base64);
    if (bytes.empty()) {
        m.message = kSmdBase64Error;
        return m;
    }
    m.read = ParseSmd(bytes, partNo);
    m.ok = m.read.ok;
    return m;
}

}  // namespace fonel
