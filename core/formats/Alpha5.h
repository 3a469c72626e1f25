#pragma once
// The Alpha5 melody beside the PmailDX part: E1 F0, the title, FD F1, a
// tempo byte, then a length byte and a pitch byte a note, ended by 0xFF.
#include <string_view>

#include "formats/FormatCommon.h"

namespace fonel {

// (tempo + 132) / 2, halves to even, clamped to a byte.
int Alpha5TempoByte(double tempo);

// Always ok. A length the format lacks is written as the nearest with a
// warning; ties are not carried.
FormatBytes EncodeAlpha5(std::u16string_view noteText, double tempo, std::u16string_view title);

// The tempo is the byte after the first FD F1; without that pair nothing is read.
FormatMelody DecodeAlpha5Bytes(const Bytes& bytes);
// partText: the Base64 text of the mail part. Nothing decoded gives message
// kBase64DecodeFailed.
FormatMelody DecodeAlpha5(std::u16string_view partText);

}  // namespace fonel
