#include "codecs/TypeAAtoAD.h"

#include <algorithm>

#include "codecs/CommRecord.h"

namespace fonel {

PartViews ReceivedParts(const CommRecord& rec) {
    PartViews v;
    for (std::size_t p = 0; p < 3; ++p) {
        const long len = std::max<long>(rec.gCommPartLen[p], 0);
        const std::size_t n = std::min<std::size_t>(rec.gCommPartBuf[p].size(), static_cast<std::size_t>(len));
        v[p] = ByteView(rec.gCommPartBuf[p].data(), n);
    }
    return v;
}

}  // namespace fonel
