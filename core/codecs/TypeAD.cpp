/*
 * Builds a Type-AD write buffer from up to three note texts, and reads received parts back into
 * note texts. PiecesOf splits each token into pieces, and each piece becomes one four-byte event:
 * octave byte, pitch byte, 0, and a length code. OnpuToCommTypeAD lays down the slot, the title
 * and a block whose last two bytes take part 0's event count. Each part's events follow, with a
 * separator holding the next part's count, and the buffer length goes into the first four bytes
 * last. Decoding reads each event on its own; only the length carries over, and only when a code
 * is unknown.
 */
#include "codecs/TypeAD.h"

#include <algorithm>

namespace fonel {

namespace {

// Length code of an event; -1 for a length outside the table.
int LengthCode(PieceLen l) {
    char16_t c = l.code;
    if (c >= u'F' && c <= u'J') c = static_cast<char16_t>(c - 5);
    // Codes: A 0, dotted B 1, B 2, dotted C 3, C 4, dotted D 5, D 6, E 8. F..J take the codes of
    // A..E. DecodePart reads the same table back.
    switch (c) {
        case u'A': return l.dot ? -1 : 0;
        case u'B': return l.dot ? 1 : 2;
        case u'C': return l.dot ? 3 : 4;
        case u'D': return l.dot ? 5 : 6;
        case u'E': return l.dot ? -1 : 8;
        default: return -1;
    }
}

// Octave and pitch bytes of a note; 1, 1 for a rest or a pitch the table lacks.
std::pair<std::uint8_t, std::uint8_t> PitchBytes(const OnpuRecord& n) {
    // Semitone 11 shares pitch byte 0 with semitone 0 and adds 1 to the octave byte instead. For
    // example, octave 1 semitone 11 gives 7, 0.
    static const std::uint8_t pitch[12] = {0, 1, 3, 4, 6, 7, 8, 10, 11, 13, 14, 0};
    const int o = OctaveIndex(n.Oct), s = Semitone(n.Name, n.Sharp);
    if (o < 0 || s < 0) return {1, 1};
    return {static_cast<std::uint8_t>(4 + 2 * o + (s == 11 ? 1 : 0)), pitch[s]};
}

// Hex digits of value, one a byte, right-aligned in width bytes at "at".
void SetDigits(Bytes& b, std::size_t at, std::size_t width, unsigned long value) {
    // Example: value 0x1A3 with width 4 writes 0, 1, 10, 3. Digits beyond width are not written.
    for (std::size_t k = 0; k < width; ++k)
        b[at + width - 1 - k] = static_cast<std::uint8_t>((value >> (4 * k)) & 15);
}

// Appends the part's events; false when a token was left out at the limit.
bool EncodePart(std::u16string_view text, Bytes& buf, long& events) {
    NoteReader rd(text);
    rd.ClearPrevOnpu();
    std::vector<int> codes;
    while (true) {
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        rd.gOnpu.Oct.clear();
        if (!rd.ReadOnpu()) return true;
        const OnpuRecord& n = rd.gOnpu;
        const Pieces e = PiecesOf(n.Len.size() == 1 ? n.Len[0] : u'\0', n.Dot == u".");
        // A length the handset has no code for (none in note text) is not written.
        if (LengthCode(e.first) < 0 || LengthCode(e.later) < 0) continue;
        const long total = static_cast<long>(e.count) * (rd.gTieCount + 1);
        // The limit is checked before any of the token's events go in, so a token goes in whole or
        // the part ends there.
        if (events + total > kTypeADMaxEvents) return false;
        codes.clear();
        // Only the first piece takes first; every later piece, ties included, takes later.
        for (long k = 0; k < total; ++k) codes.push_back(LengthCode(k == 0 ? e.first : e.later));
        const auto [oct, pitch] = PitchBytes(n);
        for (int c : codes) {
            buf.push_back(oct);
            buf.push_back(pitch);
            buf.push_back(0);
            buf.push_back(static_cast<std::uint8_t>(c));
        }
        events += total;
    }
}

std::u16string DecodePart(ByteView b) {
    std::u16string text;
    text.reserve(b.size() * 2);
    char16_t len = u'D';
    bool dot = false;
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
        // Octave bytes come in pairs, and the odd one marks semitone 11 when the pitch byte is 0.
        // Byte 1 is a rest, and any other byte ends the part.
        int oct = -1;
        switch (b[i]) {
            case 1: break;
            case 4:
            case 5: oct = 0; break;
            case 6:
            case 7: oct = 1; break;
            case 8:
            case 9: oct = 2; break;
            default: return text;
        }
        int semitone = -1;
        if (oct >= 0) {
            // A -1 entry, or a pitch byte of 15 or more, leaves no pitch, and the event becomes a
            // rest of its length.
            static const int semis[15] = {0, 1, -1, 2, 3, -1, 4, 5, 6, -1, 7, 8, -1, 9, 10};
            if (b[i + 1] == 0)
                semitone = (b[i] & 1) ? 11 : 0;
            else if (b[i + 1] < 15)
                semitone = semis[b[i + 1]];
        }
        // An unknown length code keeps the last length, which starts as undotted D.
        switch (b[i + 3]) {
            case 0: len = u'A', dot = false; break;
            case 1: len = u'B', dot = true; break;
            case 2: len = u'B', dot = false; break;
            case 3: len = u'C', dot = true; break;
            case 4: len = u'C', dot = false; break;
            case 5: len = u'D', dot = true; break;
            case 6: len = u'D', dot = false; break;
            case 8: len = u'E', dot = false; break;
            default: break;
        }
        OnpuRecord o;
        if (oct >= 0 && semitone >= 0) SetPitch(o, oct, semitone);
        o.Len = std::u16string(1, o.Name.empty() ? RestCodeOf(len) : len);
        o.Dot = dot ? u"." : u"";
        text += TokenText(o);
    }
    return text;
}

}  // namespace

EncodeResult OnpuToCommTypeAD(std::span<const std::u16string> parts, int slot, std::u16string_view title) {
    EncodeResult r;
    // Bytes 0..3 get the length digits last. Byte 5 holds slot - 1, and bytes 6..7 hold the
    // title's byte count as two hex digits.
    Bytes buf(8, 0);
    buf[5] = static_cast<std::uint8_t>(slot - 1);
    const Bytes t = TitleBytes(title, 255);
    SetDigits(buf, 6, 2, t.size());
    for (std::uint8_t b : t) AppendPair(buf, b);
    const std::size_t count = std::min<std::size_t>(parts.size(), 3);
    const Bytes block = HexBytes("00 03 00 00 00 00 00 00");
    buf.insert(buf.end(), block.begin(), block.end());
    // Points at the block's last two bytes, where part 0's event count goes.
    std::size_t countField = buf.size() - 2;
    buf.insert(buf.end(), {0, 2, 0, 0});
    for (std::size_t s = 0; s < 3; ++s) {
        long events = 0;
        if (s < count && !EncodePart(parts[s], buf, events)) r.truncated = true;
        // A part with no text still gets its count written, as 0.
        SetDigits(buf, countField, 2, static_cast<unsigned long>(events));
        if (s < count) r.count = events;
        if (s < 2) {
            // The separator's bytes counted from 1: byte 2 the number of the
            // part that follows, bytes 5-6 its event count, byte 8 2 or 1.
            Bytes sep = HexBytes("00 01 00 00 00 00 00 02 00 00");
            sep[1] = static_cast<std::uint8_t>(s + 1);
            sep[7] = count == 3 ? 2 : 1;
            // This is separator byte 5 counted from 1, where the following part's count goes.
            countField = buf.size() + 4;
            buf.insert(buf.end(), sep.begin(), sep.end());
        }
    }
    // The length leaves out its own four digits. For example, a 300-byte buffer (0x12C) writes
    // 0x128 as 0, 1, 2, 8.
    SetDigits(buf, 0, 4, buf.size() - 4);
    r.buf = std::move(buf);
    r.ok = true;
    if (r.truncated) r.message = kLimitLine;
    return r;
}

PartsDecoded CommToOnpuTypeAD(const PartViews& parts) {
    PartsDecoded out;
    for (int p = 2; p >= 0; --p) {
        const ByteView b = parts[static_cast<std::size_t>(p)];
        // With two or three bytes DecodePart still gives empty text, since each event needs four.
        if (b.size() < 2) continue;
        out.parts[static_cast<std::size_t>(p)] = DecodePart(b);
    }
    return out;
}

}  // namespace fonel
