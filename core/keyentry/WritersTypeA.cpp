// Writers that select a pitch by pressing its key once or more and need no
// end key: Type-A and the families in its manner (Type-E, F, I, O, Q).
#include <algorithm>

#include "keyentry/WriterFrame.h"
#include "keyentry/WritersAtoR.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

constexpr std::u16string_view kArrow = u"→";
constexpr std::u16string_view kZero = u"０";

// Press-count suffix of Type-A, F, O and R: 中 once (twice for a sharp), 高
// three times (ミ and シ twice, a sharp four times). Other octaves: false.
bool HighMidSuffix(const OnpuRecord& o, std::u16string& suffix) {
    const bool sharp = o.Sharp == u"#";
    if (o.Oct == u"中") {
        suffix = sharp ? u"×２" : u"";
        return true;
    }
    if (o.Oct == u"高") {
        suffix = sharp ? u"×４" : (IsMiOrShi(o.Name) ? u"×２" : u"×３");
        return true;
    }
    return false;
}

// Writes key label & suffix for the current name, reporting an unknown name.
void AddLabelCell(KeyTextRun& r, std::u16string_view suffix) {
    const std::u16string label = KeyLabelOf(r.rd.gOnpu.Name);
    if (label.empty()) {
        r.Error(u"unknown note name " + r.rd.gOnpu.Name);
        return;
    }
    r.gWorkStr = label + std::u16string(suffix);
    r.AddWorkStr();
}

void UnknownCode(KeyTextRun& r) { r.Error(u"unknown length code " + r.rd.gOnpu.Len); }

// Eighth steps with rest cells after the key cell (Type-A, Q).
void LookupEighthStepsWithRests(KeyTextRun& r) {
    r.gNextLen = u"I";
    r.gNextDot.clear();
    ApplyLenRow(r, kEighthStepRows);
}

// A rest, or a low note, which these handsets play as a rest.
bool IsRestOrLow(const OnpuRecord& o, char16_t code) {
    return IsRestLetter(code) || (IsNoteCode(code) && o.Oct == u"低");
}

// Type-A: one cell per eighth step, a note is its key then rest cells.
class TypeA : public OlderFamily {
public:
    TypeA() { limit = 30; }
    void LookupLength(KeyTextRun& r) override { LookupEighthStepsWithRests(r); }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestOrLow(o, c)) {
            o.Name = u"0";
            r.AddCell(kZero);
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        std::u16string suffix;
        if (!HighMidSuffix(o, suffix)) return r.Error(u"unknown octave " + o.Oct);
        if (o.Name == r.rd.gPrevOnpu.Name) r.AddCell(kArrow);
        AddLabelCell(r, suffix);
    }
};

// Type-E: length key "＊", rest key "０", dotted lengths split in two.
constexpr LenRow kTypeERows[] = {
    {u"A.", 2, u'A', true, u'G', false}, {u"B.", 2, u'B', true, u'H', false},
    {u"C.", 2, u'C', true, u'I', false}, {u"D.", 2, u'D', true, u'J', false},
    {u"F.", 2, u'F', true, u'G', false}, {u"G.", 2, u'G', true, u'H', false},
    {u"H.", 2, u'H', true, u'I', false}, {u"I.", 2, u'I', true, u'J', false},
    {u"2", 2, u'D', false, u'J', false}, {u"\\", 2, u'I', false, u'J', false},
    {u"3", 1, u'E', false, u'J', false}, {u"5", 1, u'E', false, u'J', false},
    {u"6", 1, u'E', false, u'J', false}, {u"]", 1, u'J', false, u'J', false},
    {u"_", 1, u'J', false, u'J', false}, {u"`", 1, u'J', false, u'J', false},
};

class TypeE : public OlderFamily {
public:
    TypeE() { limit = 128; }
    void LookupLength(KeyTextRun& r) override {
        const char16_t c = r.Code();
        if (IsNoteLenCode(c)) r.gNextLen = std::u16string(1, RestCodeOf(c));
        ApplyLenRow(r, kTypeERows);
    }
    static void LengthCell(KeyTextRun& r, char16_t c) {
        switch (c) {
            case u'A':
            case u'F': r.AddCell(u"＊×３"); break;
            case u'B':
            case u'G': r.AddCell(u"＊×４"); break;
            case u'D':
            case u'I': r.AddCell(u"＊"); break;
            case u'E':
            case u'J': r.AddCell(u"＊×２"); break;
            default: break;  // a quarter takes no length key
        }
    }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestLetter(c)) {
            o.Name = u"0";
            if (r.rd.gPrevOnpu.Name == u"0") r.AddCell(kArrow);
            r.AddCell(kZero);
            return LengthCell(r, c);
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        const bool sharp = o.Sharp == u"#", miShi = IsMiOrShi(o.Name);
        std::u16string suffix;
        if (o.Oct == u"中")
            suffix = sharp ? u"×２" : u"";
        else if (o.Oct == u"低")
            suffix = sharp ? u"×４" : (miShi ? u"×２" : u"×３");
        else if (o.Oct == u"高")
            suffix = sharp ? u"×６" : (miShi ? u"×３" : u"×５");
        else
            return r.Error(u"unknown octave " + o.Oct);
        if (o.Name == r.rd.gPrevOnpu.Name) r.AddCell(kArrow);
        AddLabelCell(r, suffix);
        LengthCell(r, c);
    }
};

// Type-F: eighth steps; the key cell, then the hold key "８" for the rest of
// the token. Low notes are played as middle notes.
class TypeF : public OlderFamily {
public:
    TypeF() { limit = 128; }
    void LookupLength(KeyTextRun& r) override {
        ApplyLenRow(r, kEighthStepRows);
        r.gNextLen.clear();
    }
    void Pass(KeyTextRun& r) override {
        if (r.gLoopIdx >= 2) {
            r.AddCell(u"８");
            return;
        }
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestLetter(c)) {
            o.Name = u"0";
            r.AddCell(kZero);
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        OnpuRecord asMid = o;
        if (asMid.Oct == u"低") asMid.Oct = u"中";
        std::u16string suffix;
        if (!HighMidSuffix(asMid, suffix)) return r.Error(u"unknown octave " + o.Oct);
        AddLabelCell(r, suffix);
    }
};

// Type-I: eighth steps, every step presses the key again; rests are merged
// into one counted cell at the end.
class TypeI : public OlderFamily {
public:
    TypeI() {
        limit = 96;
        countRepeats = true;
    }
    void LookupLength(KeyTextRun& r) override {
        ApplyLenRow(r, kEighthStepRows);
        r.gNextLen.clear();
    }
    static std::u16string_view KeyOf(const OnpuRecord& o) {
        // [octave * 2 + sharp][name]
        static constexpr std::u16string_view k[6][7] = {
            {u"０", u"０", u"０", u"０", u"０", u"６", u"７"},
            {u"０", u"０", u"０", u"０", u"０", u"６×２", u"０"},
            {u"１", u"２", u"３", u"４", u"５", u"６×３", u"７×２"},
            {u"１×２", u"２×２", u"３×２", u"４×２", u"５×２", u"６×４", u"７×２"},
            {u"１×３", u"２×３", u"３×２", u"０", u"０", u"０", u"０"},
            {u"１×４", u"２×４", u"０", u"０", u"０", u"０", u"０"},
        };
        const int oct = OctaveIndex(o.Oct);
        const int name = NoteNameIndex(o.Name);
        if (oct < 0 || name < 0) return {};
        return k[oct * 2 + (o.Sharp == u"#" ? 1 : 0)][name];
    }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        std::u16string key;
        if (IsRestLetter(c)) {
            o.Name = u"0";
            key = kZero;
        } else if (IsNoteCode(c)) {
            key = KeyOf(o);
            if (key.empty()) return r.Error(u"unknown pitch " + o.Oct + o.Name + o.Sharp);
        } else {
            return UnknownCode(r);
        }
        if (r.gLoopIdx == 1 && key != kZero && key == prevKey_) {
            // The same key twice: one step becomes a rest between them.
            if (prevPasses_ > 1)
                r.ReplaceLastCell(kZero);
            else if (r.gRepeatCount > 1)
                key = kZero;
        }
        if (key == prevKey_) r.AddCell(kArrow);
        r.AddCell(key);
        prevKey_ = key;
    }
    void AfterNote(KeyTextRun& r) override { prevPasses_ = r.gRepeatCount; }
    void End(KeyTextRun& r) override { MergeRests(r); }

    // Every run of rest cells ("０", "０×n") and "→" cells that starts with a
    // rest becomes one cell "０×total".
    static void MergeRests(KeyTextRun& r) {
        const std::u16string& in = r.gKeyText;
        const size_t cells = in.size() / kCellLen;
        auto cellAt = [&](size_t i) {
            std::u16string_view c(in.data() + i * kCellLen, kCellLen);
            while (!c.empty() && c.back() == kPad) c.remove_suffix(1);
            return c;
        };
        std::u16string out;
        out.reserve(in.size());
        size_t i = 0;
        while (i < cells) {
            if (cellAt(i).substr(0, 1) != kZero) {
                out.append(in, i * kCellLen, kCellLen);
                ++i;
                continue;
            }
            long total = 0;
            for (; i < cells; ++i) {
                std::u16string_view c = cellAt(i);
                if (c == kArrow) continue;
                if (c == kZero)
                    total += 1;
                else if (c.substr(0, 2) == u"０×" && CellCount(c) > 0)
                    total += CellCount(c);
                else
                    break;
            }
            // A run of more than 999 steps goes into several cells.
            while (total > 0) {
                const long part = std::min(total, 999L);
                std::u16string cell = u"０×" + ZenkakuNumber(part);
                out += cell;
                out.append(kCellLen - cell.size(), kPad);
                total -= part;
            }
        }
        r.gKeyText = std::move(out);
    }

private:
    std::u16string prevKey_;
    int prevPasses_ = 0;
};

// Type-Q: eighth steps; octave digit, pitch digit and "＃" in one cell.
class TypeQ : public OlderFamily {
public:
    TypeQ() { limit = 50; }
    void LookupLength(KeyTextRun& r) override { LookupEighthStepsWithRests(r); }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestOrLow(o, c)) {
            r.AddCell(u"０×２");
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        std::u16string_view oct;
        if (o.Oct == u"中")
            oct = u"０";
        else if (o.Oct == u"高")
            oct = u"１";
        else
            return r.Error(u"unknown octave " + o.Oct);
        const std::u16string label = KeyLabelOf(o.Name);
        if (label.empty()) return r.Error(u"unknown note name " + o.Name);
        r.gWorkStr = std::u16string(oct) + label + (o.Sharp == u"#" ? u"＃" : u"");
        r.AddWorkStr();
    }
};

// Type-O: a fixed area of sixteenth steps; a sound of n steps is its key n
// times with "→" between equal keys; rests and low notes are "→".
class TypeO : public OlderFamily {
public:
    TypeO() {
        limit = 54;
        countRepeats = true;
    }
    void LookupLength(KeyTextRun& r) override {
        ApplyLenRow(r, kSixteenthPressRows);
        r.gNextLen.clear();
    }
    bool BeforePass(KeyTextRun& r) override {
        // Inside a note the handset takes one step more than between notes.
        if (r.cellCount > limit) {
            r.Truncate(r.tokenStart);  // this note is cut
            return false;
        }
        if (r.gLoopIdx >= 2 && !heldName_.empty()) r.rd.gOnpu.Name = heldName_;
        return true;
    }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const auto& prev = r.rd.gPrevOnpu;
        const char16_t c = r.Code();
        if (IsRestOrLow(o, c)) {
            o.Name = u"0";
            r.AddCell(kArrow);
            return;
        }
        if (!IsNoteCode(c)) return UnknownCode(r);
        std::u16string suffix;
        if (!HighMidSuffix(o, suffix)) return r.Error(u"unknown octave " + o.Oct);
        const bool samePitch = o.Name == prev.Name && o.Sharp == prev.Sharp && o.Oct == prev.Oct;
        if (o.Name == prev.Name) r.AddCell(kArrow);
        if (r.gLoopIdx == 1 && r.gRepeatCount >= 2 && samePitch) {
            // Equal steps in a row are one sound on the handset, so one step
            // becomes silence between the two notes: the earlier note's last
            // step when it has more than one, else this note's first.
            if (prevPasses_ > 1) {
                AddLabelCell(r, suffix);
                if (r.CellTotal() >= 3) {
                    std::u16string last = r.gKeyText.substr(r.gKeyText.size() - kCellLen);
                    r.gKeyText.resize(r.gKeyText.size() - 3 * kCellLen);
                    r.AddCell(kArrow);
                    r.gKeyText += last;
                }
            } else {
                heldName_ = o.Name;
                o.Name = u"0";
                r.AddCell(kArrow);
            }
            return;
        }
        AddLabelCell(r, suffix);
    }
    void AfterNote(KeyTextRun& r) override {
        prevPasses_ = r.gRepeatCount;
        if (!heldName_.empty()) r.rd.gOnpu.Name = heldName_;
        heldName_.clear();
    }

private:
    int prevPasses_ = 0;
    std::u16string heldName_;  // the name of a note whose first step became silence
};

}  // namespace

KeyTextResult MakeKeyTextTypeA(std::u16string_view t) {
    TypeA f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeE(std::u16string_view t) {
    TypeE f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeF(std::u16string_view t) {
    TypeF f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeI(std::u16string_view t) {
    TypeI f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeO(std::u16string_view t) {
    TypeO f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeQ(std::u16string_view t) {
    TypeQ f;
    return RunOlderWriter(t, f);
}

}  // namespace fonel
