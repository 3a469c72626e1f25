// MIDI files come from anywhere: the importer must stay inside the data, give
// a message or an MLD file, and that file must read back as note text for
// every part it holds.
#include <cstdint>
#include <cstdlib>

#include "formats/MidiImport.h"
#include "formats/Mld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fonel::Bytes bytes(data, data + size);
    const fonel::MidiImportResult r = fonel::MidiImport(bytes);
    if (r.ok != r.message.empty()) std::abort();
    if (!r.ok) {
        if (!r.mld.empty() || r.parts != 0) std::abort();
        return 0;
    }
    if (r.parts < 1 || r.parts > fonel::kMldMaxParts) std::abort();
    for (int part = 0; part < fonel::kMldMaxParts; ++part) {
        const fonel::FormatMelody m = fonel::ParseMld(r.mld, part);
        if (m.ok != (part < r.parts)) std::abort();
        if (!fonel::IsFormatNoteText(m.text)) std::abort();
        if (!m.tempo || *m.tempo < 1 || *m.tempo > 255) std::abort();
    }
    return 0;
}
