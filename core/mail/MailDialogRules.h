#pragma once
// The decisions of the mail dialog and of the main toolbar's mail button that
// need no widget: which selected songs become the parts of a chord mail, the
// subject and mail types the dialog opens with, what a send needs, and which
// format writer fills a mail of each type.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MailSession.h"
#include "songstore/SongStore.h"

namespace fonel {

inline constexpr int kMaxMailParts = 4;
inline constexpr std::u16string_view kMailDialogCaption = u"メールで着信音送受信";
inline constexpr std::u16string_view kNoMelodyMessage = u"曲が入力されていないので送信はできません。";
// Asked by the toolbar's mail button and by the dialog's part collection.
inline constexpr std::u16string_view kToolbarFourPartsQuestion =
    u"和音送信は４パートまでです。\r\n上から４曲を送信しますか？";
inline constexpr std::u16string_view kDialogFourPartsQuestion =
    u"和音は４パートまでです。\r\n上から４曲を送信しますか？";
// The start of the log line of a melody the format cannot carry (ConvertErrorLine).
inline constexpr std::u16string_view kConvertErrorLine = u"? 音符の変換エラー";

// The parts of a chord mail out of the selected titles (list order): the
// first four; a fifth selected song asks whether to send the first four, and
// No cancels the whole send (a mail of no parts is never made). musicName is
// the shortest title, the first one in list order among equal lengths.
struct PartChoice {
    bool cancelled = false;
    std::vector<int> rows;     // indexes into the selected titles
    std::u16string musicName;  // gMusicName
};
PartChoice ChooseParts(const std::vector<std::u16string>& selectedTitles,
                       const std::function<bool()>& askFirstFour);

// Mail types 0 (PmailDX) and 1 (CML) carry one melody; the others up to four.
bool MailTypeTakesParts(int mailType);
bool MailTypeFits(int mailType, int selectedCount);

// What the toolbar's mail button sets before it shows the dialog.
struct MailDialogPrep {
    bool cancelled = false;          // No to the four-song question: the dialog stays shut
    std::u16string subject;          // txtSub
    std::u16string body;             // txtBody
    std::u16string musicName;        // gMusicName
    int mailType = 0;                // the option chosen
    bool singleTypesEnabled = true;  // optMT(0) and optMT(1)
    bool clearPass = false;          // txtPass emptied (the password is not kept)
};
MailDialogPrep PrepareMailDialog(const std::vector<std::u16string>& selectedTitles,
                                 std::u16string_view currentName, std::u16string_view currentComment,
                                 int mailType, bool chkPass, const std::function<bool()>& askFirstFour);

// The note text is empty (blanks alone count as empty): nothing to send.
bool MelodyEmpty(std::u16string_view noteText);

// Where each part's melody comes from: the song in the editor (its text as on
// screen, unsaved edits included) or the song file of a selected row. With
// no row chosen the song in the editor is the one part.
struct PartSource {
    std::u16string name;
    bool fromEditor = false;
};
std::vector<PartSource> PartSources(const std::vector<std::u16string>& chosenNames,
                                    std::u16string_view currentName);

// One melody of the mail.
struct MailPart {
    std::u16string noteText;
    int program = 0;  // 0-based General MIDI timbre
};

// A song of the store as a part: its melody and timbre, from one reading of
// its song file. A timbre missing or not 0 to 127 gives defaultProgram; a song
// file that is not there or cannot be read gives an empty melody.
MailPart StoredMailPart(const SongStore& store, std::u16string_view name, int defaultProgram);

// The melody data of a mail of the given type, by its writer. On failure ok
// is false and nothing is to be sent ("? 音符の変換エラー"); message is a text
// for a message box (the MLD size cut, a writer's refusal), empty when none.
struct MailPayload {
    bool ok = false;
    std::u16string message;
    Bytes alpha5Bin, melodyBin;
    std::u16string cmlText;
    // The note the format cannot carry: part and 0-based token, -1 when the
    // failure is not one note's.
    int failedPart = -1, failedToken = -1;
};
MailPayload WriteMailPayload(int mailType, const std::vector<MailPart>& parts, std::u16string_view title,
                             double tempoBpm);

// The log line of a failed payload: "? 音符の変換エラー", and the note that
// failed when there is one ("（3 番目の音符「2中レ」）").
std::u16string ConvertErrorLine(const MailPayload& p, const std::vector<MailPart>& parts);

// The line the log shows before a mail goes out: who receives it.
std::u16string RecipientLine(std::u16string_view addr);

// The characters of text a mail cannot carry, each once, in order: the ones
// its ISO-2022-JP text sends as "?" (CP932 lacks them) or "〓" (no JIS code:
// an IBM-extension kanji, a byte kept from a file). A half-width kana goes as
// its full-width form and counts as carried. The mail dialog's texts and the
// upload's song file, subject and name are all written by that one encoder.
std::u16string MailUnfit(std::u16string_view text);
// Asked before such a mail goes: the characters named (a kept byte as
// the music box shows it, "<80>"); Yes sends it all the same.
std::u16string MailUnfitQuestion(std::u16string_view chars);
// What of a mail of the mail dialog reaches the server as text: subject,
// message, names, and the i-mode address of a URL notice.
std::u16string MailTextOf(const MailContent& m);

}  // namespace fonel
