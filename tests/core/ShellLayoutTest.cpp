/*
 * Tests how window layout numbers are parsed and formatted, and how the main window's position is
 * saved to and read from the メイン INI section. WriteFormPos writes the keys in a fixed order, and
 * ReadFormPos reads back the sizes, the splitter position and the column widths. Top and Left are
 * written but come back unset. A bad or empty value leaves only that field unset.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Ustr.h"
#include "shell/WindowLayout.h"

using namespace fonel;
namespace fs = std::filesystem;

TEST(ShellLayout, Numbers) {
    struct Case {
        const char16_t* text;
        std::optional<double> value;
    } cases[] = {
        {u"7080", 7080}, {u" 9600 ", 9600},      {u"12.5", 12.5},        {u"12,5", 12.5},  // old comma locale
        {u"-150", -150}, {u"", std::nullopt},    {u"abc", std::nullopt}, {u"12px", std::nullopt},
        {u"1e3", 1000},  {u"nan", std::nullopt},
    };
    // On failure the case's text is printed in UTF-8; a comma decimal reads like a dot, while
    // units or nan give no value.
    for (const auto& c : cases) EXPECT_EQ(ParseLayoutNumber(c.text), c.value) << ToUtf8(c.text);
    EXPECT_EQ(FormatLayoutNumber(7080), u"7080");
    EXPECT_EQ(FormatLayoutNumber(12.5), u"12.5");
    EXPECT_EQ(FormatLayoutNumber(-45), u"-45");
}

TEST(ShellLayout, SectionWrittenInOrderAndReadBack) {
    FormPos p;
    p.SplitTop = 210;
    // Widths 1000, 1015, 1030… differ per column, so a swapped or shifted column fails the
    // comparison.
    for (int i = 0; i < kMusicBoxColumns; ++i) p.lvwWidth[static_cast<size_t>(i)] = 1000 + i * 15;
    p.Top = 1500;
    p.Left = 3000;
    p.Height = 7080;
    p.Width = 9600;
    IniFile ini;
    // A key in another section must survive WriteFormPos unchanged, as checked below.
    ini.Set(u"設定", u"Neiro", u"1");
    WriteFormPos(ini, p);
    std::vector<std::u16string> expect{u"SplitTop"};
    // Expected order: SplitTop, lvw1Width through lvw7Width, then Top, Left, Height, Width.
    for (int n = 1; n <= 7; ++n) expect.push_back(ColumnKey(n));
    for (auto k : {u"Top", u"Left", u"Height", u"Width"}) expect.push_back(k);
    EXPECT_EQ(ini.Keys(u"メイン"), expect);
    EXPECT_EQ(ColumnKey(3), u"lvw3Width");
    EXPECT_EQ(ini.Get(u"設定", u"Neiro"), u"1");

    FormPos back = ReadFormPos(ini);
    EXPECT_EQ(back.Height, 7080);
    EXPECT_EQ(back.Width, 9600);
    EXPECT_EQ(back.SplitTop, 210);
    EXPECT_EQ(back.lvwWidth, p.lvwWidth);
    EXPECT_FALSE(back.Top.has_value());  // the window is centred, not placed
    EXPECT_FALSE(back.Left.has_value());

    // Writing again replaces the keys in place.
    p.Height = 8000;
    WriteFormPos(ini, p);
    // A second write must neither duplicate nor reorder keys.
    EXPECT_EQ(ini.Keys(u"メイン"), expect);
    EXPECT_EQ(ini.Get(u"メイン", u"Height"), u"8000");
}

TEST(ShellLayout, BadOrMissingValuesLeaveDesign) {
    IniFile ini;
    ini.Set(u"メイン", u"SplitTop", u"abc");
    ini.Set(u"メイン", u"Height", u"");
    ini.Set(u"メイン", u"lvw2Width", u"1200");
    FormPos p = ReadFormPos(ini);
    EXPECT_FALSE(p.SplitTop);
    EXPECT_FALSE(p.Height);
    EXPECT_FALSE(p.Width);
    EXPECT_FALSE(p.lvwWidth[0]);
    EXPECT_EQ(p.lvwWidth[1], 1200);  // later keys are still read

    // The folder does not exist, so loading yields an empty FormPos instead of failing.
    fs::path missing = fs::temp_directory_path() / "fonel-no-such-dir" / "Fonel.ini";
    FormPos none = LoadFormPosFrom(missing);
    EXPECT_FALSE(none.Height);
}
