#pragma once
// The chord preview score: one MML line per selected song.
#include <string>
#include <vector>

namespace fonel {

struct ChordPart {
    int index = 0;              // position among the selected rows: letter and channel
    double tempo = 0;           // quarters per minute; 0: the default tempo
    int timbre = 0;             // General MIDI program 0..127
    std::u16string noteText;    // the song's note text as the editor shows it
    bool countRepeats = false;  // the shown family merges repeated presses
};

constexpr int kMaxChordParts = 26;
constexpr double kDefaultChordTempo = 120;
// The tempi the score's converter plays (quarters per minute).
constexpr double kMinChordTempo = 1;
constexpr double kMaxChordTempo = 1e6;

// "A C1 @1 t120 v127 o5 c4 ..." without the line end.
std::string MakeChordPartLine(const ChordPart& part);
// Every part's line, each ended by CR LF.
std::string MakeChordMml(const std::vector<ChordPart>& parts);

}  // namespace fonel
