#pragma once
// What the family receivers share: they read the port themselves, chunk by
// chunk, until the line falls silent for the receivers' tick.
#include <cstddef>
#include <string>

#include "cable/CommLink.h"

namespace fonel {

// A reception longer than this is a handset that will not stop talking.
inline constexpr std::size_t kRecvMaxBytes = 8192;

enum class RecvEnd { Data, Silence, Cancel, Overrun };

// Reads the next chunk into acc (and the log when logBytes). Silence is the
// receivers' tick without a byte; a cancel and an over-long reception log
// their line here.
RecvEnd RecvChunk(CommLink& link, Bytes& acc, bool logBytes);
// "携帯電話に" + slot + "曲目がはいっていません。": a read found no song in
// the slot.
std::u16string EmptySlotLine(int slot);
// "×タイムアウトです。…" and a line break.
void LogRecvTimeOut(CommLink& link);
// The T bytes carried as nibble pairs from acc[from], read as CP932 text.
// The caller has checked that they are all there.
std::u16string TitleFromPairs(const Bytes& acc, std::size_t from, std::size_t T);
// Position of the first full match of pattern in received at or after from
// (no wildcards), or -1. A search that goes on as bytes come in starts from
// the last place a match could still begin.
long FindLiteral(const Bytes& received, const Bytes& pattern, std::size_t from = 0);
inline std::size_t NextSearchFrom(std::size_t total, std::size_t patternSize) {
    return total >= patternSize ? total - patternSize + 1 : 0;
}

}  // namespace fonel
