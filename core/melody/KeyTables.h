#pragma once
// The note keyboard: PC keys to the twelve pitches, length keys and the tie
// key, in three key-assignment schemes.
#include <array>
#include <string>

namespace fonel {

struct KeyTableEntry {
    int KeyCode = 0;                        // character code of an upper-case letter or digit
    std::array<int, 3> ShiftMask{2, 0, 1};  // modifier state choosing 低, 中, 高 (2 Ctrl, 1 Shift)
    std::u16string OnpuName;                // "ド" .. "ラ#"
    std::u16string KeyLabel;                // handset key label (one slot serves every reader)
    std::array<int, 3> OnpuNo{};            // octave x 12 + semitone; MIDI note = 60 + OnpuNo
};

struct LenKeyEntry {
    std::u16string Key;      // PC key character, also the toolbar caption
    std::u16string LenCode;  // length code it produces
};

extern const char16_t* const kKeySchemeCaptions[3];
extern const char16_t* const kKeySchemeLabels[3];
extern const char16_t* const kKeySchemeFrameCaption;

class NoteKeyboard {
public:
    NoteKeyboard() { Fill(); }

    // The table fill of the main window's load.
    void Fill();
    // optKey_Click: rewrites the twelve key codes from the scheme's caption.
    void SetScheme(int scheme);

    // Index 0..11 of the first entry with this key code, or -1.
    int FindByKeyCode(int keyCode) const;
    // Index 0..11 of the entry with this note name ("ド#" etc.), or -1.
    int FindByName(std::u16string_view name) const;

    // Captions of the on-screen controls in the current scheme.
    std::u16string NaturalPanelCaption(int p, int octave) const;  // "ド c1"
    std::u16string SharpPanelCaption(int p, int octave) const;    // "cQ"
    std::u16string LenButtonCaption(int i) const;                 // i = 0..10
    std::u16string TieCaption() const;                            // "⌒ ﾀｲ ｽﾗｰ 0"
    std::u16string TieTag() const;                                // "0" or "Z"

    std::array<KeyTableEntry, 12> gKeyTable;
    LenKeyEntry gLenKeyTable[3][11];
    std::array<std::u16string, 3> gOctaveName{u"低", u"中", u"高"};
    int gKeyScheme = 0;
    std::u16string gCurLenCode = u"D";
};

}  // namespace fonel
