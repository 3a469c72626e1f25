#pragma once
// The cable window's choices and where they are kept: port, ringtone slot and
// handset family in section "ケーブル接続" of Fonel.ini, the device path each
// port entry stands for, and the handset PIN in the keyring.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/HexFrame.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"

namespace fonel {

inline constexpr std::u16string_view kCommSection = u"ケーブル接続";
inline constexpr std::u16string_view kPinSecret = u"FONELNO";
inline constexpr int kCommPorts = 9;
inline constexpr int kCommSlots = 20;

// "COM1" ... "COM9"; the port number is the list index + 1.
std::vector<std::u16string> CommPortEntries();
// "着信音１" ... "着信音９", "着信音10" ... "着信音19", "着信音00".
std::vector<std::u16string> CommSlotEntries();
// The seven cable families with their models, in list order.
std::vector<std::u16string> CommFamilyEntries();

// The family of a list entry or type text: its first seven characters, blanks trimmed.
std::u16string FamilyOf(std::u16string_view entry);
// The first entry whose family equals the family of TypeText, else current.
int SelComboByType(const std::vector<std::u16string>& entries, int current, std::u16string_view TypeText);

// What the system offers as serial ports (device paths), ordered as the
// defaults of COM1 ... COM9: serial ports first, then USB-serial ones, each
// by number; anything else is left out.
std::vector<std::string> DefaultCommDevices(std::vector<std::string> systemDevices);

struct CommSetting {
    int PORT = 0;      // list index of the port
    int MELODYNO = 0;  // list index of the slot
    int cmb = -1;      // list index of the family, -1 for none
    std::u16string txtPass;
    std::array<std::string, kCommPorts> devices;  // device path of COM1 ... COM9
};

// Reads the saved choices over the load-time values of s (every step on its
// own: a missing or unusable value keeps what s holds). The PIN comes from
// the keyring; an old FONELNO of section "設定" is read once, moved there and
// removed from the file.
void LoadCommSetting(const std::filesystem::path& iniPath, SecretStore& secrets,
                     const std::vector<std::string>& systemDevices, CommSetting& s);
// Writes PORT, MELODYNO and TYPE; the PIN goes to the keyring (an empty PIN
// removes it). Device keys the user wrote stay as they are. False when
// Fonel.ini could not be written; why, when given, says why.
bool SaveCommSetting(const std::filesystem::path& iniPath, SecretStore& secrets, const CommSetting& s,
                     std::u16string* why = nullptr);

// The old stored form of the PIN: character i shifted by digit i of the table.
std::u16string ScramblePin(std::u16string_view pin);
std::u16string UnscramblePin(std::u16string_view stored);

// The handset PIN as the transfer sends it.
inline constexpr std::u16string_view kDefaultPin = u"7295";
enum class PinKind { Default, Digits, Invalid };
struct PinCode {
    PinKind kind = PinKind::Default;
    std::array<int, 4> digits{7, 2, 9, 5};
};
// Empty or all zeros: the default PIN; four or more digits: the first four;
// anything else has no coding and is refused before a frame goes out.
PinCode CodePin(std::u16string_view txtPass);
inline constexpr std::u16string_view kPinInvalidMessage =
    u"携帯電話暗証番号は４桁の数字で入力して下さい。（空欄の場合は初期値の7295を送ります）";
// 64 03 p1 p2 p3 p4 64 04, pi = 90 + the key code of digit i (0 is key 10).
Bytes HandsetPinFrame(const PinCode& pin);
// The handset PIN step: the user types the PIN on the handset, twice.
inline constexpr std::u16string_view kPinEnterMessage =
    u"携帯電話に暗証番号を入力してから、ＯＫボタンをクリックして下さい。\r\n"
    u"暗証番号を設定されていない場合は「7295」を入力して下さい。";
inline constexpr std::u16string_view kPinAgainMessage =
    u"もう一度、携帯電話に先程と同じ暗証番号を入力してから、ＯＫボタンをクリックして下さい。";
inline constexpr std::u16string_view kPinNotEnteredMessage =
    u"携帯電話に暗証番号が、きちんと入力されていない可能性があります。";

}  // namespace fonel
