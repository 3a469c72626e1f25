#pragma once
// What the multi-part codecs of Type-AB, Type-AC and Type-AD share with each
// other and with Type-AA: the received parts, one note text per part, and
// the limit lines of the write logs.
#include <array>
#include <string>

#include "codecs/CodecCommon.h"

namespace fonel {

// The parts as the receiver left them (gCommPartBuf), each cut to its
// received count (gCommPartLen) and to the bytes really held.
using PartViews = std::array<ByteView, 3>;
PartViews ReceivedParts(const CommRecord& rec);

// One note text per part, part 0 first. A part that arrived empty or held no
// note is "". The caller stores part 0 under the received title and adds
// parts 2 and 1 as "-Sub" songs; when part 0 is empty there is no song to
// store under the title.
struct PartsDecoded {
    std::array<std::u16string, 3> parts;
    bool FirstEmpty() const { return parts[0].empty(); }
    bool AllEmpty() const { return parts[0].empty() && parts[1].empty() && parts[2].empty(); }
};

// The cable window's limit line after a write that left notes out (the
// Type-AA line names the notes kept: TypeAALimitLine).
inline constexpr char16_t kLimitLine[] = u"※携帯電話の制限で２５６音までしか書き込めませんでした。";

// A token's length as the Type-AC and Type-AD tables split it: how many
// pieces, the first piece's length and that of the pieces after it (and of
// its ties). Dotted whole notes take two pieces; tuplets the straight length
// the tables hold.
struct PieceLen {
    char16_t code;
    bool dot;
};
struct Pieces {
    int count;
    PieceLen first, later;
};
Pieces PiecesOf(char16_t code, bool dot);

// Appends a value as a nibble pair.
inline void AppendPair(Bytes& b, int value) { PutPair(b, b.size(), value); }

}  // namespace fonel
