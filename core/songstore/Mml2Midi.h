#pragma once
// The chord preview's MML dialect to a Standard MIDI File. One line per part:
//   <letter> C<channel> @<program+1> t<tempo> v<volume> o<octave> tokens...
// tokens: [<>]* [a-g] [+] <length> [.]   or   r <length> [.]
#include <string>
#include <vector>

#include "songstore/MidiFile.h"

namespace fonel {

struct MmlPart {
    char letter = 'A';
    int channel = 1;     // as written (1-based)
    int program = 0;     // General MIDI program 0..127
    double tempo = 120;  // quarter notes per minute; every part keeps its own
    int velocity = 127;
    int notes = 0;
};

struct MmlConversion {
    MidiSong song;
    std::vector<MmlPart> parts;
};

// Parts land on MIDI channels in order, never on the drum channel (10).
int PartMidiChannel(int partIndex);
// Converts the score text; an empty score gives a song without parts.
MmlConversion MmlToMidi(std::string_view mml);

}  // namespace fonel
