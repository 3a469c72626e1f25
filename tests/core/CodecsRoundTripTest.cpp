// Round trips inside each family's lossless domain, the documented losses
// outside it, and random or cut bytes into every decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/CodecTypeE.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// Builds one note token from a length code, a dot and an octave and semitone set through SetPitch,
// and spells it with TokenText. The round-trip tests compare decoded text with these strings
// character for character, so the spelling comes from TokenText rather than being written out
// here.
std::u16string Note(char16_t code, const char16_t* dot, int octave, int semitone) {
    OnpuRecord r;
    r.Len = std::u16string(1, code);
    r.Dot = dot;
    SetPitch(r, octave, semitone);
    return TokenText(r);
}

// Turns a note length code into its rest letter through RestCodeOf, then adds the dot and the
// closing space. By the loss cases below, C gives H and a dotted D gives I.
std::u16string Rest(char16_t code, const char16_t* dot) {
    return std::u16string(1, RestCodeOf(code)) + dot + u" ";
}

// Both ends are inclusive, and each draw advances the caller's seeded generator, so a test replays
// the same sequence on every run.
int Pick(std::mt19937& g, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

// Type-E: A..E notes in every octave and their rests, no dots or ties, at most 110.
std::u16string MelodyE(std::mt19937& g) {
    std::u16string m;
    // Between 0 and 110 tokens, so both the empty melody and the 110-note limit of Type-E occur.
    for (int n = Pick(g, 0, 110); n > 0; --n) {
        // Uses only the length codes A to E, the five undotted lengths Type-E keeps.
        const char16_t code = static_cast<char16_t>(u'A' + Pick(g, 0, 4));
        // Pick(g, 0, 3) is zero one time in four, which gives a rest; otherwise the note gets
        // octave 0 to 2 and any of the 12 semitones.
        m += Pick(g, 0, 3) ? Note(code, u"", Pick(g, 0, 2), Pick(g, 0, 11)) : Rest(code, u"");
    }
    return m;
}

// A note length: its code, its dot, and how many sixteenth steps it fills, which MelodyO adds up
// to stay under the Type-O step limit.
struct Len {
    char16_t code;
    const char16_t* dot;
    int steps;
};
// Ordered from one step to sixteen. Type-S sends the index in this order as its length value (E is
// 0, A is 7), and the Type-O decoder splits runs into these lengths.
const Len kLens[] = {{u'E', u"", 1},  {u'D', u"", 2}, {u'D', u".", 3},  {u'C', u"", 4},
                     {u'C', u".", 6}, {u'B', u"", 8}, {u'B', u".", 12}, {u'A', u"", 16}};

// Type-S: the eight lengths with their dots, 中 and 高, rests, at most 60.
std::u16string MelodyS(std::mt19937& g) {
    std::u16string m;
    // Up to 60 tokens, the Type-S note limit. The octave is 1 or 2 only, because 低 notes come back
    // as rests.
    for (int n = Pick(g, 0, 60); n > 0; --n) {
        const Len& l = kLens[Pick(g, 0, 7)];
        m += Pick(g, 0, 3) ? Note(l.code, l.dot, Pick(g, 1, 2), Pick(g, 0, 11)) : Rest(l.code, l.dot);
    }
    return m;
}

// Type-O: the eight run lengths, 中 and 高, no two neighbours alike (rests
// included), a note last, then the sixteenth rest the decoder closes with;
// 54 steps at most.
std::u16string MelodyO(std::mt19937& g) {
    std::u16string m;
    // prev starts at -2, which matches neither a pitch nor the rest value -1, so the first token
    // is free.
    int used = 0, prev = -2;  // -1 rest
    for (int n = Pick(g, 0, 30); n > 0; --n) {
        const Len& l = kLens[Pick(g, 0, 7)];
        // Stops at 52 steps, leaving one step for the note that may follow a final rest and one
        // for the closing J: 52 + 1 + 1 = 54.
        if (used + l.steps > 52) break;
        int pitch;
        // One draw in five is a rest; a pitch of 12 to 35 means octave pitch / 12 (1 or 2) and
        // semitone pitch % 12. It redraws while equal to the previous token, because Type-O joins
        // equal neighbours into one run and the text would not come back unchanged.
        do pitch = Pick(g, 0, 4) ? Pick(g, 12, 35) : -1;
        while (pitch == prev);
        m += pitch < 0 ? Rest(l.code, l.dot) : Note(l.code, l.dot, pitch / 12, pitch % 12);
        used += l.steps;
        prev = pitch;
    }
    // A trailing rest would merge with the closing J, so a one-step note ends the melody instead.
    // An empty melody keeps prev at -2 and becomes just "J ".
    if (prev == -1) m += Note(u'E', u"", 1, 0);
    return m + u"J ";
}

std::u16string Title(std::mt19937& g) {
    // Mixes ASCII letters, digits, space and hyphen with double-byte characters so that both title
    // paths run. 40 characters at most stay inside both families' title fields.
    static const std::u16string chars = u"AZaz09 -ソ曲名だ～ｱ";
    std::u16string t;
    for (int n = Pick(g, 0, 40); n > 0; --n) t += chars[Pick(g, 0, static_cast<int>(chars.size()) - 1)];
    return t;
}

// Asks IsStrictNoteText for its reason and appends the offending text in UTF-8, for use in
// assertion messages.
std::string Why(std::u16string_view text) {
    std::string why;
    IsStrictNoteText(text, &why);
    return why + " in \"" + ToUtf8(text) + "\"";
}

}  // namespace

TEST(CodecsRoundTrip, StrictGrammar) {
    struct Case {
        std::u16string text;
        bool ok;
    };
    // Each token must end in exactly one space, with no space before the first token and no
    // doubled space. A tie needs a note before it, so "^ " and "G ^ " fail, and a rest letter such
    // as H takes no pitch.
    const Case cases[] = {
        {u"", true},         {u"C中ド ", true},   {u"A.高シ D低ド# ^ ^ F. \\ ` ", true},
        {u"C中ド", false},   {u" C中ド ", false}, {u"C中ド  ", false},
        {u"C中ミ# ", false}, {u"C中 ", false},    {u"H中ド ", false},
        {u"^ ", false},      {u"G ^ ", false},    {u"X中ド ", false},
        {u"C中ドx ", false}, {u"C.. ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStrictNoteText(c.text), c.ok) << ToUtf8(c.text);
}

TEST(CodecsRoundTrip, TypeE) {
    std::mt19937 g(18);
    for (int i = 0; i < 2000; ++i) {
        const std::u16string m = MelodyE(g);
        // Only 120 and 144, the two tempos Type-E sends, so the decoded tempo can match exactly.
        const CommTempo t = CommTempo::Whole(Pick(g, 0, 1) ? 144 : 120);
        const EncodeResult r = OnpuToCommTypeE({m, t, 1, u""});
        ASSERT_TRUE(r.ok) << ToUtf8(m);
        const DecodeResult d = DecodeTypeE(r.buf);
        ASSERT_EQ(d.noteText, m);
        ASSERT_EQ(d.tempo, t);
    }
}

TEST(CodecsRoundTrip, TypeS) {
    std::mt19937 g(19);
    for (int i = 0; i < 2000; ++i) {
        const std::u16string m = MelodyS(g), title = Title(g);
        // Uses one of the eight fixed Type-S class tempos, since a class decodes back to its fixed
        // tempo and only those come back unchanged.
        const CommTempo t = *TempoOfClassS(Pick(g, 0, 7));
        const EncodeResult r = OnpuToCommTypeS({m, t, Pick(g, 1, 20), title});
        ASSERT_TRUE(r.ok) << ToUtf8(m);
        // Type-S results have two buffers, bufS with the header and title and buf with the notes,
        // and the decoder takes both.
        const DecodeResult d = DecodeTypeS(r.bufS, r.buf);
        ASSERT_EQ(d.noteText, m);
        ASSERT_EQ(d.tempo, t);
        ASSERT_EQ(d.title, title);
    }
}

TEST(CodecsRoundTrip, TypeO) {
    std::mt19937 g(20);
    for (int i = 0; i < 2000; ++i) {
        const std::u16string m = MelodyO(g), title = Title(g);
        // Type-O is given a default tempo, and only the text and title are compared.
        const EncodeResult r = OnpuToCommTypeO({m, CommTempo{}, Pick(g, 1, 20), title});
        ASSERT_TRUE(r.ok) << ToUtf8(m);
        const DecodeResult d = DecodeTypeO(r.buf);
        ASSERT_EQ(d.noteText, m);
        ASSERT_EQ(d.title, title);
    }
}

// Any 54 steps read back send the same steps again.
TEST(CodecsRoundTrip, TypeOStepsSurviveReadAndWrite) {
    std::mt19937 g(21);
    for (int i = 0; i < 2000; ++i) {
        Bytes steps;
        int v = 0;
        for (int s = 0; s < kTypeOSteps; ++s) {
            // One step in four starts a new run. Its value is silence (0) one time in four and
            // otherwise a pitch from 1 to 24, so runs of many lengths and both kinds occur.
            if (Pick(g, 0, 3) == 0) v = Pick(g, 0, 3) ? Pick(g, 1, 24) : 0;
            // Appends each step as a pair at the current end, building the 108 bytes of a frame's
            // step area.
            PutPair(steps, steps.size(), v);
        }
        // CommToOnpuTypeO reads bare step pairs, so no frame header is needed here.
        const DecodeResult d = CommToOnpuTypeO(steps);
        const EncodeResult r = OnpuToCommTypeO({d.noteText, CommTempo{}, 1, u""});
        ASSERT_TRUE(r.ok) << ToUtf8(d.noteText);
        // Steps sit at bytes 16 to 123 of the frame: 16 header bytes, then 54 pairs of two bytes
        // each.
        ASSERT_EQ(Bytes(r.buf.begin() + 16, r.buf.begin() + 124), steps) << ToUtf8(d.noteText);
    }
}

TEST(CodecsRoundTrip, DocumentedLosses) {
    enum Family { E, S, O };
    struct Case {
        Family family;
        const char* name;
        std::u16string in;
        const char* out;  // nullptr: the encoder refuses the melody
    };
    // Type-O joins equal neighbours and ties into one run, and the decoder splits runs greedily,
    // so "C中ド ^ " (8 steps) returns as B中ド. The 54-step cap keeps 3 × 16 steps of four whole
    // notes, and the last becomes C. (6 steps).
    const Case cases[] = {
        {E, "dot dropped", u"C.中ド H. ", "C中ド H "},
        {E, "ties dropped", u"C中ド ^ ", "C中ド "},
        {E, "tuplets refused", u"2中ド ", nullptr},
        {E, "tuplet rests refused", u"] ", nullptr},
        {S, "低 notes become rests", u"C低ソ D.低ド# ", "H I. "},
        {S, "ties dropped", u"C中ド ^ ", "C中ド "},
        {S, "dotted whole refused", u"A.中ド ", nullptr},
        {S, "dotted sixteenth refused", u"E.中ド ", nullptr},
        {S, "tuplets refused", u"5中ド ", nullptr},
        {O, "a closing sixteenth rest is added", u"C中ド ", "C中ド J "},
        {O, "closing rests become one sixteenth", u"C中ド G H ", "C中ド J "},
        {O, "equal neighbours join", u"E中ド E中ド C中レ C中レ ", "D中ド B中レ J "},
        {O, "neighbouring rests join", u"E中ド H H E中レ ", "E中ド G E中レ J "},
        {O, "ties join", u"C中ド ^ ", "B中ド J "},
        {O, "tied triplets join", u"2中ド ^ ^ ", "B中ド J "},
        {O, "low notes become silence", u"E中ド C低ド E中ド ", "E中ド H E中ド J "},
        {O, "a melody of silence", u"J J ", "J "},
        {O, "runs without one length split", u"C中ド ^ E中ド ", "B中ド E中ド J "},
        {O, "cut at step 54", u"A中ド A中レ A中ミ A中フ ", "A中ド A中レ A中ミ C.中フ "},
        {O, "lone triplet refused", u"2中ド ", nullptr},
        {O, "dotted sixteenth refused", u"E.中ド ", nullptr},
    };
    for (const Case& c : cases) {
        // Every family gets tempo 120, slot 1 and an empty title; only the note text is compared.
        const MelodyIn in{c.in, CommTempo::Whole(120), 1, u""};
        const EncodeResult r = c.family == E   ? OnpuToCommTypeE(in)
                               : c.family == S ? OnpuToCommTypeS(in)
                                               : OnpuToCommTypeO(in);
        if (!c.out) {
            EXPECT_FALSE(r.ok) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name;
        const DecodeResult d = c.family == E   ? DecodeTypeE(r.buf)
                               : c.family == S ? DecodeTypeS(r.bufS, r.buf)
                                               : DecodeTypeO(r.buf);
        EXPECT_EQ(ToUtf8(d.noteText), c.out) << c.name;
    }
}

// Random and cut bytes: no read past the end (run under AddressSanitizer),
// nothing but note-text tokens out.
TEST(CodecsRoundTrip, DecodersTakeAnyBytes) {
    std::mt19937 g(22);
    auto check = [](const DecodeResult& d, const char* who) {
        ASSERT_TRUE(IsStrictNoteText(d.noteText)) << who << ": " << Why(d.noteText);
    };
    for (int i = 0; i < 3000; ++i) {
        Bytes b(static_cast<std::size_t>(Pick(g, 0, 300)));
        // Half the buffers use only values 0 to 15, like the record and title bytes in the format
        // tests; the other half use any byte.
        const bool nibbles = Pick(g, 0, 1);
        for (auto& x : b) x = static_cast<std::uint8_t>(nibbles ? Pick(g, 0, 15) : Pick(g, 0, 255));
        // Counts for the record readers: negative, zero, one per four bytes, a random value up to
        // 400 that can exceed the data, and 2147483647, far beyond any buffer.
        const long counts[] = {-1, 0, static_cast<long>(b.size() / 4), Pick(g, 0, 400), 2147483647L};
        for (long c : counts) {
            check(CommToOnpuTypeE(b, c), "CommToOnpuTypeE");
            check(CommToOnpuTypeS(b, c), "CommToOnpuTypeS");
        }
        check(DecodeTypeE(b), "DecodeTypeE");
        const std::size_t cut =
            b.empty() ? 0 : static_cast<std::size_t>(Pick(g, 0, static_cast<int>(b.size())));
        check(DecodeTypeS(ByteView(b).first(cut), ByteView(b).subspan(cut)), "DecodeTypeS");
        check(CommToOnpuTypeO(b), "CommToOnpuTypeO");
        check(DecodeTypeO(b), "DecodeTypeO");
    }
}

TEST(CodecsRoundTrip, DecodersTakeCutData) {
    std::mt19937 g(23);
    for (int i = 0; i < 100; ++i) {
        const EncodeResult e = OnpuToCommTypeE({MelodyE(g), CommTempo::Whole(120), 1, u""});
        const EncodeResult s = OnpuToCommTypeS({MelodyS(g), CommTempo::Whole(120), 1, Title(g)});
        const EncodeResult o = OnpuToCommTypeO({MelodyO(g), CommTempo{}, 1, Title(g)});
        // Tries every prefix, from empty to the full buffer, so each header field and record is
        // cut at each byte.
        for (std::size_t n = 0; n <= e.buf.size(); ++n) {
            const DecodeResult d = DecodeTypeE(ByteView(e.buf).first(n));
            ASSERT_TRUE(IsStrictNoteText(d.noteText)) << Why(d.noteText);
        }
        for (std::size_t n = 0; n <= s.bufS.size(); ++n) {
            const DecodeResult d = DecodeTypeS(ByteView(s.bufS).first(n), s.buf);
            ASSERT_TRUE(IsStrictNoteText(d.noteText)) << Why(d.noteText);
        }
        for (std::size_t n = 0; n <= s.buf.size(); ++n) {
            const DecodeResult d = DecodeTypeS(s.bufS, ByteView(s.buf).first(n));
            ASSERT_TRUE(IsStrictNoteText(d.noteText)) << Why(d.noteText);
        }
        for (std::size_t n = 0; n <= o.buf.size(); ++n) {
            const DecodeResult d = DecodeTypeO(ByteView(o.buf).first(n));
            ASSERT_TRUE(IsStrictNoteText(d.noteText)) << Why(d.noteText);
        }
    }
}

// Text that is no note text never makes an encoder read out of bounds or
// claim success with bytes it did not build.
TEST(CodecsRoundTrip, EncodersTakeAnyText) {
    std::mt19937 g(24);
    // Covers each length, rest, tuplet, tie, dot, sharp, octave and pitch character of the
    // grammar, plus X and space, so the random text is mostly near-miss note text.
    static const std::u16string chars = u"ABCDEFGHIJ23456\\]_`^.#低中高ドレミフソラシ X";
    for (int i = 0; i < 3000; ++i) {
        std::u16string t;
        for (int n = Pick(g, 0, 80); n > 0; --n) t += chars[Pick(g, 0, static_cast<int>(chars.size()) - 1)];
        // Tempo and slot up to 300, and the text reused as the title, push values past the usual
        // ranges too.
        const MelodyIn in{t, CommTempo::Whole(Pick(g, 0, 300)), Pick(g, 0, 300), t};
        for (const EncodeResult& r : {OnpuToCommTypeE(in), OnpuToCommTypeS(in), OnpuToCommTypeO(in)}) {
            // ok, a non-empty buffer and an empty message must hold together. Success without
            // bytes fails here, and so does failure that leaves bytes.
            ASSERT_EQ(r.ok, !r.buf.empty()) << ToUtf8(t);
            ASSERT_EQ(r.ok, r.message.empty()) << ToUtf8(t);
        }
    }
}
