#pragma once
// Readers of the files the import dialog takes: KED note lines, .cml code
// text, MLD and SMD files. Each gives note text; nothing here touches the
// editor or the store.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Cp932.h"

namespace fonel {

// KED note line (C4D8.+E16R2bB1) to note text.
std::u16string ImportMmlText(std::u16string_view kedLine);

// Code text: the fourth line of a .cml file stripped of its list syntax
// (", " pairs, "[", "]", "," and '"'), then two characters a note.
std::u16string CodeFromLine(std::u16string_view line4);
std::u16string ImportCodeText(std::u16string_view code);

struct TitleSinger {
    std::u16string title, singer;
};
// The third line of a .cml file: title and singer split at the first "／".
TitleSinger SplitTitleSinger(std::u16string_view line3);

struct ImportedPart {
    bool ok = false;
    std::u16string noteText;
    std::u16string tempo;        // the file's tempo, or the one handed in
    std::u16string name;         // the file's title, or the one handed in
    std::optional<int> program;  // the part's timbre when the file has one
    std::u16string message;      // a reader that stopped early says why
};
// Part partNo (from 0) of an MLD file (a MIDI file comes here converted);
// tempo and name stay as given when the file has none.
ImportedPart ImportMld(const Bytes& data, int partNo, std::u16string tempo, std::u16string name);
// Part partNo (from 0) of an SMD file; tempo and name stay as given when the
// file has none.
ImportedPart ImportSmd(const Bytes& data, int partNo, std::u16string tempo, std::u16string name);

struct BinFile {
    bool ok = false;
    Bytes data;
    std::u16string message;  // names the file and the reason when !ok
};
// The whole file. An empty file is a failure too.
BinFile ReadBinFile(const std::filesystem::path& path);

}  // namespace fonel
