#pragma once
// Helpers for the Type-AA to Type-AD codec tests: hex text for byte tables,
// random melodies inside a family's lossless domain, and garbage bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/CodecCommon.h"
#include "codecs/TypeAAtoAD.h"
#include "platform/Ustr.h"

namespace fonel::test {

inline std::string Hex(ByteView b) { return ToUtf8(byte2Str(Bytes(b.begin(), b.end()))); }
inline std::string Hex(ByteView b, std::size_t from, std::size_t n) { return Hex(b.subspan(from, n)); }
inline Bytes B(std::string_view hex) { return HexBytes(hex); }
inline std::u16string U(std::string_view s) { return FromUtf8(s); }

inline int Pick(std::mt19937& g, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

// The eight lengths every one of these families holds, with their sixteenths.
struct Len {
    char16_t code;
    const char16_t* dot;
    int sixteenths;
};
inline constexpr Len kLens[] = {{u'A', u"", 16}, {u'B', u".", 12}, {u'B', u"", 8}, {u'C', u".", 6},
                                {u'C', u"", 4},  {u'D', u".", 3},  {u'D', u"", 2}, {u'E', u"", 1}};

inline std::u16string Note(char16_t code, const char16_t* dot, int octave, int semitone) {
    OnpuRecord r;
    r.Len = std::u16string(1, code);
    r.Dot = dot;
    SetPitch(r, octave, semitone);
    return TokenText(r);
}

inline std::u16string Rest(char16_t code, const char16_t* dot) {
    return std::u16string(1, RestCodeOf(code)) + dot + u" ";
}

// Up to maxTokens notes (any of the 36 pitches) and rests of the eight
// lengths; with maxSixteenths > 0 their total length stays within it.
inline std::u16string RandomMelody(std::mt19937& g, int maxTokens, int maxSixteenths = 0) {
    std::u16string m;
    int used = 0;
    for (int n = Pick(g, 0, maxTokens); n > 0; --n) {
        const Len& l = kLens[Pick(g, 0, 7)];
        if (maxSixteenths > 0 && used + l.sixteenths > maxSixteenths) break;
        used += l.sixteenths;
        m += Pick(g, 0, 4) ? Note(l.code, l.dot, Pick(g, 0, 2), Pick(g, 0, 11)) : Rest(l.code, l.dot);
    }
    return m;
}

inline std::u16string RandomTitle(std::mt19937& g, int maxChars) {
    static const std::u16string chars = u"AZaz09 -ソ曲名だ～ｱ";
    std::u16string t;
    for (int n = Pick(g, 0, maxChars); n > 0; --n)
        t += chars[static_cast<std::size_t>(Pick(g, 0, static_cast<int>(chars.size()) - 1))];
    return t;
}

inline Bytes RandomBytes(std::mt19937& g, int maxLen, int maxValue) {
    Bytes b(static_cast<std::size_t>(Pick(g, 0, maxLen)));
    for (auto& x : b) x = static_cast<std::uint8_t>(Pick(g, 0, maxValue));
    return b;
}

inline std::string Why(std::u16string_view text) {
    std::string why;
    IsStrictNoteText(text, &why);
    return why + " in \"" + ToUtf8(text) + "\"";
}

// Decoded parts hold nothing but grammar tokens.
inline void ExpectGrammar(const PartsDecoded& d, const std::string& what) {
    for (const auto& p : d.parts) ASSERT_TRUE(IsStrictNoteText(p)) << what << ": " << Why(p);
}

// What the length table Type-AC and Type-AD share (PiecesOf) loses: the
// same table of cases for both families.
struct PieceLoss {
    const char* what;
    std::u16string in, out;
};
inline const std::vector<PieceLoss>& SharedPieceLosses() {
    static const std::vector<PieceLoss> cases = {
        {"a tie repeats the note", u"C中ド ^ ^ ", u"C中ド C中ド C中ド "},
        {"dotted whole note: whole then half", u"A.高ミ ", u"A高ミ B高ミ "},
        {"dotted whole rest: whole then half", u"F. ", u"F G "},
        {"dotted sixteenth note and rest", u"E.中ド J. ", u"E中ド J "},
        {"quarter triplet as a dotted eighth", u"2中ド \\ ", u"D.中ド I. "},
        {"eighth and sixteenth triplets as sixteenths", u"3中ド 5中レ 6中ミ ] _ ` ",
         u"E中ド E中レ E中ミ J J J "},
        {"中ミ# and 中シ# are rests", u"C中ミ# D中シ# ", u"H I "},
    };
    return cases;
}

}  // namespace fonel::test
