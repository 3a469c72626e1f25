/*
 * Imports a song file of seven kinds into the music box. The dialog gets captions, filters, the
 * family list and the saved family choice from here. Run reads the file whole with
 * ReadImportSource, asks about unsaved edits, and converts one part at a time with
 * ConvertImportPart. Each part with a note goes into the editor and the song-property dialog. An
 * accepted name is stored through MusicBox; otherwise the editor's earlier text is put back. MIDI
 * becomes MLD bytes on reading, so both use the MLD part reader.
 */
#include "formats/ImportFlow.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "formats/FormatCommon.h"
#include "formats/MidiImport.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {
namespace fs = std::filesystem;

std::u16string ImportOptionCaption(int kind) {
    switch (kind) {
        case kImportKeyText: return u"下で選択した携帯電話タイプの着信音入力操作手順データ (*.txt)";
        case kImportOmd: return u"音ぷっとのデータ (*.OMD)";
        case kImportKed: return u"着メロ倶楽部のデータ (*.KED)";
        case kImportCml: return u"着メロ編集王のデータ (*.CML)";
        case kImportMld: return u"iメロディのデータ (*.MLD)";
        case kImportMidi: return u"MIDIファイル(*.MID)";
        case kImportSmd: return u"J-PHONEのSky Melodyのデータ (*.SMD)";
        default: return u"";
    }
}

std::vector<ImportFilter> ImportFilters(int kind) {
    switch (kind) {
        case kImportKeyText: return {{u"ﾃｷｽﾄﾌｧｲﾙ(*.TXT)", u"*.txt"}, {u"全てのﾌｧｲﾙ(*.*)", u"*.*"}};
        case kImportOmd: return {{u"音ぷっとのﾌｧｲﾙ(*.OMD)", u"*.omd"}};
        case kImportKed: return {{u"着メロ倶楽部のﾌｧｲﾙ(*.KED)", u"*.ked"}};
        case kImportCml: return {{u"着メロ編集王のﾌｧｲﾙ(*.CML)", u"*.cml"}};
        case kImportMld: return {{u"iメロディのﾌｧｲﾙ(*.MLD)", u"*.mld"}};
        case kImportMidi: return {{u"MIDIﾌｧｲﾙ(*.MID)", u"*.mid"}};
        case kImportSmd: return {{u"J-PHONEのﾌｧｲﾙ(*.SMD)", u"*.smd"}};
        default: return {};
    }
}

// List index i is table index i + kFirstFamilyIndex; ConvertImportPart adds the same offset back.
std::vector<std::u16string> ImportFamilyItems() {
    std::vector<std::u16string> items;
    for (int i = kFirstFamilyIndex; i <= kLastFamilyIndex; ++i)
        items.emplace_back(HandsetTypeTable[i].comboText);
    return items;
}

std::u16string ImportNameOfFile(const fs::path& file) {
    // stem() drops the last extension whatever its length; a name that is
    // all extension (".mid") keeps its text.
    return ToSafeFileName(DecodeFileName(file.stem().string()));
}

std::u16string ImportNothingText(const fs::path& file, std::u16string_view reason) {
    return u"「" + DecodeFileName(file.string()) + u"」から曲を読み込めませんでした。\r\n" +
           std::u16string(reason);
}

std::u16string MidiShiftText(int octaves) {
    if (octaves == 0) return u"MIDIファイルの音の高さは、そのまま読み込みました。";
    return u"MIDIファイルの音を" + ZenkakuNumber(octaves > 0 ? octaves : -octaves) +
           (octaves > 0 ? u"オクターブ上げて読み込みました。" : u"オクターブ下げて読み込みました。");
}

bool HasNote(std::u16string_view noteText) {
    // Only a note token carries an octave.
    return noteText.find_first_of(u"低中高") != std::u16string_view::npos;
}

int LoadImportType(const fs::path& iniPath) {
    long v = -1;
    const std::u16string t =
        IniFile::ReadValue(iniPath, kImportSection, kImportTypeKey, u"", IniReading::BySection);
    if (!ParseNumber(t, v) || v < 0 || v >= kImportFamilyCount) return 0;
    return static_cast<int>(v);
}

bool SaveImportType(const fs::path& iniPath, int listIndex, std::u16string* why) {
    // An index outside the list writes nothing and returns false, the same as a failed write, and
    // leaves why untouched.
    if (listIndex < 0 || listIndex >= kImportFamilyCount) return false;
    return IniFile::WriteValue(iniPath, kImportSection, kImportTypeKey, DecimalText(listIndex),
                               IniReading::BySection, why);
}

namespace {

// Text lines of a file: CR LF or LF ends a line. Key-text files are written
// in UTF-8 by this program; the other programs' files are CP932.
std::vector<std::u16string> TextLines(const Bytes& data, bool utf8Likely) {
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    std::u16string text;
    // A UTF-8 byte order mark wins whatever utf8Likely says. Without one, only key text is tried
    // as UTF-8, and only when the bytes are valid UTF-8; everything else is read as CP932.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        text = FromUtf8(raw.substr(3));
    else if (utf8Likely && IsUtf8(raw))
        text = FromUtf8(raw);
    else
        text = Cp932Decode(data);
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    // Using <= lets the text after the last newline, even an empty one, make a line. For example,
    // "a\r\nb\n" gives "a", "b" and "", and empty data gives one empty line.
    while (at <= text.size()) {
        std::size_t nl = text.find(u'\n', at);
        if (nl == std::u16string::npos) nl = text.size();
        std::u16string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back(std::move(line));
        at = nl + 1;
    }
    return lines;
}

std::u16string LineAt(const std::vector<std::u16string>& lines, std::size_t i) {
    // A file shorter than the line asked for gives an empty line, not a failure.
    return i < lines.size() ? lines[i] : std::u16string();
}

std::uint64_t Be(const Bytes& b, std::size_t pos, int width) {
    std::uint64_t v = 0;
    // This reads big-endian and does not check bounds, so the caller keeps pos + width within b;
    // bytes 00 12 give 18.
    for (int i = 0; i < width; ++i) v = (v << 8) | b[pos + static_cast<std::size_t>(i)];
    return v;
}

// Why the first part of a file gave no note.
std::u16string_view WhyNoNotes(int kind, const Bytes& d) {
    if (kind == kImportMld) {
        if (d.size() < 4 || d[0] != 'm' || d[1] != 'e' || d[2] != 'l' || d[3] != 'o') return kImportNotMld;
        if (d.size() < 10) return kImportBroken;
        // The track starts 10 bytes plus the 2-byte value at offset 8. For example, 00 12 puts it
        // at 28, and its 8-byte header plus the 4-byte length read at track + 4 must fit in the
        // file, else the data counts as cut off.
        const std::uint64_t track = 10 + Be(d, 8, 2);
        if (track + 8 > d.size() || track + 8 + Be(d, static_cast<std::size_t>(track) + 4, 4) > d.size())
            return kImportBroken;
    } else if (kind == kImportSmd) {
        std::size_t at = 0;
        while (at + 3 <= d.size() && !(d[at] == 0x1B && d[at + 1] == 0x24 && d[at + 2] == 0x44)) ++at;
        if (at + 3 > d.size()) return kImportNotSmd;
        if (std::find(d.begin() + static_cast<std::ptrdiff_t>(at + 3), d.end(), std::uint8_t{0x0F}) ==
            d.end())
            return kImportBroken;
    }
    return kImportNoNotes;
}

}  // namespace

ImportSource ReadImportSource(int kind, const fs::path& file) {
    ImportSource src;
    std::error_code ec;
    // An empty path, a path that is not a regular file (an error counts as not one), or a disabled
    // kind keeps the status NoFile.
    if (file.empty() || !fs::is_regular_file(file, ec) || !ImportKindEnabled(kind)) return src;
    const bool text = kind == kImportKeyText || kind == kImportKed || kind == kImportCml;
    Bytes data;
    // An empty text file is not read: it goes on with no data and an empty line instead of a read
    // failure. Binary kinds, and a size that could not be found, read the file.
    if (!(text && fs::file_size(file, ec) == 0 && !ec)) {
        BinFile f = ReadBinFile(file);
        if (!f.ok) {
            src.status = ImportSource::ReadFailed;
            src.message = f.message + u"\r\n" + kImportReadFailed;
            return src;
        }
        data = std::move(f.data);
    }
    src.status = ImportSource::Ok;
    switch (kind) {
        case kImportKeyText:
        case kImportKed: {
            // Only the first line is kept. Key text may be UTF-8 while a KED file is CP932 only,
            // and key text proposes no name.
            src.line = LineAt(TextLines(data, kind == kImportKeyText), 0);
            if (kind == kImportKed) src.name = ImportNameOfFile(file);
            break;
        }
        case kImportCml: {
            const auto lines = TextLines(data, false);
            // The third line holds the title and singer, and the fourth holds the code.
            const TitleSinger ts = SplitTitleSinger(LineAt(lines, 2));
            src.name = ToSafeFileName(ts.title);
            src.singer = ts.singer;
            src.line = CodeFromLine(LineAt(lines, 3));
            break;
        }
        case kImportMidi: {
            // MIDI is turned into MLD bytes here, so its parts later go through ImportMld. A
            // failed conversion is reported as ReadFailed with the file's name.
            MidiImportResult m = MidiImport(data);
            if (!m.ok) {
                src.status = ImportSource::ReadFailed;
                src.message = ImportNothingText(file, m.message);
                return src;
            }
            src.data = std::move(m.mld);
            src.octaveShift = m.octaveShift;
            src.name = ImportNameOfFile(file);
            break;
        }
        default:
            src.data = std::move(data);
            src.name = ImportNameOfFile(file);
            break;
    }
    return src;
}

ImportedPart ConvertImportPart(int kind, const ImportSource& src, int partNo, int familyListIndex,
                               std::u16string tempo, std::u16string name) {
    if (kind == kImportMld || kind == kImportMidi)
        return ImportMld(src.data, partNo, std::move(tempo), std::move(name));
    if (kind == kImportSmd) return ImportSmd(src.data, partNo, std::move(tempo), std::move(name));
    ImportedPart p;
    p.tempo = std::move(tempo);
    p.name = std::move(name);
    // The text kinds have only part 0, so any later part comes back empty and not ok.
    if (partNo != 0) return p;
    switch (kind) {
        case kImportKeyText: {
            // The list index becomes a table index here. ok follows r.ran, so a message alone does
            // not drop the part.
            KeyReadResult r = KeyTextToOnpu(familyListIndex + kFirstFamilyIndex, src.line);
            p.noteText = std::move(r.noteText);
            p.message = std::move(r.message);
            p.ok = r.ran;
            break;
        }
        case kImportKed:
            // KED and CML always give ok, even with no note; Run skips a part whose text holds no
            // octave.
            p.noteText = ImportMmlText(src.line);
            p.ok = true;
            break;
        case kImportCml:
            p.noteText = ImportCodeText(src.line);
            p.ok = true;
            break;
        default: break;
    }
    return p;
}

ImportOutcome ImportFlow::Run(int kind, const fs::path& file, int familyListIndex) {
    ImportOutcome out;
    // The file is read before OfferSave, so a file that cannot be read never asks about unsaved
    // edits.
    const ImportSource src = ReadImportSource(kind, file);
    if (src.status == ImportSource::NoFile) {
        prompt_.Inform(kImportNoFile, PromptIcon::Warning);
        out.status = ImportOutcome::NoFile;
        return out;
    }
    if (src.status == ImportSource::ReadFailed) {
        // One box that names the file and says why, the same on every try.
        prompt_.Inform(src.message, PromptIcon::Critical);
        out.status = ImportOutcome::ReadFailed;
        return out;
    }
    // Unsaved edits: Yes saves (a failed save stops too), Cancel stops.
    if (!songs_.OfferSave()) {
        out.status = ImportOutcome::Cancelled;
        return out;
    }

    if (src.octaveShift) out.statusText = MidiShiftText(*src.octaveShift);
    // What the editor shows when a part is not stored: the song that is
    // current at that moment (the one before the import, or the part stored last).
    std::u16string kept = host_.NoteText();
    std::u16string name = src.name, tempo = host_.TempoText();
    // The editor is emptied before the first part. A break on part 0 leaves it empty, which the
    // check after the loop undoes.
    host_.SetNoteText(u"");
    // parts starts at 1, and the multi-part kinds raise it to k + 2 after each part that converts.
    // The loop therefore runs until a part is not ok or four are done: with parts 0 and 1 ok and
    // part 2 not ok, it ends after two.
    int parts = 1, offered = 0;
    for (int k = 0; k < kImportMaxParts && k < parts; ++k) {
        ImportedPart p = ConvertImportPart(kind, src, k, familyListIndex, tempo, name);
        // The tokens read before a parser stopped are still offered.
        if (!p.message.empty()) prompt_.Inform(p.message, PromptIcon::Warning);
        if (!p.ok) break;
        // Each part's tempo and name seed the next one, since ConvertImportPart replaces them only
        // with what the file holds.
        tempo = p.tempo;
        name = p.name;
        if (kind == kImportMld || kind == kImportMidi || kind == kImportSmd) parts = k + 2;
        // Rests alone are no song.
        if (!HasNote(p.noteText)) continue;
        // offered counts the parts shown in the dialog, whether cancelled or not; only zero gives
        // the no-notes message.
        ++offered;
        host_.SetNoteText(p.noteText);

        ImportProposal prop;
        prop.part = k;
        // A part's proposal keeps its own "-Sub" however long the name; the
        // dialog shows the name proposed.
        prop.name = k > 0 ? PartSongName(name, k) : ToSafeFileName(name);
        prop.singer = src.singer;
        prop.tempo = tempo;
        prop.program = p.program;
        // This is the name before the dialog, put back when the new one is not used.
        const std::u16string current = host_.SongName();
        if (host_.EditImportedSong(prop)) {
            std::u16string n = ToSafeFileName(host_.SongName());
            // An empty name, or one that ChkMusicName refuses, stores nothing.
            if (!n.empty() && songs_.ChkMusicName(n)) {
                const SongHeader h = songs_.BuildHeader();
                // The header is built from what the dialog left in the editor. On success, kept
                // becomes this part's text, so a later cancelled part restores to it.
                if (songs_.AddMusicBoxItem(n, h.Body, h.Kashu, h.Jan, h.From, h.Date, h.Tenpo, h.Neiro, 1)) {
                    out.stored.push_back(n);
                    kept = host_.NoteText();
                    continue;
                }
            }
            host_.SetSongName(current);
        }
        // When the part is cancelled or not stored, the editor returns to kept and the view is
        // redrawn.
        host_.SetNoteText(kept);
        host_.RefreshView();
    }
    // A file without a first part leaves the editor as it found it.
    if (host_.NoteText() != kept) {
        host_.SetNoteText(kept);
        host_.RefreshView();
    }
    if (offered == 0) {
        // Only MLD and SMD are checked for a wrong or cut-off layout; every other kind, MIDI
        // included, gets the plain no-notes text.
        prompt_.Inform(ImportNothingText(file, WhyNoNotes(kind, src.data)), PromptIcon::Warning);
        out.status = ImportOutcome::NoNotes;
    }
    return out;
}

}  // namespace fonel
