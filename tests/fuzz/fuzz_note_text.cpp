// The note text reader, the grammar check and the key-text writers on any text.
#include "FuzzText.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/NoteReader.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    const std::u16string text = fuzz::TextFrom(d, n, fuzz::kNoteAlphabet);
    NoteReader r(text);
    int last = r.gTextPos;
    while (r.ReadOnpu()) {
        if (r.gTextPos <= last) fuzz::Fail("the reader must move on");
        last = r.gTextPos;
    }
    IsNoteTextOfGrammar(text);
    // A writer takes what the user typed, grammar or not.
    if (n > 0) MakeKeyText(2 + d[0] % 39, text);
    return 0;
}
