/*
 * Shared helpers of the format writers and readers: choosing a length by duration, the text forms
 * of pitches, rests, numbers and lengths, and titles reduced to whole CP932 characters before
 * encoding.
 */
#include "formats/FormatCommon.h"

#include <cmath>

#include "melody/NoteReader.h"
#include "platform/Cp932.h"

namespace fonel {

int NearestLength(char16_t code, bool dotted, const LenChoice* choices, int count) {
    const double want = Sixteenths(code, dotted);
    if (want <= 0) return -1;
    int best = -1;
    double bestDiff = 0;
    for (int i = 0; i < count; ++i) {
        const double d = std::fabs(Sixteenths(choices[i].code, choices[i].dot) - want);
        // Only a difference smaller by more than 1e-9 replaces the best, so an equal distance
        // keeps the earlier choice.
        if (best < 0 || d < bestDiff - 1e-9) {
            best = i;
            bestDiff = d;
        }
    }
    return best;
}

std::u16string PitchText(int pitch) {
    static const char16_t* const names[12] = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                              u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
    if (pitch < 0 || pitch >= 36) return {};
    // There are twelve names per octave, so pitch 14 is octave mark 1 with レ.
    return std::u16string(kOctaveMarks[pitch / 12]) + names[pitch % 12];
}

std::u16string RestText(char16_t noteCode, bool dotted) {
    std::u16string s(1, RestCodeOf(noteCode));
    if (dotted) s += u'.';
    return s;
}

std::u16string DecimalText(long long v) {
    const std::string s = std::to_string(v);
    // to_string yields only ASCII digits and '-', so widening each char keeps them unchanged.
    return std::u16string(s.begin(), s.end());
}

std::u16string LenText(char16_t code, bool dotted) {
    std::u16string s(1, code);
    if (dotted) s += u'.';
    return s;
}

bool IsFormatNoteText(std::u16string_view text) { return IsNoteTextOfGrammar(text, TieRule::Anywhere); }

std::u16string TitleOfWholeChars(std::u16string_view title) {
    std::u16string out(title);
    for (char16_t& c : out)
        if (IsKeptByte(c)) c = u'?';
    return out;
}

Bytes TitleCp932(std::u16string_view title) { return Cp932Encode(TitleOfWholeChars(title)); }

}  // namespace fonel
