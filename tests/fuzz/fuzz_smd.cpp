// SMD files and mail attachments come from anyone: any bytes must read into
// note text of the grammar, or nothing.
#include <cstdint>
#include <cstdlib>

#include "codecs/CodecCommon.h"
#include "formats/Smd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fonel::Bytes b(data, data + size);
    for (int part = 0; part < 4; ++part) {
        const fonel::SmdRead r = fonel::ParseSmd(b, part);
        if (!fonel::IsStrictNoteText(r.noteText)) std::abort();
        if (!r.ok && !r.noteText.empty()) std::abort();
    }
    return 0;
}
