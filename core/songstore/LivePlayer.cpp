/*
 * Plays note text in two phases per token. Start sets the tempo and puts the reader after the
 * caret. Each Tick either sounds or silences a token and returns its length, or switches that note
 * off and returns 1 ms. gPlayNoteOn tells which phase comes next.
 */
#include "songstore/LivePlayer.h"

#include <algorithm>

#include "shell/Tempo.h"

namespace fonel {

long LivePlayer::IntervalFor(double seconds, int kt) { return PlayIntervalMs(seconds, kt); }

void LivePlayer::Durations(const OnpuRecord& r, double& note, double& rest) {
    note = rest = 0;
    // A length must be one code; anything else gives zero for both parts.
    if (r.Len.size() != 1) return;
    char16_t c = r.Len[0];
    double d = Sixteenths(c, r.Dot == u".");
    if (IsNoteLenCode(c))
        note = d;
    else if (IsRestCode(c))
        rest = d;
}

bool LivePlayer::Start(std::u16string_view text, int caret, double tenpoUnit, int kt) {
    gTenpoUnit = tenpoUnit;
    gKT = kt;
    if (text.empty()) return false;
    reader.SetText(text);
    reader.gCountRepeats = false;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    while (static_cast<size_t>(caret) < text.size() && text[caret] == u'^') caret += 2;
    // The reader's position is 1-based.
    reader.gTextPos = caret + 1;
    reader.gStaffCurResync = true;
    reader.gPlaying = true;
    interval_ = IntervalFor(gTenpoUnit, gKT);
    return true;
}

void LivePlayer::Stop(MidiOut* out) {
    reader.gPlaying = false;
    if (gPlayNoteOn) {
        if (out) out->ShortMsg(MidiNoteOff(60 + gPlayNoteNo));
        gPlayNoteOn = false;
    }
}

long LivePlayer::Tick(MidiOut* out, int caret) {
    if (!reader.gPlaying) {
        if (gPlayNoteOn) {
            if (out) out->ShortMsg(MidiNoteOff(60 + gPlayNoteNo));
            gPlayNoteOn = false;
        }
        gPlayNoteNo = 0;
        reader.gTextPos = caret + 1;
        return interval_;
    }
    if (gPlayNoteOn) {
        interval_ = 1;
        if (out) out->ShortMsg(MidiNoteOff(60 + gPlayNoteNo));
        gPlayNoteOn = false;
        return interval_;
    }
    // At the end of the text playback wraps to the start; a text with no token at all keeps the
    // old interval.
    if (!reader.ReadOnpu()) {
        reader.gTextPos = 1;
        if (!reader.ReadOnpu()) return interval_;
    }
    const OnpuRecord& o = reader.gOnpu;
    // Middle adds 12 and high adds 24 semitones above MIDI note 60, any other octave 0; an unknown
    // name counts as semitone 0.
    int oct = o.Oct == u"中" ? 12 : o.Oct == u"高" ? 24 : 0;
    int semi = std::max(0, Semitone(o.Name, o.Sharp));
    gPlayNoteNo = oct + semi;
    double note = 0, rest = 0;
    Durations(o, note, rest);
    // Each tie adds one more length: with gTieCount 1 a quarter lasts two quarters.
    note *= reader.gTieCount + 1;
    std::uint32_t msg;
    if (note > 0) {
        if (reader.gCountRepeats) note *= reader.gTokRepeat + 1;
        interval_ = IntervalFor(note * gTenpoUnit, gKT);
        msg = MidiNoteOn(60 + gPlayNoteNo);
    } else if (rest > 0) {
        if (reader.gCountRepeats) rest *= reader.gTokRepeat + 1;
        interval_ = IntervalFor(rest * gTenpoUnit, gKT);
        // A rest also sets gPlayNoteOn, so its next tick takes the 1 ms end phase just like a
        // note.
        msg = MidiNoteOff(60 + gPlayNoteNo);
    } else {
        // A token without a length (a stray tie): nothing sounds, go on.
        interval_ = 1;
        return interval_;
    }
    if (out) out->ShortMsg(msg);
    gPlayNoteOn = true;
    return interval_;
}

}  // namespace fonel
