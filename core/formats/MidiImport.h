#pragma once
// midi_import: a Standard MIDI File (format 0 or 1) turned into an MLD file
// that ParseMld reads. Up to four parts come from the channels that have
// notes (the drum channel 10 aside), in the order of their first note; each
// part sounds one note at a time. All parts move together by whole octaves
// into 中 and 高 (MidiOctaveShift). The file is outside data: every read
// stays inside its chunk.
#include <string>
#include <vector>

#include "formats/FormatCommon.h"

namespace fonel {

inline constexpr int kMidiLowest = 60;      // 低ド
inline constexpr int kMidiHighest = 95;     // 高シ
inline constexpr int kMidiDrumChannel = 9;  // channel 10, counted from 0

inline constexpr char16_t kMidiNotSmf[] = u"MIDIファイルではありません。";
inline constexpr char16_t kMidiFormat2[] = u"フォーマット2のMIDIファイルは読み込めません。";
inline constexpr char16_t kMidiSmpte[] = u"SMPTEタイムコードのMIDIファイルは読み込めません。";
inline constexpr char16_t kMidiBroken[] = u"MIDIファイルが途中で切れているか、壊れています。";
inline constexpr char16_t kMidiNoNotes[] = u"MIDIファイルに読み込める音符がありません。";

struct MidiImportResult {
    bool ok = false;
    Bytes mld;               // the MLD file; empty when !ok
    int parts = 0;           // parts written
    int octaveShift = 0;     // whole octaves the melody was moved (up when positive)
    std::u16string message;  // why nothing was made, for a message box
};

// The MLD title is the first track name (empty when there is none, so the
// reader keeps the name it was given); the tempo is the first tempo event
// (120 without one).
MidiImportResult MidiImport(const Bytes& smf);

// A MIDI note number folded by octaves into 60 .. 95, as an MLD pitch code
// (15 = 低ド .. 50 = 高シ). The program sounds 低ド as note 60.
int MidiPitchCode(int midiNote);

// The whole octaves to move a melody by so that most of its notes fall in
// 中 and 高 (notes 72 .. 95), which every handset family plays; among equal
// counts the one that folds fewest notes, then the smallest move.
int MidiOctaveShift(const std::vector<int>& midiNotes);

}  // namespace fonel
