/*
 * Converts between note text and the きゃらメール digit line. The writer reads tokens with NoteReader
 * and turns each into a length, a name and an octave digit. The reader walks the line three
 * characters at a time and builds note text back. Both sides share the digit tables below, so a
 * tempo reads back as only one of ten values.
 */
#include "formats/Cml.h"

#include <algorithm>

#include "melody/NoteReader.h"

namespace fonel {

namespace {

// Digits 0..7 undo LengthDigit. Digits 8 and 9 are never written, but they are still read, as D
// and C.
const char16_t* const kLenOfDigit[10] = {u"A", u"E", u"D", u"D.", u"C", u"C.", u"B", u"B.", u"D", u"C"};
const char16_t kNames[] = u"ドレミフソラシ";
// Digit d is written for tempos up to kTempoLimit[d] and reads back as kTempoBack[d]. For example,
// 120 passes 119 and stops at 130, which is digit 6, and that reads back as 126.
const int kTempoLimit[9] = {65, 75, 87, 100, 110, 119, 130, 143, 158};
const int kTempoBack[10] = {60, 72, 84, 96, 108, 114, 126, 138, 150, 168};

int LengthDigit(char16_t len, bool dot) {
    switch (len) {
        case u'A': return 0;
        case u'E': return 1;
        case u'D': return dot ? 3 : 2;
        case u'C': return dot ? 5 : 4;
        case u'B': return dot ? 7 : 6;
        default: return -1;  // tuplets have no digit
    }
}

// 低, 中 and 高 give 3, 5 and 7, plus one when sharp, so octave digits run 3..8. Any other octave
// text gives -1.
int OctaveDigit(std::u16string_view oct, bool sharp) {
    int base = oct == u"低" ? 3 : oct == u"中" ? 5 : oct == u"高" ? 7 : -1;
    return base < 0 ? -1 : base + (sharp ? 1 : 0);
}

}  // namespace

int CmlTempoDigit(double tempoBpm) {
    for (int d = 0; d < 9; ++d)
        if (tempoBpm <= kTempoLimit[d]) return d;
    return 9;
}

int CmlTempoOfDigit(int digit) { return digit >= 0 && digit <= 9 ? kTempoBack[digit] : 0; }

std::optional<std::u16string> EncodeCharaMail(std::u16string_view noteText, double tempoBpm,
                                              int* failedToken) {
    std::u16string out = u"]]";
    out += static_cast<char16_t>(u'0' + CmlTempoDigit(tempoBpm));
    NoteReader r(noteText);
    r.gTextPos = 1;
    for (;;) {
        // These are cleared before each token so the checks below see only what this token set.
        r.gOnpu.Oct.clear();
        r.gOnpu.Name.clear();
        r.gOnpu.Sharp.clear();
        const int start = r.gTextPos;
        auto fail = [&]() -> std::optional<std::u16string> {
            if (failedToken) {
                // gTextPos is 1-based, so start - 1 characters come before the token. Each token
                // ends in one blank, so the blank count is its index: in "C中ド D中レ " the second
                // token starts at 5 with one blank before it.
                const auto before = noteText.substr(0, std::min<std::size_t>(noteText.size(), start - 1));
                *failedToken = static_cast<int>(std::count(before.begin(), before.end(), u' '));
            }
            return std::nullopt;
        };
        if (!r.ReadOnpu()) return out;
        if (r.gOnpu.Len.empty()) return fail();
        char16_t len = r.gOnpu.Len[0];
        // F..J are the rests of A..E; subtracting 5 gives the length that LengthDigit knows.
        const bool rest = len >= u'F' && len <= u'J';
        if (rest) len = static_cast<char16_t>(len - 5);
        const int ld = LengthDigit(len, !r.gOnpu.Dot.empty());
        if (ld < 0) return fail();
        int nd = 0, od = 0;
        if (!rest) {
            const auto pos = r.gOnpu.Name.empty() ? std::u16string_view::npos
                                                  : std::u16string_view(kNames).find(r.gOnpu.Name[0]);
            od = OctaveDigit(r.gOnpu.Oct, !r.gOnpu.Sharp.empty());
            if (pos == std::u16string_view::npos || od < 0) return fail();
            nd = static_cast<int>(pos) + 1;
        }
        // A rest writes name 0 and octave 0. The note text "C中ド " at tempo 120 gives "]]6415".
        out += static_cast<char16_t>(u'0' + ld);
        out += static_cast<char16_t>(u'0' + nd);
        out += static_cast<char16_t>(u'0' + od);
    }
}

CmlDecoded DecodeCharaMail(std::u16string_view partText) {
    CmlDecoded d;
    if (partText.empty()) return d;
    const char16_t t = partText[0];
    if (t >= u'0' && t <= u'9') d.tempo = kTempoBack[t - u'0'];

    std::u16string len = u"C";  // what a first group with no length digit keeps
    int name = -1;              // index into kNames, -1 for none (a rest)
    int oct = -1;               // 0 低, 1 中, 2 高; -1 none
    bool sharp = false;
    // Whole groups only: a cut-off tail would repeat the previous note.
    for (std::size_t i = 1; i + 3 <= partText.size(); i += 3) {
        const char16_t a = partText[i], b = partText[i + 1], c = partText[i + 2];
        // A digit outside a field's range keeps that field's value from the group before. Name
        // digits 8 and 9 and octave digits 1, 2 and 9 do the same.
        if (a >= u'0' && a <= u'9') len = kLenOfDigit[a - u'0'];
        if (b == u'0')
            name = -1;
        else if (b >= u'1' && b <= u'7')
            name = b - u'1';
        if (c == u'0') {
            oct = -1;
            sharp = false;
        } else if (c >= u'3' && c <= u'8') {
            // Octave digits 3..8 are undone as (c - 3) / 2 for 低, 中, 高, with an odd remainder
            // meaning sharp; for example, 6 is 中 sharp.
            oct = (c - u'3') / 2;
            sharp = (c - u'3') % 2 == 1;
        }
        if (name < 0) {
            // Adding 5 turns length A..E into its rest code, and any dot follows it.
            d.noteText += static_cast<char16_t>(len[0] + 5);
            d.noteText += len.substr(1);
            d.noteText += u' ';
            continue;
        }
        // A note needs an octave; the table has no ミ# or シ#: they are フ and
        // the ド above (高シ# stays 高シ).
        int o = oct < 0 ? 1 : oct, n = name;
        bool s = sharp;
        if (s && n == 2) {
            n = 3;
            s = false;
        } else if (s && n == 6) {
            s = false;
            if (o < 2) {
                n = 0;
                ++o;
            }
        }
        d.noteText += len;
        d.noteText += (o == 0 ? u'低' : o == 1 ? u'中' : u'高');
        d.noteText += kNames[n];
        if (s) d.noteText += u'#';
        d.noteText += u' ';
    }
    return d;
}

}  // namespace fonel
