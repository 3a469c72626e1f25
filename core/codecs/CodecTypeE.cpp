/*
 * Converts note text to and from Type-E bytes, each value held as a nibble pair. The encoder reads
 * tokens with NoteReader and maps pitch and length through the value functions below. The decoder
 * reverses both maps record by record. DecodeTypeE reads the tempo and count pairs and hands the
 * records to CommToOnpuTypeE, which never reads past the bytes given.
 */
#include "codecs/CodecTypeE.h"

namespace fonel {

namespace {

// High nibble: octaves that run from ド# up to the next ド; 低ド alone is 0x03.
int PitchValueE(const OnpuRecord& r) {
    const int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    if (o < 0 || s < 0) return 0;
    // ド sits at the top of the octave below, so 中ド is 0x0F and 高ド is 0x1F. 中ミ (o 1, s 4) is 16 + 3
    // + 4 = 0x17.
    if (s == 0) return o == 0 ? 0x03 : 16 * (o - 1) + 0x0F;
    return 16 * o + 3 + s;
}

bool PitchOfValueE(int v, int& octave, int& semitone) {
    if (v == 0x03) {
        octave = 0, semitone = 0;
        return true;
    }
    if (v == 0x0F || v == 0x1F) {
        octave = v == 0x0F ? 1 : 2, semitone = 0;
        return true;
    }
    const int hi = v >> 4, lo = v & 15;
    // Any other value must have a low nibble of 4 .. 14 (ド# .. シ) in octave 0 .. 2. Both 0, which
    // the encoder writes for no pitch, and -1, from a pair past the end, fail and leave the record
    // a rest.
    if (v < 0 || hi > 2 || lo < 4 || lo > 14) return false;
    octave = hi, semitone = lo - 3;
    return true;
}

int LengthValueE(char16_t code) {
    switch (code) {
        case u'A': return 0x02;
        case u'B': return 0x04;
        case u'C': return 0x08;
        case u'D': return 0x10;
        case u'E': return 0x20;
        default: return -1;
    }
}

}  // namespace

EncodeResult OnpuToCommTypeE(const MelodyIn& in) {
    EncodeResult r;
    // Below 130 beats per minute the song goes out at 120, and from 130 on at 144. The tempo pair
    // holds the whole number, so 120 is 0x78.
    r.tempo = CommTempo::Whole(TempoClass(in.tempo, {130}) ? 144 : 120);
    Bytes buf(4, 0);
    PutPair(buf, 0, static_cast<int>(r.tempo.units / 10000));
    NoteReader rd(in.noteText);
    int token = 0;
    for (;;) {
        rd.gOnpu.Oct.clear(), rd.gOnpu.Name.clear(), rd.gOnpu.Sharp.clear();
        if (!rd.ReadOnpu()) break;
        ++token;
        if (r.count + 1 > kTypeENoteLimit) {
            r.truncated = true;
            break;
        }
        char16_t code = rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0];
        // Codes F .. J land on A .. E. Any other code has no value below and fails the run.
        if (code > u'E') code = static_cast<char16_t>(code - 5);
        const int len = LengthValueE(code);
        if (len < 0) {
            r.message = kConvertError;
            r.failedToken = token;
            r.count = 0;
            return r;
        }
        const std::size_t p = buf.size();
        PutPair(buf, p, PitchValueE(rd.gOnpu));
        PutPair(buf, p + 2, len);
        ++r.count;
    }
    // The count pair is written only now, once the loop knows how many records went in, and is at
    // most 110.
    PutPair(buf, 2, static_cast<int>(r.count));
    r.buf = std::move(buf);
    r.ok = true;
    return r;
}

DecodeResult CommToOnpuTypeE(ByteView records, long count) {
    DecodeResult d;
    d.ok = true;
    const long have = static_cast<long>(records.size() / 4);
    const long n = count < 0 ? 0 : (count < have ? count : have);
    d.noteText.reserve(static_cast<std::size_t>(n) * 4);
    for (long k = 0; k < n; ++k) {
        OnpuRecord o;
        int octave = 0, semitone = 0;
        if (PitchOfValueE(GetPair(records, 4 * k), octave, semitone)) SetPitch(o, octave, semitone);
        const int len = GetPair(records, 4 * k + 2);
        char16_t code = 0;
        for (char16_t c = u'A'; c <= u'E'; ++c)
            if (LengthValueE(c) == len) code = c;
        // A length the encoder never writes has no token: the record is left out.
        if (!code) {
            ++d.dropped;
            continue;
        }
        if (o.Name.empty()) code = RestCodeOf(code);
        o.Len = std::u16string(1, code);
        d.noteText += TokenText(o);
        ++d.count;
    }
    return d;
}

DecodeResult DecodeTypeE(ByteView data) {
    const int tempo = GetPair(data, 0), count = GetPair(data, 2);
    if (tempo < 0 || count < 0) {
        DecodeResult d;
        d.message = kConvertError;
        return d;
    }
    DecodeResult d = CommToOnpuTypeE(data.subspan(4), count);
    d.tempo = CommTempo::Whole(tempo);
    return d;
}

}  // namespace fonel
