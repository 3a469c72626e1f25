/*
 * Builds the note keyboard tables and rewrites them per scheme. Fill lays out the twelve pitch
 * entries with default keys, labels and note numbers, plus one 11-slot length table per scheme.
 * SetScheme then replaces only the twelve key codes. The lookups and captions read the live
 * tables, so every caption follows a scheme change without a refill.
 */
#include "melody/KeyTables.h"

namespace fonel {

const char16_t* const kKeySchemeCaptions[3] = {
    u"1 2 3 4 5 6 7 Q W R T Y",
    u"A S D F G H J W E T Y U",
    u"C D E F G A B #C #D #F #G #A",
};
const char16_t* const kKeySchemeLabels[3] = {
    u"・・・着信音入力手順とピアノの鍵盤を意識",
    u"・・・ピアノの鍵盤をもろ意識",
    u"・・・ドレミの英語表記を意識",
};
const char16_t* const kKeySchemeFrameCaption = u"ド レ ミ ファ ソ ラ シ #ド #レ #ファ #ソ #ラ";

namespace {
const char16_t* const kNames[12] = {u"ド", u"レ",  u"ミ",  u"フ",  u"ソ",  u"ラ",
                                    u"シ", u"ド#", u"レ#", u"フ#", u"ソ#", u"ラ#"};
const int kSemitones[12] = {0, 2, 4, 5, 7, 9, 11, 1, 3, 6, 8, 10};
const char16_t* const kLabels[12] = {u"１", u"２", u"３", u"４", u"５", u"６",
                                     u"７", u"１", u"２", u"４", u"５", u"６"};
const char16_t* const kOctPrefix[3] = {u"c", u"", u"s"};
}  // namespace

void NoteKeyboard::Fill() {
    const char16_t* defaults = u"1234567QWRTY";
    for (int i = 0; i < 12; ++i) {
        KeyTableEntry& e = gKeyTable[i];
        e.OnpuName = kNames[i];
        e.KeyCode = defaults[i];
        e.ShiftMask = {2, 0, 1};
        e.KeyLabel = kLabels[i];
        // Note numbers per octave slot: ド# (semitone 1) gets 1, 13 and 25.
        for (int o = 0; o < 3; ++o) e.OnpuNo[o] = o * 12 + kSemitones[i];
    }
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i <= 10; ++i) {
            // Slot 5 stays empty and the other ten slots get the codes A..J in order (i 6 → k 5 →
            // F); scheme 0 uses those letters as keys, schemes 1 and 2 the digits 0..9.
            if (i == 5) {
                gLenKeyTable[s][i] = {};
                continue;
            }
            int k = i < 5 ? i : i - 1;
            std::u16string code(1, static_cast<char16_t>(u'A' + k));
            gLenKeyTable[s][i].LenCode = code;
            gLenKeyTable[s][i].Key = s == 0 ? code : std::u16string(1, static_cast<char16_t>(u'0' + k));
        }
    }
    gOctaveName = {u"低", u"中", u"高"};
    gCurLenCode = u"D";
}

void NoteKeyboard::SetScheme(int scheme) {
    if (scheme < 0 || scheme > 2) return;
    gKeyScheme = scheme;
    int entry = 0;
    // Blanks and '#' are skipped, so scheme 2's caption yields C D E F G A B C D F G A: the five
    // sharps reuse the natural letters, and FindByKeyCode, which returns the first match, finds
    // the natural entry for them.
    for (const char16_t* p = kKeySchemeCaptions[scheme]; *p && entry < 12; ++p) {
        if (*p == u'#' || *p == u' ') continue;
        gKeyTable[entry++].KeyCode = *p;
    }
}

int NoteKeyboard::FindByKeyCode(int keyCode) const {
    for (int i = 0; i < 12; ++i)
        if (gKeyTable[i].KeyCode == keyCode) return i;
    return -1;
}

int NoteKeyboard::FindByName(std::u16string_view name) const {
    for (int i = 0; i < 12; ++i)
        if (gKeyTable[i].OnpuName == name) return i;
    return -1;
}

std::u16string NoteKeyboard::NaturalPanelCaption(int p, int o) const {
    return gKeyTable[p].OnpuName + u" " + kOctPrefix[o] +
           std::u16string(1, static_cast<char16_t>(gKeyTable[p].KeyCode));
}

std::u16string NoteKeyboard::SharpPanelCaption(int p, int o) const {
    return kOctPrefix[o] + std::u16string(1, static_cast<char16_t>(gKeyTable[7 + p].KeyCode));
}

std::u16string NoteKeyboard::LenButtonCaption(int i) const {
    return i >= 0 && i <= 10 ? gLenKeyTable[gKeyScheme][i].Key : std::u16string();
}

std::u16string NoteKeyboard::TieCaption() const { return u"⌒ ﾀｲ ｽﾗｰ " + TieTag(); }

// In schemes 1 and 2 the digit 0 is a length key, so the tie tag there is Z.
std::u16string NoteKeyboard::TieTag() const { return gKeyScheme == 0 ? u"0" : u"Z"; }

}  // namespace fonel
