// The music box's cache beside the store (Fonel.idx) is a file anyone can
// damage: reading it must stay inside the bytes, and a cache that reads
// must give back exactly the rows that were encoded into it. The input is
// sealed with the cache's own check first, so the reader gets past it.
#include <cstdint>
#include <cstdlib>

#include "songstore/RowCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fonel::Bytes bytes(data, data + size);
    const std::uint64_t check = fonel::RowCacheCheck(bytes.data(), bytes.size());
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(check >> (8 * i)));
    std::int64_t listedAt = 0;
    const auto rows = fonel::DecodeRowCache(bytes, &listedAt);
    if (!rows) return 0;
    // What reads is written back byte for byte.
    if (fonel::EncodeRowCache(*rows, listedAt) != bytes) std::abort();
    if (auto c = fonel::RowCache::Parse(bytes))
        for (std::size_t i = 0; i < c->size(); ++i)
            if (c->Find(c->File(i), 0) == std::nullopt) std::abort();
    return 0;
}
