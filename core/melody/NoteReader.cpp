/*
 * Reads note text one blank-closed token at a time into NoteReader's public fields, and also
 * classifies length and rest codes, turns octave marks and names into indices, pitches and
 * durations, and checks a whole text against the grammar. ReadOnpu keeps its place in gTextPos, so
 * a caller calls it in a loop until it returns false. Each call fills gOnpu and the tie and repeat
 * counts for the token it consumed.
 */
#include "melody/NoteReader.h"

#include <string>

namespace fonel {

// The order of both tables gives the index that OctaveIndex and NoteNameIndex return, and
// Semitone's base table follows the name order.
const char16_t* const kOctaveMarks[3] = {u"低", u"中", u"高"};
const char16_t* const kNoteNames[7] = {u"ド", u"レ", u"ミ", u"フ", u"ソ", u"ラ", u"シ"};

void NoteReader::ClearPrevOnpu() { gPrevOnpu = OnpuRecord{u"", u"中", u"", u"", u""}; }

// These are the codes that carry no octave or name: the rests F..J and the whole range 0x5C..0x60.
// That range also holds 0x5E, the tie '^', so a tie token reads no pitch either.
static bool NoPitch(char16_t c) { return (c >= u'F' && c <= u'J') || (c >= 0x5C && c <= 0x60); }

bool NoteReader::ReadOnpu() {
    gTieCount = 0;
    for (int k = 0; k <= 4; ++k) {
        char16_t c = Ch(gTextPos + k);
        gOnpuChars[k] = c ? std::u16string(1, c) : std::u16string();
    }
    if (gTextPos < 1 || static_cast<size_t>(gTextPos) > txt_.size()) return false;

    gOnpuCharIdx = 0;
    gOnpu.Len = gOnpuChars[0];
    gOnpuCharIdx = 1;
    if (gOnpuChars[1] == u".") {
        gOnpu.Dot = u".";
        gOnpuCharIdx = 2;
    } else {
        gOnpu.Dot = u"";
    }
    // For a rest or a tie, Oct, Name and Sharp are not touched and keep the values of the last
    // note read.
    if (!NoPitch(gOnpu.Len[0])) {
        gOnpu.Oct = gOnpuChars[gOnpuCharIdx++];
        gOnpu.Name = gOnpuChars[gOnpuCharIdx++];
        if (gOnpuCharIdx <= 4 && gOnpuChars[gOnpuCharIdx] == u"#") {
            gOnpu.Sharp = u"#";
            ++gOnpuCharIdx;
        } else {
            gOnpu.Sharp = u"";
        }
    }
    // The character at gTextPos + gOnpuCharIdx is the closing blank, so +1 is the first character
    // of the next token, and each "^ " that follows is two characters. For "C中ド ^ " at position 1,
    // Ch(5) is '^', giving one tie, and gTextPos ends at 7, past the text.
    while (Ch(gTextPos + gOnpuCharIdx + 1) == u'^') {
        ++gTieCount;
        gOnpuCharIdx += 2;
    }
    if (gPlaying && gCountRepeats) {
        gTokRepeat = 0;
        // L spans the token, its blank and any ties. For "E中ド E中ド E中ド ", L is 4, both later copies
        // match, gTokRepeat becomes 2, and all three tokens are consumed. The size check keeps a
        // first group cut off by the end of the text from counting.
        const int L = gOnpuCharIdx + 1;
        auto group = [this, L](int pos1) -> std::u16string_view {
            if (pos1 < 1 || static_cast<size_t>(pos1) > txt_.size()) return {};
            return txt_.substr(static_cast<size_t>(pos1 - 1), static_cast<size_t>(L));
        };
        std::u16string_view first = group(gTextPos);
        while (first.size() == static_cast<size_t>(L) && group(gTextPos + gOnpuCharIdx + 1) == first) {
            ++gTokRepeat;
            gOnpuCharIdx += L;
        }
    }
    if (gPlaying && onPlayPosition) onPlayPosition(*this);
    gTextPos += gOnpuCharIdx + 1;
    return true;
}

bool IsOnpuKeyChar(char16_t ch) {
    return ch == u'^' || (ch >= u'A' && ch <= u'O') || (ch >= u'2' && ch <= u'6') ||
           (ch >= 0x5C && ch <= 0x60);
}

bool IsOctaveChar(char16_t ch) { return ch == u'低' || ch == u'中' || ch == u'高'; }

bool IsRestCode(char16_t c) {
    return (c >= u'F' && c <= u'J') || c == 0x5C || c == 0x5D || c == 0x5F || c == 0x60;
}

bool IsNoteLenCode(char16_t c) {
    return (c >= u'A' && c <= u'E') || c == u'2' || c == u'3' || c == u'5' || c == u'6';
}

char16_t RestCodeOf(char16_t c) {
    // 'A'..'E' map onto 'F'..'J', and '2', '3', '5', '6' map onto 0x5C, 0x5D, 0x5F, 0x60. '4' is
    // no length code, since it would land on 0x5E, the tie.
    if (c >= u'A' && c <= u'E') return static_cast<char16_t>(c + 5);
    if (c == u'2' || c == u'3' || c == u'5' || c == u'6') return static_cast<char16_t>(c + 42);
    return c;
}

char16_t NoteCodeOfRest(char16_t c) {
    if (c >= u'F' && c <= u'J') return static_cast<char16_t>(c - 5);
    if (c == 0x5C || c == 0x5D || c == 0x5F || c == 0x60) return static_cast<char16_t>(c - 42);
    return c;
}

double Sixteenths(char16_t code, bool dotted) {
    double v = 0;
    // A rest code is turned back into its note code first, so 'H' gives 4, and a dotted 'C' gives
    // 4 x 1.5 = 6.
    switch (IsRestCode(code) ? NoteCodeOfRest(code) : code) {
        case u'A': v = 16; break;
        case u'B': v = 8; break;
        case u'C': v = 4; break;
        case u'D': v = 2; break;
        case u'E': v = 1; break;
        case u'2': v = 8.0 / 3; break;
        case u'3': v = 4.0 / 3; break;
        case u'5': v = 8.0 / 6; break;
        case u'6': v = 4.0 / 6; break;
        default: v = 0;
    }
    return dotted ? v * 1.5 : v;
}

int OctaveIndex(std::u16string_view oct) {
    for (int i = 0; i < 3; ++i)
        if (oct == kOctaveMarks[i]) return i;
    return -1;
}

int NoteNameIndex(std::u16string_view name) {
    for (int i = 0; i < 7; ++i)
        if (name == kNoteNames[i]) return i;
    return -1;
}

int Semitone(std::u16string_view name, std::u16string_view sharp) {
    static const int base[7] = {0, 2, 4, 5, 7, 9, 11};
    const int i = NoteNameIndex(name);
    if (i < 0) return -1;
    if (sharp.empty()) return base[i];
    // Index 2 (ミ) and index 6 (シ) take no sharp.
    if (sharp == u"#" && i != 2 && i != 6) return base[i] + 1;
    return -1;
}

int PitchNumber(const OnpuRecord& r) {
    int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    // For 中ソ the octave is 1 and the semitone 7, giving pitch 19; 低ド gives 0 and 高シ gives 35.
    return o < 0 || s < 0 ? -1 : o * 12 + s;
}

bool IsNoteTextOfGrammar(std::u16string_view text, TieRule ties, std::string* why) {
    auto fail = [why](std::size_t tok, const char* what) {
        if (why) *why = "token " + std::to_string(tok) + ": " + what;
        return false;
    };
    // afterNote is reset only by a rest, so under AfterNote a tie may follow another tie.
    bool afterNote = false;
    std::size_t tok = 0, i = 0;
    while (i < text.size()) {
        ++tok;
        const std::size_t end = text.find(u' ', i);
        // The last token needs its blank too, so text not ending in one fails, while empty text
        // passes.
        if (end == std::u16string_view::npos) return fail(tok, "not closed by a blank");
        const std::u16string_view t = text.substr(i, end - i);
        i = end + 1;
        if (t.empty()) return fail(tok, "empty token");
        const char16_t code = t[0];
        if (t == u"^") {
            if (ties == TieRule::Refused) return fail(tok, "tie");
            if (ties == TieRule::AfterNote && !afterNote) return fail(tok, "tie without a note before it");
            continue;
        }
        std::size_t k = 1;
        if (k < t.size() && t[k] == u'.') ++k;
        if (IsRestCode(code)) {
            if (k != t.size()) return fail(tok, "rest with a pitch");
            afterNote = false;
            continue;
        }
        if (!IsNoteLenCode(code)) return fail(tok, "unknown length code");
        if (k + 2 > t.size() || OctaveIndex(t.substr(k, 1)) < 0) return fail(tok, "no octave");
        const std::u16string_view name = t.substr(k + 1, 1);
        if (NoteNameIndex(name) < 0) return fail(tok, "no note name");
        k += 2;
        const std::u16string_view sharp = t.substr(k);
        if (!sharp.empty() && sharp != u"#") return fail(tok, "characters after the note");
        if (Semitone(name, sharp) < 0) return fail(tok, "sharp on a name without one");
        afterNote = true;
    }
    return true;
}

}  // namespace fonel
