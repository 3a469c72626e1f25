// Alpha5 parts come from mails: the reader must stay inside the data and give
// only note-text tokens, from the bytes and from the part's Base64 text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/Alpha5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fonel::Bytes bytes(data, data + size);
    const std::u16string asText(data, data + size);
    for (const auto& m : {fonel::DecodeAlpha5Bytes(bytes), fonel::DecodeAlpha5(asText)}) {
        if (!fonel::IsFormatNoteText(m.text) || m.ok != !m.text.empty()) std::abort();
    }
    return 0;
}
