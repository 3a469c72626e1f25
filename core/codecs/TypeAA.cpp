#include "codecs/TypeAA.h"

#include "melody/NoteReader.h"

namespace fonel {

using codec::PutPair;
using codec::SetPair;

namespace {

// Length values by length code and dot; 6 and 8 are not used.
int LengthValue(char16_t code, bool dot) {
    if (code > u'E') code = static_cast<char16_t>(code - 5);
    switch (code) {
        case u'A': return dot ? -1 : 0;
        case u'B': return dot ? 1 : 2;
        case u'C': return dot ? 3 : 4;
        case u'D': return dot ? 5 : 7;
        case u'E': return dot ? -1 : 9;
        default: return -1;
    }
}

// 16 x octave + semitone + 1; 0 for a rest or a pitch the table lacks (中ミ#).
int PitchValue(const OnpuRecord& r) {
    const int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    return o < 0 || s < 0 ? 0 : 16 * o + s + 1;
}

const char* const kFirstBlockHead = "D1 06 0F 05 00 01 00 08 00 00 00 00 00 00 00 00 00 00";
const char* const kLaterBlockHead = "D1 06 0F 05 00 01 00 08 00 01 00 00 00 00 00 00 00 00";

}  // namespace

int TypeAATempoClass(double bpm) {
    static const double upper[7] = {76, 88, 101, 111, 120, 131, 146};
    for (int c = 0; c < 7; ++c)
        if (bpm < upper[c]) return c + 1;
    return 8;
}

CableEncoded OnpuToCommTypeAA(std::u16string_view noteText, std::u16string_view title, int slot,
                              double tempo) {
    CableEncoded r;
    Bytes& buf = r.gCommBuf;
    const auto slotByte = static_cast<std::uint8_t>(slot - 1);
    buf = HexBytes(kFirstBlockHead);
    buf[11] = slotByte;
    const Bytes t = codec::TitleBytes(title, 18, true);
    const std::size_t T = t.size();
    SetPair(buf, 16, static_cast<unsigned>(T));
    for (std::uint8_t b : t) PutPair(buf, b);
    buf.resize(26 + 2 * T, 0);
    SetPair(buf, 22 + 2 * T, static_cast<unsigned>(TypeAATempoClass(tempo)));

    std::vector<std::size_t> gCommBlockPos{0};
    const long firstCapacity = 46 - static_cast<long>((T + 1) / 2);
    long inBlock = 0;
    NoteReader rd(noteText);
    bool ended = false;
    while (true) {
        const std::size_t blocks = gCommBlockPos.size();
        const long capacity = blocks == 1 ? firstCapacity : blocks == 2 ? 46 : 47;
        while (inBlock < capacity) {
            rd.gOnpu = OnpuRecord{};
            if (!rd.ReadOnpu()) {
                ended = true;
                break;
            }
            if (r.gCommCount >= kTypeAAMaxNotes) {
                r.limitReached = true;
                ended = true;
                break;
            }
            const OnpuRecord& n = rd.gOnpu;
            const int len = n.Len.empty() ? -1 : LengthValue(n.Len[0], n.Dot == u".");
            if (len < 0) {
                r.gCommBuf.clear();
                r.message = kConvertError;
                return r;
            }
            ++r.gCommCount;
            ++inBlock;
            PutPair(buf, static_cast<unsigned>(PitchValue(n)));
            PutPair(buf, static_cast<unsigned>(len));
        }
        const std::size_t start = gCommBlockPos.back();
        SetPair(buf, start + 12, static_cast<unsigned>((buf.size() - start - 14) / 2));
        SetPair(buf, start + (blocks == 1 ? 24 + 2 * T : 16), static_cast<unsigned>(2 * inBlock));
        if (ended) break;
        // A full block: the next one is opened before the next token is read.
        gCommBlockPos.push_back(buf.size());
        Bytes head = HexBytes(kLaterBlockHead);
        head[11] = slotByte;
        buf.insert(buf.end(), head.begin(), head.end());
        inBlock = 0;
    }
    for (std::size_t i = 0; i < gCommBlockPos.size(); ++i)
        SetPair(buf, gCommBlockPos[i] + 14, static_cast<unsigned>(gCommBlockPos.size() - 1 - i));
    SetPair(buf, 20 + 2 * T, static_cast<unsigned>(r.gCommCount));
    r.ok = true;
    if (r.limitReached) r.message = kLimitLineAA;
    return r;
}

std::u16string CommToOnpuTypeAA(const Bytes& records) {
    std::u16string text;
    text.reserve(records.size() * 2);
    for (std::size_t i = 0; i + 4 <= records.size(); i += 4) {
        const int pitch = codec::PairAt(records, i);
        const int len = codec::PairAt(records, i + 2);
        static const char16_t codes[10] = {u'A', u'B', u'B', u'C', u'C', u'D', 0, u'D', 0, u'E'};
        if (len < 0 || len > 9 || codes[len] == 0) continue;
        const bool dot = len == 1 || len == 3 || len == 5;
        const int oct = pitch >> 4, pos = pitch & 15;
        if (pitch >= 1 && pitch <= 0x2C && pos >= 1 && pos <= 12) {
            const auto& pn = codec::kSemitoneNames[pos - 1];
            codec::AppendToken(text, codes[len], dot, kOctaveMarks[oct], pn.name, pn.sharp);
        } else {
            codec::AppendToken(text, static_cast<char16_t>(codes[len] + 5), dot, {}, {}, false);
        }
    }
    return text;
}

}  // namespace fonel
