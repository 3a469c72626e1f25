#pragma once
// Key-text writer of Type-S: at most 60 entries, no low octave.
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

KeyTextResult MakeKeyTextTypeS(std::u16string_view noteText);

}  // namespace fonel
