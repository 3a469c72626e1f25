/*
 * Moves the main window's layout between FormPos and the ini file. Each number is written as the
 * shortest single-precision text with a ".", and a "," is read back as the same thing. ReadFormPos
 * and WriteFormPos map fields to keys. Saving loads the file first and sets only the layout keys
 * on what it read.
 */
#include "shell/WindowLayout.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Ustr.h"

namespace fonel {

std::u16string FormatLayoutNumber(double v) {
    // Narrowing to float gives the shortest text that reads back as the same float: 7080.0 becomes
    // "7080" and 12.5 becomes "12.5".
    float f = static_cast<float>(v);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);  // shortest form, always "."
    return FromUtf8(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

std::optional<double> ParseLayoutNumber(std::u16string_view text) {
    std::string s = ToUtf8(TrimBlanks(text));
    // Blank text reads as nothing rather than as 0.
    if (s.empty()) return std::nullopt;
    for (char& c : s)
        if (c == ',') c = '.';
    // from_chars refuses a leading "+", so it is dropped here; a "-" stays.
    if (s.front() == '+') s.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing characters such as "12px", and parsed inf or nan, make the value unreadable.
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::u16string ColumnKey(int n) { return u"lvw" + FromUtf8(std::to_string(n)) + u"Width"; }

FormPos ReadFormPos(const IniFile& ini) {
    FormPos p;
    auto get = [&](std::u16string_view key) { return ParseLayoutNumber(ini.Get(kLayoutSection, key)); };
    p.Height = get(u"Height");
    p.Width = get(u"Width");
    p.SplitTop = get(u"SplitTop");
    // Column n goes to index n - 1.
    for (int n = 1; n <= kMusicBoxColumns; ++n) p.lvwWidth[static_cast<size_t>(n - 1)] = get(ColumnKey(n));
    return p;
}

void WriteFormPos(IniFile& ini, const FormPos& p) {
    auto put = [&](std::u16string_view key, const std::optional<double>& v) {
        if (v) ini.Set(kLayoutSection, key, FormatLayoutNumber(*v));
    };
    put(u"SplitTop", p.SplitTop);
    for (int n = 1; n <= kMusicBoxColumns; ++n) put(ColumnKey(n), p.lvwWidth[static_cast<size_t>(n - 1)]);
    put(u"Top", p.Top);
    put(u"Left", p.Left);
    put(u"Height", p.Height);
    put(u"Width", p.Width);
}

FormPos LoadFormPosFrom(const std::filesystem::path& iniPath) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    return ReadFormPos(ini);
}

bool SaveFormPosTo(const std::filesystem::path& iniPath, const FormPos& pos, std::u16string* why) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    WriteFormPos(ini, pos);
    if (ini.Save()) return true;
    if (why) *why = ini.SaveErrorText();
    return false;
}

}  // namespace fonel
