#include "formats/MidiImport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "formats/Mld.h"
#include "platform/Cp932.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

constexpr int kMldQuarter = 48;
// Longer songs are cut here: the MLD carries a gap as a filler every 255
// ticks and a long note as several notes, so an unbounded time from outside
// data would make an unbounded file. A thousand bars of 4/4 is no ringtone.
constexpr long long kMaxMldTicks = 192LL * 1000;
// Source times saturate here so that adding deltas never overflows.
constexpr std::uint64_t kMaxSourceTicks = std::uint64_t{1} << 40;

struct Cursor {
    const Bytes& b;
    std::size_t pos, end;

    bool Byte(std::uint8_t& v) {
        if (pos >= end) return false;
        v = b[pos++];
        return true;
    }
    // A variable-length number: at most four bytes, inside the chunk.
    bool Vlq(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t c = 0;
            if (!Byte(c)) return false;
            v = (v << 7) | (c & 0x7Fu);
            if (!(c & 0x80)) return true;
        }
        return false;
    }
    bool Skip(std::uint64_t n) {
        if (n > end - pos) return false;
        pos += static_cast<std::size_t>(n);
        return true;
    }
};

std::uint32_t Be32(const Bytes& b, std::size_t p) {
    return (std::uint32_t{b[p]} << 24) | (std::uint32_t{b[p + 1]} << 16) | (std::uint32_t{b[p + 2]} << 8) |
           b[p + 3];
}
unsigned Be16(const Bytes& b, std::size_t p) { return (unsigned{b[p]} << 8) | b[p + 1]; }

bool Tag(const Bytes& b, std::size_t p, const char* tag) {
    return b[p] == tag[0] && b[p + 1] == tag[1] && b[p + 2] == tag[2] && b[p + 3] == tag[3];
}

struct RawNote {
    int channel;
    std::uint64_t start, end;
    int pitch;
};

// An event that counts by its place in time: earlier time first, then the
// earlier track, then the earlier event in it.
struct Stamp {
    std::uint64_t time;
    int track;
    std::size_t seq;
    bool operator<(const Stamp& o) const {
        return std::tie(time, track, seq) < std::tie(o.time, o.track, o.seq);
    }
};

struct Collected {
    std::vector<RawNote> notes;
    std::array<std::vector<std::pair<Stamp, int>>, 16> programs;
    std::optional<std::pair<Stamp, std::uint32_t>> tempo;  // microseconds a quarter
    std::optional<Bytes> title;
};

bool ReadTrack(const Bytes& b, std::size_t begin, std::size_t end, int track, Collected& c) {
    Cursor r{b, begin, end};
    std::uint64_t time = 0;
    std::uint8_t running = 0;
    std::size_t seq = 0;
    // Notes still sounding, per channel and key, oldest first; made as keys
    // are used, so a file of many empty tracks stays cheap.
    std::unordered_map<int, std::deque<std::size_t>> open;
    while (r.pos < r.end) {
        std::uint32_t delta = 0;
        if (!r.Vlq(delta)) return false;
        time = std::min<std::uint64_t>(time + delta, kMaxSourceTicks);
        ++seq;
        std::uint8_t s = 0;
        if (!r.Byte(s)) return false;
        if (s == 0xFF) {
            // Running status is left as it was: many files go on with data
            // bytes after a meta event, and lenient readers take them.
            std::uint8_t type = 0;
            std::uint32_t len = 0;
            if (!r.Byte(type) || !r.Vlq(len) || len > r.end - r.pos) return false;
            const std::size_t at = r.pos;
            if (type == 0x2F) break;  // end of track
            if (type == 0x51 && len >= 3) {
                const std::uint32_t us =
                    (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
                const Stamp st{time, track, seq};
                if (us > 0 && (!c.tempo || st < c.tempo->first)) c.tempo = {st, us};
            } else if (type == 0x03 && !c.title) {
                c.title = Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                                b.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            r.Skip(len);
            continue;
        }
        if (s == 0xF0 || s == 0xF7) {
            running = 0;
            std::uint32_t len = 0;
            if (!r.Vlq(len) || !r.Skip(len)) return false;
            continue;
        }
        std::uint8_t status = 0, d1 = 0, d2 = 0;
        if (s < 0x80) {
            if (!running) return false;
            status = running;
            d1 = s;
        } else if (s < 0xF0) {
            status = running = s;
            if (!r.Byte(d1)) return false;
        } else {
            return false;  // a system message has no place in a file
        }
        const int kind = status & 0xF0, ch = status & 0x0F;
        if (kind != 0xC0 && kind != 0xD0 && !r.Byte(d2)) return false;
        if (d1 >= 0x80 || d2 >= 0x80) return false;
        if (kind == 0x90 && d2 > 0) {
            open[ch * 128 + d1].push_back(c.notes.size());
            c.notes.push_back({ch, time, time, d1});
        } else if (kind == 0x80 || kind == 0x90) {
            auto q = open.find(ch * 128 + d1);
            if (q != open.end() && !q->second.empty()) {
                c.notes[q->second.front()].end = time;
                q->second.pop_front();
            }
        } else if (kind == 0xC0) {
            c.programs[static_cast<std::size_t>(ch)].push_back({Stamp{time, track, seq}, d1});
        }
    }
    // A note never released sounds to the end of its track.
    for (const auto& [key, q] : open)
        for (std::size_t i : q) c.notes[i].end = time;
    return true;
}

std::uint64_t Scale(std::uint64_t t, unsigned division) {
    return (t / division) * kMldQuarter + ((t % division) * kMldQuarter + division / 2) / division;
}

// A track name as a title: CP932, cut at a control character, blanks trimmed.
std::u16string TitleText(const Bytes& raw) {
    const std::u16string all = Cp932Decode(raw);
    std::u16string t;
    for (char16_t ch : all) {
        if (ch < 0x20 || ch == 0x7F) break;
        t += ch;
    }
    return TrimBlanks(t);
}

int ProgramOf(const std::vector<std::pair<Stamp, int>>& changes, std::uint64_t firstNote) {
    if (changes.empty()) return 0;
    const std::pair<Stamp, int>* best = nullptr;
    const std::pair<Stamp, int>* earliest = &changes.front();
    for (const auto& p : changes) {
        if (p.first < earliest->first) earliest = &p;
        if (p.first.time <= firstNote && (!best || best->first < p.first)) best = &p;
    }
    return (best ? best : earliest)->second;
}

MidiImportResult Fail(const char16_t* message) {
    MidiImportResult r;
    r.message = message;
    return r;
}

}  // namespace

int MidiPitchCode(int midiNote) {
    while (midiNote < kMidiLowest) midiNote += 12;
    while (midiNote > kMidiHighest) midiNote -= 12;
    return midiNote - kMidiLowest + 15;
}

int MidiOctaveShift(const std::vector<int>& midiNotes) {
    // Notes that land in 中 and 高 for each shift; every note has a place
    // for some shift between -10 and +10 octaves.
    constexpr int kMin = -10, kMax = 10;
    std::array<int, kMax - kMin + 1> upper{}, inside{};
    for (int m : midiNotes) {
        for (int k = kMin; k <= kMax; ++k) {
            const int moved = m + 12 * k;
            const auto at = static_cast<std::size_t>(k - kMin);
            if (moved >= kMidiLowest + 12 && moved <= kMidiHighest) ++upper[at];
            if (moved >= kMidiLowest && moved <= kMidiHighest) ++inside[at];
        }
    }
    // Most notes in 中 and 高, then fewest folded back from outside 低..高,
    // then the smallest move, then up rather than down.
    int best = 0;
    auto key = [&](int k) {
        const auto at = static_cast<std::size_t>(k - kMin);
        return std::make_tuple(upper[at], inside[at], -std::abs(k), k);
    };
    for (int k = kMin; k <= kMax; ++k)
        if (key(k) > key(best)) best = k;
    return best;
}

MidiImportResult MidiImport(const Bytes& smf) {
    if (smf.size() < 8 || !Tag(smf, 0, "MThd")) return Fail(kMidiNotSmf);
    const std::uint32_t headLen = Be32(smf, 4);
    if (headLen < 6) return Fail(kMidiNotSmf);
    if (headLen > smf.size() - 8) return Fail(kMidiBroken);
    const unsigned format = Be16(smf, 8);
    const unsigned division = Be16(smf, 12);
    if (format == 2) return Fail(kMidiFormat2);
    if (format > 2) return Fail(kMidiNotSmf);
    if (division & 0x8000) return Fail(kMidiSmpte);
    if (division == 0) return Fail(kMidiBroken);

    // Chunks are read up to the number of tracks the header declares, so
    // padding after the last track is no error; a header that declares none
    // has its chunks read to the end.
    unsigned declared = Be16(smf, 10);
    if (format == 0 && declared > 1) declared = 1;
    Collected c;
    int track = 0;
    for (std::size_t pos = 8 + headLen;
         pos < smf.size() && (declared == 0 || static_cast<unsigned>(track) < declared);) {
        if (smf.size() - pos < 8) return Fail(kMidiBroken);
        const std::uint32_t len = Be32(smf, pos + 4);
        const std::size_t body = pos + 8;
        if (len > smf.size() - body) return Fail(kMidiBroken);
        // Chunks of other kinds are passed over by their length.
        if (Tag(smf, pos, "MTrk") && !ReadTrack(smf, body, body + len, track++, c)) return Fail(kMidiBroken);
        pos = body + len;
    }

    // Channels with notes, the drums aside, in the order of their first note.
    std::array<std::optional<std::uint64_t>, 16> first{};
    for (const RawNote& n : c.notes) {
        if (n.channel == kMidiDrumChannel) continue;
        auto& f = first[static_cast<std::size_t>(n.channel)];
        if (!f || n.start < *f) f = n.start;
    }
    std::vector<int> channels;
    for (int ch = 0; ch < 16; ++ch)
        if (first[static_cast<std::size_t>(ch)]) channels.push_back(ch);
    std::stable_sort(channels.begin(), channels.end(), [&](int a, int b) {
        return *first[static_cast<std::size_t>(a)] < *first[static_cast<std::size_t>(b)];
    });
    if (channels.size() > static_cast<std::size_t>(kMldMaxParts)) channels.resize(kMldMaxParts);

    MldSong song;
    song.title = c.title ? TitleText(*c.title) : std::u16string();
    song.tempo = c.tempo ? 60000000.0 / c.tempo->second : 120.0;
    struct Scaled {
        long long start, end;
        int midi;
    };
    std::vector<std::vector<Scaled>> partNotes;
    std::vector<int> partChannels;
    for (int ch : channels) {
        std::vector<Scaled> notes;
        for (const RawNote& n : c.notes) {
            if (n.channel != ch) continue;
            const auto s = static_cast<long long>(Scale(n.start, division));
            if (s >= kMaxMldTicks) continue;
            const auto e = std::min(static_cast<long long>(Scale(n.end, division)), kMaxMldTicks);
            notes.push_back({s, e, n.pitch});
        }
        // One note at a time: the highest of those starting together, each
        // sounding at most until the next begins.
        std::stable_sort(notes.begin(), notes.end(), [](const Scaled& a, const Scaled& b) {
            return a.start != b.start ? a.start < b.start : a.midi > b.midi;
        });
        notes.erase(std::unique(notes.begin(), notes.end(),
                                [](const Scaled& a, const Scaled& b) { return a.start == b.start; }),
                    notes.end());
        if (notes.empty()) continue;
        partNotes.push_back(std::move(notes));
        partChannels.push_back(ch);
    }
    if (partNotes.empty()) return Fail(kMidiNoNotes);

    std::vector<int> pitches;
    for (const auto& notes : partNotes)
        for (const Scaled& n : notes) pitches.push_back(n.midi);
    const int shift = MidiOctaveShift(pitches);

    for (std::size_t p = 0; p < partNotes.size(); ++p) {
        const auto& notes = partNotes[p];
        const int ch = partChannels[p];
        MldPart part;
        part.program =
            ProgramOf(c.programs[static_cast<std::size_t>(ch)], *first[static_cast<std::size_t>(ch)]);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            long long end = notes[i].end;
            if (i + 1 < notes.size()) end = std::min(end, notes[i + 1].start);
            const long long ticks = std::max(1LL, end - notes[i].start);
            part.notes.push_back(
                {notes[i].start, static_cast<int>(ticks), MidiPitchCode(notes[i].midi + 12 * shift)});
        }
        song.parts.push_back(std::move(part));
    }

    FormatBytes built = BuildMld(song, true);
    if (!built.ok) return Fail(kMidiBroken);
    MidiImportResult r;
    r.ok = true;
    r.mld = std::move(built.bytes);
    r.parts = static_cast<int>(song.parts.size());
    r.octaveShift = shift;
    return r;
}

}  // namespace fonel
