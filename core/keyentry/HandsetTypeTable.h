#pragma once
// The view and handset family table: index 0 note text, 1 staff, 2..40 the
// families Type-A .. Type-Z, Type-AA .. Type-AM. The same index selects the
// writer, the parser and the status-bar limits.
#include <array>
#include <string>
#include <string_view>

namespace fonel {

struct HandsetType {
    const char16_t* comboText;   // family name, one U+0020, models in brackets
    const char16_t* statusText;  // limits shown in the first status panel
};

inline constexpr int kHandsetTypeCount = 41;
inline constexpr int kFirstFamilyIndex = 2;
inline constexpr int kLastFamilyIndex = 40;

extern const std::array<HandsetType, kHandsetTypeCount> HandsetTypeTable;

inline bool IsFamilyIndex(int typeIndex) {
    return typeIndex >= kFirstFamilyIndex && typeIndex <= kLastFamilyIndex;
}

// The short name of a family row ("Type-A"): the combo text before its first
// blank. Empty for the two view rows and for indexes outside the table.
std::u16string HandsetTypeName(int typeIndex);

// Index of a family by its short name, -1 when none.
int HandsetTypeIndexOf(std::u16string_view shortName);

}  // namespace fonel
