/*
 * Reads and writes Standard MIDI Files and plays a loaded song against a millisecond clock.
 * ReadMidiFile reads every byte through a bounded Cursor and keeps only tempo meta events and
 * channel messages. It merges the tracks into one tick-ordered list and stamps each event with its
 * microsecond time. WriteMidiFile splits that list back by track. MidiSequencer keeps the index of
 * the next due event and a 16 x 128 table of sounding notes. Play, Seek and Pump do nothing until
 * Load has been called.
 */
#include "songstore/MidiFile.h"

#include <algorithm>

namespace fonel {
namespace {

// Reads bytes in [pos, end); past end it returns 0 and clears ok instead of reading on, so callers
// check ok after a group of reads.
struct Cursor {
    const Bytes& b;
    size_t pos;
    size_t end;
    bool ok = true;
    std::uint8_t U8() {
        if (pos >= end) {
            ok = false;
            return 0;
        }
        return b[pos++];
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        // Big-endian, as in MIDI files: bytes 00 00 01 E0 give 480.
        for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
        return v;
    }
    std::uint16_t U16() {
        std::uint16_t hi = U8();
        return static_cast<std::uint16_t>((hi << 8) | U8());
    }
    // Seven bits per byte, with the high bit set on every byte but the last; a fifth byte clears
    // ok. 81 00 gives 128.
    std::uint32_t VarLen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t c = U8();
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        ok = false;
        return v;
    }
};

void PutU32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
// Groups are collected low first and emitted high first, with the continuation bit on all but the
// last: 200 is written 81 48.
void PutVarLen(Bytes& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
    while (n) out.push_back(buf[--n]);
}

// Program change (Cx) and channel pressure (Dx) carry one data byte; other channel messages carry
// two.
int DataBytes(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

}  // namespace

// Bounds that keep every time within int64 (2^31 ticks x 2^24 us per
// quarter) and refuse a song no one plays: longer than a week.
constexpr std::int64_t kMaxTick = std::int64_t{1} << 31;
constexpr std::int64_t kMaxSongUs = std::int64_t{7} * 24 * 3600 * 1000000;
constexpr std::int64_t kMaxDelta = 0x0FFFFFFF;

std::optional<MidiSong> ReadMidiFile(const Bytes& bytes) {
    Cursor c{bytes, 0, bytes.size()};
    if (c.U32() != 0x4D546864) return std::nullopt;  // "MThd"
    std::uint32_t hlen = c.U32();
    if (!c.ok || hlen < 6) return std::nullopt;
    MidiSong song;
    song.format = c.U16();
    song.trackCount = c.U16();
    int division = c.U16();
    if (!c.ok || division == 0 || (division & 0x8000)) return std::nullopt;  // SMPTE not used
    song.division = division;
    // Tracks start after the 8-byte header head plus hlen, so extra header bytes are skipped.
    c.pos = 8 + hlen;
    for (int t = 0; t < song.trackCount; ++t) {
        // A file holding fewer tracks than the header claims stops reading there instead of
        // failing.
        if (c.pos + 8 > bytes.size()) break;
        std::uint32_t id = c.U32();
        std::uint32_t len = c.U32();
        // A chunk length reaching past the file is cut at the file end.
        size_t trackEnd = std::min(bytes.size(), c.pos + len);
        if (id != 0x4D54726B) {  // "MTrk"; skip unknown chunks
            c.pos = trackEnd;
            // An unknown chunk does not count toward trackCount.
            --t;
            continue;
        }
        // Each track gets its own cursor bounded by its chunk, so a broken event cannot read into
        // the next chunk.
        Cursor tc{bytes, c.pos, trackEnd};
        std::int64_t tick = 0;
        std::uint8_t running = 0;
        while (tc.ok && tc.pos < trackEnd) {
            tick += tc.VarLen();
            // The tick cap keeps the microsecond sums below within int64.
            if (tick > kMaxTick) return std::nullopt;
            std::uint8_t st = tc.U8();
            if (st == 0xFF) {
                std::uint8_t type = tc.U8();
                std::uint32_t mlen = tc.VarLen();
                // Only Set Tempo (type 51, three bytes of microseconds per quarter) is kept; other
                // meta events are skipped by their length.
                if (type == 0x51 && mlen == 3) {
                    MidiEvent e;
                    e.tick = tick;
                    e.status = 0xFF;
                    e.track = t;
                    e.tempoUs = (static_cast<std::uint32_t>(tc.U8()) << 16);
                    e.tempoUs |= static_cast<std::uint32_t>(tc.U8()) << 8;
                    e.tempoUs |= tc.U8();
                    song.events.push_back(e);
                } else {
                    tc.pos += mlen;
                }
                // End of Track stops the track even if bytes remain.
                if (type == 0x2F) break;
                continue;
            }
            if (st == 0xF0 || st == 0xF7) {
                tc.pos += tc.VarLen();
                continue;
            }
            if (st > 0xF0) return std::nullopt;  // system messages have no place in a track
            MidiEvent e;
            e.tick = tick;
            e.track = t;
            // A status byte sets running status and a data byte reuses it: 90 3C 40 3E 40 gives
            // two note-ons.
            if (st & 0x80) {
                running = st;
                e.status = st;
                e.data1 = tc.U8();
            } else {
                // Data before any status ends this track only; the events already read stay.
                if (!running) break;  // data without a status byte
                e.status = running;
                e.data1 = st;
            }
            if (DataBytes(e.status) == 2) e.data2 = tc.U8();
            // A data byte has the top bit clear; anything else is a broken file.
            if (tc.ok && ((e.data1 | e.data2) & 0x80)) return std::nullopt;
            // An event cut off by the chunk end is dropped.
            if (tc.ok) song.events.push_back(e);
        }
        c.pos = trackEnd;
    }
    // Merge tracks in time order (stable keeps each track's own order) and
    // turn ticks into microseconds through the tempo map.
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    // Until the first Set Tempo, a quarter lasts 500000 us (120 per minute).
    std::uint32_t tempo = 500000;
    std::int64_t lastTick = 0, lastUs = 0;
    for (MidiEvent& e : song.events) {
        // At most 2^31 ticks x 2^24 us fits; the sum is checked per step.
        lastUs += (e.tick - lastTick) * static_cast<std::int64_t>(tempo) / song.division;
        if (lastUs > kMaxSongUs) return std::nullopt;
        lastTick = e.tick;
        e.timeUs = lastUs;
        // A tempo change applies from its own time on, so it is taken after the stamp.
        if (e.status == 0xFF) tempo = e.tempoUs;
    }
    song.lengthUs = lastUs;
    return song;
}

Bytes WriteMidiFile(const MidiSong& song) {
    int tracks = 0;
    // The track count is one past the highest track number, and at least 1, so an empty song still
    // gets a track.
    for (const MidiEvent& e : song.events) tracks = std::max(tracks, e.track + 1);
    tracks = std::max(tracks, 1);
    Bytes out{'M', 'T', 'h', 'd'};
    PutU32(out, 6);
    // Always written as format 1, whatever format was read.
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(tracks));
    PutU16(out, static_cast<std::uint16_t>(song.division));
    for (int t = 0; t < tracks; ++t) {
        std::vector<MidiEvent> evs;
        for (const MidiEvent& e : song.events)
            if (e.track == t) evs.push_back(e);
        std::stable_sort(evs.begin(), evs.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        Bytes body;
        std::int64_t last = 0;
        for (const MidiEvent& e : evs) {
            // A delta holds 28 bits; a longer gap (events a reader skipped
            // may have split it) is bridged by empty text events.
            std::int64_t delta = e.tick - last;
            for (; delta > kMaxDelta; delta -= kMaxDelta) {
                PutVarLen(body, static_cast<std::uint32_t>(kMaxDelta));
                // Each bridge is a full-size delta followed by an empty text meta event.
                body.insert(body.end(), {0xFF, 0x01, 0x00});
            }
            PutVarLen(body, static_cast<std::uint32_t>(delta));
            last = e.tick;
            if (e.status == 0xFF) {
                body.insert(body.end(), {0xFF, 0x51, 0x03});
                body.push_back(static_cast<std::uint8_t>(e.tempoUs >> 16));
                body.push_back(static_cast<std::uint8_t>(e.tempoUs >> 8));
                body.push_back(static_cast<std::uint8_t>(e.tempoUs));
            } else {
                body.push_back(e.status);
                body.push_back(e.data1);
                // Events are written without running status.
                if (DataBytes(e.status) == 2) body.push_back(e.data2);
            }
        }
        // Every track ends with End of Track at delta 0.
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutU32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Loading rewinds and stops; the sounding table is not cleared here.
void MidiSequencer::Load(MidiSong song) {
    song_ = std::move(song);
    loaded_ = true;
    playing_ = false;
    next_ = 0;
    posMs_ = 0;
}

void MidiSequencer::Play(std::int64_t nowMs) {
    if (!loaded_) return;
    // Play at or past the end restarts from the beginning.
    if (posMs_ >= LengthMs()) {
        posMs_ = 0;
        next_ = 0;
    }
    // startMs_ is the clock time of position 0, so the position is now minus startMs_.
    startMs_ = nowMs - posMs_;
    playing_ = true;
}

void MidiSequencer::AllNotesOff(MidiOut* out) {
    for (int ch = 0; ch < 16; ++ch)
        for (int n = 0; n < 128; ++n)
            if (sounding_[ch * 128 + n]) {
                sounding_[ch * 128 + n] = 0;
                // Note-off with velocity 0: the status goes in the low byte and the note in the
                // next byte.
                if (out) out->ShortMsg(static_cast<std::uint32_t>(0x80 | ch) | (n << 8));
            }
}

void MidiSequencer::Stop(std::int64_t nowMs, MidiOut* out) {
    // The position is taken before playing_ is cleared, because PositionMs reads the clock only
    // while playing.
    if (playing_) posMs_ = PositionMs(nowMs);
    playing_ = false;
    AllNotesOff(out);
}

std::int64_t MidiSequencer::PositionMs(std::int64_t nowMs) const {
    if (!playing_) return posMs_;
    return std::clamp<std::int64_t>(nowMs - startMs_, 0, LengthMs());
}

void MidiSequencer::Seek(std::int64_t posMs, std::int64_t nowMs, MidiOut* out) {
    if (!loaded_) return;
    AllNotesOff(out);
    posMs_ = std::clamp<std::int64_t>(posMs, 0, LengthMs());
    // next_ becomes the first event at or after the new position; earlier events are not replayed,
    // so notes held across that point stay silent.
    next_ = std::lower_bound(song_.events.begin(), song_.events.end(), posMs_ * 1000,
                             [](const MidiEvent& e, std::int64_t us) { return e.timeUs < us; }) -
            song_.events.begin();
    if (playing_) startMs_ = nowMs - posMs_;
}

bool MidiSequencer::Pump(std::int64_t nowMs, MidiOut* out) {
    if (!loaded_) return false;
    if (!playing_) return true;
    std::int64_t posUs = (nowMs - startMs_) * 1000;
    while (next_ < song_.events.size() && song_.events[next_].timeUs <= posUs) {
        const MidiEvent& e = song_.events[next_++];
        if (e.status == 0xFF) continue;
        // Events that are not channel messages, or that have a data byte with its top bit set, are
        // skipped.
        if (e.status < 0x80 || e.status >= 0xF0 || ((e.data1 | e.data2) & 0x80)) continue;
        std::uint8_t kind = e.status & 0xF0, ch = e.status & 0x0F;
        // A note-on with velocity 0 counts as a note-off, so it clears the table entry too.
        if (kind == 0x90 && e.data2 > 0) sounding_[ch * 128 + e.data1] = 1;
        if (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) sounding_[ch * 128 + e.data1] = 0;
        if (out) out->ShortMsg(e.ShortMsg());
    }
    if (next_ >= song_.events.size() && posUs >= song_.lengthUs) {
        AllNotesOff(out);
        // Looping restarts the clock at now; a zero-length song stops instead of looping on every
        // pump.
        if (loop && song_.lengthUs > 0) {
            next_ = 0;
            startMs_ = nowMs;
        } else {
            playing_ = false;
            posMs_ = LengthMs();
        }
    }
    return true;
}

}  // namespace fonel
