#pragma once
// INI files as the program and song servers write them: CP932 text with CRLF.
// Lookups ignore ASCII case, missing and empty values read alike, values are
// trimmed and lose enclosing quotes, and every value is read whole. Lines that
// are not touched are written back byte for byte, and lines that are, in the
// encoding the file was read in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"

namespace fonel {

// Why a file could not be read. Encoding: the bytes were read, but no
// reading of them can be told to be the file's (see LoadFromBytes).
// SectionTwice: a file read section by section holds one section in both
// readings.
enum class ReadError { None, Missing, NotAFile, TooLarge, Unreadable, Encoding, SectionTwice };

enum class TextEncoding { Cp932, Utf8 };

// How the encoding of a file is told. WholeFile: one reading for all of it
// (song files, .fnl files). BySection: Fonel.ini, to which a user may add a
// section from a terminal in UTF-8 while the program's own are CP932; each
// of the program's sections is read in the reading that finds it.
enum class IniReading { WholeFile, BySection };

// The sections of the files the program reads: a song file's and Fonel.ini's.
inline constexpr std::u16string_view kProgramSections[] = {u"曲情報",       u"設定", u"メイン",  u"メイル",
                                                           u"ケーブル接続", u"変換", u"曲サーバ"};

// Song files, .fnl files and Fonel.ini hold a few kilobytes; anything far
// larger is refused before it is read, so one broken file cannot stall the
// start or exhaust memory.
inline constexpr std::uintmax_t kMaxStoreFileBytes = 1u << 20;

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::filesystem::path path, IniReading reading = IniReading::WholeFile)
        : path_(std::move(path)), reading_(reading) {}

    // Reads the file; a missing or unreadable file gives an empty INI and false
    // (LoadError() tells why), as does one LoadFromBytes cannot read.
    bool Load();
    // Instead of Load for a file known not to be there: starts empty, and a
    // save makes the file anew.
    void StartNew();
    enum ReadError LoadError() const { return loadError_; }
    // The system's errno when the file could not be read (0 otherwise).
    int LoadErrno() const { return loadErrno_; }
    // Reads bytes as the reading that finds the program's sections
    // (kProgramSections) tells: CP932, or UTF-8 (a byte that is no part of a
    // UTF-8 character kept as Cp932DecodeKeep keeps one, and written back).
    // - Well-formed UTF-8 after a UTF-8 byte-order mark (or several) is
    //   UTF-8; without a mark it is UTF-8 when it is not all ASCII and the
    //   CP932 reading finds none of the sections, else CP932.
    // - Text that is no well-formed UTF-8 is CP932 when that reading finds
    //   the sections (marks in front of it go at a save), UTF-8 with its
    //   marks when only the UTF-8 reading does, and CP932 when neither does
    //   but it has sections of its own.
    // - Such text in which both readings find the sections (parts in either
    //   encoding), or which has no section at all, is not read: it holds no
    //   section, LoadError() is Encoding and no save writes over it. Read
    //   BySection, the first is read all the same: each section whose header
    //   one reading finds as one of the program's is read in that reading,
    //   another section in UTF-8 when its header is UTF-8 (not ASCII), in
    //   CP932 when it is not, and lines before any section and a section of
    //   ASCII name in the reading of the first of the program's (the file's,
    //   Encoding()). Only when both readings find the same section
    //   (or one header line is found by both) is it not read, SectionTwice.
    // - UTF-16 (every other byte zero from the first line on, with or
    //   without its mark) is never read: Encoding.
    void LoadFromBytes(const Bytes& bytes);
    // Writes through a temporary file renamed over the target, in the
    // encoding the file was read in (a UTF-8 file with its marks). Refused
    // (false) when the last Load() found a file it could not read.
    bool Save() const;
    // syncFolder false: the file is synced before its rename, its folder is
    // left for the caller to sync (SyncFolder).
    bool SaveAs(const std::filesystem::path& path, bool syncFolder = true) const;
    // Why the last Save or SaveAs failed, for a message: the read failure of
    // a file that is not replaced, or the system's reason.
    std::u16string SaveErrorText() const;
    Bytes ToBytes() const;

    // Value of key in section, or def when it is missing or empty.
    std::u16string Get(std::u16string_view section, std::u16string_view key,
                       std::u16string_view def = u"") const;
    bool Has(std::u16string_view section, std::u16string_view key) const;
    // Replaces the key in place, or appends it to its section (made when
    // missing). A value that reads as the one there leaves its line as it is.
    void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void RemoveKey(std::u16string_view section, std::u16string_view key);
    void RemoveSection(std::u16string_view section);

    std::vector<std::u16string> Sections() const;
    // What the file was read in and a new section is written in; CP932 for
    // a new file. A file read BySection keeps each section's own.
    TextEncoding Encoding() const { return encoding_; }
    // What section is read in and written in (the file's for a new one).
    TextEncoding EncodingOf(std::u16string_view section) const;
    // The characters of text that the file cannot keep: written as "?" in
    // its encoding, because they would not read back as they are (see
    // Cp932Unfit; in UTF-8 a lone surrogate, and a kept byte that the kept
    // bytes after it would complete into a character). Each once, in order.
    // What the dialogs name before a value goes into the file.
    std::u16string Unfit(std::u16string_view text) const;
    // The same for a value that goes into section, in its encoding.
    std::u16string Unfit(std::u16string_view section, std::u16string_view text) const;
    // A value of text, once written, reads back as text: Unfit(text) is
    // empty.
    bool CanHold(std::u16string_view text) const { return Unfit(text).empty(); }
    std::vector<std::u16string> Keys(std::u16string_view section) const;

    const std::filesystem::path& path() const { return path_; }
    void setPath(std::filesystem::path p) {
        path_ = std::move(p);
        loadedMode_ = -2;
    }

    // One-shot helpers in the manner of the profile API: read or write one key
    // of a file on disk.
    static std::u16string ReadValue(const std::filesystem::path& path, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view def = u"",
                                    IniReading reading = IniReading::WholeFile);
    // A file that cannot be saved leaves its reason in why, when given.
    static bool WriteValue(const std::filesystem::path& path, std::u16string_view section,
                           std::u16string_view key, std::u16string_view value,
                           IniReading reading = IniReading::WholeFile, std::u16string* why = nullptr);

private:
    // Untouched lines point into data_ (the bytes as read), so a file of many
    // short lines costs a small multiple of its size.
    // Key and value are decoded once into pool_.
    struct Line {
        std::uint32_t rawOff = 0, rawLen = 0;  // bytes as read (without line end)
        std::uint32_t keyOff = 0, keyLen = 0;  // trimmed key as written
        std::uint32_t valOff = 0, valLen = 0;  // trimmed value as written (quotes kept)
        bool dirty = false;                    // rebuilt from key/value
        bool isKey = false;
    };
    std::u16string_view KeyOf(const Line& l) const {
        return std::u16string_view(pool_).substr(l.keyOff, l.keyLen);
    }
    std::u16string_view ValueOf(const Line& l) const {
        return std::u16string_view(pool_).substr(l.valOff, l.valLen);
    }
    void Put(std::u16string_view text, std::uint32_t& off, std::uint32_t& len);
    struct Section {
        std::u16string name;
        TextEncoding encoding = TextEncoding::Cp932;  // its lines are read and written in
        bool keptBytes = false;                       // UTF-8 that keeps bytes of no character
        bool hasHeader = false;
        bool headerKept = false;  // header written back from data_
        std::uint32_t headerOff = 0, headerLen = 0;
        std::vector<Line> lines;
    };
    Section* FindSection(std::u16string_view name);
    const Section* FindSection(std::u16string_view name) const;
    // Reads the lines of data_ from byte from on, in encoding e (UTF-8:
    // keeping the bytes that are no part of a character). bySection: a
    // section whose header one reading finds as one of the program's is read
    // in that reading.
    void Parse(std::size_t from, TextEncoding e, bool bySection = false);
    bool HasProgramSection() const;
    // The lines of a file not read: none in a section.
    void KeepUnread(std::size_t marks, enum ReadError why);
    Bytes Encode(std::u16string_view text, const Section& s) const;
    std::u16string UnfitIn(TextEncoding e, bool keptBytes, std::u16string_view text) const;

    std::filesystem::path path_;
    IniReading reading_ = IniReading::WholeFile;
    enum ReadError loadError_ {};
    int loadErrno_ = 0;
    mutable bool saveRefused_ = false;  // the last Save kept a file it could not read
    mutable int saveErrno_ = 0;
    // What the last Load found at path_: -2 nothing known (not loaded), -1
    // no file, else the file's permission bits (a save keeps them).
    int loadedMode_ = -2;
    Bytes data_;
    TextEncoding encoding_ = TextEncoding::Cp932;
    std::uint32_t markLen_ = 0;  // the byte-order marks data_ begins with, written back
    // UTF-8 that holds bytes of no character: they are kept characters
    // (IsKeptByte) and written back as those bytes.
    bool keptBytes_ = false;
    std::u16string pool_;
    std::vector<Section> sections_;  // sections_[0] holds lines before any header
};

// Writes bytes to path through a temporary file in the same folder: the file
// is flushed to disk before it is renamed over path, and the folder after.
// An existing target keeps its permission bits.
bool WriteFileAtomic(const std::filesystem::path& path, const Bytes& bytes);
// The same; error gets the errno of a failure.
bool WriteFileAtomic(const std::filesystem::path& path, const Bytes& bytes, int& error);

// How ReplaceFile writes: synced (the file, then its folder after the
// rename) or not (a file made again from another one: a kill still leaves
// the old or the new bytes, a power cut may lose the change), and the
// permission bits the file gets (keepMode >= 0: the old file's; else those
// of a new file).
struct ReplaceHow {
    bool sync = true;
    int keepMode = -1;
    bool syncFolder = true;  // with sync: the folder too, after the rename
};
// Every writer of a whole file goes through here: the bytes go to a new
// temporary file beside path (CreateFresh), which is renamed over path.
bool ReplaceFile(const std::filesystem::path& path, const Bytes& bytes, ReplaceHow how, int& error);

// Flushes a folder's entries (a rename made in it) to disk. False only when
// the flush itself failed; a folder that cannot be opened is left as it is.
bool SyncFolder(const std::filesystem::path& dir);

// Makes a new, empty file at path for writing (mode less the umask) and
// returns its descriptor, or -1 with error set. Whatever is at the name (a
// file left there, a link to another one) is removed first and the file is
// made exclusively, so a link never redirects the write.
int CreateFresh(const std::filesystem::path& path, int& error, int mode = 0666);

// Reads a regular file of at most maxBytes. Never blocks on a FIFO or device
// and never throws.
struct ReadResult {
    std::optional<Bytes> bytes;
    ReadError error = ReadError::None;
    int mode = -1;     // the permission bits of the file read
    int sysError = 0;  // the system's errno when it could not be read
};
ReadResult ReadFileChecked(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxStoreFileBytes);
std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path,
                                   std::uintmax_t maxBytes = kMaxStoreFileBytes);
// Why a read failed, for a message ("" for None); error: the system's errno
// of an unreadable file, said with it.
std::u16string ReadErrorText(ReadError e, int error = 0);
// "読み込めなかったファイルは上書きしません（<why>）"
std::u16string NotReplacedText(ReadError e, int error = 0);
// The system's reason for an errno, after a Japanese word for it.
std::u16string SystemErrorText(int error);

// Temporary files carry this in their names: "<target>" + the mark + up to
// six digits (ReplaceFile), or one of the few fixed suffixes below.
inline constexpr std::string_view kTempFileMark = ".fonel-tmp-";
// The longest suffix a temporary file adds to its target's name: the mark
// and up to six digits.
inline constexpr std::size_t kTempSuffixMaxBytes = kTempFileMark.size() + 6;
// The suffix (after the mark) of the file older versions handed a song over
// in, one name for every second copy; a hand-over now makes a temporary
// file of its own (CreateOwnTemp).
inline constexpr std::string_view kHandOverSuffix = "handover";
// The folders of a store that a start sweeps, each for the temporary files
// of what is written there: the store root (Fonel.ini, Fonel.idx, the lock's
// probe), "log" (song files and handed-over ".fnl" files), "Text" itself
// (nothing of its own) and a song's folder under "Text" (key texts).
enum class StoreFolder { Root, Songs, Texts, SongTexts };
// True only for the exact names the writers give their temporary files in
// that folder (and the names older versions gave them there):
// "<target>.fonel-tmp-<digits>" and "<target>.tmp<digits>" for a target
// written there (in the root "Fonel.ini" and "Fonel.idx"; in "log" a song
// file "<name>.ini" or a handed-over "<name>.fnl"; in a song's folder a key
// text or key macro of one of the 39 families, "Type-A.txt",
// "MacType-A.txt", "MacType-A2.txt" ...), and in the root
// "Fonel.lock.fonel-tmp-probe" and "Fonel.idx.fonel-tmp-idx", in "log"
// "<name>.fnl.fonel-tmp-handover". A song file ("*.ini") is never one,
// whatever its song is called, nor a file of the user's that merely ends in
// ".tmp" and digits.
bool IsTempFileName(std::string_view name, StoreFolder where);
// The name of the file a temporary file's name is for (the name less its
// temporary suffix); empty when it has none.
std::string_view TempFileTarget(std::string_view name);
// A temporary file younger than this at a start may belong to a write still
// going on (a second copy handing a song over); coarse file-system clocks
// (FAT: two seconds) are covered too.
inline constexpr std::int64_t kTempFileSettleNs = 2'000'000'000;
// Removes the temporary files that a crash left in dir, a folder of the
// store of kind where ("Text" with its song folders): regular files with an
// exact temporary name for that folder (IsTempFileName) last written before
// startedNs (time since the epoch, less kTempFileSettleNs). Links are not
// followed. Only the copy that holds the store lock may call it.
int RemoveStaleTempFiles(const std::filesystem::path& dir, StoreFolder where, std::int64_t startedNs);
// One entry of the folder dirFd, of kind where: removes it when it is such a
// file (as above), and says so.
bool RemoveIfStaleTemp(int dirFd, const char* name, StoreFolder where, std::int64_t startedNs);
// The entry of the folder dirFd is a regular file last written before
// startedNs less kTempFileSettleNs (no link is followed).
bool WrittenBeforeStart(int dirFd, const char* name, std::int64_t startedNs);
// Makes a new, empty file beside target under a temporary name no other
// writer uses at the same time: "<target>" + the mark + up to six digits,
// created exclusively (a name already taken, by a file or a link, is passed
// over for another). Returns its descriptor and the name in made, or -1 with
// error set.
int CreateOwnTemp(const std::filesystem::path& target, std::filesystem::path& made, int& error);
// Gives the file at from the name to only while nothing is at to; false with
// error EEXIST when something is (it is left as it is).
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, int& error);
// The system's time now, as file times count it (ns since the epoch).
std::int64_t WallClockNs();

// ASCII case-insensitive equality, as the profile API compares names.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// True when s ends with tail (given in lower case), ignoring ASCII case.
bool EndsWithNoCase(std::string_view s, std::string_view tail);

}  // namespace fonel
