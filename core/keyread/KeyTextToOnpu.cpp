/*
 * Turns key text into note text. KeyCellReader walks the text in five-character cells, with three
 * look-ahead cells after each. KeyReadRun adds the note record, the output text and the
 * diagnostics that a family parser fills in. KeyTextToOnpu picks a parser by index, runs it over
 * one KeyReadRun, then moves out its text, errors and message. The trimming, narrowing, integer
 * and sharp-spelling helpers serve both the reader and the parsers.
 */
#include "keyread/KeyTextToOnpu.h"

namespace fonel {

namespace {
bool IsKeyBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }
}  // namespace

// Only U+0020 and U+3000 are stripped, so tabs stay; an all-blank text gives an empty string.
std::u16string KeyTrimmed(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsKeyBlank(s[b])) ++b;
    while (e > b && IsKeyBlank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

// Full-width ASCII moves down by 0xFEE0, e.g. '１' (U+FF11) becomes '1' (U+0031); other characters
// pass through unchanged.
std::u16string KeyNarrowed(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) {
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = static_cast<char16_t>(c - 0xFEE0);
        else if (c == u'\u3000')
            c = u' ';
    }
    return out;
}

std::optional<int> KeyIntValue(std::u16string_view s) {
    std::u16string t = KeyTrimmed(KeyNarrowed(s));
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
    // A lone sign or an empty text is no number.
    if (i >= t.size()) return std::nullopt;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
        v = v * 10 + (t[i] - u'0');
        // Stopping at 32768 keeps the accumulator from overflowing and still admits "-32768";
        // "32768" itself passes this loop but fails the range check below.
        if (v > 32768) return std::nullopt;
    }
    if (neg) v = -v;
    if (v < -32768 || v > 32767) return std::nullopt;
    return static_cast<int>(v);
}

std::u16string SpellSharps(std::u16string_view noteText) {
    std::u16string out;
    out.reserve(noteText.size());
    for (size_t i = 0; i < noteText.size(); ++i) {
        const char16_t c = noteText[i];
        // The '#' is read together with the note before it and skipped through the ++i below, e.g.
        // "中ミ#" gives "中フ" and "低シ#" gives "中ド".
        const bool sharp = i + 1 < noteText.size() && noteText[i + 1] == u'#';
        if (sharp && c == u'ミ') {
            out += u'フ';
            ++i;
        } else if (sharp && c == u'シ') {
            // The octave mark must sit directly before シ; after 高 or anything else, シ is kept and
            // the sharp is dropped.
            char16_t* oct = out.empty() ? nullptr : &out.back();
            if (oct && (*oct == u'低' || *oct == u'中')) {
                *oct = *oct == u'低' ? u'中' : u'高';
                out += u'ド';
            } else {
                out += u'シ';
            }
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// ---- cell reader ----------------------------------------------------------

bool KeyCellReader::GetKeyCell() {
    const long len = static_cast<long>(keyText_.size());
    // A position at the last character still reads a short cell whose remaining characters stay
    // empty.
    if (gTextPos > len) return false;
    // gTextPos is 1-based, so position 1 is cell 0 and position 6 is cell 1.
    cellIndex_ = (gTextPos - 1) / 5;
    for (int k = 0; k < 5; ++k) {
        long p = gTextPos + k;  // 1-based
        gKeyCell[k] = p >= 1 && p <= len ? std::u16string(1, keyText_[p - 1]) : std::u16string();
    }
    gTextPos += 5;
    // The look-ahead starts after the advance; a cell partly past the end is shorter, and one
    // wholly past it is empty.
    for (int k = 0; k < 3; ++k) {
        long from = gTextPos + 5L * k;  // 1-based
        gKeyCellNext[k].clear();
        if (from >= 1 && from <= len) gKeyCellNext[k] = std::u16string(keyText_.substr(from - 1, 5));
    }
    return true;
}

std::u16string KeyCellReader::Cell() const {
    std::u16string s;
    for (const auto& c : gKeyCell) s += c;
    return s;
}

std::optional<int> KeyCellReader::RawCount() const {
    // For example, "１×１２ " reads "１２ " and yields 12.
    return KeyIntValue(gKeyCell[2] + gKeyCell[3] + gKeyCell[4]);
}

std::optional<int> KeyCellReader::NextRawCount(int i) const {
    // A look-ahead cell without '×' as its second character counts as one press; with '×' the cell
    // is at least two characters long, so substr(2) stays in range.
    if (NextCh(i, 1) != u'×') return 1;
    return KeyIntValue(std::u16string_view(gKeyCellNext[i]).substr(2));
}

// ---- parser run -------------------------------------------------------------

void KeyReadRun::Diag(KeyReadDiag::Kind kind, int cellIndex) {
    KeyReadDiag d;
    d.kind = kind;
    // -2 means the current cell; any other negative index records no cell text.
    d.cellIndex = cellIndex == -2 ? CellIndex() : cellIndex;
    if (d.cellIndex >= 0) {
        size_t from = static_cast<size_t>(d.cellIndex) * 5;
        if (from < KeyText().size()) d.cell = std::u16string(KeyText().substr(from, 5));
    }
    errors.push_back(std::move(d));
}

void KeyReadRun::Unknown(int cellIndex) { Diag(KeyReadDiag::UnknownCell, cellIndex); }
void KeyReadRun::ConversionError(int cellIndex) { Diag(KeyReadDiag::ConversionError, cellIndex); }

int KeyReadRun::CellCount(int fallback) {
    if (auto n = RawCount()) return *n;
    // A missing count without '×' is not an error; only an unreadable number after '×' is
    // reported.
    if (HasTimes()) ConversionError();
    return fallback;
}

int KeyReadRun::NextCount(int i, int fallback) {
    if (auto n = NextRawCount(i)) return *n;
    // The look-ahead cell i is the i+1-th cell after the current one.
    ConversionError(CellIndex() + 1 + i);
    return fallback;
}

std::u16string KeyReadRun::NoteToken(bool withSharp) {
    const auto& o = gOnpu;
    if (o.Len.empty()) {
        Unknown();
        return {};
    }
    // A first character at or above 'F' marks a rest code, whose token has no octave or name.
    if (!IsNoteLen(o.Len)) return o.Len + o.Dot;
    if (o.Name.empty() || o.Oct.empty()) {
        Unknown();
        return {};
    }
    return o.Len + o.Dot + o.Oct + o.Name + (withSharp ? o.Sharp : std::u16string());
}

void KeyReadRun::Append(std::u16string_view tokenText) {
    if (tokenText.empty()) return;
    // Blanks go only between tokens; the dispatcher adds the final one.
    if (!gTxtOut.empty()) gTxtOut += u' ';
    gTxtOut += SpellSharps(tokenText);
}

void KeyReadRun::AppendRepeated(std::u16string_view token, int count) {
    if (token.empty()) return;
    // count <= 0 appends nothing; gLoopIdx is left at count + 1.
    for (gLoopIdx = 1; gLoopIdx <= count; ++gLoopIdx) Append(token);
}

void KeyReadRun::DotLastToken() {
    size_t start = gTxtOut.rfind(u' ');
    start = start == std::u16string::npos ? 0 : start + 1;
    if (start >= gTxtOut.size()) {
        Unknown();  // nothing to dot
        return;
    }
    // The length code is one character, so its dot goes at start + 1, e.g. "D中ド" becomes "D.中ド".
    if (start + 1 < gTxtOut.size() && gTxtOut[start + 1] == u'.') return;  // already dotted
    gTxtOut.insert(start + 1, 1, u'.');
}

std::u16string PitchOfKey(char16_t glyph) {
    // '１'..'７' index kNoteNames 0..6.
    if (glyph >= u'１' && glyph <= u'７') return kNoteNames[glyph - u'１'];
    return {};
}

void ApplyPress(KeyReadRun& r, const PressTable& t) {
    const char16_t g = r.Glyph();
    if (g < u'１' || g > u'７') return;
    int col = 0;
    if (r.HasTimes()) {
        const char16_t c = r.Ch(2);
        // Column 0 is the key alone and 1 is '×' with a count outside '２'..'６'; for example, "×４"
        // selects column 4.
        col = c >= u'２' && c <= u'６' ? 2 + (c - u'２') : 1;
    }
    const char16_t* e = t.entry[g - u'１'][col];
    // A null entry falls back to the unlisted-count column.
    if (!e) e = t.entry[g - u'１'][1];
    std::u16string_view v(e);
    // The first character is the octave mark; any character after it means a sharp.
    r.gOnpu.Oct = v.empty() ? std::u16string() : std::u16string(1, v[0]);
    r.gOnpu.Sharp.assign(v.size() > 1 ? 1 : 0, u'#');
}

// ---- dispatcher -------------------------------------------------------------

KeyReadResult KeyTextToOnpu(int typeIndex, std::u16string_view keyText) {
    KeyReadResult result;
    KeyReadRun run(keyText);
    switch (typeIndex) {
        case 2: KeyTextToOnpuTypeA(run); break;
        case 3: KeyTextToOnpuTypeB(run); break;
        case 4: KeyTextToOnpuTypeC(run); break;
        case 5: KeyTextToOnpuTypeD(run); break;
        case 6: KeyTextToOnpuTypeE(run); break;
        case 7: KeyTextToOnpuTypeF(run); break;
        case 8: KeyTextToOnpuTypeG(run); break;
        case 9: KeyTextToOnpuTypeH(run); break;
        case 10: KeyTextToOnpuTypeI(run); break;
        case 11: KeyTextToOnpuTypeJ(run); break;
        case 12: KeyTextToOnpuTypeK(run); break;
        case 13: KeyTextToOnpuTypeL(run); break;
        case 14: KeyTextToOnpuTypeM(run); break;
        case 15: KeyTextToOnpuTypeN(run); break;
        case 16: KeyTextToOnpuTypeO(run); break;
        case 17: KeyTextToOnpuTypeP(run); break;
        case 18: KeyTextToOnpuTypeQ(run); break;
        case 19: KeyTextToOnpuTypeR(run); break;
        case 20: KeyTextToOnpuTypeS(run); break;
        case 21: KeyTextToOnpuTypeT(run); break;
        case 22: KeyTextToOnpuTypeU(run); break;
        case 23: KeyTextToOnpuTypeV(run); break;
        case 24: KeyTextToOnpuTypeW(run); break;
        case 25: KeyTextToOnpuTypeX(run); break;
        case 26: KeyTextToOnpuTypeY(run); break;
        case 27: KeyTextToOnpuTypeZ(run); break;
        case 28: KeyTextToOnpuTypeAA(run); break;
        case 29: KeyTextToOnpuTypeAB(run); break;
        case 30: KeyTextToOnpuTypeAC(run); break;
        case 31: KeyTextToOnpuTypeAD(run); break;
        case 32: KeyTextToOnpuTypeAE(run); break;
        case 33: KeyTextToOnpuTypeAF(run); break;
        case 34: KeyTextToOnpuTypeAG(run); break;
        case 35: KeyTextToOnpuTypeAH(run); break;
        case 36: KeyTextToOnpuTypeAI(run); break;
        case 37: KeyTextToOnpuTypeAJ(run); break;
        case 38: KeyTextToOnpuTypeAK(run); break;
        case 39: KeyTextToOnpuTypeAL(run); break;
        case 40: KeyTextToOnpuTypeAM(run); break;
        default: return result;  // no parser: the caller keeps its melody
    }
    result.ran = true;
    // The output is taken only when a parser ran, so errors and message are moved from the same
    // run.
    result.noteText = std::move(run.gTxtOut);
    // The note text is empty or ends in one blank.
    if (!result.noteText.empty() && result.noteText.back() != u' ') result.noteText += u' ';
    result.errors = std::move(run.errors);
    result.message = std::move(run.message);
    return result;
}

}  // namespace fonel
