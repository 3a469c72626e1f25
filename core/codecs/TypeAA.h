#pragma once
// Type-AA melody bytes: a title, a tempo class and up to 255 notes sent as a
// chain of blocks, each block a frame that starts D1 06 0F 05.
#include <string>
#include <string_view>

#include "codecs/TypeAAtoAD.h"

namespace fonel {

// Most notes a song holds: the song's note total is one nibble pair.
inline constexpr long kTypeAAMaxNotes = 255;

// Tempo class 1..8 of a tempo in beats per minute (ranges half-open at
// their upper ends, so 75.5 is class 1 and 145.5 class 7).
int TypeAATempoClass(double bpm);

// The note text as Type-AA blocks for slot 1..20. gCommCount is the number of
// notes written. A token whose length the handset has no value for (a tuplet,
// "A.", "E.") fails with "変換エラー！" and no bytes. Ties are not sent: a tied
// note goes out at the length of its first token. Past 255 notes the rest of
// the text is left out with the limit line.
CableEncoded OnpuToCommTypeAA(std::u16string_view noteText, std::u16string_view title, int slot,
                              double tempo);

// Note records (four bytes each) back into note text. Pitches outside the
// table are rests; a record whose length has no value is left out; a trailing
// partial record is ignored.
std::u16string CommToOnpuTypeAA(const Bytes& records);

}  // namespace fonel
