#pragma once
// Section "設定" of Fonel.ini: its keys, defaults, loading and saving over the
// live settings, the check before an OK close, the test scale of the settings
// dialog and what the first-run wizard writes. The dialog only shows these.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "shell/Settings.h"

namespace fonel {

inline constexpr std::u16string_view kSetSection = u"設定";
inline constexpr std::u16string_view kMailSection = u"メイル";

// The keys SaveSettings writes, in this order.
inline constexpr std::array<std::u16string_view, 18> kSettingsKeys = {
    u"音色",
    u"入力音",
    u"テンポ",
    u"テンポの音符",
    u"テストの音符",
    u"テンポ基準値",
    u"５線譜再生カーソル",
    u"キー割り当て",
    u"入力画面のフォント",
    u"入力画面のフォントサイズ",
    u"入力画面のフォントボールド",
    u"入力画面のフォントプレビュー",
    u"表示画面のフォント",
    u"表示画面のフォントサイズ",
    u"表示画面のフォントボールド",
    u"表示画面のフォントプレビュー",
    u"携帯タイプ",
    u"使用者",
};

// Written by the wizard when it finishes; the program counts as set up once
// it is there (see the README).
inline constexpr std::u16string_view kSetupDoneKey = u"初期設定";
inline constexpr std::u16string_view kSetupDoneValue = u"済";

// Items of the input-sound list.
inline constexpr std::array<std::u16string_view, 3> kInpuOnItems = {u"入力音なし", u"自動", u"音符に従う!"};

inline constexpr int kMaxFontSize = 90;  // size lists hold "1" .. "90"
inline constexpr int kMaxKT = 20;        // テンポ基準値 0 .. 20

// Messages of the dialog and the wizard.
inline constexpr std::u16string_view kMsgNoFamily = u"携帯電話タイプは必ず１つは指定して下さい。m(_ _;)m";
inline constexpr std::u16string_view kMsgNoName = u"名前は、必ず入力して下さい。m(_ _)m";
inline constexpr std::u16string_view kMsgNotNumber = u"数値しか入力できません。";
inline constexpr std::u16string_view kMsgZeroSize = u"0は、入力できません。";
inline constexpr std::u16string_view kMsgNoMidiPort =
    u"MIDI 音源が見つからないっす！ 残念ながら音、鳴らないようです。（；＿；";
inline constexpr std::u16string_view kMsgNoMailClient =
    u"どうも OutLooK Express が、ちゃんとインストールされてないみたい！？";

// Family lists. The settings dialog and the wizard each show two entries with
// more models than the main window's view list.
const std::array<std::u16string, kFamilyCount>& SetFamilyList();
const std::array<std::u16string, kFamilyCount>& WizardFamilyList();
// Text before the first blank ("Type-A").
std::u16string FamilyShortName(std::u16string_view entry);

// 携帯タイプ: every chosen short name followed by ",", in family order.
std::u16string FamilyListText(const std::array<bool, kFamilyCount>& chosen);
// The families a 携帯タイプ value chooses. An empty value chooses nothing new
// (nullopt: keep the current choice); a name after the last comma, or one
// that is no family, is passed over.
std::optional<std::array<bool, kFamilyCount>> ParseFamilyList(std::u16string_view value);

// Defaults of one tab of the dialog (0..4; 4 and others: nothing). Tab 0 also
// clears the staff-cursor option of tab 1.
void SetDefaults(Settings& s, int tab);

// Applies section "設定" to s, key by key. A value that is no item of its
// list, not a number, or out of range leaves that setting alone, as does a
// missing key; the preview texts and the user name take a present value even
// when it is empty. fontExists tells whether a font name may be chosen (null:
// any non-empty name).
void LoadSettings(const IniFile& ini, Settings& s,
                  const std::function<bool(std::u16string_view)>& fontExists = nullptr);
// Writes the 18 keys in order; other keys of the file stay as they are.
void SaveSettings(IniFile& ini, const Settings& s);
// The value SaveSettings writes for key i of kSettingsKeys.
std::u16string SettingsValue(const Settings& s, int key);

// At least one family chosen.
bool DataChk(const Settings& s);

// Whole decimal number with optional sign and blanks; nullopt otherwise.
std::optional<long> ParseWhole(std::u16string_view t);

// The font size boxes. A size is applied only when it is a whole number from
// 1 to kMaxFontSize; otherwise the dialog shows message (when not empty).
enum class FontSizeEvent { Click, Change, LostFocus };
struct FontSizeCheck {
    bool apply = false;
    int size = 0;
    std::u16string message;
};
FontSizeCheck CheckFontSize(std::u16string_view t, FontSizeEvent ev);

// Fonts offered for the two boxes: Japanese scalable fonts, never a vertical
// ("@") form, never an empty name.
bool FontListAccepts(std::u16string_view name, bool japanese, bool scalable);

// The test scale of the sound tab: white keys up from middle C, one note per
// two timer ticks, never above note 127 (it starts again at middle C).
class TestScale {
public:
    bool Testing = false;
    bool NoteOn = false;
    int Step = 0;  // semitones above middle C

    // cmdTest_Click; returns the button's new caption.
    std::u16string Toggle();
    std::u16string Caption() const;
    struct Tick {
        std::optional<std::uint32_t> msg;  // short message to send
        std::optional<long> interval;      // new timer interval, ms
    };
    // Timer1_Timer. onpuTestData: item data of the test note value; KT: テンポ基準値.
    Tick Timer(int onpuTestData, double tenpoUnit, int KT);
    // The dialog closes: a sounding note is silenced and the scale stops.
    std::optional<std::uint32_t> Stop();
    // The wait until the next tick, after a tick at nowMs set interval:
    // while the scale plays, each tick is due interval after the one before
    // was due, so a tick that ran late makes no later note late.
    long NextWait(long interval, std::int64_t nowMs);
    // The tempo changed at nowMs and the timer starts again with interval
    // (CalcTenpo's): the next tick is due interval after the change, and the
    // ticks after it are timed from there, not from the schedule before.
    long Restart(long interval, std::int64_t nowMs);

private:
    DeadlineChain deadlines_;
    bool timed_ = false;  // deadlines_ runs from the first note of this play
};

// Test-scale note length in ms: data / 10 sixteenths at the tempo unit, as
// live playback plays them (PlayIntervalMs).
long TestNoteInterval(int onpuTestData, double tenpoUnit, int KT);

// First-run wizard.
bool IsSetUp(const IniFile& ini);
// Page 1: 使用者, and MYADDR when the trimmed address is not empty. A file
// without any key of section "設定" first gets the defaults, so that the
// section keeps its order.
void WizardWritePage1(IniFile& ini, std::u16string_view name, std::u16string_view addr);
// Page 2: 携帯タイプ and the set-up marker.
void WizardWriteFamilies(IniFile& ini, const std::array<bool, kFamilyCount>& chosen);
bool WizardNameOk(std::u16string_view name);

}  // namespace fonel
