#pragma once
// The melody line of the "きゃらメール" mail type: "]]", a tempo digit, then
// three digits (length, name, octave) for each note or rest.
#include <optional>
#include <string>
#include <string_view>

namespace fonel {

// The line for note text at tempoBpm quarter notes a minute, or nothing when
// a token has no digits (a tuplet); failedToken, when given, then receives
// that token's 0-based index. Ties are not carried.
std::optional<std::u16string> EncodeCharaMail(std::u16string_view noteText, double tempoBpm,
                                              int* failedToken = nullptr);

struct CmlDecoded {
    std::u16string noteText;
    std::optional<int> tempo;  // absent when the first character is no tempo digit
};
// partText starts at the tempo digit (the "]]" already cut off).
CmlDecoded DecodeCharaMail(std::u16string_view partText);

// The tempo digit written for a tempo, and the tempo it reads back as.
int CmlTempoDigit(double tempoBpm);
int CmlTempoOfDigit(int digit);

}  // namespace fonel
