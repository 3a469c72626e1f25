#pragma once
// What the cable handsets keep and send, byte for byte as the handsets' own
// data models lay it out: the melody data of each family, the streams a
// handset sends for a read, and the reading of what a write sent it. Written
// from those layouts and tables alone; nothing here calls the program's
// codecs or receivers, so a test that compares the two catches either.
// Core only (no Qt): the receivers' tests and the simulated handset share it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/HexFrame.h"
#include "platform/Cp932.h"

namespace fonel::test::hs {

inline Bytes H(std::string_view hex) { return HexBytes(hex); }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A value as a nibble pair, high four bits first.
inline void Pair(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>((v >> 4) & 15));
    b.push_back(static_cast<std::uint8_t>(v & 15));
}
inline int PairAt(const Bytes& b, std::size_t at) {
    if (at + 1 >= b.size()) return -1;
    return b[at] * 16 + b[at + 1];
}
// A value as hex digits, one a byte, right-aligned in width bytes.
inline void Digits(Bytes& b, unsigned long v, int width) {
    for (int k = width - 1; k >= 0; --k) b.push_back(static_cast<std::uint8_t>((v >> (4 * k)) & 15));
}
inline unsigned long DigitsAt(const Bytes& b, std::size_t at, int width) {
    unsigned long v = 0;
    for (int k = 0; k < width; ++k) v = v * 16 + (at + k < b.size() ? b[at + k] : 0);
    return v;
}
inline Bytes Sjis(std::u16string_view t) { return Cp932Encode(t); }
inline void TitlePairs(Bytes& b, const Bytes& title) {
    for (std::uint8_t c : title) Pair(b, c);
}

// ---------------------------------------------------------------- melodies

// One note or rest of a plain melody: a length A..E with an optional dot,
// and a pitch (octave 0 低, 1 中, 2 高; semitone 0 ド .. 11 シ), or a rest.
struct Tone {
    char16_t len = u'C';
    bool dot = false;
    int octave = -1;
    int semitone = -1;
    bool Rest() const { return octave < 0; }
    bool operator==(const Tone&) const = default;
};
using Tune = std::vector<Tone>;

inline constexpr char16_t kNames[] = u"ドレミフソラシ";
inline constexpr int kNaturals[] = {0, 2, 4, 5, 7, 9, 11};

// Tokens such as "C中ド", "D.高ラ#", "H", "I." with one blank after each.
inline Tune ParseTune(std::u16string_view text) {
    Tune t;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(u' ', i);
        if (j == std::u16string_view::npos) j = text.size();
        const std::u16string_view tok = text.substr(i, j - i);
        i = j + 1;
        if (tok.empty()) continue;
        Tone n;
        std::size_t k = 0;
        char16_t c = tok[k++];
        if (c >= u'F' && c <= u'J') c = static_cast<char16_t>(c - 5), n.octave = -1;
        n.len = c;
        if (k < tok.size() && tok[k] == u'.') n.dot = true, ++k;
        if (k < tok.size()) {
            const std::u16string_view octs = u"低中高";
            n.octave = static_cast<int>(octs.find(tok[k++]));
            const std::u16string_view names(kNames);
            n.semitone = kNaturals[names.find(tok[k++])];
            if (k < tok.size() && tok[k] == u'#') ++n.semitone;
        }
        t.push_back(n);
    }
    return t;
}

inline std::u16string TuneText(const Tune& t) {
    std::u16string s;
    for (const Tone& n : t) {
        if (n.Rest()) {
            s += static_cast<char16_t>(n.len + 5);
            if (n.dot) s += u'.';
        } else {
            s += n.len;
            if (n.dot) s += u'.';
            s += std::u16string_view(u"低中高").substr(static_cast<std::size_t>(n.octave), 1);
            static const int name[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
            s += kNames[name[n.semitone]];
            if (n.semitone == 1 || n.semitone == 3 || n.semitone == 6 || n.semitone == 8 || n.semitone == 10)
                s += u'#';
        }
        s += u' ';
    }
    return s;
}

// Length in sixteenths: A 16, B 8, C 4, D 2, E 1, a dot half as much again.
inline int Sixteenths(const Tone& n) {
    const int base = n.len == u'A' ? 16 : n.len == u'B' ? 8 : n.len == u'C' ? 4 : n.len == u'D' ? 2 : 1;
    return n.dot ? base * 3 / 2 : base;
}
// The length of a run of sixteenths, when one length has it.
inline std::optional<std::pair<char16_t, bool>> LengthOfSixteenths(int n) {
    switch (n) {
        case 16: return std::pair{u'A', false};
        case 12: return std::pair{u'B', true};
        case 8: return std::pair{u'B', false};
        case 6: return std::pair{u'C', true};
        case 4: return std::pair{u'C', false};
        case 3: return std::pair{u'D', true};
        case 2: return std::pair{u'D', false};
        case 1: return std::pair{u'E', false};
        default: return std::nullopt;
    }
}

// ---------------------------------------------------------------- the driver's frames

inline Bytes IdentQuery() {
    return Cat({H("B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08"), Bytes(16, 0)});
}
// The answer: the family's signature and the bytes the wait takes after it.
inline Bytes IdentAnswer(std::string_view signature) {
    Bytes a = H(signature);
    while (a.size() < 21) a.push_back(static_cast<std::uint8_t>(0x30 + a.size()));
    return a;
}
inline constexpr std::string_view kSigE = "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D";
inline constexpr std::string_view kSigS = "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D";
inline constexpr std::string_view kSigAALong =
    "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D 01 03 00 0A 01";
inline constexpr std::string_view kSigAA = "6C 0D 00 02 00 07 01 0C 00 00 00 07 01 02 00 0D";
inline constexpr std::string_view kSigAD1 = "6C 0D 00 02 00 07 00 07 00 00 00 07 00 0C 00 0D";
inline constexpr std::string_view kSigAD2 = "6C 0D 00 02 00 07 00 05 00 00 00 07 01 00 00 0D";
inline constexpr std::string_view kSigAC = "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0C 00 0D";
inline constexpr std::string_view kSigD502i = "6C 0D 00 02 00 07 00 05 00 00 00 03 01 08 00 0D";

// 64 03 p1 p2 p3 p4 64 04, pi = 90 + the key of digit i (0 is key 10).
inline Bytes PinFrame(std::string_view pin) {
    Bytes f = H("64 03");
    for (char c : pin) f.push_back(static_cast<std::uint8_t>(0x90 + (c == '0' ? 10 : c - '0')));
    return Cat({f, H("64 04")});
}

// ---------------------------------------------------------------- Type-E

// Pitch values by semitone (rows) and octave 低 中 高 (columns).
inline constexpr int kPitchE[12][3] = {
    {0x03, 0x0F, 0x1F}, {0x04, 0x14, 0x24}, {0x05, 0x15, 0x25}, {0x06, 0x16, 0x26},
    {0x07, 0x17, 0x27}, {0x08, 0x18, 0x28}, {0x09, 0x19, 0x29}, {0x0A, 0x1A, 0x2A},
    {0x0B, 0x1B, 0x2B}, {0x0C, 0x1C, 0x2C}, {0x0D, 0x1D, 0x2D}, {0x0E, 0x1E, 0x2E},
};
inline int LengthValueE(char16_t len) {
    return len == u'A' ? 0x02 : len == u'B' ? 0x04 : len == u'C' ? 0x08 : len == u'D' ? 0x10 : 0x20;
}

// Tempo pair, count pair, then a pitch pair and a length pair a note.
inline Bytes TypeEData(int tempo, const Tune& t) {
    Bytes b;
    Pair(b, tempo);
    Pair(b, static_cast<int>(t.size()));
    for (const Tone& n : t) {
        Pair(b, n.Rest() ? 0 : kPitchE[n.semitone][n.octave]);
        Pair(b, LengthValueE(n.len));
    }
    return b;
}
inline Tune TypeETune(const Bytes& data) {
    Tune t;
    const int count = PairAt(data, 2);
    for (int k = 0; k < count; ++k) {
        const int p = PairAt(data, 4 + 4 * static_cast<std::size_t>(k));
        const int l = PairAt(data, 6 + 4 * static_cast<std::size_t>(k));
        Tone n;
        for (int s = 0; s < 12; ++s)
            for (int o = 0; o < 3; ++o)
                if (kPitchE[s][o] == p) n.octave = o, n.semitone = s;
        for (char16_t c : std::u16string_view(u"ABCDE"))
            if (LengthValueE(c) == l) n.len = c;
        t.push_back(n);
    }
    return t;
}
// The read reply: the ten-byte header of the slot, then the data.
inline Bytes TypeEStream(int slot, const Bytes& data) {
    Bytes h = H("D1 01 0D 08 02 02 00 00 00 00");
    h[7] = static_cast<std::uint8_t>(slot);
    return Cat({h, data});
}
// The bytes of the data that follow its count pair: four a note.
inline std::optional<std::size_t> TypeEWriteBody(const Bytes& after) {
    // after the frame "D1 01 0C 08 02 04 00 ss 00 00": tempo, count, notes
    if (after.size() < 4) return std::nullopt;
    return 4 + 4 * static_cast<std::size_t>(PairAt(after, 2));
}

// ---------------------------------------------------------------- Type-AB

// The events of one part: octave and length are states that hold until
// changed; the first note is preceded by both.
inline std::vector<int> TypeABEvents(const Tune& t) {
    std::vector<int> e;
    int octave = -1;
    char16_t len = 0;
    bool dot = false;
    for (const Tone& n : t) {
        if (!n.Rest() && n.octave != octave) e.push_back(0xB2 + n.octave), octave = n.octave;
        if (n.len != len || n.dot != dot) {
            const int base = n.len == u'A'   ? 0x00
                             : n.len == u'B' ? 0x10
                             : n.len == u'C' ? 0x20
                             : n.len == u'D' ? 0x30
                                             : 0x40;
            e.push_back(base + (n.dot ? 4 : 0));
            len = n.len, dot = n.dot;
        }
        e.push_back(n.Rest() ? 0xA0 : 0xA1 + n.semitone);
    }
    return e;
}
inline Tune TypeABTune(const std::vector<int>& events) {
    Tune t;
    int octave = 1;
    char16_t len = u'D';
    bool dot = false;
    for (int v : events) {
        if (v >= 0xB2 && v <= 0xB4)
            octave = v - 0xB2;
        else if (v == 0x00 || v == 0x10 || v == 0x14 || v == 0x20 || v == 0x24 || v == 0x30 || v == 0x34 ||
                 v == 0x40)
            len = static_cast<char16_t>(u'A' + (v >> 4)), dot = (v & 4) != 0;
        else if (v == 0xA0)
            t.push_back(Tone{len, dot, -1, -1});
        else if (v >= 0xA1 && v <= 0xAC)
            t.push_back(Tone{len, dot, octave, v - 0xA1});
    }
    return t;
}
// The buffer a write sends after D1 01 0C 08 02 04 and a read returns after
// D1 01 0D 08 02 02: four length digits (its size - 2), 0, the slot,
// 00 02 00 01 00 00, the title, ten fixed bytes, the tempo code, B9, and the
// parts' events each closed by its end marker F0, F1, F2.
inline Bytes TypeABBuffer(int slot, const Bytes& title, int tempoCode,
                          const std::array<std::vector<int>, 3>& parts) {
    Bytes b(4, 0);
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(slot));
    for (std::uint8_t x : H("00 02 00 01 00 00")) b.push_back(x);
    Pair(b, static_cast<int>(title.size()));
    TitlePairs(b, title);
    for (std::uint8_t x : H("00 02 00 00 00 02 00 00 00 00")) b.push_back(x);
    Pair(b, tempoCode);
    Pair(b, 0xB9);
    for (int p = 0; p < 3; ++p) {
        for (int v : parts[static_cast<std::size_t>(p)]) Pair(b, v);
        Pair(b, 0xF0 + p);
    }
    Bytes d;
    Digits(d, b.size() - 2, 4);
    std::copy(d.begin(), d.end(), b.begin());
    return b;
}
inline std::optional<std::size_t> TypeABWriteBody(const Bytes& after) {
    if (after.size() < 4) return std::nullopt;
    return DigitsAt(after, 0, 4) + 2;
}
struct TypeABSong {
    Bytes title;
    int tempoCode = 0;
    std::array<std::vector<int>, 3> parts;
    bool whole = false;  // the three end markers came in order
};
inline TypeABSong ReadTypeABBuffer(const Bytes& b) {
    TypeABSong s;
    const int T = PairAt(b, 12);
    if (T < 0) return s;
    for (int i = 0; i < T; ++i)
        s.title.push_back(static_cast<std::uint8_t>(PairAt(b, 14 + 2 * static_cast<std::size_t>(i))));
    const std::size_t e = 14 + 2 * static_cast<std::size_t>(T);
    s.tempoCode = PairAt(b, e + 10);
    int part = 0;
    for (std::size_t i = e + 14; i + 1 < b.size() && part < 3; i += 2) {
        const int v = PairAt(b, i);
        if (v == 0xF0 + part) {
            ++part;
            continue;
        }
        s.parts[static_cast<std::size_t>(part)].push_back(v);
    }
    s.whole = part == 3;
    return s;
}
inline Bytes TypeABStream(const Bytes& buffer) { return Cat({H("D1 01 0D 08 02 02"), buffer}); }

// ---------------------------------------------------------------- Type-S

inline int PitchS(const Tone& n) { return n.Rest() || n.octave == 0 ? 25 : 12 * (n.octave - 1) + n.semitone; }
inline int LengthS(const Tone& n) {
    switch (n.len) {
        case u'E': return 0;
        case u'D': return n.dot ? 2 : 1;
        case u'C': return n.dot ? 4 : 3;
        case u'B': return n.dot ? 6 : 5;
        default: return 7;
    }
}
// The header part: T + 4, 0, the slot, the note count, 0, the tempo class,
// T, the title.
inline Bytes TypeSHead(int slot, int notes, int tempoClass, const Bytes& title) {
    Bytes b;
    Pair(b, static_cast<int>(title.size()) + 4);
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(slot));
    Pair(b, notes);
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(tempoClass));
    Pair(b, static_cast<int>(title.size()));
    TitlePairs(b, title);
    return b;
}
// The note part: 2N, then a pitch pair and a length pair a note.
inline Bytes TypeSNotes(const Tune& t) {
    Bytes b;
    Pair(b, 2 * static_cast<int>(t.size()));
    for (const Tone& n : t) {
        Pair(b, PitchS(n));
        Pair(b, LengthS(n));
    }
    return b;
}
inline Tune TypeSTune(const Bytes& notes) {
    Tune t;
    const int count = PairAt(notes, 0) / 2;
    static const char16_t lens[8] = {u'E', u'D', u'D', u'C', u'C', u'B', u'B', u'A'};
    static const bool dots[8] = {false, false, true, false, true, false, true, false};
    for (int k = 0; k < count; ++k) {
        const int p = PairAt(notes, 2 + 4 * static_cast<std::size_t>(k));
        const int l = PairAt(notes, 4 + 4 * static_cast<std::size_t>(k));
        Tone n{lens[l & 7], dots[l & 7], -1, -1};
        if (p >= 0 && p <= 23) n.octave = 1 + p / 12, n.semitone = p % 12;
        t.push_back(n);
    }
    return t;
}
// Byte 9 of the header and data frames: slots 2 and 3 have their own.
inline int HeadByteS(int slot) { return slot == 2 ? 0x09 : slot == 3 ? 0x0B : 0x07; }
inline Bytes TypeSFrame(int byte9, const Bytes& part) {
    Bytes f = H("D1 06 0F 05 01 00 00 06 00 00");
    f[9] = static_cast<std::uint8_t>(byte9);
    return Cat({f, part});
}
// After the ten bytes of a header frame: the header part, 10 + 2T bytes.
inline std::optional<std::size_t> TypeSHeadBody(const Bytes& after) {
    if (after.size() < 10) return std::nullopt;
    return 10 + 2 * static_cast<std::size_t>(PairAt(after, 8));
}
// After the ten bytes of a data frame: the 2N pair and 4N bytes.
inline std::optional<std::size_t> TypeSDataBody(const Bytes& after) {
    if (after.size() < 2) return std::nullopt;
    return 2 + 2 * static_cast<std::size_t>(PairAt(after, 0));
}

// ---------------------------------------------------------------- Type-O

inline constexpr int kStepsO = 54;
// The whole slot: D1 06 0F 05 01 00 00 05 00, the slot, T + 57, 00 01 00 00,
// the 54 steps, T, the title. A step is 0 (silence) or 1 + 12 x (octave -
// 中) + semitone.
inline Bytes TypeOFrame(int slot, const std::vector<int>& steps, const Bytes& title) {
    Bytes b = H("D1 06 0F 05 01 00 00 05 00");
    b.push_back(static_cast<std::uint8_t>(slot));
    Pair(b, static_cast<int>(title.size()) + 57);
    for (std::uint8_t x : H("00 01 00 00")) b.push_back(x);
    for (int s = 0; s < kStepsO; ++s)
        Pair(b, s < static_cast<int>(steps.size()) ? steps[static_cast<std::size_t>(s)] : 0);
    Pair(b, static_cast<int>(title.size()));
    TitlePairs(b, title);
    return b;
}
inline int StepO(const Tone& n) {
    return n.Rest() || n.octave == 0 ? 0 : 1 + 12 * (n.octave - 1) + n.semitone;
}
// Each note as steps of its length, as the program writes them.
inline std::vector<int> StepsOf(const Tune& t) {
    std::vector<int> s;
    for (const Tone& n : t)
        for (int k = 0; k < Sixteenths(n); ++k) s.push_back(StepO(n));
    return s;
}
inline std::vector<int> TypeOSteps(const Bytes& frame) {
    std::vector<int> s;
    for (int k = 0; k < kStepsO; ++k) s.push_back(PairAt(frame, 16 + 2 * static_cast<std::size_t>(k)));
    return s;
}
// After the first ten bytes: the T + 57 pair and that many pairs.
inline std::optional<std::size_t> TypeOBody(const Bytes& afterSlot) {
    if (afterSlot.size() < 2) return std::nullopt;
    return 2 + 2 * static_cast<std::size_t>(PairAt(afterSlot, 0));
}

// ---------------------------------------------------------------- Type-AA

inline int PitchAA(const Tone& n) { return n.Rest() ? 0 : 16 * n.octave + n.semitone + 1; }
inline int LengthAA(const Tone& n) {
    switch (n.len) {
        case u'A': return 0;
        case u'B': return n.dot ? 1 : 2;
        case u'C': return n.dot ? 3 : 4;
        case u'D': return n.dot ? 5 : 7;
        default: return 9;
    }
}
// A slot as its chain of blocks: the first with the title, the note count
// and the tempo class; every block with its length and the number of blocks
// that follow it; four bytes a note.
inline Bytes TypeAAImage(int slot, const Bytes& title, int tempoClass, const Tune& t) {
    std::vector<Bytes> blocks;
    std::size_t k = 0;
    do {
        const bool first = blocks.empty();
        Bytes b = H(first ? "D1 06 0F 05 00 01 00 08 00 00 00 00" : "D1 06 0F 05 00 01 00 08 00 01 00 00");
        b[11] = static_cast<std::uint8_t>(slot - 1);
        Pair(b, 0);  // block length, below
        Pair(b, 0);  // blocks that follow, below
        if (first) {
            Pair(b, static_cast<int>(title.size()));
            TitlePairs(b, title);
            Pair(b, 0);
            Pair(b, static_cast<int>(t.size()));
            Pair(b, tempoClass);
        }
        const std::size_t countAt = b.size();
        Pair(b, 0);
        const std::size_t cap = first ? 46 - (title.size() + 1) / 2 : blocks.size() == 1 ? 46 : 47;
        std::size_t n = 0;
        for (; n < cap && k < t.size(); ++n, ++k) {
            Pair(b, PitchAA(t[k]));
            Pair(b, LengthAA(t[k]));
        }
        b[countAt] = static_cast<std::uint8_t>((2 * n >> 4) & 15);
        b[countAt + 1] = static_cast<std::uint8_t>(2 * n & 15);
        const int L = static_cast<int>(b.size() - 14) / 2;
        b[12] = static_cast<std::uint8_t>(L >> 4);
        b[13] = static_cast<std::uint8_t>(L & 15);
        blocks.push_back(b);
    } while (k < t.size());
    Bytes image;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const int more = static_cast<int>(blocks.size() - 1 - i);
        blocks[i][14] = static_cast<std::uint8_t>(more >> 4);
        blocks[i][15] = static_cast<std::uint8_t>(more & 15);
        image.insert(image.end(), blocks[i].begin(), blocks[i].end());
    }
    return image;
}
// The blocks of an image, by their length fields.
inline std::vector<Bytes> TypeAABlocks(const Bytes& image) {
    std::vector<Bytes> out;
    std::size_t pos = 0;
    while (pos + 16 <= image.size()) {
        const std::size_t size = 14 + 2 * static_cast<std::size_t>(PairAt(image, pos + 12));
        out.emplace_back(image.begin() + static_cast<long>(pos),
                         image.begin() + static_cast<long>(std::min(image.size(), pos + size)));
        pos += size;
    }
    return out;
}
// After the first eleven bytes of a first block: the rest of the image, once
// the block that says no more follow is in.
inline std::optional<std::size_t> TypeAAImageBody(const Bytes& after11) {
    std::size_t pos = 0;  // block start, counted from the image's first byte
    const auto at = [&](std::size_t i) { return i >= 11 ? after11[i - 11] : std::uint8_t{0}; };
    for (;;) {
        if (pos + 16 > after11.size() + 11) return std::nullopt;
        const std::size_t size = 14 + 2 * static_cast<std::size_t>(at(pos + 12) * 16 + at(pos + 13));
        const int more = at(pos + 14) * 16 + at(pos + 15);
        pos += size;
        if (more == 0) return pos - 11;
    }
}
struct TypeAASong {
    Bytes title;
    int total = 0;  // the note total of the first block
    int tempoClass = 0;
    Tune tune;
};
inline TypeAASong ReadTypeAAImage(const Bytes& image) {
    TypeAASong s;
    const auto blocks = TypeAABlocks(image);
    if (blocks.empty()) return s;
    const Bytes& b0 = blocks[0];
    const int T = PairAt(b0, 16);
    for (int i = 0; i < T; ++i)
        s.title.push_back(static_cast<std::uint8_t>(PairAt(b0, 18 + 2 * static_cast<std::size_t>(i))));
    const std::size_t E = 18 + 2 * static_cast<std::size_t>(T);
    s.total = PairAt(b0, E + 2);
    s.tempoClass = PairAt(b0, E + 4);
    static const struct {
        int v;
        char16_t len;
        bool dot;
    } lens[] = {{0, u'A', false}, {1, u'B', true}, {2, u'B', false}, {3, u'C', true},
                {4, u'C', false}, {5, u'D', true}, {7, u'D', false}, {9, u'E', false}};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Bytes& b = blocks[k];
        const std::size_t from = k == 0 ? E + 8 : 18;
        const std::size_t n = static_cast<std::size_t>(PairAt(b, from - 2)) / 2;
        for (std::size_t r = 0; r < n; ++r) {
            const int p = PairAt(b, from + 4 * r), l = PairAt(b, from + 4 * r + 2);
            Tone t;
            for (const auto& x : lens)
                if (x.v == l) t.len = x.len, t.dot = x.dot;
            if (p != 0 && (p & 15) >= 1 && (p & 15) <= 12 && (p >> 4) <= 2)
                t.octave = p >> 4, t.semitone = (p & 15) - 1;
            s.tune.push_back(t);
        }
    }
    return s;
}

// ---------------------------------------------------------------- Type-AD

// A note event: octave byte (低 4, 中 6, 高 8; シ the odd one after), pitch
// byte, 0, length code; a rest is 1, 1, 0, its length's code.
inline Bytes EventAD(const Tone& n) {
    static const int pitch[12] = {0, 1, 3, 4, 6, 7, 8, 10, 11, 13, 14, 0};
    int code = 0;
    switch (n.len) {
        case u'A': code = 0; break;
        case u'B': code = n.dot ? 1 : 2; break;
        case u'C': code = n.dot ? 3 : 4; break;
        case u'D': code = n.dot ? 5 : 6; break;
        default: code = 8; break;
    }
    if (n.Rest()) return {1, 1, 0, static_cast<std::uint8_t>(code)};
    return {static_cast<std::uint8_t>(4 + 2 * n.octave + (n.semitone == 11 ? 1 : 0)),
            static_cast<std::uint8_t>(pitch[n.semitone]), 0, static_cast<std::uint8_t>(code)};
}
inline Bytes EventsAD(const Tune& t) {
    Bytes b;
    for (const Tone& n : t) {
        const Bytes e = EventAD(n);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}
inline Tune TuneOfEventsAD(const Bytes& ev) {
    Tune t;
    static const int semi[15] = {0, 1, -1, 2, 3, -1, 4, 5, 6, -1, 7, 8, -1, 9, 10};
    static const struct {
        char16_t len;
        bool dot;
    } codes[9] = {{u'A', false}, {u'B', true},  {u'B', false}, {u'C', true}, {u'C', false},
                  {u'D', true},  {u'D', false}, {u'?', false}, {u'E', false}};
    for (std::size_t i = 0; i + 4 <= ev.size(); i += 4) {
        Tone n{codes[std::min<int>(ev[i + 3], 8)].len, codes[std::min<int>(ev[i + 3], 8)].dot, -1, -1};
        if (ev[i] >= 4 && ev[i] <= 9) {
            n.octave = (ev[i] - 4) / 2;
            n.semitone = ev[i + 1] == 0 ? ((ev[i] & 1) ? 11 : 0) : ev[i + 1] < 15 ? semi[ev[i + 1]] : -1;
        }
        t.push_back(n);
    }
    return t;
}
struct TypeADSong {
    Bytes title;
    int tempoCode = 0;
    std::array<Bytes, 3> parts;  // their events
};
// The separator before part p: 00 p 00 00, that part's event count as two
// hex digits, 00, 2 when three songs were written (else 1), 00 00.
inline Bytes SeparatorAD(int p, std::size_t events, bool threeSongs) {
    Bytes s = {0, static_cast<std::uint8_t>(p), 0, 0};
    Digits(s, events, 2);
    s.push_back(0);
    s.push_back(threeSongs ? 2 : 1);
    s.push_back(0);
    s.push_back(0);
    return s;
}
// What a song request gets: D1 09 01 01 01, the length (the song is that
// and eight bytes) as four hex digits, four bytes, the title's length and bytes as
// nibble pairs, the part block (its count field the event count of part 0),
// the tempo code, two bytes, the parts with their separators.
inline Bytes TypeADSongStream(const TypeADSong& s, bool threeSongs = false) {
    Bytes b = H("D1 09 01 01 01 00 00 00 00 00 00 00 00");
    Pair(b, static_cast<int>(s.title.size()));
    TitlePairs(b, s.title);
    for (std::uint8_t x : H("00 03 00 00 00 00")) b.push_back(x);
    Digits(b, s.parts[0].size() / 4, 2);
    Pair(b, s.tempoCode);
    b.push_back(0);
    b.push_back(0);
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            const Bytes sep = SeparatorAD(p, s.parts[static_cast<std::size_t>(p)].size() / 4, threeSongs);
            b.insert(b.end(), sep.begin(), sep.end());
        }
        b.insert(b.end(), s.parts[static_cast<std::size_t>(p)].begin(),
                 s.parts[static_cast<std::size_t>(p)].end());
    }
    // The song is complete when h + 8 + length bytes are in.
    Bytes len;
    Digits(len, b.size() - 8, 4);
    std::copy(len.begin(), len.end(), b.begin() + 5);
    return b;
}
// After D1 09 01 01 03: the image, its first four digits the bytes after them.
inline std::optional<std::size_t> TypeADWriteBody(const Bytes& after) {
    if (after.size() < 4) return std::nullopt;
    return 4 + DigitsAt(after, 0, 4);
}
// The write image read by its counts: the title, and each part's events
// from the part block and the two separators (bytes counted from 1).
struct TypeADImage {
    TypeADSong song;
    std::array<int, 3> counts{};
    std::array<int, 2> partNumbers{};  // byte 2 of each separator
    std::array<int, 2> songsMark{};    // byte 8 of each separator
    bool whole = false;                // the counts fill the image exactly
};
inline TypeADImage ReadTypeADImage(const Bytes& img) {
    TypeADImage r;
    const std::size_t T = DigitsAt(img, 6, 2);
    for (std::size_t i = 0; i < T; ++i)
        r.song.title.push_back(static_cast<std::uint8_t>(PairAt(img, 8 + 2 * i)));
    std::size_t pos = 8 + 2 * T;
    r.counts[0] = static_cast<int>(DigitsAt(img, pos + 6, 2));
    r.song.tempoCode = PairAt(img, pos + 8);
    pos += 12;
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            r.partNumbers[static_cast<std::size_t>(p - 1)] = pos + 1 < img.size() ? img[pos + 1] : -1;
            r.counts[static_cast<std::size_t>(p)] = static_cast<int>(DigitsAt(img, pos + 4, 2));
            r.songsMark[static_cast<std::size_t>(p - 1)] = pos + 7 < img.size() ? img[pos + 7] : -1;
            pos += 10;
        }
        const std::size_t n = 4 * static_cast<std::size_t>(r.counts[static_cast<std::size_t>(p)]);
        if (pos + n > img.size()) return r;
        r.song.parts[static_cast<std::size_t>(p)].assign(img.begin() + static_cast<long>(pos),
                                                         img.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    r.whole = pos == img.size() && DigitsAt(img, 0, 4) == img.size() - 4;
    return r;
}

// ---------------------------------------------------------------- Type-AC (D208)

// Records of one part: a note of n sixteenths is n records (octave code 2 低
// 4 中 6 高, name code, flag 12 alone / 8 first / 4 last / 0 between, 0); a
// rest has octave and name 0.
inline Bytes RecordsAC(const Tune& t) {
    static const int name[12] = {1, 9, 2, 10, 3, 4, 12, 5, 13, 6, 14, 7};
    Bytes b;
    for (const Tone& n : t) {
        const int count = Sixteenths(n);
        for (int k = 1; k <= count; ++k) {
            b.push_back(static_cast<std::uint8_t>(n.Rest() ? 0 : 2 + 2 * n.octave));
            b.push_back(static_cast<std::uint8_t>(n.Rest() ? 0 : name[n.semitone]));
            b.push_back(static_cast<std::uint8_t>(count == 1 ? 12 : k == 1 ? 8 : k == count ? 4 : 0));
            b.push_back(0);
        }
    }
    return b;
}
// Records back into notes: a run ends at flag 4 or 12; filler ends the part.
inline Tune TuneOfRecordsAC(const Bytes& r) {
    static const int semi[16] = {-1, 0, 2, 4, 5, 7, 9, 11, -1, 1, 3, -1, 6, 8, 10, -1};
    Tune t;
    int run = 0;
    for (std::size_t i = 0; i + 4 <= r.size(); i += 4) {
        if (r[i] == 0x0F) break;
        ++run;
        if (r[i + 2] == 4 || r[i + 2] == 12) {
            const auto len = LengthOfSixteenths(run);
            Tone n{len ? len->first : u'?', len && len->second, -1, -1};
            if (r[i] != 0) n.octave = r[i] / 2 - 1, n.semitone = semi[r[i + 1] & 15];
            t.push_back(n);
            run = 0;
        }
    }
    return t;
}
inline void FieldAC(Bytes& b, int tag, std::initializer_list<int> value) {
    Pair(b, tag);
    Pair(b, static_cast<int>(value.size()));
    Pair(b, 0);
    for (int v : value) Pair(b, v);
}
// The whole image of 3261 bytes: the fixed start, fields 00 to 0A, three
// parts of 256 records (filler 0F 0F 0F 0F after a song's records) each
// after its field head, the title field of twelve characters, the end field.
inline Bytes TypeACImage(int slot, int tempoCode, std::u16string_view title,
                         const std::array<Tune, 3>& parts) {
    Bytes b = H("D1 01 0D 00 06 0C 01 05 08 00 06 00 02");
    std::array<Bytes, 3> rec;
    for (std::size_t p = 0; p < 3; ++p) rec[p] = RecordsAC(parts[p]);
    const int n0 = static_cast<int>(rec[0].size() / 4);
    FieldAC(b, 0x00, {0x01});
    FieldAC(b, 0x01, {0x02});
    FieldAC(b, 0x02, {slot});
    FieldAC(b, 0x03, {tempoCode});
    FieldAC(b, 0x04, {0x00});
    FieldAC(b, 0x05, {0x02});
    FieldAC(b, 0x06, {0x01});
    FieldAC(b, 0x07, {0x00});
    FieldAC(b, 0x08, {0x07});
    FieldAC(b, 0x09, {n0 & 255, n0 >> 8});
    FieldAC(b, 0x0A, {0x01});
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::uint8_t x : H("00 0B 00 01 00 02 00 02")) b.push_back(x);
        b[b.size() - 7] = static_cast<std::uint8_t>(0x0B + p);
        Bytes r = rec[p];
        while (r.size() < 1024) r.push_back(0x0F);
        b.insert(b.end(), r.begin(), r.begin() + 1024);
    }
    for (std::uint8_t x : H("00 0E 01 08 00 00")) b.push_back(x);
    const Bytes t = Sjis(title);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < t.size() && chars < 12; ++chars) {
        const std::uint8_t c = t[i];
        if ((c >= 0x80 && c <= 0x9F) || c >= 0xE0) {
            Pair(b, t[i + 1]);
            Pair(b, c);
            i += 2;
        } else {
            Pair(b, c);
            Pair(b, 0);
            i += 1;
        }
    }
    for (; chars < 12; ++chars) {
        Pair(b, 0x20);
        Pair(b, 0);
    }
    for (std::uint8_t x : H("00 0F 00 01 00 00 00 00")) b.push_back(x);
    return b;
}
inline constexpr std::size_t kImageAC = 3261;
inline constexpr std::size_t kPartAtAC[3] = {111, 1143, 2175};
// The image of a song without a title: every title byte FF (a first title
// byte FF says the song has none).
inline Bytes UntitledTypeAC(Bytes image) {
    for (std::size_t i = 3205; i < 3253 && i < image.size(); ++i) image[i] = 0x0F;
    return image;
}
// The song a read gets after step 0E: its own header, then the image from
// its fields on (so the parts stand at 103 + 8 (p + 1) + 1024 p and the
// title record at 3199).
inline Bytes TypeACSongStream(const Bytes& image) {
    return Cat({H("D1 01 0D 00 06 00 0E 05 08 00 06 00 02"), Bytes(image.begin() + 13, image.end())});
}
struct TypeACSong {
    int slot = 0;
    int tempoCode = 0;
    int count09 = 0;
    std::array<Tune, 3> parts;
    Bytes title;  // Shift-JIS, trailing blanks dropped
};
inline TypeACSong ReadTypeACImage(const Bytes& img) {
    TypeACSong s;
    s.slot = PairAt(img, 13 + 2 * 8 + 6);
    s.tempoCode = PairAt(img, 13 + 3 * 8 + 6);
    s.count09 = PairAt(img, 13 + 9 * 8 + 6) + 256 * PairAt(img, 13 + 9 * 8 + 8);
    for (std::size_t p = 0; p < 3; ++p)
        s.parts[p] = TuneOfRecordsAC(Bytes(img.begin() + static_cast<long>(kPartAtAC[p]),
                                           img.begin() + static_cast<long>(kPartAtAC[p] + 1024)));
    for (std::size_t c = 0; c < 12; ++c) {
        const int lo = PairAt(img, 3205 + 4 * c), hi = PairAt(img, 3205 + 4 * c + 2);
        if (hi) s.title.push_back(static_cast<std::uint8_t>(hi));
        s.title.push_back(static_cast<std::uint8_t>(lo));
    }
    while (!s.title.empty() && s.title.back() == 0x20) s.title.pop_back();
    return s;
}

// ---------------------------------------------------------------- Type-AC (D502i)

// A small MLD file: the header chunk with the title, one track chunk with
// the tempo (48 ticks a quarter) and each part's notes (a rest is only time).
inline Bytes MldFile(std::u16string_view title, int tempo, const std::vector<Tune>& parts) {
    const Bytes t = Sjis(title);
    Bytes head = {0x01, 0x00, 0x01};
    for (char c : std::string("titl")) head.push_back(static_cast<std::uint8_t>(c));
    head.push_back(static_cast<std::uint8_t>(t.size() >> 8));
    head.push_back(static_cast<std::uint8_t>(t.size() & 255));
    head.insert(head.end(), t.begin(), t.end());
    // Events: delta, then FF C3 tempo or a note (part x 64 + pitch, length).
    struct Ev {
        int time, part, pitch, len;
    };
    std::vector<Ev> evs;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        int time = 0;
        for (const Tone& n : parts[p]) {
            const int ticks = Sixteenths(n) * 12;
            if (!n.Rest())
                evs.push_back({time, static_cast<int>(p), 15 + 12 * n.octave + n.semitone, ticks - 2});
            time += ticks;
        }
    }
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.time < b.time; });
    Bytes track = {0x00, 0xFF, 0xC3, static_cast<std::uint8_t>(tempo)};
    int now = 0;
    for (const Ev& e : evs) {
        int delta = e.time - now;
        while (delta > 255) {  // a filler note of length 0 moves the time
            track.insert(track.end(), {0xFF, static_cast<std::uint8_t>(e.part * 64 + 15), 0x00});
            delta -= 255;
            now += 255;
        }
        track.insert(track.end(),
                     {static_cast<std::uint8_t>(delta), static_cast<std::uint8_t>(e.part * 64 + e.pitch),
                      static_cast<std::uint8_t>(e.len)});
        now = e.time;
    }
    Bytes f;
    for (char c : std::string("melo")) f.push_back(static_cast<std::uint8_t>(c));
    const std::size_t total = 2 + head.size() + 8 + track.size();
    for (int k = 3; k >= 0; --k) f.push_back(static_cast<std::uint8_t>((total >> (8 * k)) & 255));
    f.push_back(static_cast<std::uint8_t>(head.size() >> 8));
    f.push_back(static_cast<std::uint8_t>(head.size() & 255));
    f.insert(f.end(), head.begin(), head.end());
    for (char c : std::string("trac")) f.push_back(static_cast<std::uint8_t>(c));
    for (int k = 3; k >= 0; --k) f.push_back(static_cast<std::uint8_t>((track.size() >> (8 * k)) & 255));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}
// A song on the cable: five blocks, each FE 0F 07 00 then 00 (first) or 01,
// the song number as two nibbles, 16, the data (1000 nibbles, 862 in the
// last block) and 17. The file goes as nibbles, high first, padded with 0.
inline std::vector<Bytes> MldBlocks(const Bytes& mld, int number) {
    Bytes nibbles;
    for (std::uint8_t b : mld) {
        nibbles.push_back(b >> 4);
        nibbles.push_back(b & 15);
    }
    nibbles.resize(4862, 0);
    std::vector<Bytes> blocks;
    for (std::size_t k = 0; k < 5; ++k) {
        Bytes x = H(k == 0 ? "FE 0F 07 00 00" : "FE 0F 07 00 01");
        x.push_back(static_cast<std::uint8_t>(number >> 4));
        x.push_back(static_cast<std::uint8_t>(number & 15));
        x.push_back(0x16);
        const std::size_t n = k < 4 ? 1000 : 862;
        x.insert(x.end(), nibbles.begin() + static_cast<long>(1000 * k),
                 nibbles.begin() + static_cast<long>(1000 * k + n));
        x.push_back(0x17);
        blocks.push_back(std::move(x));
    }
    return blocks;
}
// A D502i write: four blocks of 1009 bytes (FE 0F 07 00, 00 or 01, the slot
// as two nibbles, 16, 1000 stream bytes, 17). The stream is the D208 data
// from its start byte 02; each part's records start in the block that holds
// its field head.
struct TypeAC2Write {
    int slot = 0;
    int tempoCode = 0;
    int count09 = 0;
    std::array<Tune, 3> parts;
    Bytes title;
    bool framed = true;  // every block had its head and its 17
};
inline TypeAC2Write ReadTypeAC2Blocks(const std::array<Bytes, 4>& blocks) {
    TypeAC2Write w;
    for (std::size_t k = 0; k < 4; ++k) {
        const Bytes& b = blocks[k];
        if (b.size() != 1009 || b[0] != 0xFE || b[1] != 0x0F || b[2] != 0x07 || b[3] != 0 ||
            b[4] != (k ? 1 : 0) || b[7] != 0x16 || b[1008] != 0x17)
            w.framed = false;
    }
    const Bytes& b0 = blocks[0];
    w.slot = b0[5] * 16 + b0[6];
    // Block 0: the start byte 02 at 8-9, fields 00 .. 0A from 10.
    w.tempoCode = PairAt(b0, 10 + 3 * 8 + 6);
    w.count09 = PairAt(b0, 10 + 9 * 8 + 6) + 256 * PairAt(b0, 10 + 9 * 8 + 8);
    static const std::size_t from[3] = {108, 140, 172};
    for (std::size_t p = 0; p < 3; ++p)
        w.parts[p] =
            TuneOfRecordsAC(Bytes(blocks[p].begin() + static_cast<long>(from[p]), blocks[p].begin() + 1008));
    const Bytes& b3 = blocks[3];
    for (std::size_t c = 0; c < 32; ++c) {
        const int lo = PairAt(b3, 202 + 4 * c), hi = PairAt(b3, 202 + 4 * c + 2);
        if (lo == 0 && hi == 0) break;
        if (hi) w.title.push_back(static_cast<std::uint8_t>(hi));
        w.title.push_back(static_cast<std::uint8_t>(lo));
    }
    return w;
}

}  // namespace fonel::test::hs
