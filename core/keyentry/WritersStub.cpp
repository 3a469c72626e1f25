/*
 * Gives the writer entry points Type-A to Type-R, other than N and P, bodies that ignore the note
 * text and return a value-initialized KeyTextResult.
 */
#include "keyentry/WritersAtoR.h"

namespace fonel {

// The note text parameter is left unnamed because no body reads it, so every call returns the same
// result whatever text it is given.
KeyTextResult MakeKeyTextTypeA(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeB(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeC(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeD(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeE(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeF(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeG(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeH(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeI(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeJ(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeK(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeL(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeM(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeO(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeQ(std::u16string_view) { return {}; }
KeyTextResult MakeKeyTextTypeR(std::u16string_view) { return {}; }

}  // namespace fonel
