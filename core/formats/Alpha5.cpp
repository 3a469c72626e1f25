#include "formats/Alpha5.h"

#include <algorithm>

#include "melody/NoteReader.h"
#include "platform/Cp932.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "shell/Tempo.h"

namespace fonel {

namespace {

struct LenByte {
    LenChoice len;
    std::uint8_t byte;
};

// What the writer uses, longest first so a tie in distance keeps the longer.
const LenByte kWriteLens[] = {
    {{u'A', false}, 0xC0}, {{u'B', true}, 0xC1},  {{u'B', false}, 0xC2}, {{u'C', true}, 0xC3},
    {{u'C', false}, 0xC4}, {{u'D', true}, 0xC5},  {{u'D', false}, 0xC6}, {{u'3', false}, 0xC7},
    {{u'E', false}, 0xC9}, {{u'6', false}, 0xC8},
};
constexpr int kWriteCount = static_cast<int>(sizeof kWriteLens / sizeof kWriteLens[0]);

// What the reader takes: 0xC0 .. 0xCA.
const LenChoice kReadLens[11] = {
    {u'A', false}, {u'B', true},  {u'B', false}, {u'C', true},  {u'C', false}, {u'D', true},
    {u'D', false}, {u'3', false}, {u'6', false}, {u'E', false}, {u'6', false},
};

bool IsLenByte(int b) { return b >= 0xC0 && b <= 0xCA; }

constexpr std::uint8_t kSeparator = 0xA1;

}  // namespace

int Alpha5TempoByte(double tempo) {
    return static_cast<int>(std::clamp<long>(RoundEven((tempo + 132) / 2), 0, 255));
}

FormatBytes EncodeAlpha5(std::u16string_view noteText, double tempo, std::u16string_view title) {
    FormatBytes r;
    Bytes& b = r.bytes;
    b = {0xE1, 0xF0};
    // One byte for an ASCII character (or the "?" of one CP932 lacks, or of
    // a byte kept from a file), its Shift-JIS pair for any other: a title
    // byte never joins its neighbour nor ends the title early as FD F1. The
    // title is made full width as a whole, so that a half-width voiced mark
    // joins its kana as in the mail's text.
    const Bytes t = TitleCp932(HankakuToZenkaku(title));
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0xFD);
    b.push_back(0xF1);
    const long exact = RoundEven((tempo + 132) / 2);
    const int tb = Alpha5TempoByte(tempo);
    if (exact != tb)
        r.warnings.push_back({FormatWarning::TempoClamped, -1, -1,
                              DecimalText(RoundEven(tempo)) + u" -> " + DecimalText(tb * 2 - 132)});
    b.push_back(static_cast<std::uint8_t>(tb));

    LenChoice choices[kWriteCount];
    for (int i = 0; i < kWriteCount; ++i) choices[i] = kWriteLens[i].len;
    NoteReader rd(noteText);
    rd.gTextPos = 1;
    for (int token = 0;; ++token) {
        rd.gOnpu.Oct.clear();
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        rd.gOnpu.Dot.clear();
        if (!rd.ReadOnpu()) break;
        const char16_t raw = rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0];
        const char16_t code = NoteCodeOfRest(raw);
        const bool dot = rd.gOnpu.Dot == u".";
        int li = -1;
        for (int i = 0; i < kWriteCount; ++i)
            if (kWriteLens[i].len.code == code && kWriteLens[i].len.dot == dot) li = i;
        if (li < 0) {
            li = NearestLength(code, dot, choices, kWriteCount);
            if (li < 0) {
                li = 8;  // E, as every unknown code was written
                r.warnings.push_back({FormatWarning::UnknownLength, 0, token, rd.gOnpu.Len});
            } else if (Sixteenths(code, dot) != Sixteenths(kWriteLens[li].len.code, kWriteLens[li].len.dot)) {
                r.warnings.push_back({FormatWarning::NearestLength, 0, token,
                                      LenText(code, dot) + u" -> " +
                                          LenText(kWriteLens[li].len.code, kWriteLens[li].len.dot)});
            }
        }
        const int pitch = IsRestCode(raw) ? -1 : PitchNumber(rd.gOnpu);
        b.push_back(kWriteLens[li].byte);
        b.push_back(static_cast<std::uint8_t>(pitch < 0 ? 0 : 0x27 + pitch));
        if (b.size() % 256 >= 254) b.push_back(kSeparator);
    }
    b.push_back(0xFF);
    r.ok = true;
    return r;
}

FormatMelody DecodeAlpha5Bytes(const Bytes& b) {
    FormatMelody m;
    if (b.empty()) {
        m.message = kBase64DecodeFailed;
        return m;
    }
    // The title ends at FD F1; CP932 text never holds FD, so a kanji whose
    // second byte is F1 cannot end it early.
    std::size_t i = 2;
    while (i + 1 < b.size() && !(b[i] == 0xFD && b[i + 1] == 0xF1)) ++i;
    if (i + 2 >= b.size()) return m;
    if (i > 2) m.title = Cp932Decode(Bytes(b.begin() + 2, b.begin() + static_cast<std::ptrdiff_t>(i)));
    m.tempo = b[i + 2] * 2 - 132;
    const LenChoice* len = nullptr;
    for (std::size_t p = i + 3; p < b.size() && b[p] != 0xFF;) {
        if (b[p] == kSeparator) {
            ++p;
            continue;
        }
        if (IsLenByte(b[p])) len = &kReadLens[b[p] - 0xC0];
        ++p;
        while (p < b.size() && IsLenByte(b[p])) ++p;
        if (p >= b.size() || b[p] == 0xFF) break;
        const int pitch = b[p++];
        // Without a length so far the pair has nothing to be written with.
        if (!len) continue;
        if (pitch == 0) {
            m.text += RestText(len->code, len->dot);
        } else if (pitch >= 0x27 && pitch <= 0x4A) {
            m.text += LenText(len->code, len->dot);
            m.text += PitchText(pitch - 0x27);
        } else {
            continue;
        }
        m.text += u' ';
    }
    m.ok = !m.text.empty();
    return m;
}

FormatMelody DecodeAlpha5(std::u16string_view partText) { return DecodeAlpha5Bytes(Base64Decode(partText)); }

}  // namespace fonel
