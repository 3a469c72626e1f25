#pragma once
// Key-text writers of the later families Type-T .. Type-AC (the frame is in
// LaterFrame.h). Note text in, key cells and diagnostics out.
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

KeyTextResult MakeKeyTextTypeT(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeU(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeV(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeW(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeX(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeY(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeZ(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAA(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAB(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeAC(std::u16string_view noteText);

}  // namespace fonel
