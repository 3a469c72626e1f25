#pragma once
// One cable transfer from the click to the end frame: the checks, the port
// set-up, identification of the handset, the opening exchange, the family's
// handshake and PIN, the family step, and the common ending. The family
// steps get the driver's shared steps (preparation, storing, song
// collection) and its state. Runs on the transfer's worker thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cable/CommLink.h"
#include "cable/TransferHost.h"
#include "codecs/CommRecord.h"

namespace fonel {

struct TransferRequest {
    int Index = 0;                         // 0 read, 1 write
    std::string device;                    // the device of cmbPort
    int MELODYNO = 0;                      // list index of cmbMNo
    std::vector<std::u16string> families;  // the entries of cmb
    int cmb = -1;                          // its selection, -1 none
    std::u16string txtPass;
    double gCommTempo = 100;    // the current tempo, beats per minute
    std::u16string gRecvNeiro;  // key "音色" of "設定"
    // Local time as "yyyy/mm/dd hh:nn".
    std::function<std::u16string()> now;
};

enum class TransferOutcome {
    Done,        // the family step ran to its end; a read stored every part
    Failed,      // a wait, the port or an encoder failed, or the transfer was stopped (also
                 // by the window going away) before a read's store step; nothing written,
                 // and a read stored nothing (but the songs that could not be taken back
                 // after a part could not be stored)
    Declined,    // the user said no (three parts, rename; a read may have stored the parts
                 // not discarded), or the editor's song could not be saved
    EmptySlot,   // the slot holds no song; nothing stored
    NotStarted,  // refused before the port opened (empty song, PIN)
    PortFailed,  // the port could not be opened
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    int cmb = -1;                        // family selection at the end
    std::vector<std::u16string> stored;  // songs added to the music box
};

// Texts the transfer shows.
inline constexpr std::u16string_view kEmptySongMessage = u"曲が入力されていないため、書込転送できません。";
inline constexpr std::u16string_view kTransferFailedMessage = u"着信音の送受信に失敗しました。";
inline constexpr std::u16string_view kThreePartsQuestion =
    u"この機種の和音は３パートまでです。\r\n上から３曲を携帯電話に書き込みまか？";
inline constexpr std::u16string_view kUnknownHandsetLine =
    u"※携帯電話の機種を自動認識できませんでした。選択中の携帯タイプで転送します。";
inline constexpr std::u16string_view kSentLine = u"♪♪♪ 送信完了 ♪♪♪";
inline constexpr std::u16string_view kReceivedLine = u"♪♪♪ 受信完了 ♪♪♪";
inline constexpr std::u16string_view kNotStoredLine =
    u"※編集中の曲を保存できなかったため、読み込んだ曲は登録しませんでした。";
// Followed by the names of the received songs left out, in place of "完了".
inline constexpr std::u16string_view kPartsNotStoredLine = u"※次の曲は登録しませんでした：";
// Followed by the songs of a read whose store failed part-way that stay as
// received, since they could not be taken back.
inline constexpr std::u16string_view kPartsNotTakenBackLine = u"※次の曲は元に戻せませんでした：";

// One part of a received song on its way into the music box.
struct ReceivedPart {
    int part = 0;  // 0: the song under its title; 1, 2, 3: its "-Sub" songs
    std::u16string noteText;
    std::optional<double> tempo;  // the part's own tempo; none: the transfer's
    std::u16string neiro;         // the part's own timbre; empty: the transfer's
};
struct PartsDecoded;
// The decoded parts of a three-part family in the order they are stored:
// parts 2 and 1 (when they hold anything), then part 0.
std::vector<ReceivedPart> PartSongs(const PartsDecoded& parts);

// The identification answer (the matched 21-byte pattern as hex text) to a
// family and model; nullopt when no signature is in it.
struct Identified {
    std::u16string family;
    std::u16string model;
};
std::optional<Identified> IdentifyHandset(std::u16string_view answerHex);

// Link speed code of the handset's answer to its settings text; empty for a
// code that keeps the current settings.
std::u16string SpeedSettings(int code);

// The note text as the family's key text can carry it (the text written as
// key text and read back); unchanged for a family without both.
std::u16string PrepareNoteText(std::u16string_view family, std::u16string_view noteText);

class TransferDriver;
// A family step: runs after the handshake; its outcome is the transfer's.
using FamilyStep = TransferOutcome (*)(TransferDriver&);

class TransferDriver {
public:
    TransferDriver(CommLink& link, TransferHost& host, TransferRequest req);

    // cmdRead_Click: the whole transfer.
    TransferResult Run();

    // --- state the family steps share ---
    CommLink& link;
    TransferHost& host;
    TransferRequest req;
    CommRecord rec;
    std::u16string model;  // "D502i" when identification says so
    std::vector<std::u16string> stored;
    // Type-AA write: each slot's blocks as the read-back found them (an
    // empty row for an empty slot); empty until the read-back succeeded.
    std::vector<Bytes> SlotImage;

    bool Read() const { return req.Index == 0; }
    // The family of the selected entry ("Type-E"), re-read at each decision.
    std::u16string Family() const;
    std::u16string FamilyEntry() const;
    // SelComboByType on the cable window's family list.
    void SelectFamily(std::u16string_view family);

    // Frames and waits; every one logs as the link does.
    bool Send(const Bytes& frame);
    bool Send(std::string_view hex) { return Send(HexBytes(hex)); }
    // Sends frame and waits for pattern, re-sending frame while silent.
    bool Exchange(const Bytes& frame, Bytes pattern, bool noResend = false);
    bool Exchange(std::string_view frame, std::string_view pattern, bool noResend = false) {
        return Exchange(HexBytes(frame), HexBytes(pattern), noResend);
    }
    bool ChangeSpeed(std::u16string_view settings);
    void Log(std::u16string_view text) { link.LogSet(text); }

    // --- steps offered to the family steps ---
    // Preparation: the open song's note text in the form the family carries.
    std::u16string PreparedNoteText();
    // Storing: the header of a received song, with the cable entry as From,
    // the time of reading (dateOnly: its date alone), and the tempo and
    // timbre of the transfer.
    SongHeader ReceivedHeader(bool dateOnly = false) const;
    // A read found no song in the slot: the log says so, nothing is stored
    // and the editor keeps its song.
    TransferOutcome EmptySlot();
    // Before received songs take the editor's place: unsaved changes in the
    // editor are offered for saving (Yes saves, No puts the text last saved
    // back), whether or not the song has a name. Asked once a transfer.
    // False when the save was chosen and failed: nothing may be stored.
    bool OfferSave();
    // The name check on a title from the handset: given its final form
    // (FinalSongName; an empty or unusable title falls back to the slot's
    // name), then ChkMusicName, whose answer is the name stored. False when
    // the user discards the song.
    bool CheckName(std::u16string& name);
    // A received song of one or more parts, stored in the order given: the
    // editor's changes are offered for saving, every part's name is settled
    // (the title through the rename check, then each "-Sub" part), and only
    // then is any part stored. A run that ends while the names are settled
    // (stopped, or the window gone) stores nothing. A part the user discards,
    // or one renamed to a name another part of the song takes (a part under
    // its own name keeps it), is left out, and the log names it in place of
    // "完了" by the name it came with. The parts are then stored in one step
    // that a stop or the window going away does not cut: all of them, or,
    // when one cannot be stored, none (the log names every part, by the
    // name it was to take, and the run has failed). A "-Sub" part is named by
    // PartSongName, so a long title never gives two parts one name; every
    // song stored under a name cut to fit is named in a line of its own.
    TransferOutcome StoreReceived(const std::vector<ReceivedPart>& parts);
    // The transfer was stopped, or the program around it has gone away.
    bool Ended();
    // Song collection: the first three selected rows (asking once when more
    // are selected); gMusicName becomes the shortest name among it and the
    // rows. nullopt when the user said no.
    std::optional<std::vector<std::u16string>> CollectSongs();
    // Shows an encoder's failure; nothing is sent.
    TransferOutcome EncoderFailed(std::u16string_view message);
    // Sends a whole write; false (with the failure shown) when the port did
    // not take every byte.
    bool SendWrite(const Bytes& frame);

    // The family step of a family (and model); null for a family without
    // one, which goes straight to the common ending.
    static FamilyStep StepFor(std::u16string_view family, std::u16string_view model);

private:
    bool Identify();
    bool OpeningExchange();
    bool Handshake();
    bool SpeedAndPin();
    bool HandsetPinStep();
    bool TypeAASlotReadBack();
    TransferOutcome Dispatch();
    void CommonEnding();
    std::u16string SlotName() const;
    TransferOutcome EndedEarly();
    bool saveOffered_ = false;
    bool mayStore_ = true;
};

}  // namespace fonel
