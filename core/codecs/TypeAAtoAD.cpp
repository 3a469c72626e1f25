/*
 * Two helpers for the multi-part families. ReceivedParts gives a view of each received part cut to
 * its recorded length. PiecesOf maps a length code and dot to a count and two lengths: dotted A
 * and F give 2 with G second, and every other case gives 1.
 */
#include "codecs/TypeAAtoAD.h"

#include <algorithm>

#include "codecs/CommRecord.h"

namespace fonel {

PartViews ReceivedParts(const CommRecord& rec) {
    PartViews v;
    for (std::size_t p = 0; p < 3; ++p) {
        // A negative length gives an empty view, and a length past the buffer stops at its end.
        // The views point into rec, so they hold only while its buffers stay unchanged.
        const long len = std::max<long>(rec.gCommPartLen[p], 0);
        const std::size_t n =
            std::min<std::size_t>(rec.gCommPartBuf[p].size(), static_cast<std::size_t>(len));
        v[p] = ByteView(rec.gCommPartBuf[p].data(), n);
    }
    return v;
}

Pieces PiecesOf(char16_t code, bool dot) {
    const PieceLen own{code, dot};
    switch (code) {
        case u'A':
            if (dot) return {2, {u'A', false}, {u'G', false}};
            break;
        case u'F':
            if (dot) return {2, {u'F', false}, {u'G', false}};
            break;
        case u'E':
        case u'J':
            if (dot) return {1, {code, false}, {code, false}};
            break;
        case u'2': return {1, {u'D', true}, {u'D', true}};
        case u'3':
        case u'5':
        case u'6': return {1, {u'E', false}, {u'E', false}};
        case u'\\': return {1, {u'I', true}, {u'I', true}};
        case u']':
        case u'_':
        case u'`': return {1, {u'J', false}, {u'J', false}};
        default: break;
    }
    return {1, own, own};
}

}  // namespace fonel
