// MLD files come from mails, handsets and import folders: both readers must
// stay inside the data and give only note-text tokens, for every part.
#include <cstdint>
#include <cstdlib>

#include "formats/Mld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fonel::Bytes bytes(data, data + size);
    for (int part = -1; part <= fonel::kMldMaxParts; ++part) {
        for (const auto& m : {fonel::ParseMld(bytes, part), fonel::DecodeMldMailBytes(bytes, part)}) {
            if (!fonel::IsFormatNoteText(m.text) || m.ok != !m.text.empty()) std::abort();
            if (m.program && (*m.program < 0 || *m.program > 127)) std::abort();
        }
    }
    return 0;
}
