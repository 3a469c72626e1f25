#pragma once
// Helpers shared by the parsers of Type-T to Type-AM.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "keyread/KeyTextToOnpu.h"

namespace fonel::later {

// Rest code of a length code: "A".."E" move 5 on, any other code 42 on; a
// second character (the dot) is kept ("D." gives "I.", "3" gives "]").
inline std::u16string RestCodeOfLen(std::u16string_view len) {
    if (len.empty()) return {};
    const char16_t c = len[0];
    std::u16string out(1, static_cast<char16_t>(c >= u'A' && c <= u'E' ? c + 5 : c + 42));
    if (len.size() > 1) out += len.substr(1);
    return out;
}

// Appends one token (its ミ# or シ# spelled as the pitch the sharp names)
// when it is note text of the grammar; anything else (a
// length the tables do not know, a note without a name) is reported as an
// unknown cell and writes nothing.
inline void Emit(KeyReadRun& r, const std::u16string& token, int cellIndex = -2) {
    const std::u16string spelled = SpellSharps(token);
    if (!spelled.empty() && IsNoteTextOfGrammar(spelled + u" ", TieRule::Refused))
        r.Append(spelled);
    else
        r.Unknown(cellIndex);
}

// Entry i of a table, or nullptr outside it (and for its empty entries).
template <size_t N>
const char16_t* At(const std::array<const char16_t*, N>& t, long i) {
    if (i < 0 || i >= static_cast<long>(N) || !t[i] || !*t[i]) return nullptr;
    return t[i];
}

// Octave and sharp selected by a press count character, per key "１".."７".
// count 0 stands for the key without "×". An entry is the octave mark,
// followed by "#" for a sharp.
struct PressRow {
    char16_t count;
    std::array<const char16_t*, 7> perKey;
};
// A row whose ミ and シ differ from the other five keys.
constexpr PressRow Row(char16_t count, const char16_t* others, const char16_t* miShi) {
    return {count, {others, others, miShi, others, others, others, miShi}};
}

// Sets gOnpu.Oct and gOnpu.Sharp for a pitch cell from its third character
// (or the bare key); a count in no row gives 中 without sharp.
inline void ApplyPressRows(KeyReadRun& r, std::initializer_list<PressRow> rows) {
    const char16_t g = r.Glyph();
    if (g < u'１' || g > u'７') return;
    const char16_t c = r.HasTimes() ? r.Ch(2) : 0;
    r.gOnpu.Oct = u"中";
    r.gOnpu.Sharp.clear();
    for (const auto& row : rows) {
        if (row.count != c) continue;
        std::u16string_view e(row.perKey[g - u'１']);
        r.gOnpu.Oct = std::u16string(e.substr(0, 1));
        if (e.size() > 1) r.gOnpu.Sharp = u"#";
        return;
    }
}

// Count of the current cell's characters from `from` to `to` (0-based),
// trimmed and narrowed; nothing when they hold no number.
inline std::optional<int> CountOf(const KeyReadRun& r, int from, int to) {
    std::u16string s;
    for (int k = from; k <= to && k <= 4; ++k) s += r.gKeyCell[k];
    return KeyIntValue(s);
}

// Skips one cursor cell; false when the text ends there.
inline bool SkipOne(KeyReadRun& r, char16_t separator) { return r.Ch(0) != separator || r.GetKeyCell(); }

// Next item of the families whose items follow a "→" cursor cell: reads its
// cell past the cursor and starts gOnpu afresh with the family's default
// length in the middle octave. False at the end of the text.
inline bool NextItem(KeyReadRun& r, const char16_t* defaultLen) {
    if (!r.GetKeyCell() || !SkipOne(r, u'→')) return false;
    r.gOnpu = OnpuRecord{defaultLen, u"中", u"", u"", u""};
    return true;
}

}  // namespace fonel::later
