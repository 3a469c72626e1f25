/*
 * Converts the chord preview's MML score into a MidiSong with one track and one melodic channel
 * per non-blank line. Each line is read as a part letter, header fields up to the octave, then
 * note and rest tokens that advance a position counted in the part's own quarter notes. The file
 * keeps a single tempo of 120, so each part's tempo is folded into its ticks per quarter. After
 * every part is read, events are stably sorted by tick and given microsecond times, and the song
 * length is taken from the latest event.
 */
#include "songstore/Mml2Midi.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "songstore/ChordScore.h"

namespace fonel {

int PartMidiChannel(int partIndex) {
    // 15 melodic channels: 0..8 and 10..15 (channel index 9 is percussion).
    int k = partIndex % 15;
    // Maps k 0..8 to itself and 9..14 to 10..15, skipping index 9. For example, part 9 goes to
    // index 10, and part 15 wraps back to 0.
    return k < 9 ? k : k + 1;
}

namespace {

constexpr int kDivision = 960;
constexpr std::uint32_t kFileTempoUs = 500000;  // 120 quarters per minute in the file

// Numbers of the score are clamped to this before any conversion to int.
constexpr double kMaxNumber = kMaxChordTempo;
// Ticks stay within what one variable-length delta of the file can hold.
constexpr std::int64_t kMaxTick = 0x0FFFFFFF;

struct LineReader {
    std::string_view s;
    size_t i = 0;
    void Blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    bool Number(double& v) {
        size_t b = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (b == i) return false;
        // Digits and dots are consumed together, and strtod stops at the first invalid character,
        // so "1.2.3" reads as 1.2. The clamp keeps later int casts in range.
        v = std::strtod(std::string(s.substr(b, i - b)).c_str(), nullptr);
        if (!(v >= 0)) v = 0;  // "." alone, or NaN
        v = std::min(v, kMaxNumber);
        return true;
    }
    bool Int(int& v) {
        double d = 0;
        size_t b = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            // Clamping while accumulating keeps a long digit run finite and castable to int. Every
            // digit is still consumed.
            d = std::min(d * 10 + (s[i] - '0'), kMaxNumber);
            ++i;
        }
        if (b == i) return false;
        v = static_cast<int>(d);
        return true;
    }
};

int Semitone(char c) {
    switch (c) {
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 4;
        case 'f': return 5;
        case 'g': return 7;
        case 'a': return 9;
        case 'b': return 11;
        default: return -1;
    }
}

}  // namespace

MmlConversion MmlToMidi(std::string_view mml) {
    MmlConversion out;
    out.song.division = kDivision;
    // The tempo event goes first at tick 0 on track 0, and the stable sort keeps it ahead of other
    // tick-0 events.
    out.song.events.push_back(MidiEvent{0, 0, 0xFF, 0, 0, kFileTempoUs, 0});
    int partIndex = 0;
    size_t pos = 0;
    while (pos < mml.size()) {
        size_t eol = mml.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) eol = mml.size();
        std::string_view line = mml.substr(pos, eol - pos);
        // For "\r\n" this lands on the '\n' and yields an empty line, which the blank check below
        // skips.
        pos = eol + 1;
        LineReader r{line};
        r.Blanks();
        if (r.i >= line.size()) continue;
        MmlPart part;
        // Whatever non-blank character comes first is taken as the part letter.
        part.letter = line[r.i++];
        int octave = 5;
        // Header fields until the first note or rest.
        for (;;) {
            r.Blanks();
            if (r.i >= line.size()) break;
            char c = line[r.i];
            if (c == 'C' || c == '@' || c == 't' || c == 'v' || c == 'o') {
                ++r.i;
                double v = 0;
                bool has = r.Number(v);
                if (c == 'C' && has) part.channel = static_cast<int>(v);
                if (c == '@' && has) part.program = std::clamp(static_cast<int>(v) - 1, 0, 127);
                if (c == 't' && has && v >= kMinChordTempo) part.tempo = v;
                if (c == 'v' && has) part.velocity = std::clamp(static_cast<int>(v), 1, 127);
                if (c == 'o' && has) octave = std::clamp(static_cast<int>(v), -2, 12);
                // Any character other than these five also ends the header, without being
                // consumed.
                if (c == 'o') break;  // the header ends with the octave
                continue;
            }
            break;
        }
        const int track = partIndex + 1;
        const int ch = PartMidiChannel(partIndex);
        // The file runs at one tempo; a part's own tempo scales its ticks.
        const double ticksPerQuarter = kDivision * (60.0 / part.tempo) / (kFileTempoUs / 1e6);
        double quarters = 0;  // position of this part in its own quarter notes
        auto tickAt = [&](double q) { return static_cast<std::int64_t>(std::llround(q * ticksPerQuarter)); };
        out.song.events.push_back(MidiEvent{0, 0, static_cast<std::uint8_t>(0xC0 | ch),
                                            static_cast<std::uint8_t>(part.program), 0, 0, track});
        // The first note defaults to a quarter note, and a token without a length reuses the last
        // one given.
        int lastLen = 4;
        while (true) {
            r.Blanks();
            if (r.i >= line.size()) break;
            char c = line[r.i];
            if (c == '<' || c == '>') {
                octave = std::clamp(octave + (c == '>' ? 1 : -1), -2, 12);
                ++r.i;
                continue;
            }
            bool rest = c == 'r';
            int semi = Semitone(c);
            if (!rest && semi < 0) {  // unknown character: skip it
                ++r.i;
                continue;
            }
            ++r.i;
            if (!rest && r.i < line.size() && (line[r.i] == '+' || line[r.i] == '#')) {
                ++semi;
                ++r.i;
            } else if (!rest && r.i < line.size() && line[r.i] == '-') {
                --semi;
                ++r.i;
            }
            int len = lastLen;
            // A missing length or a length of 0 keeps lastLen.
            if (r.Int(len) && len > 0)
                lastLen = len;
            else
                len = lastLen;
            // For example, "8." gives q = 0.5 * 1.5 = 0.75 quarters.
            double q = 4.0 / len;
            if (r.i < line.size() && line[r.i] == '.') {
                q *= 1.5;
                ++r.i;
            }
            // A part longer than the file can hold ends there.
            if ((quarters + q) * ticksPerQuarter > static_cast<double>(kMaxTick)) break;
            if (!rest) {
                // For example, the default octave 5 with 'a' gives 6 * 12 + 9 = 81.
                int note = std::clamp((octave + 1) * 12 + semi, 0, 127);
                // Both ends are rounded from the cumulative position, so rounding never drifts
                // over a long part.
                std::int64_t on = tickAt(quarters), off = tickAt(quarters + q);
                out.song.events.push_back(MidiEvent{on, 0, static_cast<std::uint8_t>(0x90 | ch),
                                                    static_cast<std::uint8_t>(note),
                                                    static_cast<std::uint8_t>(part.velocity), 0, track});
                out.song.events.push_back(MidiEvent{off, 0, static_cast<std::uint8_t>(0x80 | ch),
                                                    static_cast<std::uint8_t>(note), 0x40, 0, track});
                ++part.notes;
            }
            quarters += q;
        }
        out.parts.push_back(part);
        ++partIndex;
    }
    // Times in microseconds at the file's single tempo.
    std::stable_sort(out.song.events.begin(), out.song.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    for (MidiEvent& e : out.song.events) {
        // For example, tick 960 becomes 960 * 500000 / 960 = 500000 us. Within a part, a note's
        // off was pushed before the next note's on at the same tick, and the stable sort keeps
        // that order.
        e.timeUs = e.tick * static_cast<std::int64_t>(kFileTempoUs) / kDivision;
        out.song.lengthUs = std::max(out.song.lengthUs, e.timeUs);
    }
    // One track per part, plus track 0 for the tempo.
    out.song.trackCount = partIndex + 1;
    return out;
}

}  // namespace fonel
