#pragma once
// Turns fuzz input into text. Half the inputs pick characters from the
// alphabet a reader knows (so the fuzzer reaches deep paths soon), half are
// read as UTF-8 (so any character is tried too).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Ustr.h"

namespace fonel::fuzz {

inline std::u16string TextFrom(const std::uint8_t* d, size_t n, std::u16string_view alphabet) {
    if (n == 0) return {};
    if (d[0] & 1) return FromUtf8(std::string_view(reinterpret_cast<const char*>(d + 1), n - 1));
    std::u16string out;
    out.reserve(n);
    for (size_t i = 1; i < n; ++i) out.push_back(alphabet[d[i] % alphabet.size()]);
    return out;
}

// Characters of the note text.
inline constexpr std::u16string_view kNoteAlphabet = u"ABCDEFGHIJ2356\\]_`.低中高ドレミファソラシ#^  　";

// A note text of the grammar made from input bytes: notes, rests and ties.
inline std::u16string NoteTextFrom(const std::uint8_t* d, size_t n) {
    static constexpr std::u16string_view lens = u"ABCDE2356";
    static constexpr std::u16string_view rests = u"FGHIJ\\]_`";
    static constexpr std::u16string_view octs = u"低中高";
    static constexpr std::u16string_view names = u"ドレミフソラシ";
    std::u16string out;
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t b = d[i];
        switch (b % 8) {
            case 0: out += rests[(b / 8) % rests.size()]; break;
            case 1: out += u"^"; break;
            default:
                out += lens[(b / 8) % lens.size()];
                if (b & 0x40) out += u'.';
                out += octs[(b / 3) % 3];
                out += names[(b / 5) % names.size()];
                if (b & 0x80) out += u'#';
        }
        if (b % 8 == 0 && (b & 0x40)) out += u'.';
        out += u' ';
    }
    return out;
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fonel::fuzz
