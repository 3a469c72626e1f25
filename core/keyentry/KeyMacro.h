#pragma once
// Key macros: the key text of a family as a text of PC keystroke letters,
// saved beside the song. Eight families have one (Type-A, D, E, G, J, O, S,
// W) and Type-E a second one; every other family gives the empty text.
// A press count above 20 has no PC key: Type-W types it as presses of at most
// 20 that add up (its handset steps pitch and length one press at a time);
// Type-A, D, E, G and O would take a second group as a new entry, so their
// macro reports that it cannot be made. Type-J, Type-S and the second Type-E
// macro never type a count letter.
#include <string>
#include <string_view>

namespace fonel {

struct KeyMacroResult {
    std::u16string text;        // the macro; empty when there is none or it cannot be made
    bool cannotBeMade = false;  // the key text holds something the macro cannot type
    int cellIndex = -1;         // 0-based cell that stopped it
    std::u16string reason;      // short reason for the log / tests
};

// typeIndex is the family index of the view combo (2 = Type-A ... 40 = Type-AM).
KeyMacroResult MakeKeyMacro(int typeIndex, std::u16string_view keyText);
KeyMacroResult MakeKeyMacro2(int typeIndex, std::u16string_view keyText);

KeyMacroResult MakeKeyMacroTypeA(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeD(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeE(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeG(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeJ(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeO(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeS(std::u16string_view keyText);
KeyMacroResult MakeKeyMacroTypeW(std::u16string_view keyText);
KeyMacroResult MakeKeyMacro2TypeE(std::u16string_view keyText);

}  // namespace fonel
