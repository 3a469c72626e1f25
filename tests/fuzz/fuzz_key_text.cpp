// The key-text parsers give note text of the grammar for any key text, and
// the writers take any note text of the grammar.
#include "FuzzText.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    if (n < 2) return 0;
    const int type = 2 + d[0] % 39;
    std::u16string key;
    if (d[1] & 1) {
        // Written key text with some cells changed: close to what a handset shows.
        key = MakeKeyText(type, fuzz::NoteTextFrom(d + 2, n - 2)).text;
        for (size_t i = 2; i + 1 < n && !key.empty(); i += 2)
            key[(d[i] * 7u + i) % key.size()] = u"０１２３４５６７８９＊＃×→,　低中高ド#AB"[d[i + 1] % 24];
    } else {
        key = fuzz::TextFrom(d + 1, n - 1,
                             u"０１２３４５６７８９＊＃×→↑↓←▲▼,　低中高ドレミファソラシ#ABCDEFGHIJ.2356長");
    }
    const KeyReadResult r = KeyTextToOnpu(type, key);
    if (!IsNoteTextOfGrammar(r.noteText)) fuzz::Fail("a parser gave text off the grammar");
    if (!r.noteText.empty() && r.noteText.back() != u' ') fuzz::Fail("note text must end in a blank");
    const KeyTextResult w = MakeKeyText(type, fuzz::NoteTextFrom(d + 2, n - 2));
    if (w.text.size() % 5 != 0) fuzz::Fail("a writer gave a part cell");
    return 0;
}
