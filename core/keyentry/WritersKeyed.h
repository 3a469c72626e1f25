#pragma once
// What the writers of Type-S and Type-AD .. Type-AM add to the later frame:
// the token split that starts from the rest of the same length, and the key
// of the cell before (for the cursor cell "→" before a repeated key).
#include <span>
#include <string>

#include "keyentry/LaterFrame.h"

namespace fonel {

class KeyedWriter : public LaterWriter {
protected:
    using LaterWriter::LaterWriter;

    // gNextLen := the rest of the same length ("J" after a tuplet), then the
    // family's row for gOnpu.Len & gOnpu.Dot.
    void SplitToken(std::span<const LaterFit> rows) {
        PresetNextLen();
        ApplyFit(rows);
    }
    void AfterEvent() override { prevKey = currentKey; }
    // Appends the cursor cell when the key repeats the key of the cell before.
    void CursorIfRepeated() {
        if (currentKey == prevKey) AddArrow();
    }
    // Octave index 0..2 (低 中 高) of the current note, -1 when none.
    int Octave() const { return OctaveIndex(rd.gOnpu.Oct); }
    bool Sharp() const { return !rd.gOnpu.Sharp.empty(); }
    void UnknownCode() { Error(u"no key for length code " + rd.gOnpu.Len + rd.gOnpu.Dot); }
    void UnknownPitch() { Error(u"no key for pitch " + rd.gOnpu.Oct + rd.gOnpu.Name + rd.gOnpu.Sharp); }
    void UnknownLength() { Error(u"no length key for " + rd.gOnpu.Len + rd.gOnpu.Dot); }

    std::u16string currentKey, prevKey;
};

}  // namespace fonel
