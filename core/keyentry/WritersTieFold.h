#pragma once
// Key-text writers Type-N and Type-P: a note and the ties after it are folded
// into one longer length where the handset has one, the rest written as rests.
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

KeyTextResult MakeKeyTextTypeN(std::u16string_view noteText);
KeyTextResult MakeKeyTextTypeP(std::u16string_view noteText);

}  // namespace fonel
