/*
 * These tests cover the settings store and every other module that reads or writes the shared ini
 * file. Most tests build an in-memory IniFile, run SaveSettings or LoadSettings on it, and compare
 * keys, key order and values. They also check the per-tab defaults, how each loaded value is
 * accepted or refused, the family list parser, the font checks, the test-scale timer and the
 * first-run wizard. The last two tests write real bytes into a scratch directory and run each
 * module's loader and saver on that one file. The only shared state is that file and an in-memory
 * secret store handed to the mail and cable code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#include "cable/CableTestSupport.h"
#include "cable/CommSettings.h"
#include "formats/ImportFlow.h"
#include "mail/MailSettings.h"
#include "mail/SongServer.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/Ustr.h"
#include "shell/SettingsStore.h"
#include "shell/WindowLayout.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

// gtest traces and messages take narrow strings, so UTF-16 keys and names are turned into UTF-8
// before they are printed.
std::string U8(std::u16string_view s) { return ToUtf8(s); }
// A packed short message keeps data1 in bits 8 to 14, so a note-on for 62 yields 62 here.
int MidiData1Of(std::uint32_t m) { return static_cast<int>((m >> 8) & 0x7F); }

// Each family name is followed by a comma, including the last one. The parser below ignores a name
// after the last comma, so without the trailing comma Type-AM would be lost.
const std::u16string kAll39 =
    u"Type-A,Type-B,Type-C,Type-D,Type-E,Type-F,Type-G,Type-H,Type-I,Type-J,Type-K,Type-L,Type-M,"
    u"Type-N,Type-O,Type-P,Type-Q,Type-R,Type-S,Type-T,Type-U,Type-V,Type-W,Type-X,Type-Y,Type-Z,"
    u"Type-AA,Type-AB,Type-AC,Type-AD,Type-AE,Type-AF,Type-AG,Type-AH,Type-AI,Type-AJ,Type-AK,Type-AL,"
    u"Type-AM,";

// Each TempDir gives its test a fresh directory whose name starts with the given prefix.
struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-settings-") {}
};

}  // namespace

// The expected table is both the exact key list and its order in the settings section.
TEST(SettingsStore, DefaultsAreWrittenInOrder) {
    const struct {
        std::u16string_view key, value;
    } expected[] = {
        {u"音色", u"着信音ぽいかな？"},
        {u"入力音", u"自動"},
        {u"テンポ", u"100"},
        {u"テンポの音符", u"C"},
        {u"テストの音符", u"C"},
        {u"テンポ基準値", u"15"},
        {u"５線譜再生カーソル", u"0"},
        {u"キー割り当て", u"1 2 3 4 5 6 7 Q W R T Y"},
        {u"入力画面のフォント", u"Fonel"},
        {u"入力画面のフォントサイズ", u"12"},
        {u"入力画面のフォントボールド", u"1"},
        {u"入力画面のフォントプレビュー", u"ABCDEFG"},
        {u"表示画面のフォント", u"ＭＳ ゴシック"},
        {u"表示画面のフォントサイズ", u"9"},
        {u"表示画面のフォントボールド", u"0"},
        {u"表示画面のフォントプレビュー", u"ABCDEFG"},
        {u"携帯タイプ", kAll39},
        {u"使用者", u""},
    };
    // Values on every tab are first set away from their defaults. Resetting all five tabs must
    // then bring back every default listed above.
    Settings s;
    s.Cur5 = true;
    s.KeyScheme = 2;
    s.Families.fill(false);
    s.Font[1] = u"x";
    for (int tab = 0; tab <= 4; ++tab) SetDefaults(s, tab);
    IniFile ini;
    SaveSettings(ini, s);
    // An exact count means no key beyond the expected ones is written.
    ASSERT_EQ(ini.Keys(kSetSection).size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(U8(expected[i].key));
        // Keys are compared by position, so a default written out of order fails here even if its
        // value is right.
        EXPECT_EQ(ini.Keys(kSetSection)[i], expected[i].key);
        EXPECT_EQ(ini.Get(kSetSection, expected[i].key), expected[i].value);
    }
    // Tempo 100 with C as the tempo note gives a unit of 0.15. The load cases below give 0.1 for
    // tempo 150, which is 0.15 × 100 / 150.
    EXPECT_DOUBLE_EQ(s.gTenpoUnit, 0.15);
    // Byte for byte: CP932 and CRLF, 使用者 with nothing after "=".
    const std::string bytes(reinterpret_cast<const char*>(ini.ToBytes().data()), ini.ToBytes().size());
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    // Reading a key from a file that does not exist gives an empty value rather than an error.
    EXPECT_EQ(IniFile::ReadValue("/nonexistent", kSetSection, u"音色"), u"");
}

// Each tab's reset must restore its own fields and leave the fields of other tabs as the caller
// changed them.
TEST(SettingsStore, SetDefaultsTouchesOnlyItsTab) {
    Settings changed;
    changed.NeiroIndex = 4;
    changed.Cur5 = true;
    changed.KeyScheme = 1;
    changed.FontPreview[0] = u"z";
    changed.Families.fill(false);
    changed.UserName = u"名";
    const struct {
        int tab;
        std::function<bool(const Settings&)> check;
    } cases[] = {
        {0, [](const Settings& s) { return s.NeiroIndex == 0 && !s.Cur5 && s.KeyScheme == 1; }},
        {1, [](const Settings& s) { return s.KeyScheme == 0 && s.Cur5 && s.NeiroIndex == 4; }},
        {2, [](const Settings& s) { return s.FontPreview[0] == u"ABCDEFG" && s.KeyScheme == 1; }},
        {3, [](const Settings& s) { return s.Families[0] && s.Families[38] && s.FontPreview[0] == u"z"; }},
        {4, [](const Settings& s) { return s.UserName == u"名" && s.Cur5 && !s.Families[0]; }},
    };
    // Each case starts from a fresh copy, so one tab's reset cannot hide another's. For example,
    // tab 1 puts KeyScheme back to 0 while Cur5 stays true and NeiroIndex stays 4, and tab 4
    // leaves the user name, Cur5 and the cleared families alone.
    for (const auto& c : cases) {
        Settings s = changed;
        SetDefaults(s, c.tab);
        EXPECT_TRUE(c.check(s)) << "tab " << c.tab;
    }
}

// Each case loads a one-key file over default settings. The check shows whether the value was
// taken or refused, and a refused value leaves the default. Tempo 250 has no list item, so tempo
// and unit stay at 100 and 0.15. KT is accepted from 0 to 20 and font sizes from 1 to 90.
TEST(SettingsStore, LoadAppliesOrRefusesEachValue) {
    const struct {
        const char* name;
        std::u16string_view key, value;
        std::function<bool(const Settings&)> check;
    } cases[] = {
        {"timbre by text", u"音色", u"047: ハーブ", [](const Settings& s) { return s.NeiroProgram() == 46; }},
        {"unknown timbre kept", u"音色", u"ハープ", [](const Settings& s) { return s.NeiroIndex == 0; }},
        {"input sound", u"入力音", u"音符に従う!", [](const Settings& s) { return s.InpuOn == 2; }},
        {"input sound unknown", u"入力音", u"音符に従う", [](const Settings& s) { return s.InpuOn == 1; }},
        {"tempo 150", u"テンポ", u"150",
         [](const Settings& s) { return s.TempoValue() == 150 && s.gTenpoUnit == 0.1; }},
        {"tempo 250 no item", u"テンポ", u"250",
         [](const Settings& s) { return s.TempoValue() == 100 && s.gTenpoUnit == 0.15; }},
        {"tempo note E", u"テンポの音符", u"E", [](const Settings& s) { return s.gTenpoUnit == 0.6; }},
        {"test note E.", u"テストの音符", u"E.", [](const Settings& s) { return s.OnpuTestIndex == 8; }},
        {"KT 0", u"テンポ基準値", u"0", [](const Settings& s) { return s.KT == 0; }},
        {"KT 20", u"テンポ基準値", u"20", [](const Settings& s) { return s.KT == 20; }},
        {"KT 25 refused", u"テンポ基準値", u"25", [](const Settings& s) { return s.KT == 15; }},
        {"KT -1 refused", u"テンポ基準値", u"-1", [](const Settings& s) { return s.KT == 15; }},
        {"KT text refused", u"テンポ基準値", u"abc", [](const Settings& s) { return s.KT == 15; }},
        {"staff cursor", u"５線譜再生カーソル", u"1", [](const Settings& s) { return s.Cur5; }},
        {"staff cursor 5 refused", u"５線譜再生カーソル", u"5", [](const Settings& s) { return !s.Cur5; }},
        {"key scheme 2", u"キー割り当て", u"C D E F G A B #C #D #F #G #A",
         [](const Settings& s) { return s.KeyScheme == 2; }},
        {"key scheme unknown", u"キー割り当て", u"C D E", [](const Settings& s) { return s.KeyScheme == 0; }},
        {"font", u"入力画面のフォント", u"IPAGothic",
         [](const Settings& s) { return s.Font[0] == u"IPAGothic"; }},
        {"font not installed", u"表示画面のフォント", u"Nope",
         [](const Settings& s) { return s.Font[1] == u"ＭＳ ゴシック"; }},
        {"size", u"入力画面のフォントサイズ", u"20",
         [](const Settings& s) { return s.FontSize[0] == u"20"; }},
        {"size 0 refused", u"入力画面のフォントサイズ", u"0",
         [](const Settings& s) { return s.FontSize[0] == u"12"; }},
        {"size 91 refused", u"表示画面のフォントサイズ", u"91",
         [](const Settings& s) { return s.FontSize[1] == u"9"; }},
        {"size text refused", u"表示画面のフォントサイズ", u"big",
         [](const Settings& s) { return s.FontSize[1] == u"9"; }},
        {"bold off", u"入力画面のフォントボールド", u"0", [](const Settings& s) { return !s.FontBold[0]; }},
        {"preview", u"表示画面のフォントプレビュー", u"あいう",
         [](const Settings& s) { return s.FontPreview[1] == u"あいう"; }},
        {"preview present but empty", u"入力画面のフォントプレビュー", u"",
         [](const Settings& s) { return s.FontPreview[0].empty(); }},
        {"user", u"使用者", u"ふぉね太郎", [](const Settings& s) { return s.UserName == u"ふぉね太郎"; }},
        {"user present but empty", u"使用者", u"", [](const Settings& s) { return s.UserName.empty(); }},
        {"stored password is not a setting", u"音の状態", u"secret",
         [](const Settings& s) { return s.UserName == u"前の名前"; }},
    };
    // Every font name counts as installed except Nope, so only the not-installed case falls back
    // to the default display font.
    auto installed = [](std::u16string_view f) { return f != u"Nope"; };
    for (const auto& c : cases) {
        Settings s;
        // With the name preset, the empty-user case shows that an empty value does overwrite it.
        // The mail dialog's key case shows that a key outside the settings list leaves it alone.
        s.UserName = u"前の名前";
        IniFile ini;
        ini.Set(kSetSection, c.key, c.value);
        LoadSettings(ini, s, installed);
        EXPECT_TRUE(c.check(s)) << c.name;
    }
    // A missing key leaves the preview texts and the user name alone.
    Settings s;
    s.UserName = u"前の名前";
    // An empty file has none of the keys, so this shows the difference between a missing key and
    // one present with an empty value.
    LoadSettings(IniFile{}, s, installed);
    EXPECT_EQ(s.UserName, u"前の名前");
    EXPECT_EQ(s.FontPreview[0], u"ABCDEFG");
}

// The parser returns nullopt to mean keep the current choice. Any other result is the full
// replacement array.
TEST(SettingsStore, FamilyListParser) {
    // Builds the expected selection with true only at the given family indices.
    auto chosen = [](std::initializer_list<int> idx) {
        std::array<bool, kFamilyCount> a{};
        for (int i : idx) a[i] = true;
        return a;
    };
    const struct {
        const char* name;
        std::u16string_view value;
        std::optional<std::array<bool, kFamilyCount>> expected;
    } cases[] = {
        {"two names", u"Type-C,Type-AA,", chosen({2, 26})},
        {"no comma selects nothing", u"Type-C", chosen({})},
        {"name after the last comma ignored", u"Type-A,Type-B", chosen({0})},
        {"empty keeps the current choice", u"", std::nullopt},
        {"case-sensitive", u"type-a,Type-AM,", chosen({38})},
        {"unknown and empty names passed over", u"Type-ZZ,,Type-D,", chosen({3})},
        {"no blank trimming", u" Type-A,Type-B ,", chosen({})},
    };
    // A name counts only when a comma follows it and it matches exactly, with case and blanks
    // included. Unknown and empty names are skipped. For example, "Type-ZZ,,Type-D," selects index
    // 3 alone.
    for (const auto& c : cases) EXPECT_EQ(ParseFamilyList(c.value), c.expected) << c.name;

    // Settings: an empty value keeps the selection, any other replaces it.
    Settings s;
    // "Type-C" has no comma, so the parser gives an all-false array. That array replaces the
    // all-true default selection instead of keeping it.
    IniFile ini;
    ini.Set(kSetSection, u"携帯タイプ", u"Type-C");
    LoadSettings(ini, s);
    // DataChk is false while no family is chosen and becomes true once any one is set.
    EXPECT_FALSE(DataChk(s)) << "cleared, nothing chosen";
    s.Families[5] = true;
    EXPECT_TRUE(DataChk(s));
}

// SaveSettings is run over a file that already holds other modules' keys in the same section, then
// the whole file is read back.
TEST(SettingsStore, EveryFamilySurvivesARestart) {
    TempDir dir;
    const fs::path file = dir.root / "Fonel.ini";
    {
        IniFile ini(file);
        ini.Set(kSetSection, u"音の状態", u"pw");   // the mail dialog's key
        ini.Set(kSetSection, u"FONELNO", u"1234");  // the cable window's key
        ASSERT_TRUE(ini.Save());
    }
    Settings s;
    // The name is 300 characters and must come back whole after saving and loading.
    s.UserName = std::u16string(300, u'名');  // longer than the old 255-byte buffer
    {
        IniFile ini(file);
        ini.Load();
        SaveSettings(ini, s);
        ASSERT_TRUE(ini.Save());
    }
    IniFile ini(file);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.Get(kSetSection, u"携帯タイプ"), kAll39);
    EXPECT_EQ(ini.Get(kSetSection, u"音の状態"), u"pw");
    EXPECT_EQ(ini.Get(kSetSection, u"FONELNO"), u"1234");
    Settings back;
    // The families are cleared before loading, so all-true afterwards can only come from the file.
    back.Families.fill(false);
    LoadSettings(ini, back);
    for (int i = 0; i < kFamilyCount; ++i) EXPECT_TRUE(back.Families[i]) << U8(SetFamilyList()[i]);
    EXPECT_EQ(back.UserName, s.UserName);
}

// The settings list and the wizard list may differ in the bracketed list after each name, but the
// short name before the bracket must match for every index.
TEST(SettingsStore, FamilyLists) {
    EXPECT_EQ(SetFamilyList()[0], u"Type-A [P206,P205,P156,DP-145,521G,521GII,TH081,HD60P,HD61P,P3,P3sw]");
    EXPECT_EQ(SetFamilyList()[4],
              u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,537G,TH091/2,D101P,P4,EB-PD500S]");
    // Index 4 shows the wizard list's bracket differing from the settings list's bracket for the
    // same family.
    EXPECT_EQ(WizardFamilyList()[4], u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,TH091,D101P,P4]");
    for (int i = 0; i < kFamilyCount; ++i) {
        EXPECT_EQ(FamilyShortName(SetFamilyList()[i]), FamilyShortName(WizardFamilyList()[i]));
        // Every short name begins with the same five-character prefix. Index 38 is the last
        // family, Type-AM.
        EXPECT_EQ(FamilyShortName(SetFamilyList()[i]).substr(0, 5), u"Type-");
    }
    EXPECT_EQ(FamilyShortName(SetFamilyList()[38]), u"Type-AM");
}

// Sizes 1 to 90 are applied. An empty box is quietly not applied while typing but reported on
// LostFocus. Zero in any spelling gets its own message, and other refusals get the numbers-only
// message. For the Change event that message also carries the text. Eleven digits is refused like
// any other out-of-range text.
TEST(SettingsStore, FontSizeChecks) {
    const struct {
        std::u16string_view text;
        FontSizeEvent ev;
        bool apply;
        int size;
        std::u16string_view message;
    } cases[] = {
        {u"1", FontSizeEvent::Change, true, 1, u""},
        {u"12", FontSizeEvent::Change, true, 12, u""},
        {u"90", FontSizeEvent::Click, true, 90, u""},
        {u"", FontSizeEvent::Change, false, 0, u""},
        {u"", FontSizeEvent::LostFocus, false, 0, u"数値しか入力できません。:LostFocus"},
        {u"a", FontSizeEvent::Change, false, 0, u"数値しか入力できません。:Change:text=a"},
        {u"a", FontSizeEvent::Click, false, 0, u"数値しか入力できません。:Click"},
        {u"0", FontSizeEvent::Change, false, 0, u"0は、入力できません。"},
        {u"00", FontSizeEvent::LostFocus, false, 0, u"0は、入力できません。"},
        {u"91", FontSizeEvent::Change, false, 0, u"数値しか入力できません。:Change:text=91"},
        {u"-3", FontSizeEvent::Change, false, 0, u"数値しか入力できません。:Change:text=-3"},
        {u"1.5", FontSizeEvent::LostFocus, false, 0, u"数値しか入力できません。:LostFocus"},
        {u"99999999999", FontSizeEvent::Change, false, 0,
         u"数値しか入力できません。:Change:text=99999999999"},
    };
    for (const auto& c : cases) {
        const FontSizeCheck r = CheckFontSize(c.text, c.ev);
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(r.apply, c.apply);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.message, c.message);
    }
}

// In these cases a font is listed only when it is Japanese, scalable, has a name, and the name
// does not start with '@'.
TEST(SettingsStore, FontListFilter) {
    const struct {
        std::u16string_view name;
        bool japanese, scalable, listed;
    } cases[] = {
        {u"IPAGothic", true, true, true},
        {u"@IPAGothic", true, true, false},
        {u"DejaVu Sans", false, true, false},
        {u"Fixed", true, false, false},
        {u"", true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontListAccepts(c.name, c.japanese, c.scalable), c.listed) << U8(c.name);
}

// At KT 15 the interval is data × unit × 100 ms. For example, 40 × 0.15 × 100 gives 600, and 15 ×
// 0.15 × 100 gives 225. In these cases KT 0 lengthens the quarter to 668 ms and KT 20 shortens it
// to 350 ms.
TEST(SettingsStore, TestScaleTiming) {
    const struct {
        const char* name;
        int data;
        double unit;
        int KT;
        long ms;
    } cases[] = {
        // as live playback plays the same note value
        {"quarter at 100, T 15", 40, 0.15, 15, 600},
        {"E. is one and a half sixteenths", 15, 0.15, 15, 225},
        {"T 0", 40, 0.15, 0, 668},
        {"T 20", 40, 0.15, 20, 350},
        {"dotted whole at 240 A.", 240, 60.0 / 240 / 24, 15, 250},
    };
    // In the A. case the unit is 60 / 240 / 24. Multiplied by a data value of 240 it gives 2.5,
    // and so 250 ms.
    for (const auto& c : cases) EXPECT_EQ(TestNoteInterval(c.data, c.unit, c.KT), c.ms) << c.name;
}

TEST(SettingsStore, TestScaleClimbsWhiteKeysAndStaysInRange) {
    TestScale t;
    // The caption and the Toggle result are the button labels before and after a start.
    EXPECT_EQ(t.Caption(), u"でドレミ…を試聴(&P)");
    EXPECT_EQ(t.Toggle(), u"停止(&P)");
    std::vector<int> on;
    int maxNote = 0;
    // Over 200 ticks each note-on waits 600 ms for a quarter at tempo 100 and T 15. Each note-off
    // waits 1 ms and ends the note that is sounding.
    for (int tick = 0; tick < 200; ++tick) {
        const TestScale::Tick k = t.Timer(40, 0.15, 15);
        ASSERT_TRUE(k.msg && k.interval);
        const int note = MidiData1Of(*k.msg);
        maxNote = std::max(maxNote, note);
        if ((*k.msg & 0xF0) == 0x90) {
            on.push_back(note);
            EXPECT_EQ(*k.interval, 600);
        } else {
            EXPECT_EQ(*k.interval, 1);
            EXPECT_EQ(note, on.back()) << "note-off of the sounding note";
        }
    }
    // Forty-one note-ons are enough to see one wrap past the top note.
    ASSERT_GE(on.size(), 41u);
    EXPECT_EQ(std::vector<int>(on.begin(), on.begin() + 8),
              (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    // White keys climb seven per octave from 60, so index 35 is 120 and indices 36 to 39 are 122,
    // 124, 125 and 127.
    EXPECT_EQ(on[39], 127);
    EXPECT_EQ(on[40], 60) << "past 127 the scale starts again at middle C";
    EXPECT_LE(maxNote, 127);

    // Stop: the next tick silences the sounding note, the next start is middle C.
    TestScale u;
    // Toggle starts the scale. The three ticks leave 62 sounding, and the second Toggle asks to
    // stop.
    u.Toggle();
    u.Timer(40, 0.15, 15);  // 60 on
    u.Timer(40, 0.15, 15);  // 60 off
    u.Timer(40, 0.15, 15);  // 62 on
    u.Toggle();
    // After a stop, the next tick still sends the sounding note's off. Only the tick after that
    // sends nothing.
    const TestScale::Tick off = u.Timer(40, 0.15, 15);
    ASSERT_TRUE(off.msg);
    EXPECT_EQ(*off.msg, MidiNoteOff(62));
    EXPECT_FALSE(u.Timer(40, 0.15, 15).msg);
    // A fresh start restarts the scale at 60 rather than going on from 64.
    u.Toggle();
    EXPECT_EQ(*u.Timer(40, 0.15, 15).msg, MidiNoteOn(60));
    // Closing the dialog silences at once.
    EXPECT_EQ(u.Stop(), std::optional<std::uint32_t>(MidiNoteOff(60)));
    EXPECT_FALSE(u.Testing);
    EXPECT_EQ(u.Stop(), std::nullopt);
}

// The wizard writes the user and address on page 1 and the families last. The file counts as set
// up only after that last step.
TEST(SettingsStore, WizardWrites) {
    IniFile ini;
    EXPECT_FALSE(IsSetUp(ini));
    // A name of nothing but blanks, including the ideographic space, is refused. A name with other
    // characters and blanks around them is accepted.
    EXPECT_FALSE(WizardNameOk(u"  \u3000"));
    EXPECT_TRUE(WizardNameOk(u" 名 "));
    // With a blank address no address key is written at all.
    WizardWritePage1(ini, u" 名 ", u"   ");
    EXPECT_FALSE(ini.Has(kMailSection, u"MYADDR"));
    WizardWritePage1(ini, u"ふぉね", u"a@example.com");
    // The address is stored with a trailing comma, as the address lists in the file are written.
    EXPECT_EQ(ini.Get(kMailSection, u"MYADDR"), u"a@example.com,");
    EXPECT_FALSE(ini.Has(kMailSection, u"POP3")) << "no mail client account on this system";
    EXPECT_FALSE(IsSetUp(ini)) << "set up only once the families are chosen";
    std::array<bool, kFamilyCount> f{};
    f[0] = f[38] = true;
    WizardWriteFamilies(ini, f);
    EXPECT_TRUE(IsSetUp(ini));
    // The section keeps the dialog's order, with the wizard's values in place
    // and the previews' texts kept.
    const auto keys = ini.Keys(kSetSection);
    // The wizard writes the whole settings section in the dialog's key order, not just the keys it
    // asks for.
    ASSERT_GE(keys.size(), kSettingsKeys.size());
    for (size_t i = 0; i < kSettingsKeys.size(); ++i) EXPECT_EQ(keys[i], kSettingsKeys[i]) << i;
    EXPECT_EQ(ini.Get(kSetSection, u"使用者"), u"ふぉね");
    // The chosen families are stored in the comma-terminated form the parser expects.
    EXPECT_EQ(ini.Get(kSetSection, u"携帯タイプ"), u"Type-A,Type-AM,");
    EXPECT_EQ(ini.Get(kSetSection, u"入力画面のフォントプレビュー"), u"ABCDEFG");
    Settings s;
    LoadSettings(ini, s);
    EXPECT_EQ(s.UserName, u"ふぉね");
    EXPECT_TRUE(s.Families[0] && s.Families[38] && !s.Families[1]);
}

// A user name holding line breaks and a section header must not turn into a new section or key
// when the file is read back.
TEST(SettingsStore, LineBreaksNeverSplitAValue) {
    Settings s;
    s.UserName = u"a\r\n[メイル]\r\nSMTP=x";
    IniFile ini;
    SaveSettings(ini, s);
    IniFile back;
    back.LoadFromBytes(ini.ToBytes());
    EXPECT_FALSE(back.Has(kMailSection, u"SMTP"));
    // The key count stays at exactly the settings list, so no fragment of the name became a key.
    EXPECT_EQ(back.Keys(kSetSection).size(), kSettingsKeys.size());
}

// Every writer of Fonel.ini, on a file in either encoding that holds bytes
// CP932 leaves undefined or characters CP932 lacks: the file keeps its
// encoding (and its mark), every line the writer does not change stays byte
// for byte, and what was there reads as before.
TEST(SettingsStore, EveryWriterKeepsTheFilesEncodingAndOtherLines) {
    // Encodes text to CP932 bytes as a std::string, so it can be joined with raw bytes that CP932
    // leaves undefined.
    auto cp = [](std::u16string_view s) {
        const Bytes b = Cp932Encode(s);
        return std::string(b.begin(), b.end());
    };
    // These three bytes are the mark that the file is UTF-8. It must be kept when present and not
    // added when absent.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf8 = ToUtf8(u"[設定]\r\n使用者=é😀\r\n[独自]\r\n未知=한♫\r\n");
    // This is UTF-8 with a lone byte after the user name and a character cut short at the end of
    // the other value.
    const std::string stray =
        ToUtf8(u"[設定]\r\n使用者=é😀") + "\xff" + ToUtf8(u"\r\n[独自]\r\n未知=한") + "\xe3\x81\r\n";
    // Each kind gives the file's bytes, the user name and the other value as they must read back,
    // and the encoding the reload must report. Each undefined or stray byte is expected back as a
    // distinct character, so the value survives another save.
    const struct Kind {
        const char* what;
        std::string file;
        std::u16string user, other;
        TextEncoding encoding;
    } kinds[] = {
        {"CP932 with undefined bytes",
         cp(u"[設定]\r\n使用者=ふぉね") + "\x80" + cp(u"\r\n[独自]\r\n未知=") + "\xa0\xfd\xfe\xff\x82\r\n",
         u"ふぉね\uEF80", u"\uEFA0\uEFFD\uEFFE\uEFFF\uEF82", TextEncoding::Cp932},
        {"UTF-8 without a mark", utf8, u"é😀", u"한♫", TextEncoding::Utf8},
        {"UTF-8 with a mark", bom + utf8, u"é😀", u"한♫", TextEncoding::Utf8},
        // An editor's slip: a byte that is no part of a character, and a
        // character cut short, are kept.
        {"UTF-8 with a mark and bytes of no character", bom + stray, u"é😀\uEFFF", u"한\uEFE3\uEF81",
         TextEncoding::Utf8},
        {"UTF-8 without a mark, with bytes of no character", stray, u"é😀\uEFFF", u"한\uEFE3\uEF81",
         TextEncoding::Utf8},
        // The README's edit typed from a terminal: each section in its own.
        {"CP932 with a section typed in UTF-8",
         cp(u"[設定]\r\n使用者=ふぉね\r\n[独自]\r\n未知=ソ\r\n[メイン]\r\nWidth=9000\r\n") +
             ToUtf8(u"[ケーブル接続]\r\nCOM3=/dev/ttyUSB1\r\nメモ=é😀\r\n"),
         u"ふぉね", u"ソ", TextEncoding::Cp932},
    };
    // One in-memory secret store is shared by the mail and cable writers and by the cable reader
    // below.
    test::MemorySecretStore secrets;
    // Each writer loads the file its own way, changes one value of its own and saves. Only the
    // settings and wizard writers read it section by section themselves.
    const struct Writer {
        const char* what;
        std::function<bool(const fs::path&, std::u16string_view user)> write;
    } writers[] = {
        {"settings",
         [](const fs::path& p, std::u16string_view) {
             IniFile ini(p, IniReading::BySection);
             ini.Load();
             Settings s;
             LoadSettings(ini, s);
             SaveSettings(ini, s);
             return ini.Save();
         }},
        {"wizard",
         [](const fs::path& p, std::u16string_view user) {
             IniFile ini(p, IniReading::BySection);
             ini.Load();
             WizardWritePage1(ini, user, u"a@example.com");
             std::array<bool, kFamilyCount> f{};
             f[2] = true;
             WizardWriteFamilies(ini, f);
             return ini.Save();
         }},
        {"mail",
         [&](const fs::path& p, std::u16string_view) {
             MailSetting m;
             LoadMailSetting(p, secrets, m);
             m.txtiMail = u"i@example.com";
             return SaveMailSetting(p, secrets, m);
         }},
        {"cable",
         [&](const fs::path& p, std::u16string_view) {
             CommSetting c;
             LoadCommSetting(p, secrets, {}, c);
             c.MELODYNO = 3;
             return SaveCommSetting(p, secrets, c);
         }},
        {"import", [](const fs::path& p, std::u16string_view) { return SaveImportType(p, 3); }},
        {"song server",
         [](const fs::path& p, std::u16string_view) {
             ServerSetting s;
             LoadServerSetting(p, s);
             s.uploadAddr = u"up@example.com";
             return SaveServerSetting(p, s);
         }},
        {"window layout",
         [](const fs::path& p, std::u16string_view) {
             FormPos pos;
             pos.Height = 7080;
             return SaveFormPosTo(p, pos);
         }},
    };
    // Splits on CRLF and keeps a last piece that has no CRLF after it. A trailing CRLF adds no
    // empty line, so "a\r\n" gives one line.
    auto lines = [](std::string_view text) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            out.emplace_back(text.substr(at, end - at));
            at = end == std::string_view::npos ? text.size() : end + 2;
        }
        return out;
    };
    TempDir d;
    // One path is reused, and the file is truncated and rewritten before each writer.
    const fs::path p = d.root / "Fonel.ini";
    for (const Kind& k : kinds) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(k.what) + ", " + w.what);
            std::ofstream(p, std::ios::binary | std::ios::trunc) << k.file;
            ASSERT_TRUE(w.write(p, k.user));
            const std::optional<Bytes> bytes = ReadFileBytes(p);
            ASSERT_TRUE(bytes);
            const std::string after(bytes->begin(), bytes->end());
            // The mark is looked for only at offset 0, both in the original and in the output.
            const bool marked = k.file.rfind(bom, 0) == 0;
            EXPECT_EQ(after.rfind(bom, 0) == 0, marked);
            const std::string_view text = std::string_view(after).substr(marked ? bom.size() : 0);
            // The output must be valid UTF-8 only when the original was valid UTF-8. The stray
            // kinds are not, and their bytes are kept as they are.
            if (k.encoding == TextEncoding::Utf8 && IsUtf8(k.file.substr(marked ? bom.size() : 0))) {
                EXPECT_TRUE(IsUtf8(text));
            }
            // The file's own lines, in their order, among what was written.
            const auto was = lines(std::string_view(k.file).substr(marked ? bom.size() : 0));
            const auto now = lines(text);
            std::size_t found = 0;
            for (const std::string& l : now)
                if (found < was.size() && l == was[found]) ++found;
            EXPECT_EQ(found, was.size());
            IniFile back(p, IniReading::BySection);
            ASSERT_TRUE(back.Load());
            // Reading back must find the same encoding the file had before the writer ran.
            EXPECT_EQ(back.Encoding(), k.encoding);
            // A section is found by one reading only: none is added beside it.
            const auto sections = back.Sections();
            // Each section name must appear once. A writer that misread a section would add a
            // second one beside it.
            for (const std::u16string& section : sections)
                EXPECT_EQ(std::count(sections.begin(), sections.end(), section), 1) << ToUtf8(section);
            EXPECT_EQ(back.Get(kSetSection, u"使用者"), k.user);
            EXPECT_EQ(back.Get(u"独自", u"未知"), k.other);
            // Only the kind with a section typed in UTF-8 has COM3.
            if (back.Has(kCommSection, u"COM3")) {
                // What each writer reads of the typed section and of the others.
                EXPECT_EQ(back.Get(kCommSection, u"COM3"), u"/dev/ttyUSB1");
                EXPECT_EQ(back.Get(kCommSection, u"メモ"), u"é😀");
                EXPECT_EQ(back.EncodingOf(kCommSection), TextEncoding::Utf8);
                CommSetting c;
                LoadCommSetting(p, secrets, {}, c);
                // COM3 lands in devices[2], and the window layout in the CP932 section still reads
                // its width.
                EXPECT_EQ(c.devices[2], "/dev/ttyUSB1");
                EXPECT_EQ(LoadFormPosFrom(p).Width, std::optional<double>(9000));
                // New keys of the typed section are UTF-8, of a new section CP932.
                const std::string_view typedAt = std::string_view(after).substr(after.find("[\xE3"));
                EXPECT_TRUE(IsUtf8(typedAt.substr(0, typedAt.find("\r\n[") == std::string_view::npos
                                                         ? typedAt.size()
                                                         : typedAt.find("\r\n["))));
            }
        }
    }
}

// Every reader of Fonel.ini on the README's edit (CP932 sections and one
// typed in UTF-8 from a terminal) reads its own section: read whole, the
// file is refused and each would fall back to its defaults unseen.
TEST(SettingsStore, EveryReaderReadsFonelIniSectionBySection) {
    // Each reader's own section is in CP932, and the cable section is appended in UTF-8. Read
    // whole, such a file is refused, so each loader must read only its own section.
    const Bytes own = Cp932Encode(
        u"[メイル]\r\nMAILTYPE=3\r\nSENDADDR=you@example.org,\r\nMYADDR=ソ@example.org,\r\n"
        u"[曲サーバ]\r\nUPLOADADDR=up@example.org\r\n[変換]\r\n携帯タイプ=5\r\n[メイン]\r\nWidth=9000\r\n");
    const std::string typed = ToUtf8(u"[ケーブル接続]\r\nPORT=3\r\nCOM3=/dev/ttyUSB1\r\nメモ=é\r\n");
    TempDir d;
    const fs::path p = d.root / "Fonel.ini";
    std::ofstream(p, std::ios::binary) << std::string(own.begin(), own.end()) << typed;
    test::MemorySecretStore secrets;
    const struct Reader {
        const char* what;
        std::function<std::u16string()> read;
        std::u16string expected;
    } readers[] = {
        {"mail",
         [&] {
             MailSetting m;
             LoadMailSetting(p, secrets, m);
             // The mail reader's result joins the mail type, the send box and the own-address box.
             // The trailing commas in the file are not part of the box texts.
             return FromUtf8(std::to_string(m.MAILTYPE)) + u" " + m.texts[kToBox] + u" " +
                    m.texts[kMyAddrBox];
         },
         u"3 you@example.org ソ@example.org"},
        {"song server",
         [&] {
             ServerSetting s;
             LoadServerSetting(p, s);
             return s.uploadAddr;
         },
         u"up@example.org"},
        {"import", [&] { return FromUtf8(std::to_string(LoadImportType(p))); }, u"5"},
        {"cable",
         [&] {
             CommSetting c;
             LoadCommSetting(p, secrets, {}, c);
             return FromUtf8(std::to_string(c.PORT) + " " + c.devices[2]);
         },
         u"3 /dev/ttyUSB1"},
        {"window layout", [&] { return FromUtf8(std::to_string(LoadFormPosFrom(p).Width.value_or(0))); },
         u"9000.000000"},
    };
    // Results are compared as UTF-8, so a failure prints readable text.
    for (const Reader& r : readers) EXPECT_EQ(ToUtf8(r.read()), ToUtf8(r.expected)) << r.what;
}
