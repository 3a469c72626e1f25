#pragma once
// Type-AA melody bytes: a title, a tempo class and up to 255 notes sent as a
// chain of blocks, each block a frame that starts D1 06 0F 05.
#include "codecs/TypeAAtoAD.h"

namespace fonel {

// Most notes a song holds: the song's note total is one nibble pair.
inline constexpr long kTypeAAMaxNotes = 255;
inline constexpr std::size_t kTypeAATitleMax = 18;

// Tempo class 1..8 (half-open ranges: 75.5 is class 1, 145.5 class 7).
int TypeAATempoClass(CommTempo t);

// The limit line of a Type-AA write that kept notes of the song:
// "※携帯電話の制限で" + notes + "音までしか書き込めませんでした。".
std::u16string TypeAALimitLine(long notes);

// The note text as Type-AA blocks. count is the number of notes written. A
// token whose length has no value here (a tuplet, "A.", "E.") fails the run
// with "変換エラー！" and no bytes. Ties are not carried: a tied note goes out
// at the length of its first token. Past 255 notes the rest is left out:
// truncated, with the limit line naming the 255 notes kept as message. The title is cut to 18 bytes at
// a character boundary.
EncodeResult OnpuToCommTypeAA(const MelodyIn& in);

// Note records (four bytes each, as the receiver leaves them) back into note
// text. Pitches outside the table are rests; a record whose length has no
// value is left out (dropped); a trailing partial record is ignored.
DecodeResult CommToOnpuTypeAA(ByteView records);

}  // namespace fonel
