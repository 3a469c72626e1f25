/*
 * Turns the cable window's choices into entries of Fonel.ini and the keyring and back. It also
 * builds the port, slot and family lists, and codes the handset PIN into the frame the transfer
 * sends. Loading overwrites a field of the CommSetting only when the file or keyring has a usable
 * value. Saving writes the list indexes and family text, and moves the PIN to the keyring,
 * dropping the old scrambled key from the file.
 */
#include "cable/CommSettings.h"

#include <algorithm>
#include <tuple>

#include "platform/Ustr.h"

namespace fonel {

namespace {
constexpr std::u16string_view kSetSection = u"設定";
constexpr std::u16string_view kPinTable =
    u"0120210010200110212010100201210201201001112001020200121200102100201012010101022100100210120120101001220"
    u"21100102010020121";

// Positions past the table's end shift by 0, so characters beyond its length are stored unchanged.
int TableDigit(std::size_t i) { return i < kPinTable.size() ? kPinTable[i] - u'0' : 0; }

// A list index written as decimal text, when it is one of count entries.
std::optional<int> IndexValue(std::u16string_view v, int count) {
    // At most four digits keeps n at or below 9999, so it cannot overflow; "12" with count 9 is
    // refused.
    if (v.empty() || v.size() > 4) return std::nullopt;
    int n = 0;
    for (char16_t c : v) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    if (n >= count) return std::nullopt;
    return n;
}

std::u16string Decimal(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string PortKey(int i) { return u"COM" + Decimal(i + 1); }

bool AllDigits(std::u16string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}
}  // namespace

std::vector<std::u16string> CommPortEntries() {
    std::vector<std::u16string> v;
    for (int i = 0; i < kCommPorts; ++i) v.push_back(PortKey(i));
    return v;
}

std::vector<std::u16string> CommSlotEntries() {
    std::vector<std::u16string> v;
    // 9 + 10 + 1 gives the 20 entries kCommSlots expects, with 00 last.
    for (int i = 1; i <= 9; ++i) v.push_back(u"着信音" + ZenkakuNumber(i));
    for (int i = 10; i <= 19; ++i) v.push_back(u"着信音" + Decimal(i));
    v.push_back(u"着信音00");
    return v;
}

std::vector<std::u16string> CommFamilyEntries() {
    return {
        u"Type-E [P207,P601ev,P157,P501i,531G,537G,D101P,EB-PD500S]",
        u"Type-O [N207,N207S,N601ps]",
        u"Type-S [N501i]",
        u"Type-AA [N208,N208S]",
        u"Type-AB [P208]",
        u"Type-AC [D208,D502i]",
        u"Type-AD [F208,F502i]",
    };
}

// For example, "Type-E [P207,..." keeps "Type-E " and trims it to "Type-E". "Type-AA [N208..."
// keeps "Type-AA".
std::u16string FamilyOf(std::u16string_view entry) {
    std::u16string_view head = entry.substr(0, std::min<std::size_t>(7, entry.size()));
    while (!head.empty() && head.front() == u' ') head.remove_prefix(1);
    while (!head.empty() && head.back() == u' ') head.remove_suffix(1);
    return std::u16string(head);
}

int SelComboByType(const std::vector<std::u16string>& entries, int current, std::u16string_view TypeText) {
    const std::u16string want = FamilyOf(TypeText);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (FamilyOf(entries[i]) == want) return static_cast<int>(i);
    return current;
}

std::vector<std::string> DefaultCommDevices(std::vector<std::string> systemDevices) {
    // Serial ports, then USB-serial adapters, then USB modems; by number in each.
    static const std::string kKinds[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    // The rank sorts by kind, then by number, so /dev/ttyUSB2 comes before /dev/ttyUSB10. The
    // first size check needs at least one digit, and the six-digit cap keeps std::stol in range.
    // Any other path gets kind 3 and is dropped below.
    auto rank = [](const std::string& d) -> std::tuple<int, long, std::string> {
        for (int k = 0; k < 3; ++k) {
            const std::string& p = kKinds[k];
            if (d.size() > p.size() && d.compare(0, p.size(), p) == 0 &&
                std::all_of(d.begin() + static_cast<long>(p.size()), d.end(),
                            [](char c) { return c >= '0' && c <= '9'; }) &&
                d.size() - p.size() <= 6)
                return {k, std::stol(d.substr(p.size())), d};
        }
        return {3, 0, d};
    };
    std::vector<std::tuple<int, long, std::string>> ranked;
    for (auto& d : systemDevices) ranked.push_back(rank(d));
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    // Sorting puts duplicate paths next to each other, so comparing with the last kept one is
    // enough to drop them.
    for (auto& r : ranked)
        if (std::get<0>(r) < 3 && (out.empty() || out.back() != std::get<2>(r)))
            out.push_back(std::get<2>(r));
    return out;
}

void LoadCommSetting(const std::filesystem::path& iniPath, SecretStore& secrets,
                     const std::vector<std::string>& systemDevices, CommSetting& s) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    if (auto v = IndexValue(ini.Get(kCommSection, u"PORT"), kCommPorts)) s.PORT = *v;
    if (auto v = IndexValue(ini.Get(kCommSection, u"MELODYNO"), kCommSlots)) s.MELODYNO = *v;
    const std::u16string type = ini.Get(kCommSection, u"TYPE");
    if (!type.empty()) s.cmb = SelComboByType(CommFamilyEntries(), s.cmb, type);

    const std::vector<std::string> defaults = DefaultCommDevices(systemDevices);
    // A path written for the port in the file wins, then the i-th default device; with neither, s
    // keeps the device it had.
    for (int i = 0; i < kCommPorts; ++i) {
        const std::u16string path = ini.Get(kCommSection, PortKey(i));
        if (!path.empty())
            s.devices[static_cast<std::size_t>(i)] = ToUtf8(path);
        else if (static_cast<std::size_t>(i) < defaults.size())
            s.devices[static_cast<std::size_t>(i)] = defaults[static_cast<std::size_t>(i)];
    }

    if (ini.Has(kSetSection, u"FONELNO")) {
        // The old file kept the PIN next to the settings: it leaves the file
        // only once the keyring holds it.
        s.txtPass = UnscramblePin(ini.Get(kSetSection, u"FONELNO"));
        // The old key leaves the file only when it held an empty PIN or the keyring write
        // succeeded; otherwise it stays and is read again at the next load.
        if (s.txtPass.empty() || secrets.Write(kPinSecret, s.txtPass)) {
            ini.RemoveKey(kSetSection, u"FONELNO");
            ini.Save();
        }
    } else {
        s.txtPass = secrets.Read(kPinSecret).value_or(u"");
    }
}

bool SaveCommSetting(const std::filesystem::path& iniPath, SecretStore& secrets, const CommSetting& s,
                     std::u16string* why) {
    IniFile ini(iniPath, IniReading::BySection);
    ini.Load();
    ini.Set(kCommSection, u"PORT", Decimal(s.PORT));
    ini.Set(kCommSection, u"MELODYNO", Decimal(s.MELODYNO));
    const auto families = CommFamilyEntries();
    // An out-of-range cmb, such as -1, saves an empty TYPE, which loading skips, so the family is
    // left as chosen at load time.
    const std::u16string type = s.cmb >= 0 && s.cmb < static_cast<int>(families.size())
                                    ? FamilyOf(families[static_cast<std::size_t>(s.cmb)])
                                    : u"";
    ini.Set(kCommSection, u"TYPE", type);
    // An old PIN in the file goes once the keyring holds the PIN, or when the
    // box was emptied; never otherwise.
    bool kept = false;
    if (s.txtPass.empty())
        secrets.Remove(kPinSecret);
    else
        kept = secrets.Write(kPinSecret, s.txtPass);
    // With a failed keyring write the old key stays, so the PIN is not lost from both places.
    if (kept || s.txtPass.empty()) ini.RemoveKey(kSetSection, u"FONELNO");
    if (ini.Save()) return true;
    if (why) *why = ini.SaveErrorText();
    return false;
}

std::u16string ScramblePin(std::u16string_view pin) {
    std::u16string out;
    for (std::size_t i = 0; i < pin.size(); ++i) out += static_cast<char16_t>(pin[i] + TableDigit(i));
    return out;
}

std::u16string UnscramblePin(std::u16string_view stored) {
    std::u16string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const int d = TableDigit(i);
        // A character below its table digit is kept as it is rather than wrapping around char16_t.
        out += stored[i] >= d ? static_cast<char16_t>(stored[i] - d) : stored[i];
    }
    return out;
}

// The checks run in order. Any non-digit is Invalid. All zeros of any length, such as "00", means
// Default before the length is checked. Fewer than four digits is Invalid. "12345" codes as 1, 2,
// 3, 4, and the rest is ignored.
PinCode CodePin(std::u16string_view t) {
    PinCode p;
    if (t.empty()) return p;
    if (!AllDigits(t)) {
        p.kind = PinKind::Invalid;
        return p;
    }
    if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u'0'; })) return p;
    if (t.size() < 4) {
        p.kind = PinKind::Invalid;
        return p;
    }
    p.kind = PinKind::Digits;
    for (std::size_t i = 0; i < 4; ++i) p.digits[i] = t[i] - u'0';
    return p;
}

Bytes HandsetPinFrame(const PinCode& pin) {
    // Default and Invalid both fall back to the PinCode defaults, so a frame always carries four
    // digits.
    PinCode use = pin.kind == PinKind::Digits ? pin : PinCode{};
    Bytes f{0x64, 0x03};
    // Digit 3 becomes 0x93 and digit 0 becomes 0x9A, all within the 91–9A range that PinMask
    // hides.
    for (int d : use.digits) f.push_back(static_cast<std::uint8_t>(0x90 + (d == 0 ? 10 : d)));
    f.push_back(0x64);
    f.push_back(0x04);
    return f;
}

}  // namespace fonel
