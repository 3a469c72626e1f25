#pragma once
// Dispatcher from a HandsetTypeTable index to the family's key-text writer.
#include <optional>
#include <string_view>

#include "keyentry/KeyText.h"

namespace fonel {

// The key text of family row typeIndex for noteText. Rows 0, 1 and indexes
// outside 2..40 (or without a writer yet) give an empty result.
KeyTextResult MakeKeyText(int typeIndex, std::u16string_view noteText);

// As MakeKeyText, but nullopt when no writer handles typeIndex.
std::optional<KeyTextResult> RunKeyTextWriter(int typeIndex, std::u16string_view noteText);

// True when a writer handles typeIndex.
bool HasKeyTextWriter(int typeIndex);

}  // namespace fonel
