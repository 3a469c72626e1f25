// What a D502i handset sends is packed into an MLD file: the decoder must
// refuse what is no nibble stream and give only note-text tokens otherwise.
#include <cstdint>
#include <cstdlib>

#include "codecs/TypeAC2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fonel::TypeAC2Decoded d = fonel::CommToOnpuTypeAC2(fonel::ByteView(data, size));
    if (d.ok && d.mld.size() * 2 != size) std::abort();
    for (const auto& t : d.tracks)
        if (t.track < 0 || t.track > 3 || !fonel::IsFormatNoteText(t.melody.text)) std::abort();
    return 0;
}
