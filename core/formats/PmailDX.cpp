/*
 * Converts between note text and the PmailDX byte melody, in both directions. EncodePmailDX reads
 * tokens with NoteReader and writes a tempo class byte. For each token it then writes a length
 * byte from kLenBytes when one is needed, then a pitch byte, and ends with 0xFF.
 * DecodePmailDXBytes walks the same bytes and keeps the last length byte in force for every pitch
 * byte after it, so both directions share the kLenBytes table.
 */
#include "formats/PmailDX.h"

#include "melody/NoteReader.h"
#include "platform/Mime.h"

namespace fonel {

namespace {

// One length the format has, with its byte. A dotted length sits one below its plain byte. The
// tuplet digits 2, 5, 3 and 6 take 0xC0..0xC6 and have no dotted form.
struct LenByte {
    LenChoice len;
    std::uint8_t byte;
};

const LenByte kLenBytes[] = {
    {{u'A', false}, 0x80}, {{u'A', true}, 0x7F},  {{u'B', false}, 0x82}, {{u'B', true}, 0x81},
    {{u'C', false}, 0x84}, {{u'C', true}, 0x83},  {{u'D', false}, 0x86}, {{u'D', true}, 0x85},
    {{u'E', false}, 0x88}, {{u'E', true}, 0x87},  {{u'2', false}, 0xC0}, {{u'5', false}, 0xC2},
    {{u'3', false}, 0xC4}, {{u'6', false}, 0xC6},
};
constexpr int kLenCount = static_cast<int>(sizeof kLenBytes / sizeof kLenBytes[0]);

// Pitch byte of a natural (1..21) or sharp (0x41..0x54); 0 for anything else.
int PitchByte(const OnpuRecord& r) {
    const int oct = OctaveIndex(r.Oct), name = NoteNameIndex(r.Name);
    if (oct < 0 || name < 0) return 0;
    // A natural byte is octave index × 7 + name index + 1. Octave index 1 with name index 0 gives
    // 8, and a sharp gives 0x48. An unknown octave or name gives 0, which the decoder writes as a
    // rest.
    int v = oct * 7 + name + 1;
    if (r.Sharp == u"#") v += 0x40;
    return v;
}

// Chromatic pitch 0..35 of a pitch byte, -1 when the byte gives nothing.
int PitchOfByte(int b) {
    static const int natural[7] = {0, 2, 4, 5, 7, 9, 11};
    // Example: byte 9 is (8 / 7) = 1 octave plus natural[1] = 2, giving chromatic 14.
    if (b >= 1 && b <= 21) return ((b - 1) / 7) * 12 + natural[(b - 1) % 7];
    if (b >= 0x41 && b <= 0x55) {
        const int n = b - 0x41;                              // natural index 0..20
        const int up = ((n / 7) * 12) + natural[n % 7] + 1;  // a sharp of ミ or シ is the next natural
        return up > 35 ? 35 : up;                            // 高シ# has none above: 高シ
    }
    // Older sharp codes; 0x2F is 高ド# and 高ミ#, 高シ# read as the next natural.
    static const int older[0x37 - 0x22] = {
        1,  3,  6,  6,  8,  10,      // 0x22..0x27 低ド# 低レ# 低フ# 低フ# 低ソ# 低ラ#
        13, 13, 15, 18, 18, 20, 22,  // 0x28..0x2E 中ド# 中ド# 中レ# 中フ# 中フ# 中ソ# 中ラ#
        25, 25, 27, 29, 30, 32, 34, 35  // 0x2F..0x36 高ド# 高ド# 高レ# 高フ 高フ# 高ソ# 高ラ# 高シ
    };
    if (b >= 0x22 && b <= 0x36) return older[b - 0x22];
    return -1;
}

}  // namespace

// Upper bounds are inclusive, so 65 is class 0 and 65.5 is class 1. Example: 130 falls in class 4
// and reads back as 120.
int PmailDXTempoClass(double b) {
    if (b <= 65) return 0;
    if (b <= 75) return 1;
    if (b <= 85) return 2;
    if (b <= 105) return 3;
    if (b <= 140) return 4;
    return 5;
}

int PmailDXClassTempo(int c) {
    static const int tempo[6] = {60, 70, 80, 100, 120, 160};
    // A class outside 0..5 reads as 120.
    return c >= 0 && c <= 5 ? tempo[c] : 120;
}

FormatBytes EncodePmailDX(std::u16string_view noteText, double tempo) {
    FormatBytes r;
    r.bytes.push_back(static_cast<std::uint8_t>(PmailDXTempoClass(tempo)));
    NoteReader rd(noteText);
    rd.gTextPos = 1;
    std::u16string prevLen;
    LenChoice choices[kLenCount];
    for (int i = 0; i < kLenCount; ++i) choices[i] = kLenBytes[i].len;
    for (int token = 0;; ++token) {
        // Cleared before each read so that fields the token does not set are empty rather than
        // left from the previous token.
        rd.gOnpu.Oct.clear();
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        // The end of the text is the only place where 0xFF is written and ok is set. The early
        // return below leaves out both.
        if (!rd.ReadOnpu()) {
            r.bytes.push_back(0xFF);
            r.ok = true;
            return r;
        }
        // The length character goes through NoteCodeOfRest before the table lookup, so a rest and
        // a note share length rows. A rest code also forces pitch byte 0.
        const char16_t code = rd.gOnpu.Len.empty() ? u'\0' : NoteCodeOfRest(rd.gOnpu.Len[0]);
        const bool dot = rd.gOnpu.Dot == u".";
        int pitch = PitchByte(rd.gOnpu);
        if (IsRestCode(rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0])) pitch = 0;
        int li = -1;
        for (int i = 0; i < kLenCount; ++i)
            if (kLenBytes[i].len.code == code && kLenBytes[i].len.dot == dot) li = i;
        // When no row matches exactly, NearestLength picks one of the kLenBytes lengths. A warning
        // is added only when its sixteenths differ. If there is no nearest length, encoding stops
        // with ok false.
        if (li < 0) {
            li = NearestLength(code, dot, choices, kLenCount);
            if (li < 0) {
                r.warnings.push_back({FormatWarning::UnknownLength, 0, token, rd.gOnpu.Len});
                return r;
            }
            if (Sixteenths(code, dot) != Sixteenths(kLenBytes[li].len.code, kLenBytes[li].len.dot))
                r.warnings.push_back(
                    {FormatWarning::NearestLength, 0, token,
                     LenText(code, dot) + u" -> " + LenText(kLenBytes[li].len.code, kLenBytes[li].len.dot)});
        }
        const LenChoice& len = kLenBytes[li].len;
        const std::u16string lenText = LenText(len.code, len.dot);
        // A length byte is written for every dotted length and for each change of length.
        // Otherwise the pitch byte stands alone and the decoder reuses the last length. Example: C
        // C D gives 0x84 p1 p2 0x86 p3.
        if (len.dot || lenText != prevLen) r.bytes.push_back(kLenBytes[li].byte);
        r.bytes.push_back(static_cast<std::uint8_t>(pitch));
        prevLen = lenText;
    }
}

FormatMelody DecodePmailDXBytes(const Bytes& bytes) {
    FormatMelody m;
    if (bytes.empty()) {
        m.message = kBase64DecodeFailed;
        return m;
    }
    m.tempo = PmailDXClassTempo(bytes[0]);
    const LenChoice* len = nullptr;
    // Reading stops at the first 0xFF, after which bytes are ignored. Without a 0xFF it reads to
    // the end.
    for (std::size_t i = 1; i < bytes.size() && bytes[i] != 0xFF; ++i) {
        const int b = bytes[i];
        bool isLen = false;
        // A byte found in kLenBytes becomes the current length for every pitch byte up to the next
        // length byte.
        for (const auto& lb : kLenBytes) {
            if (lb.byte == b) {
                len = &lb.len;
                isLen = true;
                break;
            }
        }
        if (isLen) continue;
        // A pitch before any length byte has no length to be written with.
        if (!len) continue;
        if (b == 0) {
            m.text += RestText(len->code, len->dot);
            m.text += u' ';
            continue;
        }
        const int pitch = PitchOfByte(b);
        // A byte that PitchOfByte cannot place is dropped and produces no token.
        if (pitch < 0) continue;
        m.text += LenText(len->code, len->dot);
        m.text += PitchText(pitch);
        m.text += u' ';
    }
    // A file holding only the tempo byte gives ok false with no message.
    m.ok = !m.text.empty();
    return m;
}

FormatMelody DecodePmailDX(std::u16string_view partText) {
    return DecodePmailDXBytes(Base64Decode(partText));
}

}  // namespace fonel
