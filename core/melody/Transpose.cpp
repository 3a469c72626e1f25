/*
 * Transposes note text in place. Each token is read with NoteReader, its name and sharp are looked
 * up among twelve names and stepped with a carry between octaves, and the octave, name and sharp
 * are written back. Because a sharp can appear or vanish, the reader's position is corrected and
 * it is rebound to the text before the next read.
 */
#include "melody/Transpose.h"

#include "melody/NoteReader.h"

namespace fonel {

namespace {
const char16_t* const kNames12[12] = {u"ド",  u"ド#", u"レ",  u"レ#", u"ミ",  u"フ",
                                      u"フ#", u"ソ",  u"ソ#", u"ラ",  u"ラ#", u"シ"};
bool IsNameChar(char16_t c) {
    for (auto* n : kNoteNames)
        if (c == n[0]) return true;
    return false;
}
}  // namespace

void IchouOnpuText(std::u16string& text, int step) {
    NoteReader rd(text);
    rd.gCountRepeats = false;
    rd.gTextPos = 1;
    rd.ClearPrevOnpu();
    while (rd.ReadOnpu()) {
        const std::u16string& len = rd.gOnpu.Len;
        if (len.empty()) continue;
        const char16_t c = len[0];
        if (!((c >= u'A' && c <= u'E') || (c >= u'0' && c <= u'9'))) continue;
        int n = -1;
        const std::u16string name = rd.gOnpu.Name + rd.gOnpu.Sharp;
        for (int i = 0; i < 12; ++i)
            if (name == kNames12[i]) n = i;
        const int o0 = OctaveIndex(rd.gOnpu.Oct);
        if (n < 0 || o0 < 0) continue;  // not a pitch: leave the token as it is
        int o = o0;
        // 中シ +1 carries to 高ド. At 低ド -1 or 高シ +1 no octave is left, so n stays as it was.
        if (n + step >= 0 && n + step <= 11) {
            n += step;
        } else if (n + step < 0) {
            if (o > 0) {
                n = 11;
                --o;
            }
        } else if (o < 2) {
            n = 0;
            ++o;
        }
        const std::u16string newName(1, kNames12[n][0]);
        // The second character of a table entry is either '#' or the terminating 0.
        const std::u16string newSharp = kNames12[n][1] ? u"#" : u"";
        const std::u16string rewrite = std::u16string(kOctaveMarks[o]) + newName + newSharp;

        // The name of the token just read is the last name before the next token.
        int p = rd.gTextPos;  // 1-based
        // gTextPos already points at the next token, so scanning back over blanks and tie marks
        // finds this token's name, with the octave mark just before it.
        if (p > static_cast<int>(text.size())) p = static_cast<int>(text.size());
        while (p >= 2 && !IsNameChar(text[static_cast<size_t>(p - 1)])) --p;
        if (p < 2) continue;
        const bool hadSharp = static_cast<size_t>(p) < text.size() && text[static_cast<size_t>(p)] == u'#';
        if (hadSharp) {
            text.replace(static_cast<size_t>(p - 2), 3, rewrite);
            if (newSharp.empty()) rd.gTextPos -= 1;
        } else {
            text.replace(static_cast<size_t>(p - 2), 2, rewrite);
            if (!newSharp.empty()) rd.gTextPos += 1;
        }
        // replace can reallocate the string, so the reader's view is rebound to it.
        rd.SetText(text);
    }
}

}  // namespace fonel
