// What a handset sends over the cable goes through a receiver (split into
// title, tempo, count and parts) and a decoder. For every family the
// receiver must stay inside what came, keep each part within the bytes it
// holds, and the decoders must give only note-text tokens.
//
// Input: byte 0 picks the receiver (E, AB, S, O, AA, AD, AC, D502i, or the
// decoders alone), byte 1 the size of the pieces the bytes arrive in, byte 2
// the slot; the rest is what the handset sends, in segments split at FA FA.
// The Type-AA and D502i receivers ask for their next block: each request
// brings the next segment; for the others the segments come one after the
// other.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../core/cable/CableTestSupport.h"
#include "cable/CommLink.h"
#include "cable/RecvTypeAA.h"
#include "cable/RecvTypeSO.h"
#include "cable/TransferAD_AC.h"
#include "cable/TransferE_AB.h"
#include "codecs/CodecTypeE.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"
#include "codecs/TypeAA.h"
#include "codecs/TypeAB.h"
#include "codecs/TypeAC.h"
#include "codecs/TypeAC2.h"
#include "codecs/TypeAD.h"
#include "formats/FormatCommon.h"
#include "support/FakeClock.h"

namespace {

using namespace fonel;

void Check(const DecodeResult& d) {
    if (!IsStrictNoteText(d.noteText)) std::abort();
}

void Check(const PartsDecoded& d) {
    for (const auto& text : d.parts)
        if (!IsStrictNoteText(text)) std::abort();
}

void CheckParts(const CommRecord& rec) {
    for (std::size_t p = 0; p < 3; ++p)
        if (rec.gCommPartLen[p] < 0 ||
            static_cast<std::size_t>(rec.gCommPartLen[p]) > rec.gCommPartBuf[p].size())
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int which = data[0] % 9;
    const std::size_t piece = 1 + data[1] % 64;
    const int slot = 1 + data[2] % 20;
    std::vector<Bytes> segments(1);
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFA && i + 1 < size && data[i + 1] == 0xFA) {
            segments.emplace_back();
            ++i;
            continue;
        }
        segments.back().push_back(data[i]);
    }

    FakeClock clock;
    test::ScriptedSerialPort port(clock);
    CommLog log;
    CommLink link(port, clock, log, CommTiming{}.Scaled(0.01));
    link.sleep = [&](std::int64_t ms) { clock.Advance(ms); };
    link.OpenPort("fuzz", u"9600,E,8,1");
    std::size_t next = 0;
    std::int64_t at = 1;
    const auto deliver = [&] {
        if (next >= segments.size()) return;
        const Bytes& s = segments[next++];
        at = std::max(at, clock.now + 1);
        for (std::size_t i = 0; i < s.size(); i += piece)
            port.ArriveAt(at++, Bytes(s.begin() + static_cast<long>(i),
                                      s.begin() + static_cast<long>(std::min(s.size(), i + piece))));
    };
    if (which == 4 || which == 7) {
        deliver();
        port.onWrite = [&](const Bytes&) { deliver(); };
    } else {
        while (next < segments.size()) deliver();
    }

    CommRecord rec;
    rec.gCommSlot = slot;
    switch (which) {
        case 0:
            if (RecvMelodyE(link, rec, slot)) Check(CommToOnpuTypeE(rec.gCommBuf, rec.gCommCount));
            break;
        case 1:
            if (RecvMelodyAB(link, rec, slot)) {
                CheckParts(rec);
                Check(CommToOnpuTypeAB(ReceivedParts(rec)));
            }
            break;
        case 2:
            if (RecvHeadS(link, slot, rec) && RecvMelodyS(link, slot, rec))
                Check(CommToOnpuTypeS(rec.gCommBuf, rec.gCommCount));
            break;
        case 3:
            if (RecvMelodyO(link, slot, rec)) {
                if (rec.gCommBuf.size() != 108) std::abort();
                Check(CommToOnpuTypeO(rec.gCommBuf));
            }
            break;
        case 4: {
            RecvAA recv;
            if (RecvMelodyAA(link, slot, rec, recv) == AAOutcome::Received) {
                if (rec.gCommBuf.size() != 4 * static_cast<std::size_t>(rec.gCommCount)) std::abort();
                if (recv.imageFrom + recv.imageLen > recv.RecvAccum.size()) std::abort();
                Check(CommToOnpuTypeAA(rec.gCommBuf));
            }
            break;
        }
        case 5:
            if (RecvMelodyAD(link, rec, true)) {
                CheckParts(rec);
                Check(CommToOnpuTypeAD(ReceivedParts(rec)));
            }
            break;
        case 6:
            if (RecvMelodyAC(link, rec)) {
                CheckParts(rec);
                Check(CommToOnpuTypeAC(ReceivedParts(rec)));
            }
            break;
        case 7:
            if (RecvMelodyAC2(link, rec, slot) == slot && !rec.gCommBuf.empty()) {
                if (rec.gCommBuf.size() != 4862) std::abort();
                for (const auto& t : CommToOnpuTypeAC2(rec.gCommBuf).tracks)
                    if (!IsFormatNoteText(t.melody.text)) std::abort();
            }
            break;
        default: {
            // The decoders alone, on whatever a receiver could leave.
            Bytes all;
            for (const Bytes& s : segments) all.insert(all.end(), s.begin(), s.end());
            Check(CommToOnpuTypeE(all, slot * 7));
            Check(CommToOnpuTypeS(all, slot * 7));
            Check(CommToOnpuTypeO(all));
            Check(CommToOnpuTypeAA(all));
            const std::size_t third = all.size() / 3;
            const PartViews parts = {ByteView(all.data(), third), ByteView(all.data() + third, third),
                                     ByteView(all.data() + 2 * third, all.size() - 2 * third)};
            Check(CommToOnpuTypeAB(parts));
            Check(CommToOnpuTypeAD(parts));
            Check(CommToOnpuTypeAC(parts));
            break;
        }
    }
    return 0;
}
