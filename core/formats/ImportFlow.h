#pragma once
// The import of a file into the music box: the seven file kinds, what each
// reads, the song name it proposes, and the part loop that offers every part
// in the song-property dialog and stores it as a new song. The dialog only
// shows the choices and hands the chosen file here.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/ImportReaders.h"
#include "platform/UserPrompt.h"
#include "songstore/MusicBox.h"

namespace fonel {

// The option index of each kind.
enum ImportKind : int {
    kImportKeyText = 0,  // key text of one family, as the program saves it
    kImportOmd = 1,      // never enabled: no reader
    kImportKed = 2,
    kImportCml = 3,  // code text with the extension ".cml"
    kImportMld = 4,
    kImportMidi = 5,
    kImportSmd = 6,
};
inline constexpr int kImportKindCount = 7;
inline constexpr int kImportMaxParts = 4;
inline constexpr int kImportFamilyCount = 39;

inline constexpr char16_t kImportCaption[] = u"インポート・・・機種変換／他ソフトデータのインポート";
inline constexpr char16_t kImportSongCaption[] = u"インポート曲の指定";
inline constexpr char16_t kImportNoFile[] = u"インポートするファイル名を正しく入力して下さい。";
inline constexpr char16_t kImportReadFailed[] = u"インポート中にファイルの読込で失敗しました。";
// Why a file gave no song (after the file's name, see ImportNothingText).
inline constexpr char16_t kImportNoNotes[] = u"読み込める音符がありません。";
inline constexpr char16_t kImportNotMld[] = u"iメロディ（MLD）のデータではありません。";
inline constexpr char16_t kImportNotSmd[] = u"Sky Melody（SMD）のデータではありません。";
inline constexpr char16_t kImportBroken[] = u"データが途中で切れているか、壊れています。";
inline constexpr char16_t kImportSection[] = u"変換";
inline constexpr char16_t kImportTypeKey[] = u"携帯タイプ";

// The option's caption, and whether it can be chosen.
std::u16string ImportOptionCaption(int kind);
inline bool ImportKindEnabled(int kind) { return kind >= 0 && kind < kImportKindCount && kind != kImportOmd; }

// The file choice's filters: description and pattern pairs.
struct ImportFilter {
    std::u16string description, pattern;
};
std::vector<ImportFilter> ImportFilters(int kind);

// The families of the key-text kind: list index 0..38 = view index 2..40.
std::vector<std::u16string> ImportFamilyItems();

// The song name a file proposes: its name without its extension (the real
// one: ".mid", ".midi", ".ked" ...), made safe for a path.
std::u16string ImportNameOfFile(const std::filesystem::path& file);

// The message of a file that gave no song: which file, then why.
std::u16string ImportNothingText(const std::filesystem::path& file, std::u16string_view reason);
// The status-bar line after a MIDI import: how many octaves the melody was
// moved, up when positive.
std::u16string MidiShiftText(int octaves);
// True when the note text holds a note, not only rests.
bool HasNote(std::u16string_view noteText);

// "変換" / "携帯タイプ": the family list index; 0 when missing or not one.
int LoadImportType(const std::filesystem::path& iniPath);
// False when Fonel.ini could not be written; why, when given, says why.
bool SaveImportType(const std::filesystem::path& iniPath, int listIndex, std::u16string* why = nullptr);

// What a chosen file gives, read whole before anything else changes. The
// file is read where it is: no copy is made anywhere.
struct ImportSource {
    enum Status { Ok, NoFile, ReadFailed };
    Status status = NoFile;
    std::u16string message;          // ReadFailed: the file and why, in one box
    std::u16string name, singer;     // proposed from the file
    std::u16string line;             // kinds 0, 2: the first line; 3: the code
    Bytes data;                      // kinds 4, 5 (converted): MLD; 6: SMD
    std::optional<int> octaveShift;  // kind 5: octaves the melody was moved
};
ImportSource ReadImportSource(int kind, const std::filesystem::path& file);

// Part partNo (from 0) of a source as note text; kinds 0, 2 and 3 have one
// part. tempo and name stay as given unless the file holds its own.
ImportedPart ConvertImportPart(int kind, const ImportSource& src, int partNo, int familyListIndex,
                               std::u16string tempo, std::u16string name);

// What the song-property dialog is filled with for one part.
struct ImportProposal {
    int part = 0;         // from 0
    std::u16string name;  // the file's name, "-Sub<part>" after the first
    std::u16string singer;
    std::u16string tempo;
    std::optional<int> program;  // the part's timbre when the file has one
};

// The window's side of the import (the music box has its own host).
class ImportHost {
public:
    virtual ~ImportHost() = default;
    virtual std::u16string NoteText() const = 0;
    virtual void SetNoteText(const std::u16string& text) = 0;  // the editor and its staff view
    virtual void RefreshView() = 0;                            // the view shown (cmb_Click)
    virtual std::u16string SongName() const = 0;               // lblM
    virtual void SetSongName(const std::u16string& name) = 0;
    virtual std::u16string TempoText() const = 0;  // the song dialog's tempo
    // The song-property dialog captioned "インポート曲の指定", filled from p
    // with an empty comment, shown modally. True on OK; SongName() then holds
    // the confirmed name.
    virtual bool EditImportedSong(const ImportProposal& p) = 0;
};

struct ImportOutcome {
    enum Status { Done, NoFile, ReadFailed, Cancelled, NoNotes };
    Status status = Done;
    std::vector<std::u16string> stored;  // the songs added, in order
    std::u16string statusText;           // for the status bar (a MIDI file's octave move)
};

class ImportFlow {
public:
    ImportFlow(ImportHost& host, MusicBox& songs, UserPrompt& prompt)
        : host_(host), songs_(songs), prompt_(prompt) {}

    // cmdLoad_Click: reads the file, asks about unsaved edits, then offers
    // each part. A name that clashes goes through the rename check, so no
    // song is replaced without the question. A cancelled part leaves the
    // editor as it was before it; the next part is still offered. A part
    // without a note is not offered; a file that gives none says why.
    ImportOutcome Run(int kind, const std::filesystem::path& file, int familyListIndex);

private:
    ImportHost& host_;
    MusicBox& songs_;
    UserPrompt& prompt_;
};

}  // namespace fonel
