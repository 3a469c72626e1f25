#include "cable/TransferE_AB.h"

#include <algorithm>

#include "codecs/CodecTypeE.h"
#include "codecs/TypeAB.h"
#include "platform/Cp932.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

constexpr std::string_view kQuery =
    "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 "
    "03 09 04 0D 04 01 05 0A 05 0A 09 09 09 09 09 09";
constexpr std::string_view kQueryReply = "6C 0D 00 02 00 07 00 05 00 00";
constexpr std::string_view kBlockA =
    "00 02 00 03 00 02 00 00 07 08 00 00 09 00 00 05 00 02 00 04 00 08 01 00 02 00 08";
constexpr std::string_view kBlockB =
    "00 03 00 0A 01 0F 00 0E 00 00 00 0C 00 00 00 00 00 00 00 04 00 00 00 07 01 0C 00 03 00 00 00";
constexpr std::size_t kHeaderLen = 10;
// Nothing a handset sends for one slot comes near this: the Type-AB length
// field ends at 0xFFFF bytes.
constexpr std::size_t kMaxReception = 0x11000;

Bytes Cat(std::string_view a, std::string_view b) {
    Bytes x = HexBytes(a);
    const Bytes y = HexBytes(b);
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

Bytes ReplyHeader(int slot) {
    Bytes h = HexBytes("D1 01 0D 08 02 02 00 00 00 00");
    h[7] = static_cast<std::uint8_t>(slot);
    return h;
}

// Reads until the handset has been silent for one tick (or a cancel),
// calling seen() after each chunk. False when cancelled.
template <class Seen>
bool Receive(CommLink& link, Bytes& buf, Seen seen) {
    link.LogSet(u"<");
    for (;;) {
        if (!link.ReadChunk(link.Timing().tickMs)) {
            if (!link.Cancelled()) return true;
            link.LogSet(std::u16string(kCrLf) + CrLfLine(kCancelLine));
            return false;
        }
        link.LogChunk(link.gLastChunk);
        const std::size_t room = kMaxReception - std::min(buf.size(), kMaxReception);
        buf.insert(buf.end(), link.gLastChunk.begin(),
                   link.gLastChunk.begin() + static_cast<long>(std::min(room, link.gLastChunk.size())));
        seen();
        if (buf.size() >= kMaxReception) return true;
    }
}

// Where the whole header stands, from position 0; -1 when it is not there (yet).
long FindHeader(const Bytes& buf, const Bytes& header) {
    const auto it = std::search(buf.begin(), buf.end(), header.begin(), header.end());
    return it == buf.end() ? -1 : static_cast<long>(it - buf.begin());
}

// The Type-AB reply header: the first position whose comparison with the
// header stops at a mismatch after D1 01 (or matches it whole). The bytes
// after D1 01 0D 08 02 02 carry the stream's length digits, not the rest of
// the pattern. A comparison that runs past the bytes held is no match yet.
long FindHeaderAB(const Bytes& buf, const Bytes& header) {
    for (std::size_t i = 0; i + 1 < buf.size(); ++i) {
        std::size_t k = 0;
        while (k < header.size() && i + k < buf.size() && buf[i + k] == header[k]) ++k;
        if (k == header.size()) return static_cast<long>(i);
        if (i + k < buf.size() && k >= 2) return static_cast<long>(i);
    }
    return -1;
}

bool TimedOut(CommLink& link) {
    link.LogSet(std::u16string(kCrLf) + CrLfLine(kTimeOutLine));
    return false;
}

int TempoOfCode(int code) {
    switch (code) {
        case 0x8A: return 120;
        case 0x98: return 96;
        case 0x99: return 144;
        case 0x9A: return 172;
        default: return 0;
    }
}

TransferOutcome ReadEAB(TransferDriver& d) {
    const int ss = d.rec.gCommSlot;
    Bytes request = HexBytes("D1 01 0C 08 02 02 00");
    request.push_back(static_cast<std::uint8_t>(ss));
    if (!d.Send(request)) return TransferOutcome::Failed;
    const bool ab = d.Family() == u"Type-AB";
    if (!(ab ? RecvMelodyAB(d.link, d.rec, ss) : RecvMelodyE(d.link, d.rec, ss)))
        return TransferOutcome::Failed;
    // An empty slot: a Type-E count of 0, or Type-AB parts without an event.
    const DecodeResult e = ab ? DecodeResult{} : CommToOnpuTypeE(d.rec.gCommBuf, d.rec.gCommCount);
    const PartsDecoded parts = ab ? CommToOnpuTypeAB(ReceivedParts(d.rec)) : PartsDecoded{};
    if (ab ? parts.AllEmpty() : d.rec.gCommCount == 0) return d.EmptySlot();
    d.Log(std::u16string(kCrLf) + CrLfLine(kReceivedLine));

    // A Type-E stream has no title: the song keeps the slot's name. The
    // further Type-AB parts are songs of their own, named after the title;
    // like the title they never replace a song unasked.
    if (!ab) return d.StoreReceived({{0, e.noteText, {}, {}}});
    return d.StoreReceived(PartSongs(parts));
}

TransferOutcome WriteEAB(TransferDriver& d) {
    const int ss = d.rec.gCommSlot;
    const CommTempo tempo = CommTempo::FromBpm(d.rec.gCommTempo);
    Bytes frame;
    EncodeResult r;
    if (d.Family() == u"Type-E") {
        const std::u16string text = d.PreparedNoteText();
        r = OnpuToCommTypeE(MelodyIn{text, tempo, ss, d.rec.gMusicName});
        if (!r.ok) return d.EncoderFailed(r.message);
        StoreEncoded(r, d.rec);
        frame = HexBytes("D1 01 0C 08 02 04 00 00 00 00");
        frame[7] = static_cast<std::uint8_t>(ss);
    } else {
        const auto rows = d.CollectSongs();
        if (!rows) return TransferOutcome::Declined;
        std::vector<std::u16string> parts;
        for (const std::u16string& row : *rows) parts.push_back(d.host.SongMusic(row));
        // No song chosen in the music box: the open song is the one part.
        if (parts.empty()) parts.push_back(d.host.CurrentSong().noteText);
        r = OnpuToCommTypeAB(parts, tempo, ss, d.rec.gMusicName);
        if (!r.ok) return d.EncoderFailed(r.message);
        StoreEncoded(r, d.rec);
        frame = HexBytes("D1 01 0C 08 02 04");
        d.link.Pause(d.link.Timing().pauseMs);
    }
    frame.insert(frame.end(), d.rec.gCommBuf.begin(), d.rec.gCommBuf.end());
    if (!d.SendWrite(frame)) return TransferOutcome::Failed;
    d.Log(CrLfLine(kSentLine));
    // Both families say when the melody lost notes at the handset's limit.
    if (r.truncated) d.Log(std::u16string(kCrLf) + (d.Family() == u"Type-E" ? kLimitLineE : kLimitLine));
    return TransferOutcome::Done;
}

}  // namespace

bool RecvMelodyE(CommLink& link, CommRecord& rec, int slot) {
    const Bytes header = ReplyHeader(slot);
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    Bytes buf;
    long h = -1;
    if (!Receive(link, buf, [&] {
            if (h < 0 && buf.size() >= kHeaderLen) h = FindHeader(buf, header);
        }))
        return false;
    const std::size_t at = static_cast<std::size_t>(h);
    // Tempo and count must both be in before the notes can be read.
    if (h < 0 || buf.size() < at + 14) return TimedOut(link);
    const ByteView data(buf);
    rec.gCommTempo = GetPair(data, at + 10);
    rec.gCommCount = GetPair(data, at + 12);
    rec.gCommBuf.assign(buf.begin() + static_cast<long>(at + 14), buf.end());
    return true;
}

bool RecvMelodyAB(CommLink& link, CommRecord& rec, int slot) {
    const Bytes header = ReplyHeader(slot);
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    rec.gMusicName.clear();
    rec.gCommPartLen = {0, 0, 0};
    for (Bytes& p : rec.gCommPartBuf) p.clear();
    Bytes buf;
    long h = -1;
    if (!Receive(link, buf, [&] {
            if (h < 0 && buf.size() >= kHeaderLen) h = FindHeaderAB(buf, header);
        }))
        return false;
    if (h < 0) return TimedOut(link);
    const ByteView data(buf);
    const std::size_t at = static_cast<std::size_t>(h);
    const int L = GetPair(data, at + 18);
    if (L < 0) return TimedOut(link);
    const std::size_t e = at + 20 + 2 * static_cast<std::size_t>(L);
    // The title, the tempo code and the marker before the parts must be in.
    if (buf.size() < e + 14) return TimedOut(link);

    Bytes title;
    for (int i = 0; i < L; ++i) title.push_back(static_cast<std::uint8_t>(GetPair(data, at + 20 + 2 * i)));
    rec.gMusicName = TrimBlanks(Cp932Decode(title));
    const int tempo = TempoOfCode(GetPair(data, e + 10));
    rec.gCommTempo = tempo;

    // Parts 0, 1, 2 in a row, each closed by 0F p; the marker's bytes stand
    // at the head of the part that follows (the decoder passes over them).
    std::size_t part = 0, pos = 0;
    const std::size_t n = buf.size();
    for (std::size_t i = e + 14; i < n && part <= 2; ++i) {
        const std::uint8_t x = buf[i];
        if (x == 0x0F && i + 1 < n && buf[i + 1] == part) {
            rec.gCommPartLen[part] = static_cast<long>(pos);
            ++part;
            pos = 0;
            if (part > 2) break;
            if (i + 3 < n && buf[i + 2] == 0x0F && buf[i + 3] == part) {
                rec.gCommPartLen[part] = 0;
                ++part;
                if (part > 2) break;
            }
        }
        rec.gCommPartBuf[part].push_back(x);
        ++pos;
    }
    // A last part whose marker never came keeps what did.
    if (part <= 2) rec.gCommPartLen[part] = static_cast<long>(pos);
    return true;
}

TransferOutcome TransferTypeEAB(TransferDriver& d) {
    if (!d.Exchange(kQuery, kQueryReply)) return TransferOutcome::Failed;
    if (!d.Exchange("D1 01 0C 01 02", "D1 01 0D 01 02")) return TransferOutcome::Failed;
    // A Type-E handset echoes probe A, a Type-AB handset probe B.
    if (!d.Exchange(Cat("D1 01 0C 08 02 01", kBlockA), Cat("D1 01 0D 08 02 01", kBlockA), true)) {
        if (!d.Exchange(Cat("D1 01 0C 08 02 01", kBlockB), Cat("D1 01 0D 08 02 01", kBlockB), true))
            return TransferOutcome::Failed;
        d.SelectFamily(u"Type-AB");
    }
    return d.Read() ? ReadEAB(d) : WriteEAB(d);
}

}  // namespace fonel
