// The CML line of a received mail and the code text of an imported .cml file:
// any text must read into note text of the grammar.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/CodecCommon.h"
#include "formats/Cml.h"
#include "formats/ImportReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (!fonel::IsStrictNoteText(fonel::DecodeCharaMail(text).noteText)) std::abort();
    if (!fonel::IsStrictNoteText(fonel::ImportCodeText(fonel::CodeFromLine(text)))) std::abort();
    if (!fonel::IsStrictNoteText(fonel::ImportMmlText(text))) std::abort();
    return 0;
}
