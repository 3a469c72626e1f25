/*
 * Helpers shared by the receivers that read the port themselves. RecvChunk reads one chunk into an
 * accumulating buffer and turns the outcome into a RecvEnd, logging a cancel or an overrun.
 * FindLiteral and TitleFromPairs pick results out of that buffer.
 */
#include "cable/RecvCommon.h"

#include "codecs/CodecCommon.h"
#include "platform/Cp932.h"

namespace fonel {

std::u16string EmptySlotLine(int slot) {
    const std::string n = std::to_string(slot);
    return u"携帯電話に" + std::u16string(n.begin(), n.end()) + u"曲目がはいっていません。";
}

// Tries each start from 'from' onward byte by byte and returns the first full match. An empty
// pattern, or a buffer shorter than it, gives -1.
long FindLiteral(const Bytes& received, const Bytes& pattern, std::size_t from) {
    const std::size_t m = pattern.size();
    if (m == 0 || received.size() < m) return -1;
    for (std::size_t i = from; i + m <= received.size(); ++i) {
        std::size_t k = 0;
        while (k < m && received[i + k] == pattern[k]) ++k;
        if (k == m) return static_cast<long>(i);
    }
    return -1;
}

RecvEnd RecvChunk(CommLink& link, Bytes& acc, bool logBytes) {
    // A failed read without gTimeOut set counts as a cancel; a silence is left to the caller to
    // log.
    if (!link.ReadChunk(link.Timing().tickMs)) {
        if (link.gTimeOut) return RecvEnd::Silence;
        link.LogSet(std::u16string(kCrLf) + std::u16string(kCancelLine) + std::u16string(kCrLf));
        return RecvEnd::Cancel;
    }
    if (logBytes) link.LogSet(HexForLog(link.gLastChunk));
    acc.insert(acc.end(), link.gLastChunk.begin(), link.gLastChunk.end());
    // Checked after appending, so acc still holds the chunk that passed kRecvMaxBytes.
    if (acc.size() > kRecvMaxBytes) {
        link.LogSet(std::u16string(kCrLf) + std::u16string(kRetryOutLine) + std::u16string(kCrLf));
        return RecvEnd::Overrun;
    }
    return RecvEnd::Data;
}

void LogRecvTimeOut(CommLink& link) { link.LogSet(std::u16string(kTimeOutLine) + std::u16string(kCrLf)); }

// Builds T bytes, taking the i-th from GetPair at from + 2 * i, then decodes them as CP932.
std::u16string TitleFromPairs(const Bytes& acc, std::size_t from, std::size_t T) {
    Bytes title(T);
    for (std::size_t i = 0; i < T; ++i) title[i] = static_cast<std::uint8_t>(GetPair(acc, from + 2 * i));
    return Cp932Decode(title);
}

}  // namespace fonel
