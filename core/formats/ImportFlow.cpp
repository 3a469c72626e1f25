#include "formats/ImportFlow.h"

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

int LoadImportType(const fs::path& iniPath) {
    long v = -1;
    const std::u16string t = IniFile::ReadValue(iniPath, kImportSection, kImportTypeKey);
    if (!ParseNumber(t, v) || v < 0 || v >= kImportFamilyCount) return 0;
    return static_cast<int>(v);
}

bool SaveImportType(const fs::path& iniPath, int listIndex) {
    if (listIndex < 0 || listIndex >= kImportFamilyCount) return false;
    return IniFile::WriteValue(iniPath, kImportSection, kImportTypeKey, DecimalText(listIndex));
}

namespace {

// Text lines of a file: CR LF or LF ends a line. Key-text files are written
// in UTF-8 by this program; the other programs' files are CP932.
std::vector<std::u16string> TextLines(const Bytes& data, bool utf8Likely) {
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    std::u16string text;
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        text = FromUtf8(raw.substr(3));
    else if (utf8Likely && IsUtf8(raw))
        text = FromUtf8(raw);
    else
        text = Cp932Decode(data);
    std::vector<std::u16string> lines;
    std::size_t at = 0;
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
    return i < lines.size() ? lines[i] : std::u16string();
}

}  // namespace

ImportSource ReadImportSource(int kind, const fs::path& file) {
    ImportSource src;
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec) || !ImportKindEnabled(kind)) return src;
    const bool text = kind == kImportKeyText || kind == kImportKed || kind == kImportCml;
    Bytes data;
    if (!(text && fs::file_size(file, ec) == 0 && !ec)) {
        BinFile f = ReadBinFile(file);
        if (!f.ok) {
            src.status = ImportSource::ReadFailed;
            src.messages = {f.message, kImportReadFailed};
            return src;
        }
        data = std::move(f.data);
    }
    src.status = ImportSource::Ok;
    switch (kind) {
        case kImportKeyText:
        case kImportKed: {
            src.line = LineAt(TextLines(data, kind == kImportKeyText), 0);
            if (kind == kImportKed) src.name = ImportNameOfFile(file);
            break;
        }
        case kImportCml: {
            const auto lines = TextLines(data, false);
            const TitleSinger ts = SplitTitleSinger(LineAt(lines, 2));
            src.name = ToSafeFileName(ts.title);
            src.singer = ts.singer;
            src.line = CodeFromLine(LineAt(lines, 3));
            break;
        }
        case kImportMidi: {
            MidiImportResult m = MidiImport(data);
            if (!m.ok) {
                src.status = ImportSource::ReadFailed;
                src.messages = {m.message, kImportReadFailed};
                return src;
            }
            src.data = std::move(m.mld);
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
    if (partNo != 0) return p;
    switch (kind) {
        case kImportKeyText: {
            KeyReadResult r = KeyTextToOnpu(familyListIndex + kFirstFamilyIndex, src.line);
            p.noteText = std::move(r.noteText);
            p.message = std::move(r.message);
            p.ok = r.ran;
            break;
        }
        case kImportKed:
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
    const ImportSource src = ReadImportSource(kind, file);
    if (src.status == ImportSource::NoFile) {
        prompt_.Inform(kImportNoFile, PromptIcon::Warning);
        out.status = ImportOutcome::NoFile;
        return out;
    }
    if (src.status == ImportSource::ReadFailed) {
        for (const auto& m : src.messages) prompt_.Inform(m, PromptIcon::Critical);
        out.status = ImportOutcome::ReadFailed;
        return out;
    }
    // Unsaved edits: Yes saves (a failed save stops too), Cancel stops.
    if (!songs_.OfferSave()) {
        out.status = ImportOutcome::Cancelled;
        return out;
    }

    // What the editor shows when a part is not stored: the song that is
    // current at that moment (the one before the import, or the part stored last).
    std::u16string kept = host_.NoteText();
    std::u16string name = src.name, tempo = host_.TempoText();
    host_.SetNoteText(u"");
    int parts = 1;
    for (int k = 0; k < kImportMaxParts && k < parts; ++k) {
        ImportedPart p = ConvertImportPart(kind, src, k, familyListIndex, tempo, name);
        // The tokens read before a parser stopped are still offered.
        if (!p.message.empty()) prompt_.Inform(p.message, PromptIcon::Warning);
        if (!p.ok) break;
        tempo = p.tempo;
        name = p.name;
        if (kind == kImportMld || kind == kImportMidi || kind == kImportSmd) parts = k + 2;
        host_.SetNoteText(p.noteText);

        ImportProposal prop;
        prop.part = k;
        prop.name = ToSafeFileName(name);
        if (k > 0) prop.name += u"-Sub" + DecimalText(k);
        prop.singer = src.singer;
        prop.tempo = tempo;
        prop.program = p.program;
        const std::u16string current = host_.SongName();
        if (host_.EditImportedSong(prop)) {
            std::u16string n = ToSafeFileName(host_.SongName());
            if (!n.empty() && songs_.ChkMusicName(n)) {
                const SongHeader h = songs_.BuildHeader();
                songs_.AddMusicBoxItem(n, h.Body, h.Kashu, h.Jan, h.From, h.Date, h.Tenpo, h.Neiro, 1);
                if (songs_.Store().SongExists(n)) {
                    out.stored.push_back(n);
                    kept = host_.NoteText();
                    continue;
                }
            }
            host_.SetSongName(current);
        }
        host_.SetNoteText(kept);
        host_.RefreshView();
    }
    // A file without a first part leaves the editor as it found it.
    if (host_.NoteText() != kept) {
        host_.SetNoteText(kept);
        host_.RefreshView();
    }
    return out;
}

}  // namespace fonel
