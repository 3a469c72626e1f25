#pragma once
// The main window's layout kept in section "メイン" of Fonel.ini: size, the
// splitter and the music-box column widths. Numbers are written with "."
// whatever the locale; a missing, empty or unreadable value reads as nothing.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace fonel {

inline constexpr std::u16string_view kLayoutSection = u"メイン";
inline constexpr int kFormTwipsPerPixel = 15;
inline constexpr int kMusicBoxColumns = 7;

struct FormPos {
    std::optional<double> Height, Width;                           // twips
    std::optional<double> Top, Left;                               // twips; written, never read back
    std::optional<double> SplitTop;                                // pixels in the client area
    std::array<std::optional<double>, kMusicBoxColumns> lvwWidth;  // twips
};

// Text of a single-precision number: "7080", "12.5" (never a ",").
std::u16string FormatLayoutNumber(double v);
// A number written by any locale ("12.5" or "12,5"); nothing when not a number.
std::optional<double> ParseLayoutNumber(std::u16string_view text);

// "lvw<n>Width" for column n = 1..7.
std::u16string ColumnKey(int n);

// Reads Height, Width, SplitTop and the column widths (Top and Left are not read).
FormPos ReadFormPos(const IniFile& ini);
// Writes SplitTop, lvw1Width..lvw7Width, Top, Left, Height, Width in this
// order; a value that is not set is not written.
void WriteFormPos(IniFile& ini, const FormPos& pos);

FormPos LoadFormPosFrom(const std::filesystem::path& iniPath);
// why: the cause when it fails.
bool SaveFormPosTo(const std::filesystem::path& iniPath, const FormPos& pos, std::u16string* why = nullptr);

}  // namespace fonel
