#pragma once
// Turns one mail taken from a POP3 mailbox into songs of the music box. The
// mail type is the one selected in the mail dialog, not read from the mail;
// the reader of that type decodes the melody, and the window (through
// RecvMailHost) asks its questions, checks the names and stores the songs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPrompt.h"
#include "songstore/SongFile.h"

namespace fonel {

// One received song, ready for AddMusicBoxItem.
struct RecvSong {
    std::u16string name;         // safe file name, settled by ChkMusicName
    std::u16string noteText;     // goes into the editor before the song is added
    std::optional<int> tempo;    // beats per minute, when the data carries one
    SongHeader header;           // Kashu, From, Date, Jan "J-POP", Body empty;
                                 // Tenpo and Neiro left empty for the window
    std::optional<int> program;  // 0-based timbre of the part; none: the default
                                 // timbre (section "設定", key "音色")
    int icon = 3;                // 2 for a mail written by this program
};

// What the parser needs of the windows. The receive run calls the parser on
// its worker thread; an implementation answers on the window's thread.
class RecvMailHost {
public:
    virtual ~RecvMailHost() = default;
    // Index of the selected mail type (optMT): 0 PmailDX, 1 CML, 2 MLD, 3 SMD, 4 URL notice.
    virtual int SelectedMailType() = 0;
    // The editor's text differs from the text last saved (gMusicSaved).
    virtual bool EditorModified() = 0;
    // The caption of the song label (lblM).
    virtual std::u16string CurrentSongName() = 0;
    virtual UserPrompt& Prompt() = 0;
    // SaveM; false when the song was not saved (it has no name, the disk is full).
    virtual bool SaveCurrent() = 0;
    virtual void RevertEditor() = 0;  // gMusicSaved back into the editor
    // The received-name check (CheckReceivedName): false when the user
    // discards the song; true with name in the form it is stored under
    // (FinalSongName, never empty), which may have been changed.
    virtual bool ChkMusicName(std::u16string& name) = 0;
    // Puts the melody into the editor and adds the song; false when it could
    // not be stored.
    virtual bool AddSong(const RecvSong& song, std::u16string& why) = 0;
};

struct RecvMailResult {
    // The mail was dealt with (songs stored, or discarded by the user) and
    // may be deleted from the server.
    bool taken = false;
    int stored = 0;           // songs added to the music box
    std::u16string lastName;  // name of the song added last
    std::u16string message;   // why a mail with melody data was skipped; empty otherwise
    // Songs stored under a name cut to fit (the title, or the name before a
    // part's "-Sub<k>", PartSongName).
    std::vector<std::u16string> namesCut;
};

// Why a mail was left alone: the user asked to save the song in the editor
// and it could not be saved.
inline constexpr char16_t kEditorNotSavedMessage[] =
    u"編集中の曲を保存できなかったため、このメールの曲は登録せず、メールをサーバに残します。";

// "現在編集中の「name」を保存しますか？" (「編集中の曲」 for a song without a name)
std::u16string RecvSaveQuestion(std::u16string_view name);

// Parses Mail (header lines and body, CR LF line ends, as RETR gave it). Mail
// is replaced by the same text unfolded and with its encoded words decoded.
// mPartCount counts the MLD and SMD songs added in the current receive run.
// A mail without the selected type's melody data adds nothing, silently.
RecvMailResult ParseRecvMail(std::u16string& Mail, RecvMailHost& host, int& mPartCount);

// Pieces of the parser, open for tests.
// Header lines joined with their continuation lines (the CR LF before a
// blank or tab removed).
std::u16string UnfoldMail(std::u16string_view text);
// Every "=?ISO-2022-JP?B?...?=" decoded; blanks between two adjacent
// encoded words dropped; an opener without "?=" leaves the rest as it is.
std::u16string DecodeMailWords(std::u16string_view text);
// The name and singer a subject gives: the subject in its final form
// (FinalSongName, so empty when it holds only blanks), cut before a
// "[" or "「" that is not its first character; the bracket part becomes the
// singer when singer is empty. cut: set when the name was cut to fit.
void SplitSubject(std::u16string_view subject, std::u16string& name, std::u16string& singer,
                  bool* cut = nullptr);

}  // namespace fonel
