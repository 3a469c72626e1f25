#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
}  // namespace

TEST(IniFile, SongFileRoundTripsByteForByte) {
    // "ソ" is 0x83 0x5C in CP932; "\" is the quarter-triplet rest.
    const Bytes file =
        B("[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=test\r\nMusic=C\x92\x86\x83\x5c \\ \r\nOther=keep\r\n");
    IniFile ini;
    ini.LoadFromBytes(file);
    EXPECT_EQ(ini.Get(u"曲情報", u"Music"), u"C中ソ \\");
    EXPECT_EQ(ini.ToBytes(), file);
    ini.Set(u"曲情報", u"Music", u"C中ソ \\ ");
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    EXPECT_EQ(again.Get(u"曲情報", u"Music"), u"C中ソ \\");
    EXPECT_EQ(again.Get(u"曲情報", u"Other"), u"keep");
}

TEST(IniFile, LongValuesReadWhole) {
    std::u16string longValue;
    for (int i = 0; i < 99; ++i) longValue += u"C中ド ";
    longValue += u"C中ドE";  // values are trimmed, so no final blank
    IniFile ini;
    ini.Set(u"曲情報", u"Music", longValue);
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    EXPECT_EQ(again.Get(u"曲情報", u"Music").size(), 400u);
}

TEST(IniFile, LookupRules) {
    IniFile ini;
    ini.LoadFromBytes(B("[Sec]\nKey =  \"quoted value\"  \nEmpty=\nQ='x'\n[other]\nk=1"));
    struct Case {
        std::u16string section, key, def, want;
    } cases[] = {
        {u"sec", u"KEY", u"", u"quoted value"},
        {u"SEC", u"empty", u"d", u"d"},
        {u"Sec", u"missing", u"d", u"d"},
        {u"Sec", u"q", u"", u"x"},
        {u"OTHER", u"K", u"", u"1"},
        {u"none", u"k", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.Get(c.section, c.key, c.def), c.want) << ToUtf8(c.section + u"/" + c.key);
}

TEST(IniFile, BadInputKeepsUntouchedKeys) {
    // invalid CP932 byte 0xFF, no final line break, key before any section
    const Bytes file = B("top=1\r\n[A]\r\nbad=\xff\xfe\r\nlast=z");
    IniFile ini;
    ini.LoadFromBytes(file);
    EXPECT_EQ(ini.Get(u"A", u"last"), u"z");
    ini.Set(u"A", u"new", u"v");
    ini.Set(u"B", u"k", u"w");
    const Bytes out = ini.ToBytes();
    EXPECT_EQ(out, B("top=1\r\n[A]\r\nbad=\xff\xfe\r\nlast=z\r\nnew=v\r\n[B]\r\nk=w\r\n"));
}

TEST(IniFile, Utf8BomIsReadAndWrittenAsCp932) {
    IniFile ini;
    ini.LoadFromBytes(B("\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\nName=\xE3\x82\xBD\n"));
    EXPECT_EQ(ini.Get(u"曲情報", u"Name"), u"ソ");
    EXPECT_EQ(ini.ToBytes(), B("[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=\x83\x5c\r\n"));
}

// A byte-order mark in front of a file: the rest is read by what it is. UTF-8
// stays UTF-8; text that is no UTF-8 but CP932 is CP932, kept byte for byte
// through a save; text that neither reads is never saved over.
TEST(IniFile, ByteOrderMarkBeforeEitherEncoding) {
    const std::string bom = "\xEF\xBB\xBF";
    // [設定] 使用者=ふぉね, [独自] 未知=ソ\ in CP932 ("ソ" ends in 0x5C).
    const std::string cp932 =
        "[\x90\xdd\x92\xe8]\r\n\x8e\x67\x97\x70\x8e\xd2=\x82\xd3\x82\xa7\x82\xcb\r\n"
        "[\x93\xc6\x8e\xa9]\r\n\x96\xa2\x92\x6d=\x83\x5c\\\r\n";
    const std::string utf8 =
        "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\n\xE4\xBD\xBF\xE7\x94\xA8\xE8\x80\x85="
        "\xE3\x81\xB5\xE3\x81\x89\xE3\x81\xAD\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::u16string user;  // 設定/使用者 as read
        ReadError error;
        std::string saved;  // the file after one key was set and saved; "" = left as it was
    } cases[] = {
        {"UTF-8", bom + utf8, u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n"},
        {"CP932", bom + cp932, u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n" + cp932.substr(cp932.find("[\x93"))},
        {"CP932 behind two marks", bom + bom + cp932, u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n" + cp932.substr(cp932.find("[\x93"))},
        {"neither (0xFF fits no encoding)", bom + cp932 + "x=\xff\r\n", u"", ReadError::Undecodable, ""},
    };
    fonel::test::ScratchDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = d.root / "Fonel.ini";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.file;
        IniFile ini(p);
        EXPECT_EQ(ini.Load(), c.error == ReadError::None);
        EXPECT_EQ(ini.LoadError(), c.error);
        EXPECT_EQ(ini.Get(u"設定", u"使用者"), c.user);
        ini.Set(u"設定", u"名", u"x");
        EXPECT_EQ(ini.Save(), !c.saved.empty());
        std::ifstream in(p, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, c.saved.empty() ? c.file : c.saved);
        if (c.saved.empty()) {
            EXPECT_NE(ini.SaveErrorText().find(ReadErrorText(ReadError::Undecodable)), std::u16string::npos);
        }
    }
}

TEST(IniFile, SaveAndLoadThroughDisk) {
    fs::path dir = fs::temp_directory_path() / ("fonel-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path p = dir / "Fonel.ini";
    EXPECT_TRUE(IniFile::WriteValue(p, u"設定", u"Name", u"太郎"));
    EXPECT_TRUE(IniFile::WriteValue(p, u"設定", u"Tenpo", u"100"));
    EXPECT_EQ(IniFile::ReadValue(p, u"設定", u"Name"), u"太郎");
    EXPECT_EQ(IniFile::ReadValue(p, u"設定", u"Tenpo"), u"100");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file left behind";
    fs::remove_all(dir);
}
