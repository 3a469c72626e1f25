#pragma once
// Key-text writers of the later families Type-AD .. Type-AM. Each reads the
// note text token by token and returns the key cells with its diagnostics.
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

KeyTextResult MakeKeyTextTypeAD(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAE(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAF(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAG(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAH(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAI(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAJ(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAK(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAL(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAM(std::u16string_view noteText);

}  // namespace fonel
