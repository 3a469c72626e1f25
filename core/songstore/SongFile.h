#pragma once
// Song files: "log/<song name>.ini", section "曲情報", CP932 with CRLF (a file
// read as UTF-8 is written back in UTF-8, see IniFile).
// A song is known by its name alone: the file's base name, the Text folder's
// name and the music-box row's text.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"

namespace fonel {

inline constexpr std::u16string_view kSongSection = u"曲情報";

// The longest song name in UTF-8 bytes: "<name>.ini", and the temporary file
// its atomic write goes through, fit the 255-byte file names of Linux file
// systems. Files under "Text/<name>/" have short names of their own.
inline constexpr std::size_t kMaxSongNameBytes = 255 - 4 - kTempSuffixMaxBytes;

// Makes any title usable as a song name, and so as a file and folder name
// inside "log" and "Text": the characters :<>\/*?| become their full-width
// forms, control characters become blanks, a name made only of dots gets
// full-width dots, unpaired surrogates become U+FFFD, and the name is cut at
// a character to kMaxSongNameBytes, so every name it gives can be saved. The
// result never names a path outside its folder. Applying it twice changes
// nothing.
std::u16string ToSafeFileName(std::u16string_view s);
// The name a song from outside (a mail, a handset, a song file handed over
// or imported), or one typed in the received-name dialog, is stored under:
// made safe as ToSafeFileName makes it, without the blanks around it (blanks,
// tabs, U+3000, and control characters, which become blanks). Empty when
// nothing is left. Every check of such a name (a clash, an empty name) is
// made on this form, so the name checked is the name stored. cut: set when
// the name was too long and had to be cut. Applying it twice changes nothing.
std::u16string FinalSongName(std::u16string_view s, bool* cut = nullptr);
// The name of part `part` (1, 2, 3) of a multi-part song named `base`:
// base + "-Sub<part>". The base (in its final form) is cut at a whole
// character, never the suffix, so that every part keeps a name of its own
// however long the base; a base cut right before a suffix of its own spelling
// ("…-Sub1") loses one character more, so no part takes the base's name.
// cut: set when the base had to be cut.
std::u16string PartSongName(std::u16string_view base, int part, bool* cut = nullptr);
// The name tried k-th for a song that needs one no other song has: name in
// its final form (FinalSongName) for k = 1, then "name(2)", "name(3)" ...
// The name is cut at a whole character, never the number, so that each
// stays a name of its own however long the name. Empty when the name is.
std::u16string NumberedSongName(std::u16string_view name, int k);
// "次の曲は、曲名が長すぎるため短くして登録しました：" and the names as stored.
std::u16string NamesCutText(const std::vector<std::u16string>& names);
// The same characters made safe, without the cut: a typed name is refused
// when too long rather than cut, and a file found in the store keeps its name.
std::u16string SafeFileChars(std::u16string_view s);
// The name (made safe) is short enough to be saved.
bool SongNameFits(std::u16string_view name);
// "曲名が長すぎます（N バイト）。…": the name's length and the limit,
// counted as a file name counts them (bytes of UTF-8), with how many
// characters of each width the name holds, so the count can be followed.
// turned: characters of the name as given that it holds in another form
// (¥ as ￥), which the message names, since that form is what was counted.
std::u16string SongNameTooLongText(std::u16string_view name, std::u16string_view turned = {});

// The nine characters a CP932 file writes as one of its own and reads back
// as that one (〜 as ～, − as －, — as ―, ‖ as ∥, ¢ as ￠, £ as ￡, ¬ as ￢),
// and ¥ and ‾, which it would write as "\" and "~", as ￥ and ￣: c's form in
// such a file (c itself for every other character).
char16_t Cp932FormOf(char16_t c);
// name with each such character in its CP932 form: the name as a CP932
// song file holds it. Two names with one form are one song in such a file.
std::u16string Cp932Form(std::u16string_view name);
// name holds a character Cp932FormOf changes.
bool HasLookAlike(std::u16string_view name);

// What a name given for a song (typed, received, handed over, read from a
// handset or a file) becomes in the song file that will hold it: the name
// as the music box lists it, as its file is named (FileNameBytes) and as
// the file's Name reads back. Every dialog and store operation asks this,
// so the three never disagree. A CP932 file takes a character it writes as
// one of its own (〜 as ～, − as －) in that form, as a CP932 system stores
// it; ¥ and ‾, which it would write as "\" and "~", become ￥ and ￣.
struct SongNameAnswer {
    std::u16string name;    // the name made safe, in the form the file reads back
    std::u16string turned;  // characters of the name given that name has in the file's form
    std::u16string unfit;   // characters the file cannot hold in any form
    bool tooLong = false;   // name is too long for a song file's name
    // name can be stored.
    bool Fits() const { return !name.empty() && unfit.empty() && !tooLong; }
    // The name given reads back from the file as itself.
    bool Holds() const { return unfit.empty() && turned.empty(); }
    // What refuses name: its characters the file cannot hold, else its
    // length (as stored, naming what was turned); empty when it fits.
    std::u16string Why() const;
    // What refuses the name given as it stands (a store operation, which
    // never writes another name than it was given): its characters the
    // file cannot hold, else the form the file would hold it in; empty
    // when it holds.
    std::u16string WhyNotHeld() const;
};
// file: the song file that will hold the name, as read (or new: CP932).
SongNameAnswer SongNameIn(std::u16string_view given, const IniFile& file);
// A save refused a song's name, which only another name can store: how to
// go on; in the song dialog, where the name is typed, the same in its words.
inline constexpr std::u16string_view kNameWayForward =
    u"「変更 F7」で曲名を変えるか、「保存 F8」で別の曲名を付けて保存して下さい。";
inline constexpr std::u16string_view kNameWayForwardHere =
    u"この曲名のままでは保存できません。曲名を変えて下さい。";
// The name a question about the song being edited gives it: "編集中の曲"
// while the song has none (the music box empty, the only song deleted), so
// that no question reads "「」を保存しますか？".
// Kept bytes in it are shown as ShownName shows them.
std::u16string SongNameAsked(std::u16string_view name);

// The header values of a song as its music-box row shows them (columns 1..7).
struct SongHeader {
    std::u16string Kashu, From, Date, Jan, Body, Tenpo, Neiro;
};

enum SongColumn { kColKashu = 1, kColFrom, kColDate, kColJan, kColBody, kColTenpo, kColNeiro };

// One row of the music box.
struct SongRow {
    std::u16string Name;         // row text
    std::filesystem::path File;  // the song file it was listed from; empty: found by name
    int Icon = 1;                // small icon; 0 when the file's value is not a number
    SongHeader Header;
    // Column c: 0 is the name, 1..7 the header values.
    const std::u16string& Column(int c) const;
    std::u16string& Column(int c);
};

// Quarter notes per minute as a song file stores it: the shortest decimal
// text of up to 15 significant digits, "." as decimal sign ("100", "37.5").
std::u16string TempoText(double quartersPerMinute);
// "yyyy/mm/dd hh:nn".
std::u16string DateText(int year, int month, int day, int hour, int minute);

// "Type-A" .. "Type-AM" for view index 2 .. 40; "" otherwise.
std::u16string FamilyShortName(int typeIndex);

// Whole number in text as settings and song files may hold it (blanks
// around, a sign, a decimal fraction rounded); false otherwise.
bool ParseNumber(std::u16string_view text, long& value);

// The note text a stored Music value stands for: the stored text ends in a
// blank that reading the file trims away; it is put back.
std::u16string MusicFromStored(std::u16string_view stored);
// The Music value for a note text: one blank appended when it does not end
// in one (an empty melody is a single blank).
std::u16string MusicToStored(std::u16string_view noteText);

// Header values are one line each: every line break (CR LF, CR, LF, and the
// other control characters) becomes one blank, so a value can never start a
// key or a section of its own.
std::u16string OneLine(std::u16string_view s);
SongHeader OneLine(const SongHeader& h);

// A stored Tenpo as a number of quarter notes per minute: a decimal number
// with blanks around it; nothing when it is no such number or not above 0.
std::optional<double> ParseTempo(std::u16string_view text);

// A file name as listed: UTF-8 when it is valid UTF-8 (IsUtf8), else CP932
// (a store whose names were written in that code page). A byte CP932 leaves
// undefined stays a character of its own (Cp932DecodeKeep), so names that
// differ in such bytes stay different names.
std::u16string DecodeFileName(std::string_view bytes);
// The bytes of the file or folder name a song name is stored under, which
// DecodeFileName reads back as the name: its UTF-8, unless the name holds
// bytes CP932 leaves undefined (read from such a file name): then its CP932
// bytes, so that those bytes stay as they were in the file name.
std::string FileNameBytes(std::u16string_view name);
// A file name that is well-formed UTF-8 may be an old store's CP932 name
// (C3 B1 is "ñ" in UTF-8, "ﾃｱ" in CP932). When the file's own Name value is
// its CP932 reading, and not its UTF-8 one, that reading is the song's name;
// nothing otherwise. base: the file name without ".ini".
std::optional<std::u16string> Cp932NameOf(std::string_view base, std::u16string_view nameValue);
// A name as the windows show it, in the list and in every message that
// names a song: a byte CP932 leaves undefined, kept in a name, has no glyph
// (every one would look alike), so it shows as its value, "<80>". Neither
// "<" nor ">" is ever part of a song name, so the form cannot be taken for
// one.
std::u16string ShownName(std::u16string_view name);
// Text quoted in a message (a name, a file's name, an address) as ShownName
// shows it, controls as their pictures (no glyph of their own), so that it
// stays on its line.
std::u16string QuotedText(std::u16string_view text);
// Names one message shows side by side (a name typed, its file's form, the
// song listed under that form), each as ShownName shows it, where they
// differ only in look-alikes that may draw alike in the window's font (〜
// and ～): a look-alike where a name differs from another carries its
// code, 「あ〜（U+301C）」 and 「あ～（U+FF5E）」, as the mail dialog names a
// character that cannot be seen.
std::vector<std::u16string> ShownApart(const std::vector<std::u16string_view>& names);
// A song file's path as a message shows it: each part read as a file name
// is read (DecodeFileName), kept bytes as ShownName shows them.
std::u16string ShownPath(const std::filesystem::path& p);

// "<field>に保存できない文字があります：" and the characters (IniFile::Unfit
// of the file written).
std::u16string Cp932UnfitMessage(std::u16string_view field, std::u16string_view chars);

// Folds ASCII case first, then compares exactly: the music box's sort order.
int CompareSongText(std::u16string_view a, std::u16string_view b);

}  // namespace fonel
