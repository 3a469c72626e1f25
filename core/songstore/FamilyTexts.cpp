/*
 * Builds, once at its first call, the one shared maker whose three functions keep only the text of
 * MakeKeyText, MakeKeyMacro and MakeKeyMacro2.
 */
#include "keyentry/KeyMacro.h"
#include "keyentry/MakeKeyText.h"
#include "songstore/SongStore.h"

namespace fonel {

const FamilyTextMaker& DefaultFamilyTextMaker() {
    static const FamilyTextMaker maker{
        [](int typeIndex, std::u16string_view noteText) { return MakeKeyText(typeIndex, noteText).text; },
        [](int typeIndex, std::u16string_view keyText) { return MakeKeyMacro(typeIndex, keyText).text; },
        [](int typeIndex, std::u16string_view keyText) { return MakeKeyMacro2(typeIndex, keyText).text; },
    };
    return maker;
}

}  // namespace fonel
