#include "cable/TransferS_O_AA.h"

#include "cable/RecvTypeAA.h"
#include "cable/RecvTypeSO.h"
#include "codecs/CodecTypeO.h"
#include "codecs/CodecTypeS.h"
#include "codecs/TypeAA.h"

namespace fonel {

namespace {

constexpr std::string_view kQuery =
    "64 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 "
    "03 09 04 0E 04 05 04 0B 04 01 00 00 00 00 00 00";
constexpr std::string_view kQueryReply = "6C 0D 00 02 00 07";
constexpr std::string_view kModelProbe = "D1 06 0F 01 01 00";
constexpr std::string_view kModelReplyRead = "D1 06 0F 04 FF 0E";
constexpr std::string_view kSelect = "D1 06 0F 02 01 00 00 01 00 01";
constexpr std::string_view kAnyFrame = "D1 06 0F";
constexpr std::string_view kAAKeyFrames[] = {"D1 06 0F 0E 00 04", "D1 06 0F 0E 00 08", "D1 06 0F 0E 01 00",
                                             "D1 06 0F 0E 08 00"};
constexpr std::string_view kAARead = "D1 06 0F 02 00 01 00 08 00 00 00 00";
constexpr std::string_view kSRequest = "D1 06 0F 02 01 00 00 06 00 00";
constexpr std::string_view kSWrite = "D1 06 0F 05 01 00 00 06 00 00";
constexpr std::string_view kSWriteAck = "D1 06 0F 02 01 00 00 06 00 00";
constexpr std::string_view kSDataAck = "D1 06 0F 02 01 00 00 06 00";
constexpr std::string_view kORequest = "D1 06 0F 02 01 00 00 05 00 00";
constexpr std::string_view kHello = "64 0D 00 02 00 07 00 07 00 00 00 07 01 02";
constexpr std::string_view kHelloAnswer =
    "6C 0D 00 02 00 07 00 0F 00 00 00 07 01 08 00 0D 06 03 01 08 01 08 "
    "03 09 04 0E 04 05 04 0B 04 01 00 00 00 00 00 00";
constexpr std::string_view kModelReplyWrite = "D1 06 0F 01 FF 0E";
constexpr std::string_view kEndFrame = "D1 06 0F 0F 1F 07 0D";
constexpr std::string_view kAAClose = "D1 06 0F 0E 00 01 00 08";
constexpr std::string_view kAASlotAck = "D1 06 0F 02 00 01 00 08 00";
// The driver's last frame before a Type-S or Type-AA write: the end of its
// handset PIN step.
constexpr std::string_view kPinStepLast = "6C 0E 02";
constexpr std::string_view kIdentQuery =
    "B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr std::string_view kIdentAnswer = "6C 0D 00 02 00 07 FF FF 00 00 00 FF FF FF 00 0D FF FF FF FF FF";

// The seven exchanges that open a Type-AA write.
constexpr std::string_view kAAWriteOpen[][2] = {
    {"D1 06 0F 04 08 00", "D1 06 0F 09 00 02"},
    {"D1 06 0F 0A 00 02", "D1 06 0F 0D 00 02 0F 0F 00 0E"},
    {"D1 06 0F 0C 00 02 09 0D 00 08", "D1 06 0F 02 00 04 00 00 00 00"},
    {"D1 06 0F 0E 00 04", "D1 06 0F 02 00 08 00 00 00 00"},
    {"D1 06 0F 0E 00 08", "D1 06 0F 02 01 00 00 01 00 01"},
    {"D1 06 0F 0E 01 00", "D1 06 0F 02 08 00 00 00 00 00"},
    {"D1 06 0F 0E 08 00", "D1 06 0F 02 00 01 00 08 00 00 00 00"},
};

Bytes WithByte(std::string_view hex, std::size_t at, int value) {
    Bytes b = HexBytes(hex);
    b[at] = static_cast<std::uint8_t>(value);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TransferOutcome Refuse(TransferDriver& d, std::u16string_view message) {
    d.Log(std::u16string(kCrLf) + CrLfLine(message));
    d.host.Prompt().Inform(message, PromptIcon::Warning);
    return TransferOutcome::Failed;
}

// Waits for the model reply and selects the family its byte 4 names; false
// (with the message) for a byte of no known model.
bool ModelReply(TransferDriver& d, std::string_view pattern, const Bytes& request, bool write) {
    Bytes p = HexBytes(pattern);
    if (!d.link.RecvByte(p, request, false)) return false;
    switch (p[4]) {
        case 0x07: d.SelectFamily(u"Type-S"); return true;
        case 0x01: d.SelectFamily(u"Type-O"); return true;
        case 0x09:
            if (write) {
                d.SelectFamily(u"Type-AA");
                return true;
            }
            break;
    }
    Refuse(d, kUnknownModelMessage);
    return false;
}

// AA open, AA mode and AA menu with their replies, then the four key frames.
bool AAOpen(TransferDriver& d) {
    if (!d.Exchange("D1 06 0F 01 08 00", "D1 06 0F 04 09 0E")) return false;
    if (!d.Exchange("D1 06 0F 09 00 02", "D1 06 0F 0A 00 02")) return false;
    if (!d.Exchange("D1 06 0F 0D 00 02 09 0D 00 08", "D1 06 0F 0C 00 02 0F 0F 00 0E")) return false;
    for (std::string_view key : kAAKeyFrames) {
        if (!d.Send(key)) return false;
        d.link.Pause(d.link.Timing().keyPauseMs);
    }
    return !d.link.Cancelled();
}

// Sends the AA read request of slot index i and reads the slot.
AAOutcome AARead(TransferDriver& d, int i, CommRecord& rec, RecvAA& recv) {
    if (!d.Send(WithByte(kAARead, 11, i))) return AAOutcome::Failed;
    d.link.Pause(d.link.Timing().keyPauseMs);
    if (d.link.Cancelled()) return AAOutcome::Failed;
    return RecvMelodyAA(d.link, i + 1, rec, recv);
}

TransferOutcome ReadStep(TransferDriver& d) {
    const int s = d.rec.gCommSlot, i = s - 1;
    if (!d.Exchange(kQuery, kQueryReply)) return TransferOutcome::Failed;
    if (d.Family() != u"Type-AA") {
        const Bytes probe = HexBytes(kModelProbe);
        if (!d.Send(probe)) return TransferOutcome::Failed;
        if (!ModelReply(d, kModelReplyRead, probe, false)) return TransferOutcome::Failed;
        if (!d.Exchange(kSelect, kAnyFrame)) return TransferOutcome::Failed;
    }
    const std::u16string f = d.Family();
    if (f == u"Type-S") {
        if (!d.Send(WithByte(kSRequest, 9, 2 * i + 7)) || !RecvHeadS(d.link, s, d.rec))
            return TransferOutcome::Failed;
        if (!d.Send(WithByte(kSRequest, 9, 2 * i + 8)) || !RecvMelodyS(d.link, s, d.rec))
            return TransferOutcome::Failed;
    } else if (f == u"Type-O") {
        if (!d.Send(WithByte(kORequest, 9, s)) || !RecvMelodyO(d.link, s, d.rec))
            return TransferOutcome::Failed;
    } else {
        RecvAA recv;
        if (!AAOpen(d)) return TransferOutcome::Failed;
        switch (AARead(d, i, d.rec, recv)) {
            case AAOutcome::Received: break;
            // The receiver has said that the slot is empty.
            case AAOutcome::Empty: return TransferOutcome::EmptySlot;
            case AAOutcome::Failed: return TransferOutcome::Failed;
        }
    }
    // An empty slot: no note in the count of the header (Type-S, Type-AA),
    // or silence in every step (Type-O).
    const bool empty = f == u"Type-O" ? SilentStepsO(d.rec.gCommBuf) : d.rec.gCommCount == 0;
    if (empty) return d.EmptySlot();
    d.Log(std::u16string(kCrLf) + CrLfLine(kReceivedLine));
    DecodeResult decoded;
    if (f == u"Type-S")
        decoded = CommToOnpuTypeS(d.rec.gCommBuf, d.rec.gCommCount);
    else if (f == u"Type-O")
        decoded = CommToOnpuTypeO(d.rec.gCommBuf);
    else
        decoded = CommToOnpuTypeAA(d.rec.gCommBuf);
    // The same settling as every read: a stop or the window going away in
    // the rename dialog stores nothing and says so.
    return d.StoreReceived({{0, decoded.noteText, {}, {}}});
}

TransferOutcome WriteStep(TransferDriver& d) {
    const int s = d.rec.gCommSlot, i = s - 1;
    Bytes last = HexBytes(kPinStepLast);
    Bytes hello = HexBytes(kHello);
    if (!d.link.RecvByte(hello, last, false)) return TransferOutcome::Failed;
    last = HexBytes(kHelloAnswer);
    if (!d.Send(last)) return TransferOutcome::Failed;
    if (!ModelReply(d, kModelReplyWrite, last, true)) return TransferOutcome::Failed;

    // Nothing that would lose a song goes out: a slot the handset does not
    // have, or a Type-AA write without the slots it must send back.
    const std::u16string f = d.Family();
    if (f == u"Type-S" && s > kTypeSWriteSlots) return Refuse(d, kTypeSSlotMessage);
    if (f == u"Type-AA") {
        if (s > kTypeAASlots) return Refuse(d, kTypeAASlotMessage);
        if (d.SlotImage.size() != kTypeAASlots) return Refuse(d, kReadBackFailedMessage);
    }

    if (f != u"Type-AA") {
        if (!d.Exchange("D1 06 0F 04 01 00", "D1 06 0F 02 01 00 00 01 00 01")) return TransferOutcome::Failed;
    } else {
        for (const auto& x : kAAWriteOpen) {
            last = HexBytes(x[0]);
            if (!d.Exchange(last, HexBytes(x[1]))) return TransferOutcome::Failed;
        }
    }

    const std::u16string text = d.PreparedNoteText();
    const CommTempo tempo = CommTempo::FromBpm(d.rec.gCommTempo);
    bool limited = false;
    std::u16string aaLine;  // the Type-AA limit line names the notes kept
    if (f == u"Type-S") {
        const EncodeResult r = OnpuToCommTypeS(MelodyIn{text, tempo, s, d.rec.gMusicName});
        if (!r.ok) return d.EncoderFailed(r.message);
        StoreEncoded(r, d.rec);
        // Slots 2 and 3 have their own frame bytes; every other slot writes slot 1's.
        const int h = i == 1 ? 0x09 : i == 2 ? 0x0B : 0x07;
        if (!d.Exchange(Cat(WithByte(kSWrite, 9, h), d.rec.gCommBufS), WithByte(kSWriteAck, 9, h + 1)))
            return TransferOutcome::Failed;
        if (!d.Exchange(Cat(WithByte(kSWrite, 9, h + 1), d.rec.gCommBuf), HexBytes(kSDataAck)))
            return TransferOutcome::Failed;
        limited = d.rec.gCommCount == kTypeSNoteLimit;
    } else if (f == u"Type-O") {
        // count is in steps here (at most 54): the 60-note line never shows.
        const EncodeResult r = OnpuToCommTypeO(MelodyIn{text, tempo, s, d.rec.gMusicName});
        if (!r.ok) return d.EncoderFailed(r.message);
        StoreEncoded(r, d.rec);
        if (!d.SendWrite(d.rec.gCommBuf)) return TransferOutcome::Failed;
        limited = d.rec.gCommCount == kTypeSNoteLimit;
    } else {
        d.rec.gMusicName = d.host.CurrentSong().name;
        const EncodeResult r = OnpuToCommTypeAA(MelodyIn{text, tempo, s, d.rec.gMusicName});
        if (!r.ok) return d.EncoderFailed(r.message);
        StoreEncoded(r, d.rec);
        d.SlotImage[static_cast<std::size_t>(i)] = d.rec.gCommBuf;
        for (const Bytes& image : d.SlotImage) {
            if (image.empty()) continue;
            if (!d.SendWrite(image)) return TransferOutcome::Failed;
            Bytes ack = HexBytes(kAASlotAck);
            if (!d.link.RecvByte(ack, last, false)) return TransferOutcome::Failed;
        }
        if (!d.Send(kAAClose)) return TransferOutcome::Failed;
        limited = r.truncated;
        if (limited) aaLine = r.message;
    }

    d.Log(std::u16string(kCrLf) + CrLfLine(kSentLine));
    if (limited) d.Log(std::u16string(kCrLf) + (f == u"Type-AA" ? aaLine : std::u16string(kLimitLineS)));
    return TransferOutcome::Done;
}

}  // namespace

bool TypeAAWriteSlotAllowed(TransferDriver& d) {
    if (d.rec.gCommSlot <= kTypeAASlots) return true;
    Refuse(d, kTypeAASlotMessage);
    return false;
}

bool SlotReadBack(TransferDriver& d) {
    d.SlotImage.clear();
    const auto failed = [&] {
        // A stop asked for by the user needs no message.
        if (!d.link.Cancelled()) Refuse(d, kReadBackFailedMessage);
        return false;
    };
    if (!TypeAAWriteSlotAllowed(d)) return false;
    if (!d.Exchange(kQuery, kQueryReply) || !AAOpen(d)) return failed();
    // The slots go into a record of their own: the write still needs the
    // song's name and tempo.
    CommRecord scratch;
    std::vector<Bytes> images(kTypeAASlots);
    for (int j = 0; j < kTypeAASlots; ++j) {
        RecvAA recv;
        switch (AARead(d, j, scratch, recv)) {
            case AAOutcome::Received: images[static_cast<std::size_t>(j)] = recv.Image(); break;
            case AAOutcome::Empty: break;
            case AAOutcome::Failed: return failed();
        }
    }
    // The end frame ends the handset's transfer mode; the transfer starts
    // again at 600 baud, on the open port (the end frame leaves the line at
    // the old speed first).
    if (!d.Send(kEndFrame)) return false;
    if (!d.ChangeSpeed(u"600,E,8,1")) return false;
    if (!d.Exchange(HexBytes(kIdentQuery), HexBytes(kIdentAnswer))) return false;
    if (!d.Exchange("A8", "64 01") || !d.Send("6C 01")) return false;
    // Nothing may be re-sent here: a request starting with 00 never is.
    Bytes a3 = HexBytes("A3");
    if (!d.link.RecvByte(a3, HexBytes("00 01"), true)) return false;
    d.SlotImage = std::move(images);
    return true;
}

TransferOutcome TransferTypeS_O_AA(TransferDriver& d) { return d.Read() ? ReadStep(d) : WriteStep(d); }

}  // namespace fonel
