/*
 * Tests how comm settings load from and save to an INI file plus a secret store. They cover port,
 * melody slot and handset type mapping to window list indexes, the PIN going to the keyring when
 * one is available, an older scrambled PIN in the file moving there, per-port device paths, and
 * PIN text coding into a handset frame. Each test gets its own fresh temporary directory, and Load
 * runs LoadCommSetting against the fixture's in-memory store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "CableTestSupport.h"
#include "cable/CommSettings.h"
#include "codecs/HexFrame.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

namespace fs = std::filesystem;
using test::MemorySecretStore;

class CommSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random suffix keeps concurrent runs from sharing one directory and INI file.
        dir = fs::temp_directory_path() / ("fonel-comm-" + std::to_string(rd()));
        fs::create_directories(dir);
        ini = dir / "Fonel.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
        IniFile::WriteValue(ini, section, key, value);
    }
    // The system list stands in for the devices found on the machine, so the default-device path
    // can be tested without real ports.
    CommSetting Load(std::vector<std::string> system = {}) {
        CommSetting s;
        LoadCommSetting(ini, store, system, s);
        return s;
    }
    fs::path dir, ini;
    MemorySecretStore store;
};

// Cases show the fallbacks: non-integer or out-of-range values such as "12", "x", "3.5", "1e1" and
// "-1" all load as 0. A bracketed model list after the family is ignored ("Type-AC [D208]" gives
// 5). "Type-AAA" still selects Type-AA (3). An unknown family or an absent TYPE key gives -1.
TEST_F(CommSettingsTest, ListIndexesFromTheFile) {
    struct Case {
        const char16_t* port;
        const char16_t* slot;
        const char16_t* type;
        int PORT, MELODYNO, cmb;
    } cases[] = {
        {u"3", u"19", u"Type-AB", 3, 19, 4}, {u"12", u"20", u"Type-A", 0, 0, -1},
        {u"x", u"-1", u"", 0, 0, -1},        {u"8", u"0", u"Type-AC [D208]", 8, 0, 5},
        {u"", u"", u"Type-E", 0, 0, 0},      {u"3.5", u"1e1", u"Type-AAA", 0, 0, 3},
    };
    for (const auto& c : cases) {
        // Removing the file keeps keys written by the previous case from leaking into this one.
        fs::remove(ini);
        if (*c.port) Write(kCommSection, u"PORT", c.port);
        if (*c.slot) Write(kCommSection, u"MELODYNO", c.slot);
        if (*c.type) Write(kCommSection, u"TYPE", c.type);
        CommSetting s = Load();
        const std::string name = ToUtf8(c.port) + "/" + ToUtf8(c.slot) + "/" + ToUtf8(c.type);
        EXPECT_EQ(s.PORT, c.PORT) << name;
        EXPECT_EQ(s.MELODYNO, c.MELODYNO) << name;
        EXPECT_EQ(s.cmb, c.cmb) << name;
    }
}

TEST_F(CommSettingsTest, ListsOfTheWindow) {
    auto ports = CommPortEntries();
    ASSERT_EQ(ports.size(), 9u);
    EXPECT_EQ(ports[3], u"COM4");
    auto slots = CommSlotEntries();
    ASSERT_EQ(slots.size(), 20u);
    EXPECT_EQ(slots[0], u"着信音１");
    EXPECT_EQ(slots[8], u"着信音９");
    EXPECT_EQ(slots[9], u"着信音10");
    EXPECT_EQ(slots[19], u"着信音00");
    auto fams = CommFamilyEntries();
    ASSERT_EQ(fams.size(), 7u);
    std::vector<std::u16string> families;
    for (auto& f : fams) families.push_back(FamilyOf(f));
    EXPECT_EQ(families, (std::vector<std::u16string>{u"Type-E", u"Type-O", u"Type-S", u"Type-AA", u"Type-AB",
                                                     u"Type-AC", u"Type-AD"}));
    // With no family matching, the current selection (2) is returned unchanged.
    EXPECT_EQ(SelComboByType(fams, 2, u"Type-A"), 2) << "no entry: the selection stays";
    EXPECT_EQ(SelComboByType(fams, 2, u"Type-AD [F208,F502i]"), 6);
}

TEST_F(CommSettingsTest, SurviveARestart) {
    CommSetting s = Load();
    s.PORT = 4;
    s.MELODYNO = 19;
    s.cmb = 5;
    s.txtPass = u"1234";
    ASSERT_TRUE(SaveCommSetting(ini, store, s));
    EXPECT_EQ(IniFile::ReadValue(ini, kCommSection, u"PORT"), u"4");
    EXPECT_EQ(IniFile::ReadValue(ini, kCommSection, u"MELODYNO"), u"19");
    // The combo index is saved as the family name, not as the number 5.
    EXPECT_EQ(IniFile::ReadValue(ini, kCommSection, u"TYPE"), u"Type-AC");
    // This passes if the file fails to load or FONELNO is empty, so the PIN must not reach the
    // INI.
    EXPECT_FALSE(IniFile(ini).Load() && IniFile::ReadValue(ini, u"設定", u"FONELNO") != u"");
    EXPECT_EQ(store.secrets[std::u16string(kPinSecret)], u"1234");

    CommSetting t = Load();
    EXPECT_EQ(t.PORT, 4);
    EXPECT_EQ(t.MELODYNO, 19);
    EXPECT_EQ(t.cmb, 5);
    EXPECT_EQ(t.txtPass, u"1234");

    // An emptied box removes the stored PIN.
    t.txtPass.clear();
    SaveCommSetting(ini, store, t);
    EXPECT_TRUE(store.secrets.empty());
}

TEST_F(CommSettingsTest, WithoutAKeyringThePinIsNotStored) {
    store.available = false;
    CommSetting s = Load();
    s.txtPass = u"1234";
    SaveCommSetting(ini, store, s);
    IniFile f(ini);
    f.Load();
    // Every key of every section is scanned, so the PIN digits must appear nowhere in the file.
    for (auto& section : f.Sections())
        for (auto& key : f.Keys(section))
            EXPECT_EQ(f.Get(section, key).find(u"1234"), std::u16string::npos) << ToUtf8(key);
    EXPECT_EQ(Load().txtPass, u"") << "the box starts empty";
}

TEST_F(CommSettingsTest, OldStoredPinMovesToTheKeyringOnce) {
    EXPECT_EQ(ScramblePin(u"1234"), u"1354") << "digits 0 1 2 0 of the table";
    EXPECT_EQ(UnscramblePin(ScramblePin(u"7295")), u"7295");
    // With a keyring, loading moves the scrambled PIN out of the file. Without one it stays in the
    // file even after a save, so the PIN is not lost.
    for (bool keyring : {true, false}) {
        fs::remove(ini);
        store.secrets.clear();
        store.available = keyring;
        Write(u"設定", u"FONELNO", ScramblePin(u"1234"));
        Write(u"設定", u"音色", u"0");
        CommSetting s = Load();
        EXPECT_EQ(s.txtPass, u"1234") << keyring;
        // It leaves the file only once the keyring holds it, also after a save.
        EXPECT_EQ(IniFile::ReadValue(ini, u"設定", u"FONELNO").empty(), keyring) << keyring;
        SaveCommSetting(ini, store, s);
        EXPECT_EQ(IniFile::ReadValue(ini, u"設定", u"FONELNO").empty(), keyring) << keyring;
        EXPECT_EQ(IniFile::ReadValue(ini, u"設定", u"音色"), u"0") << "other keys stay";
        EXPECT_EQ(Load().txtPass, u"1234") << keyring;
    }
}

TEST_F(CommSettingsTest, DevicesOfThePortEntries) {
    // Only numbered ttyS, ttyUSB and ttyACM devices are kept, duplicates once. ttyS comes first in
    // numeric order (2 before 10), so pts and "ttySx" are dropped.
    EXPECT_EQ(DefaultCommDevices({"/dev/ttyUSB0", "/dev/ttyS10", "/dev/pts/3", "/dev/ttyS2", "/dev/ttyACM0",
                                  "/dev/ttyS2", "/dev/ttySx"}),
              (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyACM0"}));
    Write(kCommSection, u"COM2", u"/dev/pts/7");
    // COM2 comes from the file, while COM1 gets the first default device.
    CommSetting s = Load({"/dev/ttyUSB0", "/dev/ttyS0"});
    EXPECT_EQ(s.devices[0], "/dev/ttyS0");
    EXPECT_EQ(s.devices[1], "/dev/pts/7") << "an entry in the file wins";
    EXPECT_EQ(s.devices[2], "");
    SaveCommSetting(ini, store, s);
    EXPECT_EQ(IniFile::ReadValue(ini, kCommSection, u"COM2"), u"/dev/pts/7");
    // Only entries read from the file are saved back; system defaults stay unwritten.
    EXPECT_EQ(IniFile::ReadValue(ini, kCommSection, u"COM1"), u"") << "defaults are not written";
}

// Empty, "0" and "0000" all give the default frame. Four or more digits use only the first four
// ("123456" sends 1 2 3 4), and digit 0 codes as 9A. Fewer than four digits, letters, a leading
// blank or full-width digits are invalid.
TEST(CommPinTest, Coding) {
    struct Case {
        const char16_t* text;
        PinKind kind;
        const char* frame;
    } cases[] = {
        {u"", PinKind::Default, "64 03 97 92 99 95 64 04"},
        {u"0000", PinKind::Default, "64 03 97 92 99 95 64 04"},
        {u"0", PinKind::Default, "64 03 97 92 99 95 64 04"},
        {u"1230", PinKind::Digits, "64 03 91 92 93 9A 64 04"},
        {u"9999", PinKind::Digits, "64 03 99 99 99 99 64 04"},
        {u"123456", PinKind::Digits, "64 03 91 92 93 94 64 04"},
        {u"12a4", PinKind::Invalid, ""},
        {u"abcd", PinKind::Invalid, ""},
        {u"123", PinKind::Invalid, ""},
        {u" 1234", PinKind::Invalid, ""},
        {u"１２３４", PinKind::Invalid, ""},
    };
    for (const auto& c : cases) {
        PinCode p = CodePin(c.text);
        EXPECT_EQ(p.kind, c.kind) << ToUtf8(c.text);
        // An invalid PIN has no frame to compare.
        if (c.kind != PinKind::Invalid) {
            EXPECT_EQ(ToUtf8(byte2Str(HandsetPinFrame(p))), c.frame) << ToUtf8(c.text);
        }
    }
}

}  // namespace
}  // namespace fonel
