#include "keyentry/KeyMacro.h"

#include "keyentry/PcKeys.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

// The key-cell reader of the key-text reader, with the current cell kept
// whole for the count and look-ahead rules of the macros.
class CellCursor {
public:
    explicit CellCursor(std::u16string_view t) : r_(t) {}

    bool Get() {
        if (!r_.GetKeyCell()) return false;
        cell_ = r_.Cell();
        return true;
    }
    // 1-based character of the current cell, 0 past its end.
    char16_t Ch(int i1) const { return i1 >= 1 && i1 <= 5 ? r_.Ch(i1 - 1) : 0; }
    char16_t Glyph() const { return r_.Glyph(); }
    std::u16string_view Cell() const { return cell_; }
    // Look-ahead cell k (0..2) after the current one; shorter or empty near the end.
    std::u16string_view Next(int k) const { return r_.gKeyCellNext[k]; }
    // Takes the first look-ahead cell as part of the current one.
    void Consume() { r_.ConsumeNext(); }
    int Index() const { return r_.CellIndex(); }

private:
    KeyCellReader r_;
    std::u16string cell_;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

char16_t Narrow(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char16_t>(c - 0xFEE0);
    if (c == u'\u3000') return u' ';
    return c;
}

std::u16string HalfWidth(char16_t glyph) { return glyph ? std::u16string(1, Narrow(glyph)) : u""; }

// The first character of a cell with its surrounding blanks removed, 0 when blank.
char16_t FirstOfTrimmed(std::u16string_view cell) {
    for (char16_t c : cell)
        if (!IsBlank(c)) return c;
    return 0;
}

// The count of a cell: characters 3 to 5, blanks trimmed, narrowed, read as a
// number. A count that cannot be read counts as 1. The whole field is read so
// that a two-digit count is never taken for its first digit.
long CountOf(std::u16string_view cell) {
    std::u16string_view f = cell.size() > 2 ? cell.substr(2, 3) : std::u16string_view{};
    size_t i = 0;
    while (i < f.size() && IsBlank(f[i])) ++i;
    long n = 0;
    bool any = false;
    for (; i < f.size(); ++i) {
        char16_t c = Narrow(f[i]);
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        any = true;
        if (n > 100000) break;
    }
    return any ? n : 1;
}

class MacroRun {
public:
    explicit MacroRun(std::u16string_view keyText) : cur(keyText) {}

    KeyMacroResult Done() {
        if (res.cannotBeMade) res.text.clear();
        return std::move(res);
    }
    void Fail(std::u16string reason, int ahead = 0) {
        if (res.cannotBeMade) return;
        res.cannotBeMade = true;
        res.cellIndex = cur.Index() + ahead;
        res.reason = std::move(reason);
    }
    bool Failed() const { return res.cannotBeMade; }

    CellCursor cur;
    KeyMacroResult res;
    std::u16string& macro = res.text;
};

// ---- Type-A, Type-D, Type-E, Type-G, Type-O --------------------------------

struct PatternFamily {
    char16_t skipGlyph;
    const char16_t* skipLetter;
    bool oSkip;            // Type-O: every "→" of a run, "Q" or "RRQ"
    bool arrowKeys;        // Type-D: "[" for "▲", "]" for the rest
    bool zeroAlwaysR;      // Type-A, Type-E: a "０" cell presses once
    bool countOneIsR;      // Type-D
    char16_t lengthGlyph;  // 0: no look-ahead
    const char16_t* lengthLetter;
};

// Type-E looks ahead after a "０" cell too; Type-A has no look-ahead at all.
const PatternFamily kTypeA{u'→', u"Q", false, false, true, false, 0, u""};
const PatternFamily kTypeD{u'＃', u"E", false, true, false, true, u'０', u"/"};
const PatternFamily kTypeE{u'→', u"Q", false, false, true, false, u'＊', u"W"};
const PatternFamily kTypeG{u'→', u"Q", false, false, false, false, u'８', u","};
const PatternFamily kTypeO{u'→', u"Q", true, false, false, false, 0, u""};

// The press letter of a cell: its count letter after "×", else "R". A count
// above 20 has no letter; these handsets would take two groups as two
// entries, so the macro cannot be made.
std::u16string PressLetter(MacroRun& run, const PatternFamily& f, std::u16string_view cell, int ahead = 0) {
    if (cell.size() < 2 || cell[1] != u'×') return u"R";
    long n = CountOf(cell);
    if (f.countOneIsR && n == 1) return u"R";
    if (n > 20) {
        run.Fail(u"press count " + ZenkakuNumber(n) + u" has no PC key", ahead);
        return u"";
    }
    return std::u16string(PcKeyForCount(static_cast<int>(n)));
}

KeyMacroResult PatternMacro(const PatternFamily& f, std::u16string_view keyText) {
    MacroRun run(keyText);
    auto& cur = run.cur;
    auto& macro = run.macro;
    while (!run.Failed() && cur.Get()) {
        // Separator.
        if (cur.Glyph() == f.skipGlyph) {
            if (f.oSkip) {
                bool more = true;
                while (more && cur.Glyph() == f.skipGlyph) {
                    macro += macro.size() % 3 == 0 ? u"RRQ" : u"Q";
                    more = cur.Get();
                }
                if (!more) break;
            } else {
                if (!macro.empty()) macro += f.skipLetter;
                if (!cur.Get()) break;
            }
        } else if (!macro.empty()) {
            macro += u"R";
        }
        // Key letter and press letter.
        const char16_t glyph = cur.Glyph();
        std::u16string group;
        if (f.arrowKeys)
            group = glyph == u'▲' ? u"[" : u"]";
        else
            group = HalfWidth(glyph);
        if (f.zeroAlwaysR && glyph == u'０')
            group += u"R";
        else
            group += PressLetter(run, f, cur.Cell());
        // Length look-ahead.
        if (f.lengthGlyph) {
            std::u16string_view next = cur.Next(0);
            if (FirstOfTrimmed(next) == f.lengthGlyph) {
                group += f.lengthLetter;
                group += PressLetter(run, f, next, 1);
                cur.Consume();
            } else {
                group += u"RR";
            }
        }
        macro += group;
    }
    return run.Done();
}

}  // namespace

KeyMacroResult MakeKeyMacroTypeA(std::u16string_view t) { return PatternMacro(kTypeA, t); }
KeyMacroResult MakeKeyMacroTypeD(std::u16string_view t) { return PatternMacro(kTypeD, t); }
KeyMacroResult MakeKeyMacroTypeE(std::u16string_view t) { return PatternMacro(kTypeE, t); }
KeyMacroResult MakeKeyMacroTypeG(std::u16string_view t) { return PatternMacro(kTypeG, t); }
KeyMacroResult MakeKeyMacroTypeO(std::u16string_view t) { return PatternMacro(kTypeO, t); }

// ---- Type-J -----------------------------------------------------------------

KeyMacroResult MakeKeyMacroTypeJ(std::u16string_view keyText) {
    MacroRun run(keyText);
    auto& cur = run.cur;
    auto& macro = run.macro;
    while (cur.Get()) {
        const std::u16string key = HalfWidth(cur.Glyph());
        const std::u16string_view cell = cur.Cell();
        std::u16string group = key;
        int k = 0;
        std::u16string_view last;  // the last look-ahead cell taken
        std::u16string_view n0 = cur.Next(0), n1 = cur.Next(1);
        if (!n0.empty() && n0[0] == u'８') {
            cur.Consume();
            k = 1;
            last = n0;
            group += u",";
            if (!n1.empty() && n1[0] == u'９') {
                cur.Consume();
                k = 2;
                last = n1;
                group += u".";
            }
        } else if (!n0.empty() && n0[0] == u'９') {
            cur.Consume();
            k = 1;
            last = n0;
            group += u"R.";
        }
        if (group.empty() || group.back() != u'.')
            while (group.size() < 4) group += u'R';
        if (cell.size() >= 2 && cell[1] == u'×' && k == 0) {
            // A count repeats the key; no count letter is needed.
            long n = CountOf(cell);
            for (long i = 1; i < n; ++i) group += key + u"RRR";
        } else if (k >= 1 && last.size() >= 2 && last[1] == u'×' && group.back() == u'.') {
            long n = CountOf(last);
            for (long i = 1; i < n; ++i) group += u'.';
        }
        macro += group;
    }
    return run.Done();
}

// ---- Type-W -----------------------------------------------------------------

KeyMacroResult MakeKeyMacroTypeW(std::u16string_view keyText) {
    MacroRun run(keyText);
    auto& cur = run.cur;
    auto& macro = run.macro;
    bool more = cur.Get();
    while (more && !run.Failed()) {
        if (cur.Glyph() == u'→') {
            macro.append(4 - macro.size() % 5, u'R');
            macro += u'Q';
            more = cur.Get();
            continue;
        }
        std::u16string keyLetter;
        switch (cur.Glyph()) {
            case u'▲': keyLetter = u"["; break;
            case u'▼': keyLetter = u"]"; break;
            case u'＃': keyLetter = u"Y"; break;
            default: run.Fail(u"no PC key for this cell"); break;
        }
        if (run.Failed()) break;
        long n = 1;
        const std::u16string_view cell = cur.Cell();
        if (cell.size() >= 2 && cell[1] == u'×') n = CountOf(cell);
        // The handset moves pitch and length one step per press, so a count
        // above 20 is typed as presses of at most 20 that add up.
        do {
            long part = n > 20 ? 20 : n;
            n -= part;
            std::u16string group = keyLetter;
            group += part >= 2 ? std::u16string(PcKeyForCount(static_cast<int>(part))) : u"R";
            if (keyLetter != u"Y") macro.append(4 - (macro.size() + 2) % 5, u'R');
            macro += group;
        } while (n > 0);
        more = cur.Get();
    }
    return run.Done();
}

// ---- Type-S -----------------------------------------------------------------

KeyMacroResult MakeKeyMacroTypeS(std::u16string_view keyText) {
    MacroRun run(keyText);
    auto& cur = run.cur;
    auto& macro = run.macro;
    for (;;) {
        if (!cur.Get()) break;
        if (cur.Glyph() == u'→' && !cur.Get()) break;
        // Key cell.
        std::u16string group = HalfWidth(cur.Glyph());
        const bool counted = cur.Ch(2) == u'×';
        group += counted ? u"Z" : u"R";
        group += cur.Ch(counted ? 4 : 2) == u'＃' ? u"E" : u"R";
        if (!cur.Get()) {
            macro += group + u"RRRQ";
            break;
        }
        if (cur.Glyph() == u'→') {
            macro += group + u"RRRQ";
            continue;
        }
        // Length-mode cell.
        group += cur.Glyph() == u'▲' ? u"@" : u"R";
        if (!cur.Get()) {
            macro += group + u"RRQ";
            break;
        }
        if (cur.Glyph() == u'→') {
            macro += group + u"RRQ";
            continue;
        }
        // Length cell.
        const char16_t d = Narrow(cur.Glyph());
        if (d >= u'0' && d <= u'9') group += PcKeyForDigit(d - u'0');
        group += cur.Ch(2) == u'×' ? u"Z" : u"R";
        group += u"Q";
        macro += group;
    }
    return run.Done();
}

// ---- second Type-E macro ----------------------------------------------------

KeyMacroResult MakeKeyMacro2TypeE(std::u16string_view keyText) {
    MacroRun run(keyText);
    auto& cur = run.cur;
    auto& macro = run.macro;
    while (!run.Failed() && cur.Get()) {
        if (cur.Glyph() == u'→' || cur.Glyph() == u'＊') continue;
        static const char16_t* const kKeys[8] = {u"F", u"Q", u"W", u"E", u"R", u"T", u"Y", u"U"};
        const char16_t g = cur.Glyph();
        if (g < u'０' || g > u'７') {
            run.Fail(u"no PC key for this cell");
            break;
        }
        std::u16string group = kKeys[g - u'０'];
        if (g != u'０' && cur.Ch(2) == u'×') {
            const bool eu = group == u"E" || group == u"U";
            switch (cur.Ch(3)) {
                case u'２': group += eu ? u"Z" : u"N"; break;
                case u'３': group += eu ? u"X" : u"Z"; break;
                case u'４':
                    if (!eu) group += u"C";
                    break;
                case u'５':
                    if (!eu) group += u"X";
                    break;
                case u'６':
                    if (!eu) group += u"V";
                    break;
                default: break;
            }
        }
        group.append(9 - group.size(), u'L');
        macro += group;
    }
    return run.Done();
}

// ---- dispatch -----------------------------------------------------------------

KeyMacroResult MakeKeyMacro(int typeIndex, std::u16string_view keyText) {
    switch (typeIndex) {
        case 2: return MakeKeyMacroTypeA(keyText);
        case 5: return MakeKeyMacroTypeD(keyText);
        case 6: return MakeKeyMacroTypeE(keyText);
        case 8: return MakeKeyMacroTypeG(keyText);
        case 11: return MakeKeyMacroTypeJ(keyText);
        case 16: return MakeKeyMacroTypeO(keyText);
        case 20: return MakeKeyMacroTypeS(keyText);
        case 24: return MakeKeyMacroTypeW(keyText);
        default: return {};
    }
}

KeyMacroResult MakeKeyMacro2(int typeIndex, std::u16string_view keyText) {
    return typeIndex == 6 ? MakeKeyMacro2TypeE(keyText) : KeyMacroResult{};
}

}  // namespace fonel
