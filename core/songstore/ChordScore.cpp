#include "songstore/ChordScore.h"

#include "melody/NoteReader.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {
namespace {

// MML note value of a length code; 0 when the code has none.
int MmlValue(char16_t code) {
    switch (code) {
        case u'A': return 1;
        case u'B': return 2;
        case u'C': return 4;
        case u'D': return 8;
        case u'E': return 16;
        case u'2': return 6;
        case u'3': return 12;
        case u'5': return 12;
        case u'6': return 24;
        default: return 0;
    }
}

const char* PitchLetter(std::u16string_view name) {
    static const char* letters[7] = {"c", "d", "e", "f", "g", "a", "b"};
    const int i = NoteNameIndex(name);
    return i < 0 ? nullptr : letters[i];
}

// A length in sixteenths written as one MML value with an optional dot.
bool LengthText(double sixteenths, std::string& out) {
    static const struct {
        double len;
        const char* text;
    } table[] = {
        {1, "16"}, {1.5, "16."}, {2, "8"},   {3, "8."}, {4, "4"},
        {6, "4."}, {8, "2"},     {12, "2."}, {16, "1"}, {24, "1."},
    };
    for (const auto& t : table)
        if (sixteenths == t.len) {
            out = t.text;
            return true;
        }
    return false;
}

std::string OctaveChange(std::u16string_view from, std::u16string_view to) {
    int a = OctaveIndex(from), b = OctaveIndex(to);
    if (a < 0) a = 1;
    if (b < 0 || a == b) return {};
    return std::string(static_cast<size_t>(b > a ? b - a : a - b), b > a ? '>' : '<');
}

}  // namespace

std::string MakeChordPartLine(const ChordPart& part) {
    std::string line;
    line += static_cast<char>('A' + part.index);
    line += " C" + std::to_string(part.index + 1);
    line += " @" + std::to_string(part.timbre + 1);
    // The stored tempo goes in as stored: a fast song (tempo 240 counted in
    // dotted wholes is stored as 1440) plays at its own speed. A song without
    // a readable tempo gets the default rather than an empty "t": 120 is what
    // a MIDI file plays without a tempo of its own, so the score says what
    // is heard. Outside what the converter reads as a tempo, the default too.
    const bool readable = part.tempo >= kMinChordTempo && part.tempo <= kMaxChordTempo;
    line += " t" + ToUtf8(TempoText(readable ? part.tempo : kDefaultChordTempo));
    line += " v127 o5";

    NoteReader r(part.noteText);
    r.gTextPos = 1;
    r.gOnpu.Len = u"?";
    r.ClearPrevOnpu();
    r.gPrevOnpu.Oct = u"中";
    r.gOnpu.Oct = u"中";
    int lastValue = 4;
    int merge = 0;
    size_t prevTokenLen = 0;  // previous note token without its octave change
    double mergedSixteenths = 0;
    while (r.ReadOnpu()) {
        char16_t code = r.gOnpu.Len.empty() ? u'?' : r.gOnpu.Len[0];
        if (code == u'5') code = u'3';
        bool dotted = r.gOnpu.Dot == u".";
        if ((code >= u'A' && code <= u'E') || (code >= u'0' && code <= u'9')) {
            const char* letter = PitchLetter(r.gOnpu.Name);
            int value = MmlValue(code);
            if (value)
                lastValue = value;
            else
                value = lastValue;
            double sixteenths = 16.0 / value * (dotted ? 1.5 : 1);
            std::string lenText = std::to_string(value) + (dotted ? "." : "");
            bool merged = false;
            if (letter && part.countRepeats && r.gOnpu.Name == r.gPrevOnpu.Name) {
                // The handset plays repeated presses of one key as one longer
                // note: replace the previous token by one of the summed length.
                std::string total;
                if (LengthText(mergedSixteenths + sixteenths, total)) {
                    ++merge;
                    line.resize(line.size() - prevTokenLen);
                    mergedSixteenths += sixteenths;
                    lenText = total;
                    merged = true;
                }
            }
            if (!merged) {
                merge = 0;
                mergedSixteenths = sixteenths;
            }
            std::string token;
            if (letter) {
                token = letter;
                if (r.gOnpu.Sharp == u"#") token += "+";
            } else {
                token = "r";  // a note without a pitch name is heard as silence
            }
            token += lenText;
            std::string change = letter ? OctaveChange(r.gPrevOnpu.Oct, r.gOnpu.Oct) : "";
            line += " " + change + token;
            prevTokenLen = token.size();
            if (letter) {
                r.gPrevOnpu.Name = r.gOnpu.Name;
                r.SavePrevOnpu();
            }
        } else {
            int value = MmlValue(NoteCodeOfRest(code));
            if (value)
                lastValue = value;
            else
                value = lastValue;
            line += " r" + std::to_string(value) + (dotted ? "." : "");
            r.gPrevOnpu.Name = u"";
            merge = 0;
        }
    }
    return line;
}

std::string MakeChordMml(const std::vector<ChordPart>& parts) {
    std::string out;
    for (const ChordPart& p : parts) out += MakeChordPartLine(p) + "\r\n";
    return out;
}

}  // namespace fonel
