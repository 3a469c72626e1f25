/*
 * Turns MML text and a two-characters-per-note code text into note-text tokens. Each reader call
 * parses one token at the reader's 1-based gTextPos into gOnpu and stores the characters it used
 * in gOnpuCharIdx. It then advances gTextPos, and returns false once gTextPos is past the text,
 * which ends the ToNoteText loop. gOnpu is reused between calls, so fields a token leaves unset
 * (the length, and in MML the note name) carry over from the token before.
 */
#include "melody/MmlReader.h"

namespace fonel {

namespace {
const int kNaturalSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
const char16_t* const kNames12[12] = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                      u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};

// Any position outside the text reads as '\0', so lookahead past the end needs no separate check.
char16_t At(std::u16string_view t, int pos1) {
    return pos1 >= 1 && static_cast<size_t>(pos1) <= t.size() ? t[static_cast<size_t>(pos1 - 1)] : u'\0';
}

void FillChars(NoteReader& r, std::u16string_view t, int n) {
    for (int k = 0; k < 6; ++k) {
        const char16_t c = k < n ? At(t, r.gTextPos + k) : u'\0';
        r.gOnpuChars[k] = c ? std::u16string(1, c) : std::u16string();
    }
}

// Pitch number 0..35 to octave, name and sharp (held inside the range).
void SetPitch(OnpuRecord& o, int num) {
    if (num < 0) num = 0;
    if (num > 35) num = 35;
    o.Oct = kOctaveMarks[num / 12];
    o.Name = std::u16string(1, kNames12[num % 12][0]);
    // The table entry's second character decides the sharp: 13 gives octave mark 1, name ド and
    // sharp #; 40 is held at 35 first.
    o.Sharp = kNames12[num % 12][1] ? u"#" : u"";
}

// The length code a note gets: a rest code kept from the token before goes
// back to its note, and with no length at all a note is a quarter.
void NormalizeLen(OnpuRecord& o) {
    if (!o.Len.empty() && IsRestCode(o.Len[0]) && o.Len[0] != u'^')
        o.Len = std::u16string(1, NoteCodeOfRest(o.Len[0]));
    // After the rest mapping, anything but a single code A..E (empty, a tie '^', a tuplet digit)
    // becomes C.
    if (o.Len.size() != 1 || o.Len[0] < u'A' || o.Len[0] > u'E') o.Len = u"C";
}

void MakeRest(OnpuRecord& o) {
    // Only called after NormalizeLen, so Len is one of A..E and the +5 gives the rest codes F..J.
    o.Len = std::u16string(1, static_cast<char16_t>(o.Len[0] + 5));
    o.Oct.clear();
    o.Name.clear();
    o.Sharp.clear();
}

int NaturalIndex(std::u16string_view name) { return NoteNameIndex(name); }
}  // namespace

bool MmlToOnpu(NoteReader& r, std::u16string_view text) {
    FillChars(r, text, 5);
    if (r.gTextPos < 1 || static_cast<size_t>(r.gTextPos) > text.size()) return false;
    OnpuRecord& o = r.gOnpu;
    o.Oct = u"中";
    o.Sharp = u"";
    o.Dot = u"";
    int idx = 0;
    bool flat = false;
    auto ch = [&](int i) { return At(text, r.gTextPos + i); };
    if (ch(idx) == u'+') {
        o.Oct = u"高";
        ++idx;
    }
    if (ch(idx) == u'#') {
        o.Sharp = u"#";
        ++idx;
    }
    // A flat is stored with a sharp mark and acc -1 lowers the pitch, so bD comes out as ド#, and
    // bC falls to the シ below unless clamped at 0.
    if (ch(idx) == u'b') {
        o.Sharp = u"#";
        flat = true;
        ++idx;
    }
    static const std::u16string_view kLetters = u"CDEFGAB";
    const char16_t letter = ch(idx);
    const size_t li = letter ? kLetters.find(letter) : std::u16string_view::npos;
    int natural = -1;
    if (li != std::u16string_view::npos) {
        natural = static_cast<int>(li);
        o.Name = kNoteNames[natural];
    } else if (letter == u'R') {
        o.Name.clear();
    } else {
        natural = NaturalIndex(o.Name);  // the name of the token before stays
        // When that kept name is not a natural name the token is read as a rest.
        if (natural < 0) o.Name.clear();
    }
    ++idx;
    switch (ch(idx)) {
        case u'1':
            // 16 takes two characters; a lone 1 is a whole note (A).
            if (ch(idx + 1) == u'6') {
                o.Len = u"E";
                ++idx;
            } else {
                o.Len = u"A";
            }
            break;
        case u'2': o.Len = u"B"; break;
        case u'4': o.Len = u"C"; break;
        case u'8': o.Len = u"D"; break;
        default: break;
    }
    ++idx;
    NormalizeLen(o);
    if (o.Name.empty()) {
        MakeRest(o);
    } else {
        const int acc = flat ? -1 : (o.Sharp.empty() ? 0 : 1);
        SetPitch(o, OctaveIndex(o.Oct) * 12 + kNaturalSemitone[natural] + acc);
    }
    if (ch(idx) == u'.') {
        o.Dot = u".";
        ++idx;
    }
    // gOnpuCharIdx is the count of characters this token used: 4 for +E16, 5 for +E16.
    r.gOnpuCharIdx = idx;
    r.gTextPos += idx;
    return true;
}

bool CodeCharToOnpu(NoteReader& r, std::u16string_view text) {
    FillChars(r, text, 2);
    if (r.gTextPos < 1 || static_cast<size_t>(r.gTextPos) > text.size()) return false;
    OnpuRecord& o = r.gOnpu;
    o.Oct.clear();
    o.Name.clear();
    o.Sharp.clear();
    o.Dot.clear();
    // The pitch character is its code minus 48; only 9..35 make a note ('<' is 60 - 48 = 12,
    // octave mark 1 and ド), anything else leaves the name empty and gives a rest.
    const int pitch = static_cast<int>(At(text, r.gTextPos)) - 48;
    if (pitch >= 9 && pitch <= 35) SetPitch(o, pitch);
    switch (At(text, r.gTextPos + 1)) {
        case u'a': o.Len = u"E"; break;
        case u'b': o.Len = u"D"; break;
        case u'c':
            o.Len = u"D";
            o.Dot = u".";
            break;
        case u'd': o.Len = u"C"; break;
        case u'f':
            o.Len = u"C";
            o.Dot = u".";
            break;
        case u'h': o.Len = u"B"; break;
        case u'l':
            o.Len = u"B";
            o.Dot = u".";
            break;
        case u'p': o.Len = u"A"; break;
        default: break;
    }
    NormalizeLen(o);
    if (o.Name.empty()) MakeRest(o);
    // Each token is exactly two characters, so an odd-length text ends with a token whose length
    // character reads as '\0' and keeps the length before.
    r.gOnpuCharIdx = 2;
    r.gTextPos += 2;
    return true;
}

namespace {
template <class F>
std::u16string ToNoteText(std::u16string_view text, F read) {
    NoteReader r;
    r.gOnpu = OnpuRecord{};
    r.gTextPos = 1;
    std::u16string out;
    while (read(r, text)) {
        const OnpuRecord& o = r.gOnpu;
        // A rest has empty octave, name and sharp, so it is written as its length code and dot
        // alone.
        out += o.Len + o.Dot + o.Oct + o.Name + o.Sharp + u" ";
    }
    return out;
}
}  // namespace

std::u16string MmlTextToNoteText(std::u16string_view text) { return ToNoteText(text, MmlToOnpu); }
std::u16string CodeTextToNoteText(std::u16string_view text) { return ToNoteText(text, CodeCharToOnpu); }

}  // namespace fonel
