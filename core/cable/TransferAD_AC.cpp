/*
 * Drives reads and writes for Type-AD, Type-AC (D208) and Type-AC (D502i) handsets, and holds
 * their receivers. Each Transfer entry picks the read or write sequence from the driver's
 * direction. A read exchanges fixed command frames, then gathers the song with ReceiveSong, whose
 * completion test knows the frame layout, and hands the parts in the transfer record to a decoder.
 * A write collects the chosen songs, encodes them into the record and sends them. The D502i
 * sequences open at 600 baud, switch to 9600 and move the song in blocks, each answered with the
 * next-block frame.
 */
#include "cable/TransferAD_AC.h"

#include <algorithm>
#include <vector>

#include "codecs/TypeAC.h"
#include "codecs/TypeAD.h"
#include "platform/Cp932.h"
#include "platform/Ustr.h"

namespace fonel {

namespace {

// Nothing a handset sends for one song comes near this; a chattering line
// ends here instead of growing without end.
constexpr std::size_t kMaxReception = 0x20000;

// Reads chunks into buf until complete() says the song is in. False, with
// the time-out line, when the handset falls silent for a tick first (or the
// line fills the reception without ever completing); false with the cancel
// line on a cancel.
template <class Complete>
bool ReceiveSong(CommLink& link, Bytes& buf, bool logBytes, Complete complete) {
    // Each pass waits at most one tick for a chunk; a failed read counts as a cancel when the link
    // says so, otherwise as silence.
    for (;;) {
        if (!link.ReadChunk(link.Timing().tickMs)) {
            link.LogSet(std::u16string(kCrLf) + CrLfLine(link.Cancelled() ? kCancelLine : kTimeOutLine));
            return false;
        }
        if (logBytes) link.LogChunk(link.gLastChunk);
        // room is how far the reception may still grow; bytes beyond kMaxReception (131072) are
        // dropped, not kept.
        const std::size_t room = kMaxReception - std::min(buf.size(), kMaxReception);
        buf.insert(buf.end(), link.gLastChunk.begin(),
                   link.gLastChunk.begin() + static_cast<long>(std::min(room, link.gLastChunk.size())));
        // Completion is tested before the size limit, so a song that ends exactly at the limit
        // still counts as received.
        if (complete()) return true;
        if (buf.size() >= kMaxReception) {
            link.LogSet(std::u16string(kCrLf) + CrLfLine(kTimeOutLine));
            return false;
        }
    }
}

long FindHeader(const Bytes& buf, const Bytes& header) {
    // Always searches from byte 0; the callers stop calling once the header has been found.
    const auto it = std::search(buf.begin(), buf.end(), header.begin(), header.end());
    return it == buf.end() ? -1 : static_cast<long>(it - buf.begin());
}

// Key code of a PIN digit: 0 is sent as 10, and 1 to 9 as themselves.
int KeyCode(int digit) { return digit == 0 ? 10 : digit; }

std::u16string SlotText(const TransferDriver& d) {
    const auto slots = CommSlotEntries();
    // MELODYNO is clamped into the slot list, so a number out of range names the nearest end
    // entry.
    const int i = std::clamp(d.req.MELODYNO, 0, static_cast<int>(slots.size()) - 1);
    return slots[static_cast<std::size_t>(i)];
}

// The parts of a write: the chosen music-box songs, or the open song in the
// family's form when none is chosen. nullopt when the user said no.
std::optional<std::vector<std::u16string>> WriteParts(TransferDriver& d) {
    const auto rows = d.CollectSongs();
    if (!rows) return std::nullopt;
    std::vector<std::u16string> parts;
    for (const std::u16string& row : *rows) parts.push_back(d.host.SongMusic(row));
    // When no row was chosen, parts is empty and the open song becomes the only part.
    if (parts.empty()) parts.push_back(d.PreparedNoteText());
    return parts;
}

void LogReceived(TransferDriver& d) { d.Log(std::u16string(kCrLf) + CrLfLine(kReceivedLine)); }

void LogSent(TransferDriver& d, bool limited) {
    d.Log(CrLfLine(kSentLine));
    // limited is the encoder's truncated flag; the limit line follows the sent line.
    if (limited) d.Log(std::u16string(kCrLf) + kLimitLine);
}

// The received parts as songs: parts 2 and 1 as "-Sub" songs, part 0 under
// the title; every name through the rename check. No part with a note or a
// rest: the slot is empty.
TransferOutcome StoreParts(TransferDriver& d, const PartsDecoded& parts) {
    // An all-empty result takes the empty-slot path, and no received line is logged.
    if (parts.AllEmpty()) return d.EmptySlot();
    LogReceived(d);
    return d.StoreReceived(PartSongs(parts));
}

// ---------------------------------------------------------------- Type-AD

int TempoOfADCode(int code) {
    switch (code) {
        case 1: return 126;
        case 2: return 150;
        default: return 0;
    }
}

TransferOutcome ReadAD(TransferDriver& d) {
    // After the opening exchange the handset is stepped song by song, gCommSlot times. The first
    // request ends 01 01, every later one 01 02. Only the last reception (k == ss) is parsed and
    // logged byte by byte. Example: slot 3 sends the 01 request, then 02 twice, and decodes the
    // third song.
    if (!d.Exchange("D1 09 01 01 00 00 00 00 00", "D1 09 01 01 00 00 00 00 02 00"))
        return TransferOutcome::Failed;
    const int ss = d.rec.gCommSlot;
    for (int k = 1; k <= ss; ++k) {
        if (!d.Send(k == 1 ? "D1 09 01 01 01 00 00 00 00" : "D1 09 01 01 02 00 00 00 00"))
            return TransferOutcome::Failed;
        if (!RecvMelodyAD(d.link, d.rec, k == ss)) return TransferOutcome::Failed;
        d.Log(kCrLf);
    }
    return StoreParts(d, CommToOnpuTypeAD(ReceivedParts(d.rec)));
}

TransferOutcome WriteAD(TransferDriver& d) {
    const auto parts = WriteParts(d);
    if (!parts) return TransferOutcome::Declined;
    const EncodeResult r = OnpuToCommTypeAD(*parts, d.rec.gCommSlot, d.rec.gMusicName);
    if (!r.ok) return d.EncoderFailed(r.message);
    StoreEncoded(r, d.rec);
    Bytes frame = HexBytes("D1 09 01 01 03");
    // The pause comes before the write frame. The reply must then echo its five-byte head before
    // the closing frame is sent.
    d.link.Pause(d.link.Timing().pauseMs);
    frame.insert(frame.end(), d.rec.gCommBuf.begin(), d.rec.gCommBuf.end());
    if (!d.SendWrite(frame)) return TransferOutcome::Failed;
    Bytes echo = HexBytes("D1 09 01 01 03");
    if (!d.link.RecvByte(echo, frame, true)) return TransferOutcome::Failed;
    if (!d.Send("D1 09 01 00 02 00 00 00 00")) return TransferOutcome::Failed;
    LogSent(d, r.truncated);
    return TransferOutcome::Done;
}

// ---------------------------------------------------------------- Type-AC (D208)

int TempoOfACCode(int code) {
    switch (code) {
        case 0x08: return 188;
        case 0x0A: return 150;
        case 0x0C: return 126;
        case 0x0E: return 108;
        case 0x10: return 94;
        case 0x12: return 84;
        default: return 0;
    }
}

Bytes StepFrame(int n) {
    // Byte 6 carries the step number: StepFrame(0x0A) is this frame with 0A at byte 6.
    Bytes f = HexBytes("D1 01 0D 08 04 00 00 00 00 00 00 00 00");
    f[6] = static_cast<std::uint8_t>(n);
    return f;
}

TransferOutcome ReadAC(TransferDriver& d) {
    // Steps 00 and 01 must each be answered with the next step number, 01 and then 02, before the
    // slot is asked for.
    if (!d.Exchange("D1 01 0D 08 04 00 00 00 00 00 00 00 00", "D1 01 0D 00 04 00 01"))
        return TransferOutcome::Failed;
    if (!d.Exchange("D1 01 0D 08 04 00 01 00 00 00 00 00 00", "D1 01 0D 00 04 00 02"))
        return TransferOutcome::Failed;
    Bytes slot = HexBytes("D1 01 0D 08 04 00 02 00 01 00 00 00 00");
    const int s = d.rec.gCommSlot % 20;  // slot 20 travels as 0
    // Bytes 9 and 10 take s as two nibbles: slot 13 gives 00 0D, slot 17 gives 01 01, and slot 20
    // gives 00 00.
    slot[9] = static_cast<std::uint8_t>(s / 16);
    slot[10] = static_cast<std::uint8_t>(s % 16);
    if (!d.Exchange(
            slot,
            HexBytes(
                "D1 01 0D 00 06 00 00 00 08 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02")))
        return TransferOutcome::Failed;
    Bytes last =
        HexBytes("D1 01 0D 08 06 00 00 03 0C 00 00 0F 0F 00 00 00 01 00 00 00 00 00 01 00 01 00 00 00 02 00");
    if (!d.Send(last)) return TransferOutcome::Failed;
    // Twelve handshakes follow, steps 03 to 0E. The reply for step n must carry n at byte 6, and
    // it is answered with StepFrame(n). After the last handshake the song itself comes.
    for (int n = 0x03; n <= 0x0E; ++n) {
        Bytes reply = HexBytes("D1 01 0D 00 04 00 00");
        reply[6] = static_cast<std::uint8_t>(n);
        if (!d.link.RecvByte(reply, last, false)) return TransferOutcome::Failed;
        last = StepFrame(n);
        if (!d.Send(last)) return TransferOutcome::Failed;
    }
    if (!RecvMelodyAC(d.link, d.rec)) return TransferOutcome::Failed;
    d.Log(kCrLf);
    return StoreParts(d, CommToOnpuTypeAC(ReceivedParts(d.rec)));
}

TransferOutcome WriteAC(TransferDriver& d) {
    // A cancel at this point ends the write before the prompt, with nothing sent.
    if (d.link.Cancelled()) return TransferOutcome::Failed;
    d.host.Prompt().Inform(kPinEnterMessage, PromptIcon::Information);
    const auto parts = WriteParts(d);
    if (!parts) return TransferOutcome::Declined;
    const EncodeResult r =
        OnpuToCommTypeAC(*parts, CommTempo::FromBpm(d.rec.gCommTempo), d.rec.gCommSlot, d.rec.gMusicName);
    if (!r.ok) return d.EncoderFailed(r.message);
    StoreEncoded(r, d.rec);
    if (!d.SendWrite(d.rec.gCommBuf)) return TransferOutcome::Failed;
    Bytes done = HexBytes("D1 01 0D 08 06 0C");
    // Only after the handset answers with D1 01 0D 08 06 0C is the closing exchange made.
    if (!d.link.RecvByte(done, d.rec.gCommBuf, true)) return TransferOutcome::Failed;
    if (!d.Exchange("D1 01 0D 00 03", "D1 01 0D 08 03", true)) return TransferOutcome::Failed;
    LogSent(d, r.truncated);
    return TransferOutcome::Done;
}

// ---------------------------------------------------------------- Type-AC (D502i)

constexpr std::string_view kModeFrame = "D1 03 06 00";
constexpr std::string_view kModeReply = "D1 03 06 01 02";
constexpr std::string_view kNextBlock = "FE 0F 07 01 00";

// The open frame is answered at 600 baud; the rest runs at 9600.
bool OpenAC2(TransferDriver& d, std::string_view open) {
    // A1 01 answers the open frame at the current speed. Only after it does the link switch to
    // 9600 baud, even parity, 8 data bits and 1 stop bit.
    if (!d.Exchange(open, "A1 01")) return false;
    return d.ChangeSpeed(u"9600,E,8,1");
}

TransferOutcome ReadAC2(TransferDriver& d) {
    if (!OpenAC2(d, "D1 03 05 04")) return TransferOutcome::Failed;
    // The pause is a third longer than the usual one: a pauseMs of 300 gives 400.
    d.link.Pause(d.link.Timing().pauseMs * 4 / 3);
    if (!d.Send(TypeAC2PinFrame(CodePin(d.req.txtPass)))) return TransferOutcome::Failed;
    if (!d.Exchange(kModeFrame, kModeReply)) return TransferOutcome::Failed;
    const int wanted = d.rec.gCommSlot;
    int result = -1;
    std::vector<int> seen;
    // Each request brings one song's five blocks. RecvMelodyAC2 returns the number they carried,
    // or -1 on failure. At most kCommSlots songs are asked for.
    for (int i = 0; i < kCommSlots; ++i) {
        if (!d.Send(i == 0 ? "FE 0F 07 02" : kNextBlock)) return TransferOutcome::Failed;
        result = RecvMelodyAC2(d.link, d.rec, wanted);
        if (result == -1 || result == wanted) break;
        // Back at a song it sent before: the handset has gone through all
        // of its songs without the wanted one.
        if (std::find(seen.begin(), seen.end(), result) != seen.end()) break;
        seen.push_back(result);
        d.Log(kCrLf);
    }
    // The closing exchange is made whatever the loop found, before the outcome is judged.
    if (!d.Exchange("A9 01", "A9 02")) return TransferOutcome::Failed;
    // Every song of the handset came, none with the slot's number: the slot
    // is empty.
    if (result != -1 && result != wanted) return d.EmptySlot();
    // Reaching here means result is -1, or the wanted number without data, since gCommBuf is
    // filled only when all five blocks carried the wanted number.
    if (result != wanted || d.rec.gCommBuf.empty()) {
        d.Log(std::u16string(kCrLf) + SlotText(d) + CrLfLine(kNotReadableLine));
        return TransferOutcome::Failed;
    }
    LogReceived(d);
    const TypeAC2Decoded dec = CommToOnpuTypeAC2(d.rec.gCommBuf);
    if (!dec.ok || dec.tracks.empty()) {
        d.Log(std::u16string(kCrLf) +
              CrLfLine(dec.message.empty() ? std::u16string_view(kConvertError) : dec.message));
        return TransferOutcome::Failed;
    }
    // The MLD title names every track; without one the song keeps the slot's name.
    for (const TypeAC2Track& t : dec.tracks)
        if (t.melody.title) d.rec.gMusicName = *t.melody.title;
    // Each track keeps the tempo of the last track before it that named one.
    std::vector<ReceivedPart> songs;
    // Example: with tracks naming no tempo, 120, then none, the tempos are gCommTempo, 120, 120.
    double tempo = d.rec.gCommTempo;
    for (const TypeAC2Track& t : dec.tracks) {
        if (t.melody.tempo) tempo = *t.melody.tempo;
        songs.push_back({t.track, t.melody.text, tempo, t.melody.gRecvNeiro});
    }
    return d.StoreReceived(songs);
}

TransferOutcome WriteAC2(TransferDriver& d) {
    const Bytes open = HexBytes("D1 03 05 05");
    if (!d.Send(open)) return TransferOutcome::Failed;
    Bytes a1 = HexBytes("A1 01");
    if (!d.link.RecvByte(a1, open, false)) return TransferOutcome::Failed;
    // The switch to 9600 happens only after A1 01; a cancel at that point ends the write before
    // the PIN prompt.
    if (!d.ChangeSpeed(u"9600,E,8,1") || d.link.Cancelled()) return TransferOutcome::Failed;
    d.host.Prompt().Inform(kPinEnterMessage, PromptIcon::Information);
    d.link.Pause(d.link.Timing().pauseMs);
    Bytes pinDone = HexBytes("A2 03");
    // The write waits for A2 03, the same mark that ends a TypeAC2PinFrame, before the mode
    // exchange.
    if (!d.link.RecvByte(pinDone, open, false)) return TransferOutcome::Failed;
    if (!d.Exchange(kModeFrame, kModeReply)) return TransferOutcome::Failed;
    const auto parts = WriteParts(d);
    if (!parts) return TransferOutcome::Declined;
    const TypeAC2Image img =
        OnpuToCommTypeAC2(*parts, CommTempo::FromBpm(d.rec.gCommTempo), d.rec.gCommSlot, d.rec.gMusicName);
    // An encoder message is shown as information only; the write goes on.
    if (!img.message.empty()) d.host.Prompt().Inform(img.message, PromptIcon::Information);
    d.rec.gCommCount = img.count;
    // Blocks 0 to 2 go through SendTypeAC2Blocks. Block 3 is sent as the write itself and kept in
    // gCommBuf, and it is acknowledged with the next-block frame.
    if (!SendTypeAC2Blocks(d.link, img)) return TransferOutcome::Failed;
    d.rec.gCommBuf = img.blocks[3];
    if (!d.SendWrite(d.rec.gCommBuf)) return TransferOutcome::Failed;
    Bytes ack = HexBytes(kNextBlock);
    if (!d.link.RecvByte(ack, HexBytes(kModeFrame), false)) return TransferOutcome::Failed;
    if (!d.Exchange("A9 01", "A9 02")) return TransferOutcome::Failed;
    LogSent(d, img.truncated);
    return TransferOutcome::Done;
}

}  // namespace

Bytes TypeACReadPinFrame(const PinCode& pin) {
    Bytes f = HexBytes("D1 01 0D 00 05");
    // One byte per digit follows the five-byte head: PIN 1230 gives D1 01 0D 00 05 01 02 03 0A.
    for (int digit : pin.digits) f.push_back(static_cast<std::uint8_t>(KeyCode(digit)));
    return f;
}

Bytes TypeAC2PinFrame(const PinCode& pin) {
    Bytes f = HexBytes("A2 01");
    // Each digit is sent as 0x90 plus its key code: PIN 1230 gives A2 01 91 92 93 9A A2 02 A2 03.
    for (int digit : pin.digits) f.push_back(static_cast<std::uint8_t>(0x90 + KeyCode(digit)));
    const Bytes tail = HexBytes("A2 02 A2 03");
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
}

bool RecvMelodyAD(CommLink& link, CommRecord& rec, bool lastSong) {
    link.LogSet(u"<");
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    rec.gMusicName.clear();
    const Bytes header = HexBytes("D1 09 01 01 01");
    Bytes buf;
    long h = -1;
    std::size_t end = 0;  // where the song ends, once its length is in
    if (!ReceiveSong(link, buf, lastSong, [&] {
            // The header is searched for only once at least ten bytes are in; once found, its
            // position is kept.
            if (h < 0 && buf.size() >= 10) h = FindHeader(buf, header);
            if (h < 0) return false;
            const std::size_t at = static_cast<std::size_t>(h);
            if (end == 0 && buf.size() > at + 8) {
                std::size_t length = 0;
                // Bytes h+5 to h+8 each hold one hex digit of the length. Example: 00 01 02 03
                // gives 0x123 = 291, so the song ends at h+299.
                for (std::size_t i = 5; i <= 8; ++i) length = length * 16 + buf[at + i];
                end = at + 8 + length;  // h + 8 + length bytes make the song
            }
            // Once set, end is at least h+8, so 0 can mark a length not yet read.
            return end != 0 && buf.size() >= end;
        }))
        return false;
    if (!lastSong) return true;

    const std::size_t at = static_cast<std::size_t>(h);
    const ByteView song(buf.data(), end);
    // Parts are cleared first, so a song too short for its title field (end at or before h+14)
    // leaves three empty parts.
    rec.gCommPartLen = {0, 0, 0};
    for (Bytes& p : rec.gCommPartBuf) p.clear();
    if (end <= at + 14) return true;
    // Title length L is the pair at h+13, and its L characters follow as pairs from h+15; e is
    // where they end. The name is set only when all of it came.
    const std::size_t L = static_cast<std::size_t>(GetPair(song, at + 13));
    const std::size_t e = at + 15 + 2 * L;
    if (e <= end) {
        Bytes title;
        for (std::size_t i = 0; i < L; ++i)
            title.push_back(static_cast<std::uint8_t>(GetPair(song, at + 15 + 2 * i)));
        rec.gMusicName = Cp932Decode(title);
    }
    // The tempo code is the pair at e+8, read only when both of its bytes lie inside the song.
    if (e + 9 < end) rec.gCommTempo = TempoOfADCode(GetPair(song, e + 8));

    // Parts 0, 1, 2 in groups of four; a part ends at 00 p 00 00 (p the next
    // part), which with the six bytes after it belongs to no part.
    std::size_t part = 0, pos = 0;
    // Lengths count bytes. Example: three notes, then 00 01 00 00, give part 0 a length of 12, and
    // part 1 starts 10 bytes after that mark.
    for (std::size_t x = e + 12; part <= 2 && x + 4 <= end;) {
        if (song[x] == 0 && song[x + 1] == part + 1 && song[x + 2] == 0 && song[x + 3] == 0) {
            rec.gCommPartLen[part] = static_cast<long>(pos);
            ++part;
            pos = 0;
            x += 10;
            continue;
        }
        rec.gCommPartBuf[part].insert(rec.gCommPartBuf[part].end(), song.begin() + static_cast<long>(x),
                                      song.begin() + static_cast<long>(x + 4));
        pos += 4;
        x += 4;
    }
    // When the song ends before a part's end mark, that open part keeps the length counted so far.
    if (part <= 2) rec.gCommPartLen[part] = static_cast<long>(pos);
    return true;
}

bool RecvMelodyAC(CommLink& link, CommRecord& rec) {
    link.LogSet(u"<");
    rec.gCommTempo = 0;
    rec.gCommCount = 0;
    rec.gMusicName.clear();
    const Bytes header = HexBytes("D1 01 0D 00 06 00 0E 05 08 00 06 00 02");
    Bytes buf;
    long h = -1;
    std::size_t end = 0;
    if (!ReceiveSong(link, buf, false, [&] {
            if (h < 0 && buf.size() >= header.size()) h = FindHeader(buf, header);
            if (h < 0) return false;
            // The title record sits 3199 bytes after the header: 103 bytes to the data plus 3096
            // bytes of data. Its pair at t is v, and the song is complete at t+2+4v; v = 5 needs
            // t+22 bytes.
            const std::size_t t = static_cast<std::size_t>(h) + 103 + 3096;
            if (end == 0 && buf.size() > t + 2) end = t + 2 + 4 * static_cast<std::size_t>(GetPair(buf, t));
            return end != 0 && buf.size() >= end;
        }))
        return false;

    const std::size_t at = static_cast<std::size_t>(h);
    const ByteView song(buf.data(), end);
    rec.gCommTempo = TempoOfACCode(GetPair(song, at + 43));
    const std::size_t dAt = at + 103;
    for (std::size_t p = 0; p < 3; ++p) {
        // Each part is 1024 bytes after an 8-byte gap: part 0 at dAt+8, part 1 at dAt+1040, part 2
        // at dAt+2072. The last ends at dAt+3096, where the title record starts.
        const std::size_t from = dAt + 8 * (p + 1) + 1024 * p;
        rec.gCommPartBuf[p].assign(song.begin() + static_cast<long>(from),
                                   song.begin() + static_cast<long>(from + 1024));
        rec.gCommPartLen[p] = 1024;
    }

    // The title record: v, then the characters' bytes as nibble pairs from
    // t+6, stored two by two in swapped order.
    const std::size_t t = dAt + 3096;
    const std::size_t v = static_cast<std::size_t>(GetPair(song, t));
    Bytes title(2 * v, 0);
    // k ^ 1 swaps neighbours: the byte from pair 0 lands at index 1, pair 1 at index 0, pair 2 at
    // index 3, and so on.
    for (std::size_t k = 0; t + 6 + 2 * k + 5 <= end && (k ^ 1) < title.size(); ++k)
        title[k ^ 1] = static_cast<std::uint8_t>(GetPair(song, t + 6 + 2 * k));
    // A first byte FF: the song has no title (the caller names it after the slot).
    if (!title.empty() && title[0] != 0xFF) {
        Bytes kept;
        // Zero bytes are dropped, and the first FF ends the title.
        for (std::uint8_t b : title) {
            if (b == 0xFF) break;
            if (b != 0) kept.push_back(b);
        }
        rec.gMusicName = TrimBlanks(Cp932Decode(kept));
    }
    return true;
}

int RecvMelodyAC2(CommLink& link, CommRecord& rec, int wanted) {
    link.LogSet(u"<");
    Bytes nibbles;
    bool allWanted = true;
    int number = -1;
    // The first block's header is FE 0F 07 00 00 and the rest use FE 0F 07 00 01. Four blocks
    // carry 1000 data bytes and the last 862, 4862 in all. The wait also covers the byte that
    // closes each block.
    for (int block = 0; block < 5; ++block) {
        const Bytes header = HexBytes(block == 0 ? "FE 0F 07 00 00" : "FE 0F 07 00 01");
        const std::size_t length = block < 4 ? 1000 : 862;
        Bytes buf;
        long h = -1;
        if (!ReceiveSong(link, buf, false, [&] {
                if (h < 0 && buf.size() >= header.size()) h = FindHeader(buf, header);
                // The block's data and the byte that closes it.
                return h >= 0 && buf.size() >= static_cast<std::size_t>(h) + 9 + length;
            }))
            return -1;
        const std::size_t at = static_cast<std::size_t>(h);
        // The song number is the pair at h+5; the block's data begins at h+8.
        number = GetPair(buf, at + 5);
        if (number != wanted) allWanted = false;
        nibbles.insert(nibbles.end(), buf.begin() + static_cast<long>(at + 8),
                       buf.begin() + static_cast<long>(at + 8 + length));
        // Each block but the last is answered with the next-block frame, which asks for the
        // following block.
        if (block < 4 && !link.SendByte(HexBytes(kNextBlock))) return -1;
    }
    // gCommBuf changes only when every block carried the wanted number; the number returned is the
    // last block's.
    if (allWanted) rec.gCommBuf = std::move(nibbles);
    return number;
}

bool SendTypeAC2Blocks(CommLink& link, const TypeAC2Image& img) {
    // Each of blocks 0 to 2 must be acknowledged with the next-block frame before the next is
    // sent; block 3 is left to the caller.
    for (int b = 0; b < 3; ++b) {
        const Bytes& block = img.blocks[static_cast<std::size_t>(b)];
        if (!link.SendByte(block)) return false;
        Bytes ack = HexBytes(kNextBlock);
        if (!link.RecvByte(ack, block, false)) return false;
    }
    return true;
}

// d.Read() picks the direction; each family has one read sequence and one write sequence.
TransferOutcome TransferTypeAD(TransferDriver& d) { return d.Read() ? ReadAD(d) : WriteAD(d); }
TransferOutcome TransferTypeAC(TransferDriver& d) { return d.Read() ? ReadAC(d) : WriteAC(d); }
TransferOutcome TransferTypeAC2(TransferDriver& d) { return d.Read() ? ReadAC2(d) : WriteAC2(d); }

}  // namespace fonel
