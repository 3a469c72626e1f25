/*
 * Receives a Type-S header frame, Type-S note data or a whole Type-O slot. Each reader builds its
 * header pattern from the slot. Gather then reads chunks, logging their bytes, and slides the
 * pattern search along them until the handset falls silent or the reader's field step has what it
 * needs. The Type-S header reader stops as soon as its title is complete. The data readers wait
 * for silence and cut their fields from fixed offsets after the header.
 */
#include "cable/RecvTypeSO.h"

#include <algorithm>

#include "cable/RecvCommon.h"
#include "codecs/CodecCommon.h"
#include "codecs/CodecTypeS.h"

namespace fonel {

// Each slot's data byte is one above its header byte: 07/08 for slot 1 and every unlisted slot,
// 09/0A for slot 2, 0B/0C for slot 3.
std::uint8_t SlotByteHeadS(int slot) { return slot == 2 ? 0x09 : slot == 3 ? 0x0B : 0x07; }
std::uint8_t SlotByteMelodyS(int slot) { return slot == 2 ? 0x0A : slot == 3 ? 0x0C : 0x08; }

namespace {

// The patterns are ten bytes long, so byte 9 is the last one.
Bytes PatternWith(const char* hex, std::uint8_t byte9) {
    Bytes p = HexBytes(hex);
    p[9] = byte9;
    return p;
}

// Gathers until silence; the header is searched while not yet found.
// fieldStep runs after each chunk once the header is in and ends the
// reception early by returning true.
template <class FieldStep>
RecvEnd Gather(CommLink& link, const Bytes& pattern, Bytes& acc, long& h, FieldStep fieldStep) {
    link.LogSet(u"<");
    std::size_t from = 0;
    for (;;) {
        const RecvEnd e = RecvChunk(link, acc, true);
        if (e != RecvEnd::Data) return e;
        if (h < 0) {
            h = FindLiteral(acc, pattern, from);
            // The next search starts where a match could still begin, so a header split across two
            // chunks is still found without rescanning from 0.
            from = NextSearchFrom(acc.size(), pattern.size());
        }
        if (h >= 0 && fieldStep()) return RecvEnd::Data;
    }
}

std::u16string Trimmed(std::u16string s) {
    // Blanks are the ASCII space, the ideographic space U+3000 and tab; blanks inside the title
    // stay.
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\t'; };
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

bool RecvHeadS(CommLink& link, int slot, CommRecord& rec) {
    const Bytes pattern = PatternWith(kHeadSPattern, SlotByteHeadS(slot));
    const std::u16string before = rec.gMusicName;
    rec.gMusicName.clear();
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    Bytes acc;
    long hl = -1;
    bool tempoRead = false, countRead = false, titled = false;
    // The fields after the header are nibble pairs: the count at h+14, the tempo code at h+16, the
    // title length T at h+18, and then T title pairs from h+20. Each field is read once both bytes
    // of its pair are in. Returning true ends the reception without waiting for silence.
    const RecvEnd e = Gather(link, pattern, acc, hl, [&] {
        const std::size_t h = static_cast<std::size_t>(hl), total = acc.size();
        if (!tempoRead && total > h + 17) {
            tempoRead = true;
            if (auto t = TempoOfClassS(GetPair(acc, h + 16))) rec.gCommTempo = t->Bpm();
        }
        if (!countRead && total > h + 15) {
            countRead = true;
            rec.gCommCount = GetPair(acc, h + 14);
        }
        if (total > h + 19) {
            const std::size_t T = static_cast<std::size_t>(GetPair(acc, h + 18));
            if (total >= h + 20 + 2 * T) {
                rec.gMusicName = T == 0 ? before : TitleFromPairs(acc, h + 20, T);
                titled = true;
                link.LogSet(kCrLf);
                return true;
            }
        }
        return false;
    });
    if (titled) return true;
    // Silence before the title was whole: the header cannot be trusted, so
    // nothing of it is kept.
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    rec.gMusicName = before;
    if (e == RecvEnd::Silence) LogRecvTimeOut(link);
    return false;
}

bool RecvMelodyS(CommLink& link, int slot, CommRecord& rec) {
    const Bytes pattern = PatternWith(kMelodySPattern, SlotByteMelodyS(slot));
    Bytes acc;
    long h = -1;
    const RecvEnd e = Gather(link, pattern, acc, h, [] { return false; });
    // Only silence ends a good reception here; a cancel or overrun returns false, its line already
    // logged by RecvChunk.
    if (e != RecvEnd::Silence) return false;
    if (h < 0) {
        LogRecvTimeOut(link);
        return false;
    }
    // The data starts 12 bytes after the header; min leaves gCommBuf empty when the reception
    // stopped right there.
    const std::size_t from = std::min(acc.size(), static_cast<std::size_t>(h) + 12);
    rec.gCommBuf.assign(acc.begin() + static_cast<long>(from), acc.end());
    return true;
}

bool RecvMelodyO(CommLink& link, int slot, CommRecord& rec) {
    const Bytes pattern = PatternWith(kMelodyOPattern, static_cast<std::uint8_t>(slot));
    Bytes acc;
    long hl = -1;
    const RecvEnd e = Gather(link, pattern, acc, hl, [] { return false; });
    if (e != RecvEnd::Silence) return false;
    const std::size_t h = static_cast<std::size_t>(hl);
    if (hl < 0 || acc.size() < h + 126) {
        LogRecvTimeOut(link);
        return false;
    }
    const std::size_t T = static_cast<std::size_t>(GetPair(acc, h + 124));
    if (acc.size() < h + 126 + 2 * T) {
        LogRecvTimeOut(link);
        return false;
    }
    rec.gCommBuf.assign(acc.begin() + static_cast<long>(h + 16), acc.begin() + static_cast<long>(h + 124));
    if (T > 0) rec.gMusicName = Trimmed(TitleFromPairs(acc, h + 126, T));
    return true;
}

}  // namespace fonel
