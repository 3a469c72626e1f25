/*
 * Turns up to three note texts into one Type-AB write buffer, and turns received part bytes back
 * into note texts. To encode, CellsOf splits each token into cells, and EncodePart writes octave,
 * length and pitch events for each cell. Octave and length events go out only when they differ
 * from the previous cell. OnpuToCommTypeAB wraps the parts in head, title, tempo and end markers,
 * then writes the total length into the first four bytes. To decode, each part's value pairs are
 * walked with length and octave held as state, and a token is emitted at each pitch or rest event.
 */
#include "codecs/TypeAB.h"

#include <algorithm>

namespace fonel {

namespace {

struct CellLen {
    char16_t code;
    bool dot;
};

// How many cells a token takes, the first cell's length and that of the
// further cells.
struct Cells {
    int count;
    CellLen first, further;
};

// Dotted A or F becomes two cells, A then B. E, J, 3, 5, 6, ], _ and ` become one undotted E cell,
// and 2 and backslash become one dotted D cell. Any other code, undotted F included, stays a
// single cell as it came.
Cells CellsOf(char16_t code, bool dot) {
    switch (code) {
        case u'A':
        case u'F':
            if (dot) return {2, {u'A', false}, {u'B', false}};
            break;
        case u'E':
        case u'J':
        case u'3':
        case u'5':
        case u'6':
        case u']':
        case u'_':
        case u'`': return {1, {u'E', false}, {u'E', false}};
        case u'2':
        case u'\\': return {1, {u'D', true}, {u'D', true}};
        default: break;
    }
    return {1, {code, dot}, {code, dot}};
}

// The length sets the high nibble and a dot adds 4, so dotted C gives 0x24. Dotted A, dotted E and
// unknown codes give -1, and then no length event is written.
int LengthEvent(CellLen l) {
    switch (l.code) {
        case u'A': return l.dot ? -1 : 0x00;
        case u'B': return l.dot ? 0x14 : 0x10;
        case u'C': return l.dot ? 0x24 : 0x20;
        case u'D': return l.dot ? 0x34 : 0x30;
        case u'E': return l.dot ? -1 : 0x40;
        default: return -1;
    }
}

// Appends one part's events; false when tokens were left out at the limit.
bool EncodePart(std::u16string_view text, Bytes& buf) {
    NoteReader rd(text);
    rd.ClearPrevOnpu();
    // Empty previous octave and length: the first note of a part gets an
    // octave event and the first cell a length event.
    rd.gPrevOnpu.Oct.clear();
    // Counts the cells written so far, but only gates the start of the next token, so a token
    // begun at 255 cells still goes in whole with all its ties.
    long cells = 0;
    while (true) {
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        if (!rd.ReadOnpu()) return true;
        if (cells > 255) return false;
        OnpuRecord& n = rd.gOnpu;
        const Cells c = CellsOf(n.Len.size() == 1 ? n.Len[0] : u'\0', n.Dot == u".");
        // Each tie repeats the token's cells, and only the very first cell takes first. Example: a
        // dotted A with one tie gives 2 × 2 = 4 cells, A then B, B, B.
        const long total = static_cast<long>(c.count) * (rd.gTieCount + 1L);
        const int octave = OctaveIndex(n.Oct);
        const int semitone = Semitone(n.Name, n.Sharp);
        for (long k = 0; k < total; ++k) {
            CellLen l = k == 0 ? c.first : c.further;
            ++cells;
            // A rest keeps the octave of the note before it: no octave event.
            if (octave >= 0 && n.Oct != rd.gPrevOnpu.Oct) AppendPair(buf, 0xB2 + octave);
            // F..J are folded onto A..E (F is sent as A) before the comparison and the event table
            // see them.
            if (l.code >= u'F' && l.code <= u'J') l.code = static_cast<char16_t>(l.code - 5);
            const std::u16string len(1, l.code), dot = l.dot ? u"." : u"";
            // The first cell always differs, because the previous length starts empty. After that,
            // a cell with the previous cell's length and dot writes no length event.
            if (len != rd.gPrevOnpu.Len || dot != rd.gPrevOnpu.Dot) {
                const int ev = LengthEvent(l);
                if (ev >= 0) AppendPair(buf, ev);
            }
            // Semitones 0..11 map to 0xA1..0xAC. No name or an unknown semitone gives the rest
            // event 0xA0.
            AppendPair(buf, n.Name.empty() || semitone < 0 ? 0xA0 : 0xA1 + semitone);
            // The cell's folded length is stored so that SavePrevOnpu keeps it for the next cell's
            // comparison, ties included.
            n.Len = len;
            n.Dot = dot;
            rd.SavePrevOnpu();
        }
    }
}

}  // namespace

int TypeABTempoCode(CommTempo t) {
    static const int codes[4] = {0x98, 0x8A, 0x99, 0x9A};
    return codes[TempoClass(t, {101, 131, 166})];
}

EncodeResult OnpuToCommTypeAB(std::span<const std::u16string> parts, CommTempo tempo, int slot,
                              std::u16string_view title) {
    EncodeResult r;
    // Bytes 0..3 get the length digits last; byte 5 takes the slot, 6..11 a fixed run, and 12..13
    // the title length.
    Bytes buf(14, 0);
    buf[5] = static_cast<std::uint8_t>(slot);
    const Bytes fixed1 = HexBytes("00 02 00 01 00 00");
    std::copy(fixed1.begin(), fixed1.end(), buf.begin() + 6);
    const Bytes t = TitleBytes(title, 255);
    PutPair(buf, 12, static_cast<int>(t.size()));
    for (std::uint8_t b : t) AppendPair(buf, b);
    const Bytes fixed2 = HexBytes("00 02 00 00 00 02 00 00 00 00");
    buf.insert(buf.end(), fixed2.begin(), fixed2.end());
    AppendPair(buf, TypeABTempoCode(tempo));
    AppendPair(buf, 0xB9);
    const std::size_t count = std::min<std::size_t>(parts.size(), 3);
    // All three parts end with their marker 0xF0, 0xF1 or 0xF2, even parts with no text.
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < count && !EncodePart(parts[i], buf)) r.truncated = true;
        AppendPair(buf, static_cast<int>(0xF0 + i));
    }
    // The length leaves out two bytes and goes as four hex digits, one per byte, high first.
    // Example: a size of 0x125 writes 0x123 as 0, 1, 2, 3.
    const std::size_t len = buf.size() - 2;
    if (len > 0xFFFF) {
        r.message = kConvertError;
        r.truncated = false;
        return r;
    }
    for (std::size_t d = 0; d < 4; ++d) buf[d] = static_cast<std::uint8_t>((len >> (12 - 4 * d)) & 15);
    r.count = static_cast<long>(buf.size());
    r.buf = std::move(buf);
    r.ok = true;
    if (r.truncated) r.message = kLimitLine;
    return r;
}

PartsDecoded CommToOnpuTypeAB(const PartViews& parts) {
    PartsDecoded out;
    // Each part starts from a fresh record and octave 1, so no state crosses from one part into
    // the next.
    for (int p = 2; p >= 0; --p) {
        const ByteView b = parts[static_cast<std::size_t>(p)];
        if (b.size() < 2) continue;
        std::u16string& text = out.parts[static_cast<std::size_t>(p)];
        text.reserve(b.size() * 2);
        OnpuRecord o{u"D", u"中", u"", u"", u""};
        int octave = 1;
        for (std::size_t i = 0; i + 2 <= b.size(); i += 2) {
            const int v = GetPair(b, i);
            switch (v) {
                // Length and octave events only set state. A token is written only at a rest or
                // pitch event, using the length and dot last set.
                case 0x00: o.Len = u"A", o.Dot = u""; break;
                case 0x10: o.Len = u"B", o.Dot = u""; break;
                case 0x14: o.Len = u"B", o.Dot = u"."; break;
                case 0x20: o.Len = u"C", o.Dot = u""; break;
                case 0x24: o.Len = u"C", o.Dot = u"."; break;
                case 0x30: o.Len = u"D", o.Dot = u""; break;
                case 0x34: o.Len = u"D", o.Dot = u"."; break;
                case 0x40: o.Len = u"E", o.Dot = u""; break;
                case 0xB2:
                case 0xB3:
                case 0xB4: octave = v - 0xB2; break;
                case 0xA0: {
                    const OnpuRecord rest{std::u16string(1, RestCodeOf(o.Len[0])), u"", u"", u"", o.Dot};
                    text += TokenText(rest);
                    break;
                }
                default:
                    if (v >= 0xA1 && v <= 0xAC) {
                        SetPitch(o, octave, v - 0xA1);
                        text += TokenText(o);
                    }
                    break;
            }
        }
    }
    return out;
}

}  // namespace fonel
