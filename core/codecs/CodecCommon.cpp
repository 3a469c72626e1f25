/*
 * Shared codec helpers: tempo conversion in ten-thousandths of a bpm, note lengths in ticks and
 * sixteenths, values packed as two nibble bytes, CP932 titles cut to a byte limit, pitch and token
 * text of note records, and the copy of an encoder result into a CommRecord.
 */
#include "codecs/CodecCommon.h"

#include <cmath>

#include "codecs/CommRecord.h"
#include "formats/FormatCommon.h"
#include "platform/Cp932.h"

namespace fonel {

CommTempo CommTempo::FromSetting(int tempo, int noteData) {
    // tempo * noteData / 40 bpm = tempo * noteData * 250 ten-thousandths.
    return CommTempo{std::int64_t{tempo} * noteData * 250};
}

CommTempo CommTempo::FromBpm(double bpm) {
    // NaN, infinity and values beyond what int64 holds all give the default CommTempo rather than
    // an undefined conversion.
    if (!std::isfinite(bpm)) return CommTempo{};
    const double u = std::nearbyint(bpm * 10000.0);
    if (u > 9.0e18 || u < -9.0e18) return CommTempo{};
    return CommTempo{static_cast<std::int64_t>(u)};
}

// Counts the bounds the tempo reaches; with ascending bounds the count is the index of its class.
int TempoClass(CommTempo t, std::initializer_list<int> lowerBounds) {
    int c = 0;
    for (int b : lowerBounds)
        if (t >= CommTempo::Whole(b)) ++c;
    return c;
}

int LengthTicks(char16_t code, bool dotted) {
    int v = 0;
    switch (IsRestCode(code) ? NoteCodeOfRest(code) : code) {
        case u'A': v = 96; break;
        case u'B': v = 48; break;
        case u'C': v = 24; break;
        case u'D': v = 12; break;
        case u'E': v = 6; break;
        case u'2': v = 16; break;
        case u'3': v = 8; break;
        case u'5': v = 8; break;
        case u'6': v = 4; break;
        default: return 0;
    }
    // A dot adds half: dotted 'B' gives 48 * 3 / 2 = 72 ticks.
    return dotted ? v * 3 / 2 : v;
}

std::optional<int> LengthInSixteenths(const OnpuRecord& r, int ties) {
    if (r.Len.size() != 1 || ties < 0) return std::nullopt;
    // Each tie adds one more length of the same note, so one tie doubles the ticks.
    const long ticks = static_cast<long>(LengthTicks(r.Len[0], r.Dot == u".")) * (ties + 1L);
    // Lengths that are not a whole number of sixteenths, and unknown codes (0 ticks), give no
    // value.
    if (ticks <= 0 || ticks % kTicksPerSixteenth != 0) return std::nullopt;
    return static_cast<int>(ticks / kTicksPerSixteenth);
}

// Writes the value's two low nibbles as two bytes, high first: 0x8A becomes 08 0A; bits above the
// low byte are dropped. The buffer grows when too short.
void PutPair(Bytes& b, std::size_t pos, int value) {
    if (b.size() < pos + 2) b.resize(pos + 2);
    b[pos] = static_cast<std::uint8_t>((value >> 4) & 15);
    b[pos + 1] = static_cast<std::uint8_t>(value & 15);
}

int GetPair(ByteView b, std::size_t pos) {
    // -1 when the second byte lies outside the view, or pos + 1 wraps around.
    if (pos + 1 >= b.size() || pos + 1 < pos) return -1;
    return b[pos] * 16 + b[pos + 1];
}

Bytes TitleBytes(std::u16string_view title, std::size_t maxBytes) {
    Bytes b = TitleCp932(title);
    if (b.size() <= maxBytes) return b;
    // Walk the characters so a double-byte one is never split.
    std::size_t end = 0;
    for (std::size_t i = 0; i < b.size();) {
        const std::uint8_t c = b[i];
        // 0x81 to 0x9F and 0xE0 to 0xFC start a CP932 double-byte character; with maxBytes 3 and
        // two such characters, only the first two bytes are kept.
        const std::size_t w = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + w > maxBytes) break;
        i += w;
        end = i;
    }
    b.resize(end);
    return b;
}

void SetPitch(OnpuRecord& r, int octave, int semitone) {
    // Semitone 0 to 11 maps to a note-name index plus a sharp: semitone 1 is name 0 with '#'.
    static const int name[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    static const bool sharp[12] = {false, true,  false, true,  false, false,
                                   true,  false, true,  false, true,  false};
    r.Oct = kOctaveMarks[octave];
    r.Name = kNoteNames[name[semitone]];
    r.Sharp = sharp[semitone] ? u"#" : u"";
}

std::u16string TokenText(const OnpuRecord& r) {
    std::u16string s;
    s.reserve(r.Len.size() + r.Dot.size() + r.Oct.size() + r.Name.size() + r.Sharp.size() + 1);
    s += r.Len;
    s += r.Dot;
    s += r.Oct;
    s += r.Name;
    s += r.Sharp;
    s += u' ';
    return s;
}

bool IsStrictNoteText(std::u16string_view text, std::string* why) {
    return IsNoteTextOfGrammar(text, TieRule::AfterNote, why);
}

MelodyIn MelodyOf(std::u16string_view noteText, const CommRecord& rec) {
    return MelodyIn{noteText, CommTempo::FromBpm(rec.gCommTempo), rec.gCommSlot, rec.gMusicName};
}

void StoreEncoded(const EncodeResult& r, CommRecord& rec) {
    // A failed result clears buffers and count but leaves the tempo as it was.
    if (!r.ok) {
        rec.gCommBuf.clear();
        rec.gCommBufS.clear();
        rec.gCommCount = 0;
        return;
    }
    rec.gCommBuf = r.buf;
    rec.gCommBufS = r.bufS;
    rec.gCommCount = r.count;
    // A zero tempo in the result keeps the record's tempo.
    if (r.tempo.units != 0) rec.gCommTempo = r.tempo.Bpm();
}

}  // namespace fonel
