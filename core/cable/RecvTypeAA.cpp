#include "cable/RecvTypeAA.h"

#include "cable/RecvCommon.h"
#include "codecs/CodecCommon.h"

namespace fonel {

namespace {
constexpr std::uint8_t kD1 = 0xD1;
constexpr std::size_t kContinuationHead = 18;
const Bytes kFrameStart{0xD1, 0x06, 0x0F};
}  // namespace

int TempoOfCodeAA(int code) {
    static constexpr int kBpm[] = {0, 72, 84, 96, 108, 114, 126, 138, 150};
    return code >= 1 && code <= 8 ? kBpm[code] : 0;
}

AAOutcome RecvMelodyAA(CommLink& link, int slot, CommRecord& rec, RecvAA& recv) {
    Bytes pattern = HexBytes(kAABlockPattern);
    pattern[11] = static_cast<std::uint8_t>(slot - 1);
    link.LogSet(u"<");
    rec.gCommCount = 0;
    rec.gCommTempo = 0;
    rec.gMusicName.clear();
    rec.gCommBuf.clear();
    Bytes& acc = recv.RecvAccum;
    acc.clear();
    recv.imageFrom = recv.imageLen = 0;

    long frameAt = -1;  // the first D1 06 0F of the reply
    std::size_t frameFrom = 0, headFrom = 0;
    long hl = -1;        // the slot's first block header
    bool armed = false;  // the header of the block at o is still to read
    std::size_t o = 0;   // start of the next block, counted from h
    int more = 0;        // more-blocks flag of the block last read
    long E = -1;         // end of the title, counted from 0
    bool countRead = false;
    bool readNext = true;
    const auto broken = [&] {
        link.LogSet(std::u16string(kCrLf) + std::u16string(kRetryOutLine) + std::u16string(kCrLf));
        return AAOutcome::Failed;
    };
    for (;;) {
        if (readNext) {
            const RecvEnd e = RecvChunk(link, acc, false);
            if (e == RecvEnd::Silence) {
                LogRecvTimeOut(link);
                return AAOutcome::Failed;
            }
            if (e != RecvEnd::Data) return AAOutcome::Failed;
        }
        readNext = true;
        const std::size_t total = acc.size();

        // The reply's own first frame tells an empty slot: its byte 3 is 05
        // only when a song is there. Bytes before it (line noise, the end of
        // an earlier reply) say nothing.
        if (frameAt < 0) {
            frameAt = FindLiteral(acc, kFrameStart, frameFrom);
            frameFrom = NextSearchFrom(total, kFrameStart.size());
        }
        if (frameAt >= 0 && hl < 0 && total >= static_cast<std::size_t>(frameAt) + 4 &&
            acc[static_cast<std::size_t>(frameAt) + 3] != 0x05) {
            link.LogSet(EmptySlotLine(slot) + std::u16string(kCrLf));
            return AAOutcome::Empty;
        }
        if (hl < 0) {
            hl = FindLiteral(acc, pattern, headFrom);
            headFrom = NextSearchFrom(total, pattern.size());
            if (hl < 0) continue;
            armed = true;
            o = 0;
        }
        const std::size_t h = static_cast<std::size_t>(hl);
        const std::size_t fromH = total - h;

        if (armed && total > h + o + 16) {
            // Every block after the first begins with D1; the data skip below
            // relies on it.
            if (o > 0 && acc[h + o] != kD1) return broken();
            more = acc[h + o + 15];
            o += 2 * static_cast<std::size_t>(GetPair(acc, h + o + 12)) + 14;
            armed = false;
        }
        if (o > kSlotImageMax || fromH > kSlotImageMax) return broken();
        if (rec.gMusicName.empty() && total > h + 17) {
            const std::size_t T = static_cast<std::size_t>(GetPair(acc, h + 16));
            E = static_cast<long>(h + 18 + 2 * T);
            if (total >= static_cast<std::size_t>(E)) {
                if (T == 0) {
                    const std::string n = std::to_string(slot);
                    rec.gMusicName = std::u16string(n.begin(), n.end()) + u"オリジナル着信音";
                } else {
                    rec.gMusicName = TitleFromPairs(acc, h + 18, T);
                }
            }
        }
        const std::size_t e0 = E < 0 ? 0 : static_cast<std::size_t>(E);
        if (!rec.gMusicName.empty() && rec.gCommTempo == 0 && total > e0 + 5)
            rec.gCommTempo = TempoOfCodeAA(GetPair(acc, e0 + 4));
        if (E >= 0 && !countRead && total > e0 + 3) {
            countRead = true;
            rec.gCommCount = GetPair(acc, e0 + 2);
        }
        if (armed || fromH < o) continue;  // the current block is not complete

        if (more != 0) {
            Bytes next = HexBytes(kAANextBlock);
            next[11] = static_cast<std::uint8_t>(slot - 1);
            link.SendByte(next);
            link.Pause(link.Timing().keyPauseMs);
            if (link.Cancelled()) return AAOutcome::Failed;
            armed = true;
            // The next block may be in already: look before reading again.
            readNext = false;
            continue;
        }

        // The last block is in: take the note records out of the blocks.
        const std::size_t end = h + o;
        const std::size_t want = 4 * static_cast<std::size_t>(rec.gCommCount);
        // A reception without its fields or data is a failed read, never
        // an empty song.
        if (E < 0 || !countRead || rec.gMusicName.empty() || o <= 14) return broken();
        Bytes notes(want);
        std::size_t p = e0 + 8;
        for (std::size_t q = 0; q < want; ++q, ++p) {
            if (p < end && acc[p] == kD1) p += kContinuationHead;
            if (p >= end) return broken();
            notes[q] = acc[p];
        }
        rec.gCommBuf = std::move(notes);
        recv.imageFrom = h;
        recv.imageLen = o;
        link.LogSet(kCrLf);
        return AAOutcome::Received;
    }
}

}  // namespace fonel
