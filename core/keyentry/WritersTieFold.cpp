// Type-N and Type-P. Their handsets keep the current note length and step it
// with the single length key "０" around a fixed cycle; the key text has no
// tie, so a tied note is folded into a longer length plus remainder rests.
#include "keyentry/WritersTieFold.h"

#include <array>

#include "keyentry/WriterFrame.h"
#include "melody/NoteReader.h"

namespace fonel {
namespace {

// --- tie folding ----------------------------------------------------------

// One fold: the folded length, then `count` rests of `rest`. SetDot: the folded
// length takes a dot the token did not have (its rests stay undotted); Clear:
// neither keeps the token's dot.
struct Fold {
    enum Dot { Keep, SetDot, Clear };
    char16_t len = 0;
    char16_t rest = 0;  // 0: no remainder
    int count = 0;
    Dot dot = Keep;
};
// A token length: folds for 1 .. 7 ties (undotted token, dotted token), and for
// more ties the folded length with (n - offset) rests.
struct FoldRow {
    char16_t token;
    std::array<std::array<Fold, 2>, 7> upTo7;
    char16_t bigLen, bigRest;
    int offset;
};

constexpr Fold same(char16_t len, char16_t rest = 0, int count = 0, Fold::Dot d = Fold::Keep) {
    return {len, rest, count, d};
}
constexpr std::array<Fold, 2> both(Fold f) { return {f, f}; }

constexpr FoldRow kFoldN[] = {
    {u'B',
     {both(same(u'A')), both(same(u'A', u'G', 1)), both(same(u'A', u'G', 2)), both(same(u'A', u'G', 3)),
      both(same(u'A', u'G', 4)), both(same(u'A', u'G', 5)), both(same(u'A', u'G', 6))},
     u'A',
     u'G',
     1},
    {u'C',
     {both(same(u'B')), std::array<Fold, 2>{same(u'B', 0, 0, Fold::SetDot), same(u'B', u'H', 1)},
      both(same(u'A')), both(same(u'A', u'H', 1)), both(same(u'A', u'H', 2)), both(same(u'A', u'H', 3)),
      both(same(u'A', u'H', 4))},
     u'A',
     u'H',
     3},
    // Six ties on an undotted eighth (seven eighths): a dotted half and an
    // eighth rest.
    {u'D',
     {both(same(u'C')), std::array<Fold, 2>{same(u'C', 0, 0, Fold::SetDot), same(u'C', u'I', 1)},
      both(same(u'B')), both(same(u'B', u'I', 1)), both(same(u'B', u'H', 1)),
      std::array<Fold, 2>{same(u'B', u'I', 1, Fold::SetDot), same(u'A', u'J', 5, Fold::Clear)},
      both(same(u'A'))},
     u'A',
     u'I',
     7},
    {u'E',
     {both(same(u'D')), std::array<Fold, 2>{same(u'D', 0, 0, Fold::SetDot), same(u'D', u'J', 1)},
      both(same(u'C')), both(same(u'C', u'J', 1)), both(same(u'C', u'I', 1)), both(same(u'C', u'J', 3)),
      both(same(u'B'))},
     u'B',
     u'J',
     7},
};

constexpr FoldRow kFoldP[] = {
    {u'C',
     {both(same(u'B')), std::array<Fold, 2>{same(u'B', 0, 0, Fold::SetDot), same(u'B', u'H', 1)},
      both(same(u'B', u'G', 1)), both(same(u'B', u'H', 3)), both(same(u'B', u'H', 4)),
      both(same(u'B', u'H', 5)), both(same(u'B', u'H', 6))},
     u'B',
     u'H',
     1},
    {u'D',
     {both(same(u'C')), std::array<Fold, 2>{same(u'C', 0, 0, Fold::SetDot), same(u'C', u'I', 1)},
      both(same(u'B')), both(same(u'B', u'I', 1)), both(same(u'B', u'H', 1)),
      std::array<Fold, 2>{same(u'B', u'I', 3), same(u'B', u'J', 13, Fold::Clear)}, both(same(u'B', u'G', 1))},
     u'B',
     u'I',
     3},
    {u'E',
     {both(same(u'D')), std::array<Fold, 2>{same(u'D', 0, 0, Fold::SetDot), same(u'D', u'J', 1)},
      both(same(u'C')), both(same(u'C', u'J', 1)), both(same(u'C', u'I', 1)), both(same(u'C', u'J', 3)),
      both(same(u'B'))},
     u'B',
     u'J',
     7},
};

// --- the common part of both writers ----------------------------------------

class TieFoldFamily : public OlderFamily {
protected:
    // cycle: the codes of each position ("" for none); suffix[octave][name]:
    // "" or "×n", or nullptr when the handset cannot play the pitch.
    TieFoldFamily(std::span<const std::u16string_view> cycle, std::span<const FoldRow> folds,
                  const std::array<std::array<const char16_t*, 7>, 3>& suffix)
        : cycle_(cycle), folds_(folds), suffix_(suffix) {
        limit = 0;
        countRepeats = false;
        multiplyTies = false;  // ties are folded, not repeated
    }

    void Start(KeyTextRun& r) override {
        r.rd.gPrevOnpu.Len = u"D";  // the handset starts at the eighth note
    }

    // Folds gOnpu and its ties: sets gOnpu.Len/Dot to the folded length and
    // remCode_/remDot_/remCount_ to the remainder rests.
    void FoldTies(KeyTextRun& r, int passes = 1) {
        auto& o = r.rd.gOnpu;
        remCode_ = 0;
        remCount_ = 0;
        const int n = r.rd.gTieCount;
        if (n < 1 || o.Len.empty()) return;
        const bool dotted = o.Dot == u".";
        remCode_ = static_cast<char16_t>(o.Len[0] + 5);
        remDot_ = dotted;
        remCount_ = n * passes;  // a length without a row keeps n rests per pass
        for (const FoldRow& row : folds_) {
            if (row.token != o.Len[0]) continue;
            Fold f = n <= 7 ? row.upTo7[static_cast<size_t>(n - 1)][dotted ? 1 : 0]
                            : Fold{row.bigLen, row.bigRest, n - row.offset, Fold::Keep};
            o.Len = std::u16string(1, f.len);
            if (f.dot == Fold::SetDot) o.Dot = u".";
            if (f.dot == Fold::Clear) o.Dot.clear(), remDot_ = false;
            remCode_ = f.rest;
            remCount_ = f.count;
            break;
        }
        r.rd.gTieCount = remCount_;
        if (!(remCode_ >= u'F' && remCode_ <= u'J')) remCount_ = 0;  // after tuplets, rests
    }

    // The presses of "０" from the handset's length to `code`.
    void LengthCell(KeyTextRun& r, char16_t code) {
        const int to = Position(code), from = Position(curLen_);
        if (to < 0) {
            r.Error(u"no place in the length cycle for " + std::u16string(1, code));
            return;  // the handset stays at its length
        }
        const int n = static_cast<int>(cycle_.size());
        const int k = ((to - from) % n + n) % n;
        if (k > 0) r.AddKeyCount(u"０", k);
        curLen_ = code;
    }

    // The key cell of a playable note, or false when the pitch is unplayable.
    bool Playable(const OnpuRecord& o) const { return Suffix(o) != nullptr; }
    void KeyCell(KeyTextRun& r, const OnpuRecord& o) {
        const std::u16string label = KeyLabelOf(o.Name);
        if (label.empty()) {
            r.Error(u"no key for the name " + o.Name);
            return;
        }
        r.AddCell(label + Suffix(o));
    }

    // The rest cells of the family for a rest of note code `code`.
    virtual void RestCells(KeyTextRun& r, char16_t code, bool dotted) = 0;

    // One rest: "→" after a rest, then the family's cells; the record keeps
    // the rest's note code and the name "0".
    void WriteRest(KeyTextRun& r, char16_t code, bool dotted, bool arrow) {
        auto& o = r.rd.gOnpu;
        if (arrow || r.rd.gPrevOnpu.Name == u"0") r.AddCell(u"→");
        o.Name = u"0";
        RestCells(r, code, dotted);
        o.Len = std::u16string(1, code);
        r.rd.SavePrevOnpu();
    }

    // The remainder rests of the token just written.
    void WriteRemainder(KeyTextRun& r) {
        for (int i = 0; i < remCount_; ++i) WriteRest(r, static_cast<char16_t>(remCode_ - 5), remDot_, false);
    }

    char16_t curLen_ = u'D';

private:
    int Position(char16_t code) const {
        for (size_t i = 0; i < cycle_.size(); ++i)
            if (cycle_[i].find(code) != std::u16string_view::npos) return static_cast<int>(i);
        return -1;
    }
    const char16_t* Suffix(const OnpuRecord& o) const {
        const int oct = OctaveIndex(o.Oct);
        const int name = NoteNameIndex(o.Name);
        if (oct < 0 || name < 0) return oct < 0 ? lastSuffix_ : u"";
        lastSuffix_ = suffix_[static_cast<size_t>(oct)][static_cast<size_t>(name)];
        return lastSuffix_;
    }

    std::span<const std::u16string_view> cycle_;
    std::span<const FoldRow> folds_;
    const std::array<std::array<const char16_t*, 7>, 3>& suffix_;
    mutable const char16_t* lastSuffix_ = u"";  // kept when the octave is none of 低中高

protected:
    char16_t remCode_ = 0;
    bool remDot_ = false;
    int remCount_ = 0;
};

// --- Type-N ---------------------------------------------------------------

constexpr std::u16string_view kCycleN[] = {u"56", u"E", u"23", u"D", u"C", u"B", u"A"};
constexpr std::array<std::array<const char16_t*, 7>, 3> kSuffixN = {{
    {nullptr, nullptr, nullptr, nullptr, nullptr, u"×３", u"×２"},
    {u"", u"", u"", u"", u"", u"", u""},
    {u"×２", u"×２", u"×２", u"×２", u"×２", u"×２", nullptr},
}};

// The longer tuplet of a pair takes an extra "９": "2" and "5" (and their rests).
bool LongTuplet(char16_t code) { return code == u'2' || code == u'5'; }

class TypeN : public TieFoldFamily {
public:
    TypeN() : TieFoldFamily(kCycleN, kFoldN, kSuffixN) {}

private:
    void LookupLength(KeyTextRun&) override {}

    void Note(KeyTextRun& r) override {
        FoldTies(r);
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        const bool dotted = o.Dot == u".";
        if ((c >= u'A' && c <= u'E') || (c >= u'0' && c <= u'9')) {
            const bool sameKey = o.Name == r.rd.gPrevOnpu.Name;
            if (Playable(o)) {
                if (sameKey) r.AddCell(u"→");
                KeyCell(r, o);
                if (o.Sharp == u"#") r.AddCell(u"８");
                if (dotted) r.AddCell(u"９");
                if (LongTuplet(c)) r.AddCell(u"９");
                LengthCell(r, c);
                r.rd.SavePrevOnpu();
            } else {
                WriteRest(r, c, dotted, sameKey);
            }
            WriteRemainder(r);
        } else if ((c >= u'F' && c <= u'J') || (c >= 0x5C && c <= 0x60)) {
            WriteRest(r, c > u'J' ? static_cast<char16_t>(c - 42) : static_cast<char16_t>(c - 5), dotted,
                      false);
        }
    }

    void RestCells(KeyTextRun& r, char16_t code, bool dotted) override {
        r.AddCell(u"９×２");
        if (dotted) r.AddCell(u"９");
        if (LongTuplet(code)) r.AddCell(u"９");
        LengthCell(r, code);
    }
};

// --- Type-P ---------------------------------------------------------------

constexpr std::u16string_view kCycleP[] = {u"E", u"D", u"C", u"B"};
constexpr std::array<std::array<const char16_t*, 7>, 3> kSuffixP = {{
    {u"", u"", u"", u"", u"", u"", u""},
    {u"×２", u"×２", u"×２", u"×２", u"×２", u"×２", u"×２"},
    {u"×３", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
}};

// No whole note and no tuplets: a whole is a half and half rests; a dotted
// whole three halves (all plain).
constexpr LenRow kLenP[] = {
    {u"A.", 3, u'B', false, u'G', false}, {u"A", 2, u'B', false, u'G', false},
    {u"F.", 3, u'G', false, u'G', false}, {u"F", 2, u'G', false, u'G', false},
    {u"3", 1, u'E', true, 0, false},      {u"6", 1, u'E', false, 0, false},
    {u"5", 1, u'E', false, 0, false},     {u"2", 1, u'D', true, 0, false},
    {u"]", 1, u'J', true, 0, false},      {u"`", 1, u'J', false, 0, false},
    {u"_", 1, u'J', false, 0, false},     {u"\\", 1, u'I', true, 0, false},
};

class TypeP : public TieFoldFamily {
public:
    TypeP() : TieFoldFamily(kCycleP, kFoldP, kSuffixP) {}

private:
    void LookupLength(KeyTextRun& r) override {
        const char16_t c = r.Code();
        if (c != 0 && c < u'F') r.gNextLen = std::u16string(1, static_cast<char16_t>(c + 5));
        ApplyLenRow(r, kLenP);
        r.gNextDot.clear();
    }

    void Note(KeyTextRun& r) override {
        // A tie on a whole note is worth as many half rests as the note has passes.
        FoldTies(r, r.gRepeatCount);
        auto& o = r.rd.gOnpu;
        for (r.gLoopIdx = 1; r.gLoopIdx <= r.gRepeatCount; ++r.gLoopIdx) {
            if (r.gLoopIdx >= 2 && !r.gNextLen.empty()) {
                o.Len = r.gNextLen;
                o.Dot = r.gNextDot;
            }
            const char16_t c = r.Code();
            const bool dotted = o.Dot == u".";
            if ((c >= u'A' && c <= u'E') || (c >= u'0' && c <= u'9')) {
                const bool sameKey = o.Name == r.rd.gPrevOnpu.Name;
                if (Playable(o)) {
                    if (sameKey) r.AddCell(u"→");
                    LengthCell(r, c);
                    KeyCell(r, o);
                    if (o.Sharp == u"#") r.AddCell(u"８");
                    if (dotted) r.AddCell(u"９");
                    r.rd.SavePrevOnpu();
                } else {
                    WriteRest(r, c, dotted, sameKey);
                }
            } else if (c >= u'F' && c <= u'J') {
                WriteRest(r, static_cast<char16_t>(c - 5), dotted, false);
            } else {
                r.rd.SavePrevOnpu();
            }
        }
        WriteRemainder(r);
    }

    void RestCells(KeyTextRun& r, char16_t code, bool dotted) override {
        LengthCell(r, code);
        r.AddCell(u"９×２");
        if (dotted) r.AddCell(u"９");
    }
};

}  // namespace

KeyTextResult MakeKeyTextTypeN(std::u16string_view t) {
    TypeN f;
    return RunOlderWriter(t, f);
}
KeyTextResult MakeKeyTextTypeP(std::u16string_view t) {
    TypeP f;
    return RunOlderWriter(t, f);
}

}  // namespace fonel
