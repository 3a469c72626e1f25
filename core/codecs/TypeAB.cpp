#include "codecs/TypeAB.h"

#include <algorithm>

#include "melody/NoteReader.h"

namespace fonel {

using codec::PutPair;
using codec::SetPair;

namespace {

struct CellLen {
    char16_t code;
    bool dot;
};

// The first and the further cells of a token.
struct Cells {
    int count;
    CellLen first, further;
};

Cells CellsOf(char16_t code, bool dot) {
    switch (code) {
        case u'A':
        case u'F':
            if (dot) return {2, {u'A', false}, {u'B', false}};
            break;
        case u'E':
        case u'J':
            return {1, {u'E', false}, {u'E', false}};
        case u'2':
        case u'\\':
            return {1, {u'D', true}, {u'D', true}};
        case u'3':
        case u'5':
        case u'6':
        case u']':
        case u'_':
        case u'`':
            return {1, {u'E', false}, {u'E', false}};
        default:
            break;
    }
    return {1, {code, dot}, {code, dot}};
}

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

// False when tokens were left out at the cell limit.
bool EncodePart(std::u16string_view text, Bytes& buf) {
    NoteReader rd(text);
    rd.ClearPrevOnpu();
    rd.gPrevOnpu.Oct.clear();
    bool havePrevLen = false;
    CellLen prevLen{0, false};
    long cells = 0;
    while (true) {
        rd.gOnpu.Name.clear();
        rd.gOnpu.Sharp.clear();
        if (!rd.ReadOnpu()) break;
        if (cells > 255) return false;
        const OnpuRecord& n = rd.gOnpu;
        const char16_t code = n.Len.empty() ? u'\0' : n.Len[0];
        const Cells c = CellsOf(code, n.Dot == u".");
        const long total = static_cast<long>(c.count) * (rd.gTieCount + 1);
        const int octEvent = OctaveIndex(n.Oct) >= 0 ? 0xB2 + OctaveIndex(n.Oct) : -1;
        const int semitone = Semitone(n.Name, n.Sharp);
        for (long k = 0; k < total; ++k) {
            CellLen l = k == 0 ? c.first : c.further;
            ++cells;
            if (!n.Oct.empty() && n.Oct != rd.gPrevOnpu.Oct && octEvent >= 0)
                PutPair(buf, static_cast<unsigned>(octEvent));
            if (l.code >= u'F' && l.code <= u'J') l.code = static_cast<char16_t>(l.code - 5);
            if (!havePrevLen || l.code != prevLen.code || l.dot != prevLen.dot) {
                const int ev = LengthEvent(l);
                if (ev >= 0) PutPair(buf, static_cast<unsigned>(ev));
            }
            PutPair(buf, n.Name.empty() || semitone < 0 ? 0xA0u : 0xA1u + static_cast<unsigned>(semitone));
            rd.gPrevOnpu.Oct = n.Oct;
            prevLen = l;
            havePrevLen = true;
        }
    }
    return true;
}

}  // namespace

int TypeABTempoCode(double bpm) {
    if (bpm < 101) return 0x98;
    if (bpm < 131) return 0x8A;
    if (bpm < 166) return 0x99;
    return 0x9A;
}

CableEncoded OnpuToCommTypeAB(std::span<const std::u16string> parts, std::u16string_view title,
                              int slot, double tempo) {
    CableEncoded r;
    Bytes& buf = r.gCommBuf;
    buf.assign(14, 0);
    buf[5] = static_cast<std::uint8_t>(slot);
    const Bytes fixed1 = HexBytes("00 02 00 01 00 00");
    std::copy(fixed1.begin(), fixed1.end(), buf.begin() + 6);
    const Bytes t = codec::TitleBytes(title, 255, false);
    SetPair(buf, 12, static_cast<unsigned>(t.size()));
    for (std::uint8_t b : t) PutPair(buf, b);
    const Bytes fixed2 = HexBytes("00 02 00 00 00 02 00 00 00 00");
    buf.insert(buf.end(), fixed2.begin(), fixed2.end());
    PutPair(buf, static_cast<unsigned>(TypeABTempoCode(tempo)));
    PutPair(buf, 0xB9);
    const std::size_t count = std::min<std::size_t>(parts.size(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < count && !EncodePart(parts[i], buf)) r.limitReached = true;
        PutPair(buf, static_cast<unsigned>(0xF0 + i));
    }
    // The length field has four hex digits.
    if (buf.size() - 2 > 0xFFFF) {
        buf.clear();
        r.message = kConvertError;
        return r;
    }
    const std::size_t len = buf.size() - 2;
    for (int d = 0; d < 4; ++d) buf[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>((len >> (12 - 4 * d)) & 15);
    r.gCommCount = static_cast<long>(buf.size());
    r.ok = true;
    if (r.limitReached) r.message = kLimitLine;
    return r;
}

PartsDecoded CommToOnpuTypeAB(const CommRecord& rec) {
    PartsDecoded out;
    for (int p = 2; p >= 0; --p) {
        const Bytes& b = rec.gCommPartBuf[static_cast<std::size_t>(p)];
        const std::size_t n = std::min<std::size_t>(
            b.size(), static_cast<std::size_t>(std::max<long>(rec.gCommPartLen[static_cast<std::size_t>(p)], 0)));
        if (n < 2) continue;
        std::u16string& text = out.parts[static_cast<std::size_t>(p)];
        int oct = 1;
        char16_t len = u'D';
        bool dot = false;
        for (std::size_t i = 0; i + 2 <= n; i += 2) {
            const int v = codec::PairAt(b, i);
            switch (v) {
                case 0x00: len = u'A', dot = false; break;
                case 0x10: len = u'B', dot = false; break;
                case 0x14: len = u'B', dot = true; break;
                case 0x20: len = u'C', dot = false; break;
                case 0x24: len = u'C', dot = true; break;
                case 0x30: len = u'D', dot = false; break;
                case 0x34: len = u'D', dot = true; break;
                case 0x40: len = u'E', dot = false; break;
                case 0xB2: case 0xB3: case 0xB4: oct = v - 0xB2; break;
                case 0xA0: codec::AppendToken(text, static_cast<char16_t>(len + 5), dot, {}, {}, false); break;
                default:
                    if (v >= 0xA1 && v <= 0xAC) {
                        const auto& pn = codec::kSemitoneNames[v - 0xA1];
                        codec::AppendToken(text, len, dot, kOctaveMarks[oct], pn.name, pn.sharp);
                    }
                    break;
            }
        }
    }
    return out;
}

}  // namespace fonel
