// Writers whose handsets enter a note as a pitch key followed by keys for its
// octave, sharp and length: Type-C, K, L, D, G and M. Lengths a handset cannot
// take in one cell are split into a note cell and rest cells.
#include "keyentry/WriterFrame.h"
#include "keyentry/WritersAtoR.h"

namespace fonel {
namespace {

// Split rows shared by C and L.
constexpr LenRow kTypeCRows[] = {
    {u"A.", 3, u'B', false, u'G', false},
    {u"A", 2, u'B', false, u'G', false},
    // A dotted half is a half and a quarter rest.
    {u"B.", 2, u'B', true, u'H', false},
    {u"F.", 3, u'G', false, u'G', false},
    {u"F", 2, u'G', false, u'G', false},
    {u"G.", 2, u'G', true, u'H', false},
    {u"2", 1, u'D', true, u'I', true},
    {u"3", 1, u'E', false, u'J', false},
    {u"5", 1, u'E', false, u'J', false},
    {u"6", 1, u'E', false, u'J', false},
    {u"\\", 1, u'I', true, u'I', true},
    {u"_", 1, u'J', false, u'J', false},
    {u"]", 1, u'J', false, u'J', false},
    {u"`", 1, u'J', false, u'J', false},
};
// Type-K keeps the whole-length rows of Type-C but also splits the dotted and plain half rest and
// the dotted quarter and eighth rests ("G.", "G", "H.", "I.") into several rest events instead of
// one cell.
constexpr LenRow kTypeKRows[] = {
    {u"A.", 3, u'B', false, u'G', false}, {u"A", 2, u'B', false, u'G', false},
    {u"B.", 2, u'B', true, u'H', false},  {u"F.", 3, u'G', false, u'G', false},
    {u"F", 2, u'G', false, u'G', false},  {u"G.", 3, u'H', false, u'H', false},
    {u"G", 2, u'H', false, u'H', false},  {u"H.", 2, u'H', false, u'I', false},
    {u"I.", 2, u'I', false, u'J', false}, {u"2", 1, u'D', true, u'I', true},
    {u"3", 1, u'E', false, u'J', false},  {u"5", 1, u'E', false, u'J', false},
    {u"6", 1, u'E', false, u'J', false},  {u"\\", 1, u'I', true, u'I', true},
    {u"_", 1, u'J', false, u'J', false},  {u"]", 1, u'J', false, u'J', false},
    {u"`", 1, u'J', false, u'J', false},
};
// In Type-D a whole rest "F" becomes four "H" events and a dotted whole "F." six, the same count
// the Type-W table uses for its dotted whole rest of quarter rests.
constexpr LenRow kTypeDRows[] = {
    {u"A.", 3, u'B', false, u'G', false}, {u"A", 2, u'B', false, u'G', false},
    {u"B.", 2, u'B', true, u'H', false},  {u"D.", 2, u'D', true, u'J', true},
    {u"F.", 6, u'H', false, u'H', false}, {u"F", 4, u'H', false, u'H', false},
    {u"G.", 3, u'H', false, u'H', false}, {u"G", 2, u'H', false, u'H', false},
    {u"H.", 2, u'H', true, u'I', false},  {u"I.", 2, u'I', true, u'J', false},
    {u"2", 2, u'D', false, u'J', false},  {u"3", 1, u'E', false, u'J', false},
    {u"5", 1, u'E', false, u'J', false},  {u"6", 1, u'E', false, u'J', false},
    {u"\\", 2, u'I', false, u'J', false}, {u"_", 1, u'J', false, u'J', false},
    {u"]", 1, u'J', false, u'J', false},  {u"`", 1, u'J', false, u'J', false},
};
// Type-G splits each dotted length, note or rest, into two events whose first is its own code
// flagged true; every tuplet code is entered as "D" or "I" with no split.
constexpr LenRow kTypeGRows[] = {
    {u"A.", 2, u'A', true, u'G', false},  {u"B.", 2, u'B', true, u'H', false},
    {u"C.", 2, u'C', true, u'I', false},  {u"F.", 2, u'F', true, u'G', false},
    {u"G.", 2, u'G', true, u'H', false},  {u"H.", 2, u'H', true, u'I', false},
    {u"2", 1, u'D', false, u'I', false},  {u"3", 1, u'D', false, u'I', false},
    {u"5", 1, u'D', false, u'I', false},  {u"6", 1, u'D', false, u'I', false},
    {u"\\", 1, u'I', false, u'I', false}, {u"_", 1, u'I', false, u'I', false},
    {u"]", 1, u'I', false, u'I', false},  {u"`", 1, u'I', false, u'I', false},
};
// Type-M has no digit for a dotted whole: a whole and a half rest; a dotted
// sixteenth is taken as a sixteenth.
constexpr LenRow kTypeMRows[] = {
    {u"A.", 2, u'A', false, u'G', false},  {u"F.", 2, u'F', false, u'G', false},
    {u"E.", 1, u'E', false, u'J', false},  {u"J.", 1, u'J', false, u'J', false},
    {u"6", 1, u'E', false, u'J', false},   {u"5", 1, u'3', false, u']', false},
    {u"_", 1, u'\\', false, u'\\', false}, {u"`", 1, u'J', false, u'J', false},
};

class LengthKeyFamily : public OlderFamily {
public:
    // The limit goes into the inherited `limit` field, which the shared runner reads; the rows are
    // kept as a span, so the table must outlive the family, as the static tables here do.
    LengthKeyFamily(int lim, std::span<const LenRow> rows) : rows_(rows) { limit = lim; }
    void LookupLength(KeyTextRun& r) override {
        const char16_t c = r.Code();
        // A note code ("A".."E") presets the next length to the rest of the same code before the
        // split rows are applied.
        if (c != 0 && c < u'F') r.gNextLen = std::u16string(1, RestCodeOf(c));
        ApplyLenRow(r, rows_);
    }

protected:
    // Pitch key "１".."７" of the current name; "" (reported) when unknown.
    static std::u16string PitchKey(KeyTextRun& r) {
        // An empty key is reported here; every caller returns on it, so no cell follows an unknown
        // name.
        std::u16string k = KeyLabelOf(r.rd.gOnpu.Name);
        if (k.empty()) r.Error(u"unknown note name " + r.rd.gOnpu.Name);
        return k;
    }
    // Returns void, so callers can write `return UnknownCode(r);` to report and stop in one step.
    static void UnknownCode(KeyTextRun& r) { r.Error(u"unknown length code " + r.rd.gOnpu.Len); }

private:
    std::span<const LenRow> rows_;
};

// Type-C, K, L: pitch key, "８" for a sharp, "９" octave presses, the length
// key "０" with a count, and the end key "＃".
class TypeCKL : public LengthKeyFamily {
public:
    enum Kind { C, K, L };
    // Only Type-K has its own split rows; Type-C and Type-L share kTypeCRows.
    TypeCKL(Kind k, int lim)
        : LengthKeyFamily(lim,
                          k == K ? std::span<const LenRow>(kTypeKRows) : std::span<const LenRow>(kTypeCRows)),
          kind_(k) {}
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        // A rest has no pitch, sharp or octave cells: just its length cell and the end key.
        if (IsRestLetter(c)) {
            LengthCell(r, c);
            r.AddCell(u"＃");
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        const std::u16string key = PitchKey(r);
        if (key.empty()) return;
        r.AddCell(key);
        if (o.Sharp == u"#") r.AddCell(u"８");
        // The octave is checked after the pitch and sharp cells are added, so an unknown octave
        // leaves those cells in place with the error.
        const int to = OctaveIndex(o.Oct);
        if (to < 0) return r.Error(u"unknown octave " + o.Oct);
        int steps;
        if (kind_ == C) {
            const int from = PrevNoteOctave(r.rd);
            // On Type-C the octave key cycles through three places, counted from the last note's
            // octave. For example, from 高 (2) to 中 (1) the steps are (1 - 2 + 3) % 3 = 2. The
            // first note, with no note before it, gets no presses.
            steps = from < 0 ? 0 : (to - from + 3) % 3;  // 低 -> 中 -> 高 -> 低
        } else {
            // Type-K and Type-L count from 中 for every note, whatever the last note was: 高 takes
            // one press, 低 two, and 中 none.
            steps = to == 2 ? 1 : (to == 0 ? 2 : 0);
        }
        if (steps > 0) r.AddCell(KeyCountText(u"９", steps));
        LengthCell(r, c);
        r.AddCell(u"＃");
    }

private:
    void LengthCell(KeyTextRun& r, char16_t c) {
        const bool dot = r.Dotted();
        // A rest is keyed by the length of its note code, so a note and a rest of one length get
        // the same cell.
        const char16_t n = IsRestLetter(c) ? NoteCodeOfRest(c) : c;
        std::u16string_view cell;
        if (kind_ == K) {
            switch (n) {
                case u'A':
                // On Type-K a whole and a half note share five presses. A plain quarter is a
                // single "０", and any other length adds no cell.
                case u'B': cell = u"０×５"; break;
                case u'C': cell = dot ? u"０×４" : u"０×３"; break;
                case u'D': cell = dot ? u"０×２" : u"０"; break;
                default: break;  // a sixteenth is the default length
            }
        } else {
            switch (n) {
                case u'A':
                case u'B': cell = u"０×４"; break;
                case u'C': cell = dot ? u"０×３" : u"０×２"; break;
                // On Type-C and Type-L a plain quarter adds no cell, while a sixteenth ("E") takes
                // five presses.
                case u'D': cell = dot ? u"０" : u""; break;
                case u'E': cell = u"０×５"; break;
                default: break;
            }
        }
        if (!cell.empty()) r.AddCell(cell);
    }
    Kind kind_;
};

// Type-D: no pitch keys; a pitch is "▲" (from below) or "▼" (from above)
// pressed a number of times. The cell is the key first: "▲×２".
class TypeD : public LengthKeyFamily {
public:
    // Type-D allows 32 events.
    TypeD() : LengthKeyFamily(32, kTypeDRows) {}
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestLetter(c)) {
            // A rest is entered as a single "▲" in place of pitch steps.
            r.AddCell(u"▲");
            LengthCell(r, c);
            r.AddCell(u"＃");
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        // Pitch steps come from the semitone of the name and sharp. 高 counts down 13 - s presses;
        // for example ド (0) takes 13 and シ (11) takes 2. 中 and 低 both count up s + 2 presses, so ド
        // takes 2 in either octave.
        const int s = Semitone(o.Name, o.Sharp);
        if (s < 0) return r.Error(u"unknown pitch " + o.Name + o.Sharp);
        if (o.Oct == u"高")
            r.AddKeyCount(u"▼", 13 - s);
        else if (o.Oct == u"中" || o.Oct == u"低")
            r.AddKeyCount(u"▲", s + 2);
        else
            return r.Error(u"unknown octave " + o.Oct);
        LengthCell(r, c);
        r.AddCell(u"＃");
    }

private:
    // This switches on the raw code, so rests "F", "G" and "H" take "０" and "J" takes "０×２". Whole
    // and half notes share three presses.
    static void LengthCell(KeyTextRun& r, char16_t c) {
        std::u16string_view cell;
        switch (c) {
            case u'A':
            case u'B': cell = u"０×３"; break;
            case u'C': cell = r.Dotted() ? u"０×２" : u"０×１"; break;
            case u'E': cell = u"０×４"; break;
            case u'F':
            case u'G':
            case u'H': cell = u"０"; break;
            case u'J': cell = u"０×２"; break;
            default: break;  // D and I are the default length
        }
        if (!cell.empty()) r.AddCell(cell);
    }
};

// Type-G: the pitch key pressed once or more for octave and sharp, the length
// key "８", the end key "→"; rests are "９".
class TypeG : public LengthKeyFamily {
public:
    TypeG() : LengthKeyFamily(32, kTypeGRows) {}
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestLetter(c)) return Rest(r, c);
        if (!IsNoteCode(c)) return UnknownCode(r);
        // [octave * 2 + sharp][name]; "" is out of range (written as a rest)
        static constexpr std::u16string_view k[6][7] = {
            {u"", u"", u"", u"", u"", u"６×３", u"７×２"},
            {u"", u"", u"", u"", u"", u"６×４", u""},
            {u"１", u"２", u"３", u"４", u"５", u"６", u"７"},
            {u"１×２", u"２×２", u"３×２", u"４×２", u"５×２", u"６×２", u"７×２"},
            {u"１×３", u"２×３", u"３×２", u"４×３", u"５×３", u"", u""},
            {u"１×４", u"２×４", u"", u"４×４", u"５×４", u"", u""},
        };
        const int oct = OctaveIndex(o.Oct);
        const int name = NoteNameIndex(o.Name);
        if (oct < 0 || name < 0) return r.Error(u"unknown pitch " + o.Oct + o.Name);
        const std::u16string_view glyph = k[oct * 2 + (o.Sharp == u"#" ? 1 : 0)][name];
        // A pitch the handset lacks keeps its length but is written as the rest of the same code.
        if (glyph.empty()) return Rest(r, RestCodeOf(c));
        r.AddCell(glyph);
        LengthCell(r, c);
        r.AddCell(u"→");
    }

private:
    static void Rest(KeyTextRun& r, char16_t c) {
        r.AddCell(u"９");
        LengthCell(r, c);
        r.AddCell(u"→");
    }
    // The length key "８" is pressed three times for a whole, twice for a half and once for a
    // quarter; shorter lengths add no cell.
    static void LengthCell(KeyTextRun& r, char16_t c) {
        switch (IsRestLetter(c) ? NoteCodeOfRest(c) : c) {
            case u'A': r.AddCell(u"８×３"); break;
            case u'B': r.AddCell(u"８×２"); break;
            case u'C': r.AddCell(u"８"); break;
            default: break;
        }
    }
};

// Type-M: pitch key, "＃" for a sharp, "＊" (高) or "＊＊" (低), then one
// length digit; rests are "０" and the digit.
class TypeM : public LengthKeyFamily {
public:
    // Type-M allows 64 events.
    TypeM() : LengthKeyFamily(64, kTypeMRows) {}
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        // Rests and the codes "\\" and "]" use the rest key "０" followed by their length digit.
        if (IsRestLetter(c) || c == u'\\' || c == u']') {
            r.AddCell(u"０");
            return Digit(r, c);
        }
        // Digit codes are accepted here as well as note codes, so tuplet codes such as "3" and "2"
        // reach the pitch path.
        if (!IsNoteCode(c) && !(c >= u'0' && c <= u'9')) return UnknownCode(r);
        const std::u16string key = PitchKey(r);
        if (key.empty()) return;
        r.AddCell(key);
        if (o.Sharp == u"#") r.AddCell(u"＃");
        if (o.Oct == u"高")
            r.AddCell(u"＊");
        else if (o.Oct == u"低")
            r.AddCell(u"＊＊");
        else if (o.Oct != u"中")
            r.Error(u"unknown octave " + o.Oct);
        Digit(r, c);
    }

private:
    static void Digit(KeyTextRun& r, char16_t c) {
        const bool dot = r.Dotted();
        // The dot decides the digit. For example, a dotted quarter "C." gives "５" and a plain one
        // "４".
        const char16_t n = IsRestCode(c) ? NoteCodeOfRest(c) : c;
        std::u16string_view d;
        switch (n) {
            case u'A': d = dot ? u"" : u"０"; break;
            case u'E': d = dot ? u"" : u"１"; break;
            case u'D': d = dot ? u"３" : u"２"; break;
            case u'C': d = dot ? u"５" : u"４"; break;
            case u'B': d = dot ? u"７" : u"６"; break;
            case u'3': d = dot ? u"" : u"８"; break;
            case u'2': d = dot ? u"" : u"９"; break;
            default: break;
        }
        // A dotted whole, sixteenth or tuplet has no digit. It is reported, and the pitch cells
        // already added stay in place.
        if (d.empty()) return r.Error(u"no length digit for " + r.rd.gOnpu.Len + r.rd.gOnpu.Dot);
        r.AddCell(d);
    }
};

}  // namespace

// Each entry point builds its family on the stack and hands it to RunOlderWriter. The event limits
// are 200 for Type-C, 64 for K, L and M, and 32 for D and G.
KeyTextResult MakeKeyTextTypeC(std::u16string_view t) {
    TypeCKL f(TypeCKL::C, 200);
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeK(std::u16string_view t) {
    TypeCKL f(TypeCKL::K, 64);
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeL(std::u16string_view t) {
    TypeCKL f(TypeCKL::L, 64);
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeD(std::u16string_view t) {
    TypeD f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeG(std::u16string_view t) {
    TypeG f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeM(std::u16string_view t) {
    TypeM f;
    return RunOlderWriter(t, f);
}

}  // namespace fonel
