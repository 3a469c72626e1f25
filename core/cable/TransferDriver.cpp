#include "cable/TransferDriver.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "cable/CommSettings.h"
#include "cable/RecvCommon.h"
#include "cable/TransferAD_AC.h"
#include "cable/TransferE_AB.h"
#include "cable/TransferS_O_AA.h"
#include "codecs/CodecCommon.h"
#include "codecs/TypeAAtoAD.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "mail/RecvMailParser.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {

namespace {

bool Contains(std::u16string_view hay, std::string_view needle) {
    return hay.find(FromUtf8(needle)) != std::u16string_view::npos;
}

std::u16string LocalNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &tm);
    return FromUtf8(buf);
}

// The first 38 bytes every handset answers: the identification query.
constexpr std::string_view kIdentQuery =
    "B3 0D 00 02 00 07 00 09 06 03 00 07 01 08 00 0D 06 03 01 08 01 08 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr std::string_view kIdentAnswer = "6C 0D 00 02 00 07 FF FF 00 00 00 FF FF FF 00 0D FF FF FF FF FF";

}  // namespace

std::optional<Identified> IdentifyHandset(std::u16string_view a) {
    if (Contains(a, "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0A 00 0D")) return Identified{u"Type-E", u""};
    if (Contains(a, "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D")) {
        if (Contains(a, "6C 0D 00 02 00 07 00 07 00 00 00 07 01 02 00 0D 01 03 00 0A 01"))
            return Identified{u"Type-AA", u""};
        return Identified{u"Type-S", u""};
    }
    if (Contains(a, "6C 0D 00 02 00 07 01 0C 00 00 00 07 01 02 00 0D")) return Identified{u"Type-AA", u""};
    if (Contains(a, "6C 0D 00 02 00 07 00 07 00 00 00 07 00 0C 00 0D")) return Identified{u"Type-AD", u""};
    if (Contains(a, "6C 0D 00 02 00 07 00 05 00 00 00 07 01 00 00 0D")) return Identified{u"Type-AD", u""};
    if (Contains(a, "6C 0D 00 02 00 07 00 05 00 00 00 03 00 0C 00 0D")) return Identified{u"Type-AC", u""};
    if (Contains(a, "6C 0D 00 02 00 07 00 05 00 00 00 03 01 08 00 0D"))
        return Identified{u"Type-AC", u"D502i"};
    return std::nullopt;
}

std::u16string SpeedSettings(int code) {
    switch (code) {
        case 1: return u"600,E,8,1";
        case 2: return u"1200,E,8,1";
        case 3: return u"2400,E,8,1";
        case 4: return u"4800,E,8,1";
        case 5: return u"9600,E,8,1";
        default: return u"";
    }
}

std::u16string PrepareNoteText(std::u16string_view family, std::u16string_view noteText) {
    const int index = HandsetTypeIndexOf(family);
    if (!IsFamilyIndex(index) || !HasKeyTextWriter(index)) return std::u16string(noteText);
    const KeyTextResult keys = MakeKeyText(index, noteText);
    const KeyReadResult back = KeyTextToOnpu(index, keys.text);
    if (!back.ran) return std::u16string(noteText);
    return back.noteText;
}

std::vector<ReceivedPart> PartSongs(const PartsDecoded& parts) {
    std::vector<ReceivedPart> songs;
    for (int p = 2; p >= 1; --p)
        if (!parts.parts[static_cast<std::size_t>(p)].empty())
            songs.push_back({p, parts.parts[static_cast<std::size_t>(p)], {}, {}});
    if (!parts.FirstEmpty()) songs.push_back({0, parts.parts[0], {}, {}});
    return songs;
}

TransferDriver::TransferDriver(CommLink& l, TransferHost& h, TransferRequest r)
    : link(l), host(h), req(std::move(r)) {
    if (!req.now) req.now = LocalNow;
}

std::u16string TransferDriver::FamilyEntry() const {
    if (req.cmb < 0 || req.cmb >= static_cast<int>(req.families.size())) return u"";
    return req.families[static_cast<std::size_t>(req.cmb)];
}

std::u16string TransferDriver::Family() const { return FamilyOf(FamilyEntry()); }

void TransferDriver::SelectFamily(std::u16string_view family) {
    const int was = req.cmb;
    req.cmb = SelComboByType(req.families, req.cmb, family);
    if (req.cmb != was) host.SelectFamily(req.cmb);
}

std::u16string TransferDriver::SlotName() const {
    const auto slots = CommSlotEntries();
    if (req.MELODYNO < 0 || req.MELODYNO >= static_cast<int>(slots.size())) return slots.front();
    return slots[static_cast<std::size_t>(req.MELODYNO)];
}

bool TransferDriver::Send(const Bytes& frame) { return link.SendByte(frame); }

bool TransferDriver::Exchange(const Bytes& frame, Bytes pattern, bool noResend) {
    if (!Send(frame)) return false;
    return link.RecvByte(pattern, frame, noResend);
}

bool TransferDriver::ChangeSpeed(std::u16string_view settings) {
    if (link.ChangeSpeed(settings)) return true;
    Log(CrLfLine(kTransferFailedMessage));
    return false;
}

TransferResult TransferDriver::Run() {
    TransferResult result;
    auto finish = [&](TransferOutcome o) {
        result.outcome = o;
        result.cmb = req.cmb;
        result.stored = stored;
        return result;
    };

    // Transfer start.
    if (!Read() && host.CurrentSong().noteText.empty()) {
        host.Prompt().Inform(kEmptySongMessage, PromptIcon::Warning);
        return finish(TransferOutcome::NotStarted);
    }
    if (CodePin(req.txtPass).kind == PinKind::Invalid) {
        host.Prompt().Inform(kPinInvalidMessage, PromptIcon::Warning);
        return finish(TransferOutcome::NotStarted);
    }
    rec = CommRecord{};
    rec.gRecvNeiro = req.gRecvNeiro;
    rec.gCommSlot = req.MELODYNO + 1;
    rec.gMusicName = Read() ? SlotName() : host.CurrentSong().name;
    rec.gCommTempo = req.gCommTempo;
    link.ClosePort();
    if (!link.OpenPort(req.device, u"600,E,8,1")) {
        host.Prompt().Inform(u"シリアルポートの指定が間違っているようです。", PromptIcon::Warning);
        return finish(TransferOutcome::PortFailed);
    }

    TransferOutcome outcome = TransferOutcome::Failed;
    try {
        if (Identify() && OpeningExchange() && Handshake()) outcome = Dispatch();
    } catch (const std::exception&) {
        Log(std::u16string(kCrLf) + CrLfLine(kTransferFailedMessage));
        host.Prompt().Inform(kTransferFailedMessage, PromptIcon::Warning);
        outcome = TransferOutcome::Failed;
    }
    CommonEnding();
    return finish(outcome);
}

bool TransferDriver::Identify() {
    const Bytes query = HexBytes(kIdentQuery);
    if (!Send(query)) return false;
    Bytes answer = HexBytes(kIdentAnswer);
    if (!link.RecvByte(answer, query, false)) return false;
    if (const auto id = IdentifyHandset(byte2Str(answer))) {
        SelectFamily(id->family);
        model = id->model;
    } else {
        Log(CrLfLine(kUnknownHandsetLine));
    }
    return true;
}

bool TransferDriver::OpeningExchange() {
    const std::u16string f = Family();
    if (f == u"Type-AC" || f == u"Type-AD") return true;
    if (!Exchange("A8", "64 01")) return false;
    if (!Send("6C 01")) return false;
    // This wait must not repeat anything: a request starting with 00 is never re-sent.
    Bytes pattern = HexBytes("A3");
    return link.RecvByte(pattern, HexBytes("00 01"), true);
}

bool TransferDriver::Handshake() {
    const std::u16string f = Family();
    if (model == u"D502i") return true;
    if (!Read() && (f == u"Type-S" || f == u"Type-AA")) {
        // Type-AA: the handshake and the slot read-back first; then the PIN
        // the user keys on the handset, as for Type-S. A slot the handset
        // does not have is refused before any of it.
        if (f == u"Type-AA" && !(TypeAAWriteSlotAllowed(*this) && SpeedAndPin() && TypeAASlotReadBack()))
            return false;
        return HandsetPinStep();
    }
    if (f == u"Type-AC") {
        if (Read()) {
            if (!Exchange("D1 01 0D 00 01 00 00", "D1 01 0D 08 01 00 00 D1 01 0D 00 02 00 00 00 0B A3"))
                return false;
            // The PIN of the PIN box, so a handset whose PIN was changed can be read.
            if (!Exchange(TypeACReadPinFrame(CodePin(req.txtPass)), HexBytes("D1 01 0D 08 05 00 01")))
                return false;
            if (!Send("D1 01 0D 08 02 00 01 00 0F")) return false;
            return ChangeSpeed(u"9600,E,8,1");
        }
        if (!Exchange("D1 01 0D 00 01 00 01", "D1 01 0D 08 01 00 00")) return false;
        const Bytes last = HexBytes("D1 01 0D 00 02 00 00 00 0F");
        if (!Send(last)) return false;
        Bytes p = HexBytes("D1 01 0D 08 02 00 01 00 0F");
        if (!link.RecvByte(p, last, false)) return false;
        if (!ChangeSpeed(u"9600,E,8,1")) return false;
        Bytes a3 = HexBytes("A3");
        return link.RecvByte(a3, last, false);
    }
    if (f == u"Type-AD") {
        if (!Exchange("D1 09 01 00 01", "A3")) return false;
        return ChangeSpeed(u"9600,E,8,1");
    }
    return SpeedAndPin();
}

bool TransferDriver::SpeedAndPin() {
    const Bytes speedAsk = HexBytes("64 02 07");
    if (!Send(speedAsk)) return false;
    Bytes three;
    if (!link.RecvByte2(three, speedAsk, 3, false)) return false;
    const std::u16string speed = SpeedSettings(three[2]);
    if (!speed.empty() && !ChangeSpeed(speed)) return false;
    Log(CrLfLine(u"3秒待ち"));
    link.Pause(link.Timing().pauseMs);
    const Bytes pin = HandsetPinFrame(CodePin(req.txtPass));
    if (!Send(pin)) return false;
    Bytes p = HexBytes("6C 03");
    if (!link.RecvByte(p, pin, false)) return false;
    return Exchange("64 0E 02", "6C 0E 02");
}

bool TransferDriver::HandsetPinStep() {
    // The user types the PIN on the handset; its key frames come back. From
    // here to the end of the step the log never shows the PIN.
    const Bytes none = HexBytes("00");
    if (link.Cancelled()) return false;
    host.Prompt().Inform(kPinEnterMessage, PromptIcon::Information);
    Bytes three;
    if (!link.RecvByte2(three, none, 3, true)) {
        if (!link.Cancelled()) host.Prompt().Inform(kPinNotEnteredMessage, PromptIcon::Warning);
        return false;
    }
    Bytes speedAck = HexBytes("6C 02");
    speedAck.push_back(three[2]);
    if (!Send(speedAck)) return false;
    const std::u16string speed = SpeedSettings(three[2]);
    if (!speed.empty() && !ChangeSpeed(speed)) return false;
    if (link.Cancelled()) return false;
    host.Prompt().Inform(kPinAgainMessage, PromptIcon::Information);
    struct Hidden {
        CommLink& link;
        explicit Hidden(CommLink& l) : link(l) { link.HidePin(true); }
        ~Hidden() { link.HidePin(false); }
    } hidden(link);
    Bytes eight;
    if (!link.RecvByte2(eight, none, 8, true)) {
        if (!link.Cancelled()) host.Prompt().Inform(kPinNotEnteredMessage, PromptIcon::Warning);
        return false;
    }
    if (byte2Str(eight).find(u"64 03") == std::u16string::npos) return false;
    const Bytes ack = HexBytes("6C 03");
    if (!Send(ack)) return false;
    Bytes p = HexBytes("64 0E 02");
    if (!link.RecvByte(p, ack, false)) return false;
    return Send("6C 0E 02");
}

bool TransferDriver::TypeAASlotReadBack() { return SlotReadBack(*this); }

FamilyStep TransferDriver::StepFor(std::u16string_view family, std::u16string_view model) {
    if (family == u"Type-E" || family == u"Type-AB") return TransferTypeEAB;
    if (family == u"Type-S" || family == u"Type-O" || family == u"Type-AA") return TransferTypeS_O_AA;
    if (family == u"Type-AD") return TransferTypeAD;
    if (family == u"Type-AC") return model == u"D502i" ? TransferTypeAC2 : TransferTypeAC;
    return nullptr;
}

TransferOutcome TransferDriver::Dispatch() {
    const std::u16string f = Family();
    if (FamilyStep step = StepFor(f, model)) return step(*this);
    // A family without a step transfers nothing: never report that as done.
    host.Prompt().Inform(f + u"のケーブル転送にはまだ対応していません。", PromptIcon::Information);
    return TransferOutcome::Failed;
}

void TransferDriver::CommonEnding() {
    // The end frame goes out whatever happened, so the handset leaves its
    // transfer mode; a port that is gone by now changes nothing.
    const std::u16string f = Family();
    try {
        if (link.PortOpen()) {
            if (f == u"Type-S" || f == u"Type-O" || f == u"Type-AA")
                Send("D1 06 0F 0F 1F 07 0D");
            else
                Send("1F 07 0D");
        }
    } catch (const std::exception&) {}
    link.ClosePort();
}

std::u16string TransferDriver::PreparedNoteText() {
    return PrepareNoteText(Family(), host.CurrentSong().noteText);
}

TransferOutcome TransferDriver::EmptySlot() {
    // On a line of its own, as the reception's end line would be.
    Log(std::u16string(kCrLf) + CrLfLine(EmptySlotLine(rec.gCommSlot)));
    return TransferOutcome::EmptySlot;
}

bool TransferDriver::OfferSave() {
    if (saveOffered_) return mayStore_;
    saveOffered_ = true;
    if (!host.EditorModified()) return true;
    // The question and its answers are those of a received mail.
    if (host.Prompt().Ask(RecvSaveQuestion(host.CurrentSong().name), PromptButtons::YesNo) ==
        PromptAnswer::Yes) {
        // A song that cannot be saved (one without a name) stays in the
        // editor: the received songs are not stored over it.
        if (!host.SaveCurrent()) {
            mayStore_ = false;
            Log(std::u16string(kCrLf) + CrLfLine(kNotStoredLine));
        }
    } else {
        host.RevertEditor();
    }
    return mayStore_;
}

bool TransferDriver::CheckName(std::u16string& name) {
    // In the form it is stored under before the check: the check settles
    // the name itself, and nothing changes it afterwards.
    std::u16string safe = FinalSongName(name);
    if (safe.empty()) safe = FinalSongName(SlotName());
    if (!host.ChkMusicName(safe) || safe.empty()) return false;
    name = safe;
    return true;
}

SongHeader TransferDriver::ReceivedHeader(bool dateOnly) const {
    SongHeader h;
    h.From = FamilyEntry();
    h.Date = req.now();
    if (dateOnly) h.Date = h.Date.substr(0, 10);
    h.Tenpo = TempoText(rec.gCommTempo);
    h.Neiro = rec.gRecvNeiro;
    return h;
}

bool TransferDriver::Ended() { return link.Cancelled() || host.Gone(); }

TransferOutcome TransferDriver::EndedEarly() {
    Log(std::u16string(kCrLf) + CrLfLine(kCancelLine));
    return TransferOutcome::Failed;
}

TransferOutcome TransferDriver::StoreReceived(const std::vector<ReceivedPart>& parts) {
    if (!OfferSave()) return TransferOutcome::Declined;
    // A title cut to fit is said, unless the user gave another name for it.
    bool titleCut = false;
    const std::u16string titleFormed = FinalSongName(rec.gMusicName, &titleCut);
    std::u16string name = rec.gMusicName;
    if (!CheckName(name)) return Ended() ? EndedEarly() : TransferOutcome::Declined;
    rec.gMusicName = name;

    // Every name is settled before anything is stored: a run that ends on
    // the way leaves the music box as it was.
    enum class State { Settled, Discarded, Taken };
    struct Part {
        const ReceivedPart* part;
        std::u16string asked;  // the name the part came with
        std::u16string name;   // the name it is to be stored under
        State state = State::Settled;
        bool cut = false;  // stored under its name cut to fit
    };
    std::vector<Part> named;
    for (const ReceivedPart& p : parts) {
        if (p.part == 0) {
            named.push_back({&p, name, name, State::Settled, titleCut && name == titleFormed});
            continue;
        }
        // After a stop, or with the window gone, nothing more is asked.
        if (Ended()) return EndedEarly();
        // However long the title, each part keeps its own "-Sub" name.
        bool cut = false;
        const std::u16string asked = PartSongName(name, p.part, &cut);
        std::u16string sub = asked;
        if (!CheckName(sub)) {
            if (Ended()) return EndedEarly();
            named.push_back({&p, asked, asked, State::Discarded});
        } else {
            named.push_back({&p, asked, sub, State::Settled, cut && sub == asked});
        }
    }
    // An answer may have come from a window that was going away.
    if (Ended()) return EndedEarly();

    // Two parts under one name would leave only one of them. A part under
    // its own name keeps it: the part left out is one the user renamed to
    // a name another part takes (of two renamed alike, the later asked).
    const auto keepsOwn = [](const Part& x) { return x.part->part == 0 || EqualsNoCase(x.name, x.asked); };
    std::vector<const Part*> kept;
    for (const bool own : {true, false}) {
        for (Part& x : named) {
            if (x.state != State::Settled || keepsOwn(x) != own) continue;
            const bool taken = std::any_of(kept.begin(), kept.end(),
                                           [&](const Part* k) { return EqualsNoCase(k->name, x.name); });
            if (taken)
                x.state = State::Taken;
            else
                kept.push_back(&x);
        }
    }

    Log(std::u16string(kCrLf) + u"書込み中．．．");
    const double tempo = rec.gCommTempo;
    const std::u16string neiro = rec.gRecvNeiro;
    // In the order given, whatever order the names were settled in, and in
    // one step: all of them or none.
    std::vector<ReceivedSong> songs;
    for (const Part& x : named) {
        if (x.state != State::Settled) continue;
        const ReceivedPart& p = *x.part;
        rec.gCommTempo = p.tempo.value_or(tempo);
        rec.gRecvNeiro = p.neiro.empty() ? neiro : p.neiro;
        songs.push_back({x.name, p.noteText, ReceivedHeader(p.part != 0), 1});
    }
    rec.gCommTempo = tempo;
    rec.gRecvNeiro = neiro;
    const SongsStored put = songs.empty() ? SongsStored{true, true, {}, {}} : host.AddMusicBoxItems(songs);
    // The window went away before the step began: nothing is stored.
    if (!put.began) return EndedEarly();
    if (!put.all) {
        // None of the read is kept: every part is named, by the name it was
        // to take, or the one it came with when it was left out before.
        stored = put.left;
        std::u16string line(kPartsNotStoredLine);
        for (std::size_t i = 0; i < named.size(); ++i)
            line += (i ? u"、" : u"") + (named[i].state == State::Settled ? named[i].name : named[i].asked);
        Log(std::u16string(kCrLf) + CrLfLine(line));
        if (!put.left.empty()) {
            std::u16string kept(kPartsNotTakenBackLine);
            for (std::size_t i = 0; i < put.left.size(); ++i) kept += (i ? u"、" : u"") + put.left[i];
            Log(CrLfLine(kept));
        }
        return TransferOutcome::Failed;
    }
    for (const ReceivedSong& s : songs) stored.push_back(s.name);
    // Named as they came.
    std::vector<std::u16string> leftOut, cut;
    for (const Part& x : named) {
        if (x.state == State::Settled) {
            if (x.cut) cut.push_back(x.name);
            continue;
        }
        leftOut.push_back(x.asked);
    }
    if (leftOut.empty()) {
        Log(CrLfLine(u"完了"));
    } else {
        std::u16string line(kPartsNotStoredLine);
        for (std::size_t i = 0; i < leftOut.size(); ++i) line += (i ? u"、" : u"") + leftOut[i];
        Log(std::u16string(kCrLf) + CrLfLine(line));
    }
    if (!cut.empty()) Log(CrLfLine(u"※" + NamesCutText(cut)));
    return leftOut.empty() ? TransferOutcome::Done : TransferOutcome::Declined;
}

std::optional<std::vector<std::u16string>> TransferDriver::CollectSongs() {
    std::vector<std::u16string> rows;
    for (const std::u16string& name : host.SelectedSongNames()) {
        if (rows.size() == 3) {
            if (host.Prompt().Ask(kThreePartsQuestion, PromptButtons::YesNo) != PromptAnswer::Yes)
                return std::nullopt;
            break;
        }
        rows.push_back(name);
        if (rec.gMusicName.empty() || name.size() < rec.gMusicName.size()) rec.gMusicName = name;
    }
    return rows;
}

TransferOutcome TransferDriver::EncoderFailed(std::u16string_view message) {
    const std::u16string m = message.empty() ? std::u16string(kConvertError) : std::u16string(message);
    Log(std::u16string(kCrLf) + CrLfLine(m));
    host.Prompt().Inform(m, PromptIcon::Warning);
    return TransferOutcome::Failed;
}

bool TransferDriver::SendWrite(const Bytes& frame) {
    // A stop asked for before the write sends none of it; one asked for
    // during it ends it between blocks (the link logs the stop).
    if (link.Cancelled()) {
        Log(std::u16string(kCrLf) + CrLfLine(kCancelLine));
        return false;
    }
    if (Send(frame)) return true;
    if (link.Cancelled()) return false;
    Log(std::u16string(kCrLf) + CrLfLine(kTransferFailedMessage));
    host.Prompt().Inform(kTransferFailedMessage, PromptIcon::Warning);
    return false;
}

}  // namespace fonel
