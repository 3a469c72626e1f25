// Every handset family, Type-A to Type-AM: note text in the family's domain
// written as key text and read back gives the same note text, and random key
// text, or the key text of any melody damaged, never crashes a parser, never
// hangs it and never yields text outside the note-text grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "KeyTextTestUtil.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/NoteReader.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Constraints on a melody beyond its tokens.
enum : unsigned {
    kNoRepeatedPitch = 1,  // a note never has the pitch of the note right before it
    kNoRestAfterNote = 2,  // the writer shortens a note that a rest follows
    kNaturalsOnly = 4,
    kNoRepeatedName = 8,     // nor its octave and name, whatever the sharp
    kNoDotAfterTuplet = 32,  // a dot read in a tuplet mode makes the longer tuplet
};

// What a family's handset can hold: the note lengths (dot included), the rest
// codes, the pitch range (0 低ド .. 35 高シ) less some pitches, and how many
// tokens stay safely under its limit.
struct Domain {
    int family;
    std::vector<const char*> lens;
    std::vector<const char*> rests;
    int lo = 0, hi = 35;
    std::vector<int> without = {};
    unsigned flags = 0;
    int maxTokens = 40;
};

const std::vector<const char*> kPlain = {"A", "B", "C", "D", "E"};
const std::vector<const char*> kPlainRests = {"F", "G", "H", "I", "J"};

const std::vector<Domain>& Domains() {
    static const std::vector<Domain> d = {
        {2, {"D"}, {"I"}, 12, 35, {}, 0, 20},
        {3, {"E"}, {"J"}, 12, 24, {}, kNaturalsOnly},
        {4, {"B", "C", "D", "E", "C.", "D."}, {"G", "H", "I", "J", "H.", "I."}, 0, 35},
        {5, {"B", "C", "D", "E", "C."}, {"H", "I", "J"}, 12, 35, {}, 0, 20},
        {6, kPlain, kPlainRests},
        {7, {"D"}, {"I"}, 12, 35, {}, kNoRepeatedPitch},
        {8, {"A", "B", "C", "D"}, {"F", "G", "H", "I"}, 9, 32, {}, 0, 20},
        {9, {"D"}, {"I"}, 12, 24, {}, kNaturalsOnly, 20},
        {10, {"D"}, {"I"}, 9, 28},
        {11, {"E"}, {"J"}, 0, 35},
        {12, {"B", "C", "D", "E", "C.", "D."}, {"H", "I", "J"}},
        {13, {"B", "C", "D", "E", "C.", "D."}, {"G", "H", "I", "J", "H.", "I."}},
        {14,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "2", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {15,
         {"A", "B", "C", "D", "E", "A.", "B.", "C.", "D.", "E.", "3", "6"},
         {"F", "G", "H", "I", "J", "F.", "G.", "H.", "I.", "J.", "]", "`"},
         9,
         34,
         {},
         kNoDotAfterTuplet},
        {16, {"E"}, {}, 12, 35},  // a lone rest after a note is the separator
        {17,
         {"B", "C", "D", "E", "B.", "C.", "D.", "E."},
         {"G", "H", "I", "J", "G.", "H.", "I.", "J."},
         0,
         25},
        {18, {"D"}, {"I"}, 12, 35},
        {19, {"A", "B", "C", "D"}, {"F", "G", "H", "I"}, 12, 35, {}, 0, 20},
        {20,
         {"A", "B", "C", "D", "E", "B.", "C.", "D."},
         {"F", "G", "H", "I", "J", "G.", "H.", "I."},
         12,
         35,
         {},
         0,
         30},
        {21, {"B", "C", "D", "E", "C."}, {"H", "I", "J"}, 12, 35, {}, kNoRepeatedName | kNoRestAfterNote},
        {22,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "E.", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "J.", "]"},
         9,
         32},
        {23,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "E.", "2", "3"},
         {"F", "G", "H", "I", "J", "\\", "]"},
         12,
         35},
        {24, {"B", "C", "D", "E", "C.", "D."}, {"H", "I"}, 5, 35},
        {25, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, kPlainRests, 12, 35},
        {26,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "2", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "\\", "]"}},
        {27, {"A", "B", "C", "D", "E", "B.", "C.", "D.", "3", "6"}, {"F", "G", "H", "I", "J", "]", "`"}},
        {28, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {29, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {30, kPlain, kPlainRests},
        {31, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {32,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "2", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "\\", "]"},
         12,
         35},
        {33, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {34,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "]"}},
        {35, {"E"}, {"J"}, 12, 28, {}, kNoRepeatedPitch},
        {36,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "2", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "\\", "]"},
         0,
         35,
         {},
         0,
         30},
        {37,
         {"A", "B", "C", "D", "E", "B.", "C.", "D.", "2", "3"},
         {"F", "G", "H", "I", "J", "G.", "H.", "I.", "\\", "]"},
         0,
         35,
         {},
         0,
         30},
        {38, kPlain, kPlainRests},
        {39, {"A", "B", "C", "D", "E", "B.", "C.", "D."}, {"F", "G", "H", "I", "J", "G.", "H.", "I."}},
        {40, kPlain, kPlainRests},
    };
    return d;
}

std::string PitchText(int n) {
    static const char* const kNames[12] = {"ド",  "ド#", "レ",  "レ#", "ミ",  "フ",
                                           "フ#", "ソ",  "ソ#", "ラ",  "ラ#", "シ"};
    static const char* const kOcts[3] = {"低", "中", "高"};
    return std::string(kOcts[n / 12]) + kNames[n % 12];
}

// Index of the note name (ド 0 .. シ 6) of a pitch, its sharp ignored.
int NameOf(int n) {
    static const int kName[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return kName[n % 12];
}

bool IsNatural(int n) {
    const int s = n % 12;
    return s != 1 && s != 3 && s != 6 && s != 8 && s != 10;
}

// A random melody of the domain, every token closed by its blank.
std::string Melody(const Domain& d, std::mt19937& rng) {
    std::vector<int> pitches;
    for (int p = d.lo; p <= d.hi; ++p) {
        if ((d.flags & kNaturalsOnly) && !IsNatural(p)) continue;
        if (std::find(d.without.begin(), d.without.end(), p) != d.without.end()) continue;
        pitches.push_back(p);
    }
    auto pick = [&](auto& v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };
    const int n = std::uniform_int_distribution<int>(1, d.maxTokens)(rng);
    std::string s;
    int prevPitch = -1;  // -1 after a rest and at the start
    bool prevTuplet = false;
    auto tuplet = [](const char* code) {
        return std::string("2356\\]_`").find(code[0]) != std::string::npos;
    };
    auto pickLen = [&](const std::vector<const char*>& v) {
        for (;;) {
            const char* c = pick(v);
            if (!((d.flags & kNoDotAfterTuplet) && prevTuplet && c[1] == '.')) return c;
        }
    };
    for (int i = 0; i < n; ++i) {
        const bool rest =
            !d.rests.empty() && rng() % 4 == 0 && !((d.flags & kNoRestAfterNote) && prevPitch >= 0);
        if (rest) {
            const char* c = pickLen(d.rests);
            s += std::string(c) + " ";
            prevPitch = -1;
            prevTuplet = tuplet(c);
            continue;
        }
        int p = pick(pitches);
        for (int tries = 0; tries < 50; ++tries) {
            const bool samePitch = (d.flags & kNoRepeatedPitch) && p == prevPitch;
            const bool sameName = (d.flags & kNoRepeatedName) && prevPitch >= 0 && p / 12 == prevPitch / 12 &&
                                  NameOf(p) == NameOf(prevPitch);
            if (!samePitch && !sameName) break;
            p = pick(pitches);
        }
        const char* c = pickLen(d.lens);
        s += std::string(c) + PitchText(p) + " ";
        prevPitch = p;
        prevTuplet = tuplet(c);
    }
    return s;
}

}  // namespace

TEST(RoundTripAll, EveryFamilyHasADomain) {
    std::vector<bool> seen(41, false);
    for (const auto& d : Domains()) seen[d.family] = true;
    for (int f = 2; f <= 40; ++f) EXPECT_TRUE(seen[f]) << "family " << f;
}

TEST(RoundTripAll, DomainMelodiesComeBackUnchanged) {
    std::mt19937 rng(1103);
    for (const auto& d : Domains()) {
        // The first melody that fails is reported; the next family goes on.
        for (int run = 0; run < 150; ++run) {
            const std::string melody = Melody(d, rng);
            const KeyTextResult w = MakeKeyText(d.family, FromUtf8(melody));
            const KeyReadResult r = KeyTextToOnpu(d.family, w.text);
            const bool ok =
                !w.truncated && !w.HasConversionError() && ToUtf8(r.noteText) == melody && r.errors.empty();
            EXPECT_TRUE(ok) << "family " << d.family << (w.truncated ? " (truncated)" : "")
                            << (w.HasConversionError() ? " (writer error)" : "") << "\n wrote " << melody
                            << "\n  read " << ToUtf8(r.noteText);
            if (!ok) break;
        }
    }
}

TEST(RoundTripAll, RandomKeyTextGivesGrammarText) {
    // Glyphs of every family's vocabulary, and some outside all of them.
    const std::vector<std::u16string> glyphs = {
        u"０",         u"１",     u"２",   u"３",     u"４",     u"５",      u"６",   u"７",
        u"８",         u"９",     u"＃",   u"＊",     u"＊＊",   u"→",       u"▲",    u"▼",
        u"↑",          u"↓",      u"Ｆ",   u"１Ｆ",   u"１０Ｆ", u"１９▲Ｆ", u"文字", u"クリア",
        u"ＡＳＴＥＬ", u"９９９", u"２＃", u"＊＃１", u"▼６",    u"＊８",    u"Ｘ",   u"×",
        u"\u3000",     u"1",      u" ",    u"\n",     u"－",
    };
    const std::vector<std::u16string> counts = {
        u"０",   u"１",   u"２",     u"３", u"４",   u"５", u"６",     u"７",   u"１０",
        u"１３", u"２３", u"９９９", u"3",  u"－２", u"",   u"\u3000", u"ＡＢ", u"×",
    };
    std::mt19937 rng(424242);
    auto pick = [&](const std::vector<std::u16string>& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    for (int family = 2; family <= 40; ++family) {
        for (int run = 0; run < 300; ++run) {
            std::u16string text;
            const int cells = std::uniform_int_distribution<int>(0, 30)(rng);
            for (int c = 0; c < cells; ++c) {
                std::u16string cell = pick(glyphs);
                if (rng() % 3 == 0) cell += u"×" + pick(counts);
                if (rng() % 8 == 0) cell = pick(glyphs) + pick(glyphs);
                cell = cell.substr(0, 5);
                while (cell.size() < 5) cell += u'\u3000';
                text += cell;
            }
            if (rng() % 4 == 0) text.resize(text.size() - std::min<size_t>(text.size(), rng() % 5));
            const auto r = KeyTextToOnpu(family, text);
            ASSERT_TRUE(r.ran) << family;
            ASSERT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused))
                << "family " << family << " key text \"" << ToUtf8(text) << "\" gave \"" << ToUtf8(r.noteText)
                << "\"";
            // A count repeats a token at most 999 times.
            ASSERT_LE(r.noteText.size(), (text.size() / 5 + 1) * 999 * 8) << family;
            for (const auto& e : r.errors) {
                ASSERT_GE(e.cellIndex, 0) << family;
                ASSERT_LE(e.cellIndex, static_cast<int>(text.size() / 5)) << family;
            }
        }
    }
    // (What the sweep costs: bench_sweeps.)
}

TEST(RoundTripAll, LongKeyTextEnds) {
    // Past what a 16-bit read position could count: every parser reads it to the end.
    std::u16string text;
    for (int i = 0; i < 8000; ++i)
        text += i % 2 ? u"→\u3000\u3000\u3000\u3000" : u"１\u3000\u3000\u3000\u3000";
    for (int family = 2; family <= 40; ++family) {
        const auto r = KeyTextToOnpu(family, text);
        EXPECT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused)) << family;
    }
}

namespace {

// Any note text of the grammar: every length, dot (tuplets included), octave,
// name and sharp, rests and ties; most of it lies outside some family's domain.
std::string AnyMelody(std::mt19937& rng) {
    static const char* const kLens[] = {"A", "B", "C", "D", "E", "2", "3", "5", "6"};
    static const char* const kRests[] = {"F", "G", "H", "I", "J", "\\", "]", "_", "`"};
    static const char* const kOcts[] = {"低", "中", "高"};
    static const char* const kNames[] = {"ド", "レ", "ミ", "フ", "ソ", "ラ", "シ"};
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::string s;
    const int n = 1 + below(30);
    bool afterNote = false;
    for (int i = 0; i < n; ++i) {
        const int kind = below(10);
        if (kind == 0 && afterNote) {
            s += "^ ";
            continue;
        }
        const std::string dot = below(4) == 0 ? "." : "";
        if (kind <= 2) {
            s += kRests[below(9)] + dot + " ";
            afterNote = false;
        } else {
            const int name = below(7);
            s += kLens[below(9)] + dot + kOcts[below(3)] + kNames[name];
            if (name != 2 && name != 6 && below(3) == 0) s += "#";
            s += " ";
            afterNote = true;
        }
    }
    return s;
}

// Key text as a file or a hand edit leaves it: characters and cells lost,
// doubled, swapped or replaced, line breaks put in, the end cut off.
std::u16string Damaged(std::u16string t, std::mt19937& rng) {
    static const std::u16string kChars[] = {u"１", u"３", u"７", u"０", u"８", u"９",     u"＃",
                                            u"＊", u"→",  u"▲",  u"▼",  u"×",  u"\u3000", u"\r\n",
                                            u"\n", u"Ａ", u"Ｆ", u" ",  u"2"};
    static const std::u16string kCells[] = {u"３×４\u3000",
                                            u"７×２\u3000",
                                            u"３＃\u3000\u3000\u3000",
                                            u"０×９９９",
                                            u"→\u3000\u3000\u3000\u3000",
                                            u"ＡＳＴＥＬ",
                                            u"＊３\u3000\u3000\u3000",
                                            u"８\u3000\u3000\u3000\u3000"};
    auto below = [&](size_t n) {
        return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
    };
    const int damages = 1 + static_cast<int>(below(3));
    for (int d = 0; d < damages; ++d) {
        const size_t cells = t.size() / 5;
        const size_t at = below(t.size() + 1), cell = below(cells) * 5;
        switch (below(7)) {
            case 0:
                if (at < t.size()) t.erase(at, 1);
                break;
            case 1: t.insert(at, kChars[below(std::size(kChars))]); break;
            case 2:
                if (cells) t.erase(cell, 5);
                break;
            case 3:
                if (cells) t.insert(cell, t.substr(cell, 5));
                break;
            case 4:
                if (cells > 1 && cell + 10 <= t.size())
                    t = t.substr(0, cell) + t.substr(cell + 5, 5) + t.substr(cell, 5) + t.substr(cell + 10);
                break;
            case 5:
                if (cells) t.replace(cell, 5, kCells[below(std::size(kCells))]);
                break;
            default: t.resize(at); break;
        }
    }
    return t;
}

}  // namespace

// The acceptance property: whatever melody a writer is given and however its
// key text is damaged afterwards, every parser gives note text of the strict
// grammar ("#" only after ド, レ, フ, ソ and ラ); the domain melodies of each
// family come back unchanged (RoundTripAll.DomainMelodiesComeBackUnchanged).
TEST(RoundTripAll, AnyMelodyAndDamagedKeyTextGiveGrammarText) {
    std::mt19937 rng(3107);
    for (const auto& d : Domains()) {
        for (int run = 0; run < 60; ++run) {
            const std::string melody = run % 2 ? AnyMelody(rng) : Melody(d, rng);
            const KeyTextResult w = MakeKeyText(d.family, FromUtf8(melody));
            ASSERT_TRUE(test::WholeCells(w.text)) << "family " << d.family << "\n melody " << melody;
            const std::u16string texts[] = {w.text, Damaged(w.text, rng), Damaged(w.text, rng)};
            for (const auto& text : texts) {
                const KeyReadResult r = KeyTextToOnpu(d.family, text);
                ASSERT_TRUE(IsNoteTextOfGrammar(r.noteText, TieRule::Refused))
                    << "family " << d.family << "\n melody " << melody << "\n key text \"" << ToUtf8(text)
                    << "\"\n gave " << ToUtf8(r.noteText);
            }
        }
    }
    // (What the sweep costs: bench_sweeps.)
}
