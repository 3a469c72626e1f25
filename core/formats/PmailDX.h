#pragma once
// The PmailDX melody of the "ＰメールＤＸ" mail: a tempo class byte, then per
// note an optional length byte and a pitch byte, ended by 0xFF.
#include <string_view>

#include "formats/FormatCommon.h"

namespace fonel {

// Class 0..5 of a tempo in beats per minute, and the tempo a class reads back as.
int PmailDXTempoClass(double tempo);
int PmailDXClassTempo(int tempoClass);

// ok false (no 0xFF written) when a token has no length code at all; a length
// the format lacks (a dotted tuplet) is written as the nearest with a warning.
// Ties are not carried.
FormatBytes EncodePmailDX(std::u16string_view noteText, double tempo);

FormatMelody DecodePmailDXBytes(const Bytes& bytes);
// partText: the Base64 text of the mail part. Nothing decoded gives message
// kBase64DecodeFailed.
FormatMelody DecodePmailDX(std::u16string_view partText);

}  // namespace fonel
