/*
 * Turns the import dialog's inputs into note text: KED and code lines go through the melody
 * converters, and MLD and SMD bytes go through their parsers. Files are read whole as bytes. The
 * MLD and SMD importers fill in tempo and name even when parsing fails.
 */
#include "formats/ImportReaders.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "formats/Mld.h"
#include "formats/Smd.h"
#include "melody/MmlReader.h"
#include "platform/Ustr.h"

namespace fonel {

std::u16string ImportMmlText(std::u16string_view kedLine) { return MmlTextToNoteText(kedLine); }

// Each ", " pair is dropped as a unit, and so is every other '[', ']', ',' and '"'; everything
// else is kept, spaces included. Example: ["ab", "cd"] gives abcd.
std::u16string CodeFromLine(std::u16string_view line4) {
    std::u16string code;
    code.reserve(line4.size());
    for (std::size_t i = 0; i < line4.size(); ++i) {
        const char16_t c = line4[i];
        if (c == u',' && i + 1 < line4.size() && line4[i + 1] == u' ') {
            ++i;
            continue;
        }
        if (c == u'[' || c == u']' || c == u',' || c == u'"') continue;
        code += c;
    }
    return code;
}

std::u16string ImportCodeText(std::u16string_view code) { return CodeTextToNoteText(code); }

TitleSinger SplitTitleSinger(std::u16string_view line3) {
    // The full-width slash goes to neither part; without one, the whole line is the title and the
    // singer is empty.
    const auto at = line3.find(u'／');
    if (at == std::u16string_view::npos) return {std::u16string(line3), u""};
    return {std::u16string(line3.substr(0, at)), std::u16string(line3.substr(at + 1))};
}

ImportedPart ImportMld(const Bytes& data, int partNo, std::u16string tempo, std::u16string name) {
    ImportedPart p;
    const FormatMelody m = ParseMld(data, partNo);
    // The file's values win over the ones handed in, while ok and noteText are set only when the
    // parse succeeded.
    p.tempo = m.tempo ? DecimalText(*m.tempo) : std::move(tempo);
    p.name = m.title ? *m.title : std::move(name);
    p.program = m.program;
    if (!m.ok) return p;
    p.ok = true;
    p.noteText = m.text;
    return p;
}

ImportedPart ImportSmd(const Bytes& data, int partNo, std::u16string tempo, std::u16string name) {
    ImportedPart p;
    const SmdRead r = ParseSmd(data, partNo);
    // An empty tempo or name from the reader counts as absent.
    p.tempo = r.tempo.empty() ? std::move(tempo) : r.tempo;
    p.name = r.name.empty() ? std::move(name) : r.name;
    if (!r.ok) return p;
    p.ok = true;
    p.noteText = r.noteText;
    return p;
}

BinFile ReadBinFile(const std::filesystem::path& path) {
    BinFile f;
    const std::u16string shown = FromUtf8(path.string());
    // Returns a copy of f with ok still false and no bytes, so each failing step can return it at
    // once.
    auto fail = [&](const std::string& why) {
        f.data.clear();
        f.message = u"「" + shown + u"」を読めませんでした：" + FromUtf8(why);
        return f;
    };
    std::error_code ec;
    // Only a regular file: a FIFO or device would block the read.
    const auto st = std::filesystem::status(path, ec);
    // A failed status call leaves a status that exists() rejects, so it is reported as a missing
    // file.
    if (!std::filesystem::exists(st)) return fail(std::strerror(ENOENT));
    if (std::filesystem::is_directory(st)) return fail(std::strerror(EISDIR));
    if (!std::filesystem::is_regular_file(st)) return fail("通常のファイルではありません");
    std::ifstream in(path, std::ios::binary);
    // When errno is zero, ENOENT is reported here instead, and EIO after a bad read.
    if (!in) return fail(std::strerror(errno ? errno : ENOENT));
    f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(std::strerror(errno ? errno : EIO));
    if (f.data.empty()) return fail("空のファイルです");
    f.ok = true;
    return f;
}

}  // namespace fonel
