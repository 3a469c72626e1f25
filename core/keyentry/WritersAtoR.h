#pragma once
// Key-text writers of the older families Type-A .. Type-R (except Type-N and
// Type-P). Each reads the note text token by token and returns the key cells.
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

KeyTextResult MakeKeyTextTypeA(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeB(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeC(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeD(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeE(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeF(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeG(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeH(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeI(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeJ(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeK(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeL(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeM(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeO(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeQ(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeR(std::u16string_view noteText);

}  // namespace fonel
