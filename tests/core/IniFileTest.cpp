#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "support/ScratchDir.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
// A text's bytes in each encoding a file may be in.
std::string cp(std::u16string_view s) {
    const Bytes b = Cp932Encode(s);
    return std::string(b.begin(), b.end());
}
std::string u8(std::u16string_view s) { return ToUtf8(s); }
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

TEST(IniFile, Utf8BomIsReadAndWrittenAsUtf8) {
    IniFile ini;
    ini.LoadFromBytes(B("\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\nName=\xE3\x82\xBD\n"));
    EXPECT_EQ(ini.Get(u"曲情報", u"Name"), u"ソ");
    EXPECT_EQ(ini.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(ini.ToBytes(),
              B("\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xE3\x82\xBD\r\n"));
}

// Bytes CP932 leaves undefined read as characters of their own and are
// written back as they were; text that never came from a file may ask for a
// lead byte that the next byte would complete: that one is written "?".
TEST(Cp932, UndefinedBytesAreKept) {
    const char* kept[] = {"\x80",  "\xa0",     "\xfd",     "\xfe",      "\xff",
                          "a\x82", "\x85\x40", "\x81\x20", "\xeb\x40z", "\x80\xa0\xfd\xfe\xff\x82\xa0"};
    for (const char* k : kept) {
        const Bytes b = B(k);
        const std::u16string text = Cp932DecodeKeep(b.data(), b.size());
        EXPECT_EQ(Cp932Encode(text), b) << k;
        EXPECT_TRUE(Cp932CanEncode(text)) << k;
        EXPECT_NE(Cp932Decode(b).find(u'\uFFFD'), std::u16string::npos)
            << k << ": the plain reading marks it";
    }
    EXPECT_EQ(Cp932DecodeKeep(B("\x80z").data(), 2), u"\uEF80z");
    EXPECT_NE(Cp932DecodeKeep(B("\xa0z").data(), 2), Cp932DecodeKeep(B("\xfez").data(), 2));
    // 82 A0 is "あ": a kept 82 before a kept A0 cannot stand as itself.
    EXPECT_EQ(Cp932Encode(u"\uEF82\uEFA0"), B("?\xa0"));
    EXPECT_FALSE(Cp932CanEncode(u"\uEF82\uEFA0"));
}

// A song file or Fonel.ini of any kind is read whole, and a save after one
// key was set changes that line only: the rest stays byte for byte, and the
// line set is written in the encoding the file was read in.
TEST(IniFile, EveryKindOfFileChangesOnlyTheLineSet) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::u16string wide = u"é😀𠮷한♫";
    // Neiro below: blanks and quotes around a character of two codes (ED 40
    // is also FA 5C), Icon: blanks that only the quotes keep; all kept when
    // set to what they read.
    struct Case {
        const char* what;
        std::string before, after;  // the file, and the file once Music was set
        TextEncoding encoding;
        std::u16string kashu;  // as read
    } cases[] = {
        {"CP932 with the bytes CP932 leaves undefined",
         cp(u"[曲情報]\r\nKashu=a") + "\x80" + cp(u"b\r\nBody=") + "\xa0\xfd\xfe\xff" + cp(u"\r\nName=x") +
             "\x82" + cp(u"\r\n; ") + "\x9f\r\nMusic=C" + cp(u"中ド \r\nJan=ソ\\\r\n") +
             "Neiro = \"\xed\x40\"\r\nIcon=\" 1 \"\r\n",
         cp(u"[曲情報]\r\nKashu=a") + "\x80" + cp(u"b\r\nBody=") + "\xa0\xfd\xfe\xff" + cp(u"\r\nName=x") +
             "\x82" + cp(u"\r\n; ") + "\x9f\r\nMusic=" + cp(u"D中レ \r\nJan=ソ\\\r\n") +
             "Neiro = \"\xed\x40\"\r\nIcon=\" 1 \"\r\n",
         TextEncoding::Cp932, u"a\uEF80b"},
        {"CP932 behind a mark, with an undefined byte (the mark goes)",
         bom + cp(u"[曲情報]\r\nKashu=") + "\xff" + cp(u"\r\nMusic=C中ド \r\n"),
         cp(u"[曲情報]\r\nKashu=") + "\xff" + cp(u"\r\nMusic=D中レ \r\n"), TextEncoding::Cp932, u"\uEFFF"},
        {"UTF-8 with a mark", bom + u8(u"[曲情報]\r\nKashu=" + wide + u"\r\nMusic=C中ド \r\n"),
         bom + u8(u"[曲情報]\r\nKashu=" + wide + u"\r\nMusic=D中レ \r\n"), TextEncoding::Utf8, wide},
        {"UTF-8 behind two marks", bom + bom + u8(u"[曲情報]\nKashu=" + wide + u"\nMusic=C中ド\n"),
         bom + bom + u8(u"[曲情報]\r\nKashu=" + wide + u"\r\nMusic=D中レ \r\n"), TextEncoding::Utf8, wide},
        {"UTF-8 without a mark", u8(u"[曲情報]\r\nKashu=" + wide + u"\r\nMusic=C中ド \r\n"),
         u8(u"[曲情報]\r\nKashu=" + wide + u"\r\nMusic=D中レ \r\n"), TextEncoding::Utf8, wide},
        {"UTF-8 without a mark, a Fonel.ini",
         u8(u"[設定]\r\n使用者=" + wide + u"\r\n[曲情報]\r\nMusic=C\r\n"),
         u8(u"[設定]\r\n使用者=" + wide + u"\r\n[曲情報]\r\nMusic=D中レ \r\n"), TextEncoding::Utf8, u""},
        {"CP932 whose values happen to be UTF-8 too", cp(u"[曲情報]\r\nKashu=") + "\xc3\xa9\r\nMusic=C\r\n",
         cp(u"[曲情報]\r\nKashu=") + "\xc3\xa9" + cp(u"\r\nMusic=D中レ \r\n"), TextEncoding::Cp932, u"ﾃｩ"},
        {"ASCII only: what the program adds is CP932", "[x]\r\nk=v\r\n",
         "[x]\r\nk=v\r\n" + cp(u"[曲情報]\r\nMusic=D中レ \r\n"), TextEncoding::Cp932, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.LoadFromBytes(B(c.before));
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.Get(u"曲情報", u"Kashu"), c.kashu);
        // A save sets every key: those that read as before stay as they were.
        for (const std::u16string& section : ini.Sections())
            for (const std::u16string& key : ini.Keys(section)) ini.Set(section, key, ini.Get(section, key));
        ini.Set(u"曲情報", u"Music", u"D中レ ");
        EXPECT_EQ(ini.ToBytes(), B(c.after));
        // A value of any character reads back where the encoding holds it.
        ini.Set(u"曲情報", u"Body", wide);
        IniFile again;
        again.LoadFromBytes(ini.ToBytes());
        EXPECT_EQ(again.Encoding(), c.encoding);
        EXPECT_EQ(again.Get(u"曲情報", u"Kashu"), c.kashu);
        EXPECT_EQ(ini.CanHold(wide), c.encoding == TextEncoding::Utf8);
        EXPECT_EQ(again.Get(u"曲情報", u"Body"), c.encoding == TextEncoding::Utf8 ? wide : u"?????");
    }
}

// A byte-order mark in front of a file: the rest is read by what it is. UTF-8
// stays UTF-8 with its mark; text that is no UTF-8 is CP932, kept byte for
// byte through a save (bytes CP932 leaves undefined too), without the mark.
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
        {"UTF-8", bom + utf8, u"ふぉね", ReadError::None, bom + utf8 + "\xE5\x90\x8D=x\r\n"},
        {"CP932", bom + cp932, u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n" + cp932.substr(cp932.find("[\x93"))},
        {"CP932 behind two marks", bom + bom + cp932, u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n" + cp932.substr(cp932.find("[\x93"))},
        {"CP932 with a byte it leaves undefined", bom + cp932 + "x=\xff\r\n", u"ふぉね", ReadError::None,
         cp932.substr(0, cp932.find("[\x93")) + "\x96\xbc=x\r\n" + cp932.substr(cp932.find("[\x93")) +
             "x=\xff\r\n"},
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
    }
}

// A file is read by the reading that finds the program's sections: UTF-8
// with a byte that is no part of a character (an editor's slip) is UTF-8,
// that byte kept, with its marks; a save changes the line set, in UTF-8, and
// never adds a section the file holds. A file whose readings both find
// sections, or neither finds any, is not read and never written over.
TEST(IniFile, AFileIsReadByTheReadingThatFindsItsSections) {
    const std::string bom = "\xEF\xBB\xBF";
    // "\xff" is no UTF-8; "\xe3" is a character cut at the end of its line.
    auto stray = [&](std::u16string_view music) {
        return u8(u"[曲情報]\r\nKashu=é") + "\xff" + u8(u"\r\nJan=♫") + "\xe3" + u8(u"\r\nMusic=") +
               u8(music) + "\r\n";
    };
    std::string utf16 = "\xff\xfe";
    for (char16_t c : std::u16string(u"[曲情報]\r\nKashu=é\r\nMusic=C中ド \r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const std::string both = cp(u"[曲情報]\r\nKashu=ソ\r\nMusic=C中ド \r\n") + u8(u"[設定]\r\n使用者=é\r\n");
    const struct Case {
        const char* what;
        std::string file;
        TextEncoding encoding;
        std::u16string kashu;  // as read
        std::string saved;     // after Music was set and saved; "" = not written
    } cases[] = {
        {"UTF-8 with a mark and bytes of no character", bom + stray(u"C中ド "), TextEncoding::Utf8,
         u"é\uEFFF", bom + stray(u"D中レ ")},
        {"the same without a mark", stray(u"C中ド "), TextEncoding::Utf8, u"é\uEFFF", stray(u"D中レ ")},
        {"the same behind two marks", bom + bom + stray(u"C中ド "), TextEncoding::Utf8, u"é\uEFFF",
         bom + bom + stray(u"D中レ ")},
        {"a byte of no character after the section's name",
         bom + u8(u"[曲情報] ") + "\x80" + u8(u"\r\nKashu=é\r\nMusic=C\r\n"), TextEncoding::Utf8, u"é",
         bom + u8(u"[曲情報] ") + "\x80" + u8(u"\r\nKashu=é\r\nMusic=D中レ \r\n")},
        {"CP932 with a byte it leaves undefined",
         cp(u"[曲情報]\r\nKashu=ソ") + "\xff" + cp(u"\r\nMusic=C\r\n"), TextEncoding::Cp932, u"ソ\uEFFF",
         cp(u"[曲情報]\r\nKashu=ソ") + "\xff" + cp(u"\r\nMusic=D中レ \r\n")},
        {"sections of its own and an undefined byte: the program's are added", "[x]\r\nk=\xff\r\n",
         TextEncoding::Cp932, u"", "[x]\r\nk=\xff\r\n" + cp(u"[曲情報]\r\nMusic=D中レ \r\n")},
        {"sections in CP932 and in UTF-8", both, TextEncoding::Cp932, u"", ""},
        {"the same behind a mark", bom + both, TextEncoding::Cp932, u"", ""},
        {"UTF-16: no reading finds a section", utf16, TextEncoding::Cp932, u"", ""},
        // Its "[" would start a section CP932 reads from the wrong bytes.
        {"UTF-16 without a mark", utf16.substr(2), TextEncoding::Cp932, u"", ""},
    };
    fonel::test::ScratchDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = d.root / "song.ini";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.file;
        IniFile ini(p);
        const bool read = !c.saved.empty();
        EXPECT_EQ(ini.Load(), read);
        EXPECT_EQ(ini.LoadError(), read ? ReadError::None : ReadError::Encoding);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.Get(u"曲情報", u"Kashu"), c.kashu);
        if (!read) { EXPECT_TRUE(ini.Sections().empty()); }
        // A save sets every key: those that read as before stay as they were.
        for (const std::u16string& section : ini.Sections())
            for (const std::u16string& key : ini.Keys(section)) ini.Set(section, key, ini.Get(section, key));
        ini.Set(u"曲情報", u"Music", u"D中レ ");
        EXPECT_EQ(ini.Save(), read);
        if (!read) {
            EXPECT_EQ(ini.SaveErrorText(),
                      u"読み込めなかったファイルは上書きしません（文字コードを判別できません）");
        }
        std::ifstream in(p, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, read ? c.saved : c.file);
        // The bytes alone read the same.
        IniFile bytes;
        bytes.LoadFromBytes(B(c.file));
        EXPECT_EQ(bytes.LoadError(), ini.LoadError());
        EXPECT_EQ(bytes.Get(u"曲情報", u"Kashu"), c.kashu);
    }
}

// A save writes every line end as CR LF and ends the last line: the file
// it writes reads as the file did, refused or in the same encoding, also
// where a line end or a zero byte stands where UTF-16 shows itself.
TEST(IniFile, AFilesReadingDoesNotDependOnItsLineEnds) {
    const std::string bom = "\xEF\xBB\xBF";
    auto le = [](std::u16string_view s) {
        std::string out;
        for (char16_t c : s) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        return out;
    };
    auto be = [](std::u16string_view s) {
        std::string out;
        for (char16_t c : s) out += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        return out;
    };
    const struct Case {
        const char* what;
        std::string file;
        ReadError error;
        TextEncoding encoding;
    } cases[] = {
        {"a CR and zero bytes behind a mark, a section in UTF-8",
         bom + "\r" + std::string(20, '\0') + "[A]\r" + u8(u"[設定]\r\n使用者=\xff\r\n"), ReadError::None,
         TextEncoding::Utf8},
        {"an LF and zero bytes behind a mark", bom + std::string("\n\0\0\0\x0c = \"", 9), ReadError::None,
         TextEncoding::Utf8},
        {"a zero byte alone behind a mark", bom + std::string(1, '\0'), ReadError::Encoding,
         TextEncoding::Cp932},
        {"a zero byte, then a line end", bom + std::string("\0\r\n", 3), ReadError::Encoding,
         TextEncoding::Cp932},
        {"UTF-16 little-endian after a blank line", le(u"\r\n[設定]\r\n使用者=ふぉね\r\n"),
         ReadError::Encoding, TextEncoding::Cp932},
        {"UTF-16 big-endian without a mark", be(u"[設定]\r\n使用者=ふぉね\r\n"), ReadError::Encoding,
         TextEncoding::Cp932},
        {"UTF-16 big-endian after a blank line", be(u"\n[設定]\n"), ReadError::Encoding, TextEncoding::Cp932},
        {"UTF-16 big-endian with its mark", be(u"\uFEFF[設定]\r\n"), ReadError::Encoding,
         TextEncoding::Cp932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const IniReading reading : {IniReading::WholeFile, IniReading::BySection}) {
            IniFile ini({}, reading);
            ini.LoadFromBytes(B(c.file));
            EXPECT_EQ(ini.LoadError(), c.error);
            EXPECT_EQ(ini.Encoding(), c.encoding);
            if (c.error != ReadError::None) { EXPECT_TRUE(ini.Sections().empty()); }
            IniFile again({}, reading);
            again.LoadFromBytes(ini.ToBytes());
            EXPECT_EQ(again.LoadError(), c.error);
            EXPECT_EQ(again.Encoding(), c.encoding);
            EXPECT_EQ(again.ToBytes(), ini.ToBytes());
        }
    }
}

// Fonel.ini with a section a user typed in the other encoding (a terminal
// in UTF-8, the program's sections in CP932) is read section by section:
// each in the reading that finds it, its untouched lines kept byte for byte,
// a changed or new line written in its section's encoding and a new section
// in the file's (its first section's). Only one section in both readings is
// refused, and a song file stays read whole.
TEST(IniFile, FonelIniIsReadSectionBySection) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string own = cp(u"[設定]\r\n使用者=ふぉね\r\n[独自]\r\n未知=ソ\r\n");
    const std::string typed = u8(u"[ケーブル接続]\r\nCOM3=/dev/ttyUSB1\r\nメモ=é\r\n");
    const std::string typedSaved = u8(u"[ケーブル接続]\r\nCOM3=/dev/ttyUSB1\r\nメモ=ソé\r\n名前=ソ\r\n");
    const std::string ownSaved = cp(u"[設定]\r\n使用者=ふぉね2\r\n[独自]\r\n未知=ソ\r\n");
    std::string utf16;
    for (char16_t c : std::u16string(u"[設定]\r\n使用者=ふぉね\r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const struct Case {
        const char* what;
        std::string file;
        IniReading reading;
        ReadError error;
        TextEncoding encoding;  // the file's: a new section's
        std::string saved;      // "" = not written
    } cases[] = {
        {"the program's CP932 and a section typed in UTF-8", own + typed, IniReading::BySection,
         ReadError::None, TextEncoding::Cp932, ownSaved + typedSaved + cp(u"[曲サーバ]\r\nSMTP=ソ\r\n")},
        {"the same behind a mark, which goes with CP932", bom + own + typed, IniReading::BySection,
         ReadError::None, TextEncoding::Cp932, ownSaved + typedSaved + cp(u"[曲サーバ]\r\nSMTP=ソ\r\n")},
        {"UTF-8 first: a new section in UTF-8", typed + own, IniReading::BySection, ReadError::None,
         TextEncoding::Utf8, typedSaved + ownSaved + u8(u"[曲サーバ]\r\nSMTP=ソ\r\n")},
        {"one section in both readings", own + u8(u"[設定]\r\n使用者=é\r\n"), IniReading::BySection,
         ReadError::SectionTwice, TextEncoding::Cp932, ""},
        {"a song file is read whole", own + typed, IniReading::WholeFile, ReadError::Encoding,
         TextEncoding::Cp932, ""},
        {"UTF-16 without a mark", utf16, IniReading::BySection, ReadError::Encoding, TextEncoding::Cp932, ""},
    };
    fonel::test::ScratchDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = d.root / "Fonel.ini";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.file;
        IniFile ini(p, c.reading);
        const bool read = c.error == ReadError::None;
        EXPECT_EQ(ini.Load(), read);
        EXPECT_EQ(ini.LoadError(), c.error);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.Get(u"設定", u"使用者"), read ? u"ふぉね" : u"");
        EXPECT_EQ(ini.Get(u"独自", u"未知"), read ? u"ソ" : u"");
        EXPECT_EQ(ini.Get(u"ケーブル接続", u"COM3"), read ? u"/dev/ttyUSB1" : u"");
        EXPECT_EQ(ini.Get(u"ケーブル接続", u"メモ"), read ? u"é" : u"");
        if (read) {
            EXPECT_EQ(ini.EncodingOf(u"設定"), TextEncoding::Cp932);
            EXPECT_EQ(ini.EncodingOf(u"ケーブル接続"), TextEncoding::Utf8);
            // What a dialog names is what the value's section cannot keep.
            EXPECT_EQ(ini.Unfit(u"ケーブル接続", u"é😀"), u"");
            EXPECT_EQ(ini.Unfit(u"設定", u"é😀"), u"é😀");
            EXPECT_EQ(ini.Unfit(u"曲サーバ", u"é"), c.encoding == TextEncoding::Cp932 ? u"é" : u"");
        }
        for (const std::u16string& section : ini.Sections())
            for (const std::u16string& key : ini.Keys(section)) ini.Set(section, key, ini.Get(section, key));
        ini.Set(u"設定", u"使用者", u"ふぉね2");
        ini.Set(u"ケーブル接続", u"メモ", u"ソé");
        ini.Set(u"ケーブル接続", u"名前", u"ソ");
        ini.Set(u"曲サーバ", u"SMTP", u"ソ");
        EXPECT_EQ(ini.Save(), read);
        if (!read) { EXPECT_EQ(ini.SaveErrorText(), NotReplacedText(c.error)); }
        std::ifstream in(p, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, read ? c.saved : c.file);
        if (!read) continue;
        // Read again, it is the same file: no section comes in twice.
        IniFile again(p, c.reading);
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.Encoding(), c.encoding);
        EXPECT_EQ(again.ToBytes(), B(after));
        EXPECT_EQ(again.Get(u"ケーブル接続", u"名前"), u"ソ");
        EXPECT_EQ(again.Get(u"曲サーバ", u"SMTP"), u"ソ");
    }
    EXPECT_EQ(
        NotReplacedText(ReadError::SectionTwice),
        u"読み込めなかったファイルは上書きしません（同じセクションが CP932 と UTF-8 の両方にあります）");
}

// The one check of what a file cannot keep, the dialogs' and the writer's:
// a character it names is written "?", every other one reads back as it
// was (a few CP932 has only a look-alike of aside). A kept byte stands as
// itself where it does not join what follows it into a character.
TEST(IniFile, UnfitNamesWhatTheFileWouldNotKeep) {
    const std::string cp932 = "[\x8b\xc8\x8f\xee\x95\xf1]\r\nBody=x\r\n";
    const std::string utf8 = ToUtf8(u"[曲情報]\r\nBody=é\r\n");
    const std::string stray = ToUtf8(u"[曲情報]\r\nBody=é") + "\xff\r\n";
    const struct Case {
        const char* what;
        const std::string& file;
        std::u16string text, unfit, back;
    } cases[] = {
        {"a kept lead byte and あ would be ｂ", cp932, u"コメ\uEF82あ", u"\uEF82あ", u"コメ?あ"},
        {"a kept lead byte and a would be Ｂ", cp932, u"\uEF82a", u"\uEF82a", u"?a"},
        {"a kept lead byte at the end", cp932, u"コメ\uEF82", u"", u"コメ\uEF82"},
        {"a kept lead byte no byte completes", cp932, u"\uEF85@\uEF9F", u"", u"\uEF85@\uEF9F"},
        {"bytes CP932 leaves undefined", cp932, u"\uEF80\uEFA0\uEFFD\uEFFE\uEFFF", u"",
         u"\uEF80\uEFA0\uEFFD\uEFFE\uEFFF"},
        {"a half-width katakana's byte", cp932, u"a\uEFA1\uEFDF", u"\uEFA1\uEFDF", u"a??"},
        {"characters CP932 lacks", cp932, u"çava 🎵ç", u"ç🎵", u"?ava ??"},
        {"look-alikes CP932 has", cp932, u"〜−", u"", u"～－"},
        {"UTF-8 keeps those", utf8, u"\uEF82あ\uEFA1ç🎵〜", u"", u"\uEF82あ\uEFA1ç🎵〜"},
        {"UTF-8: a lone surrogate", utf8,
         u"a\xD800"
         u"b",
         u"\xD800", u"a\uFFFDb"},
        {"UTF-8 with bytes of no character: kept ones that would be é", stray, u"\uEFC3\uEFA9",
         u"\uEFC3\uEFA9", u"?\uEFA9"},
        {"... that would be あ", stray, u"\uEFE3\uEF81\uEF82", u"\uEFE3\uEF81\uEF82", u"?\uEF81\uEF82"},
        {"... a character cut short, and one after a kept byte", stray, u"\uEFE3\uEF81 \uEFE3あ\uEFFF", u"",
         u"\uEFE3\uEF81 \uEFE3あ\uEFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.LoadFromBytes(B(c.file));
        ASSERT_EQ(ini.LoadError(), ReadError::None);
        EXPECT_EQ(ini.Unfit(c.text), c.unfit);
        EXPECT_EQ(ini.CanHold(c.text), c.unfit.empty());
        ini.Set(u"曲情報", u"Body", u"<" + c.text + u">");
        IniFile back;
        back.LoadFromBytes(ini.ToBytes());
        EXPECT_EQ(back.Encoding(), ini.Encoding());
        EXPECT_EQ(back.Get(u"曲情報", u"Body"), u"<" + c.back + u">");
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
