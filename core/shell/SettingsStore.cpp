/*
 * Maps the live Settings to and from the settings section of the ini file, and holds the settings
 * dialog's and the wizard's logic that needs no window. LoadSettings reads each key through small
 * lambdas that overwrite a field only when the stored text parses and lies in range. SaveSettings
 * writes every key in key order through SettingsValue, flattening line breaks so each value stays
 * one line. Family choices travel as short names each followed by a comma: FamilyListText builds
 * that text and ParseFamilyList matches it back against SetFamilyList. TestScale plays a scale
 * through alternating note-on and note-off timer ticks, and NextWait and Restart keep a deadline
 * chain that runs only while notes play.
 */
#include "shell/SettingsStore.h"

#include <cmath>

#include "keyentry/HandsetTypeTable.h"
#include "melody/KeyTables.h"
#include "platform/MidiOut.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"

namespace fonel {

namespace {

// Takes each family's combo text from the handset table starting at kFirstFamilyIndex, then
// replaces entries 0 and 4 with the longer given texts; every other entry stays as the table has
// it.
std::array<std::u16string, kFamilyCount> FamiliesWith(std::u16string_view typeA, std::u16string_view typeE) {
    std::array<std::u16string, kFamilyCount> a;
    for (int i = 0; i < kFamilyCount; ++i) a[i] = HandsetTypeTable[kFirstFamilyIndex + i].comboText;
    a[0] = typeA;
    a[4] = typeE;
    return a;
}

// std::to_string yields only ASCII digits and a minus sign, so widening each char to char16_t is
// exact: -12 gives u"-12".
std::u16string Num(long v) {
    std::u16string s;
    for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
    return s;
}

// A value is one line of the file.
std::u16string OneLine(std::u16string_view v) {
    std::u16string s(v);
    // Each break is replaced rather than removed, so the length is kept: "a\r\nb" becomes "a  b"
    // with two blanks.
    for (char16_t& c : s)
        if (c == u'\r' || c == u'\n') c = u' ';
    return s;
}

// Only space and tab count as blanks here.
bool IsAsciiBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// A function-local static, built on the first call; the returned reference stays valid for the
// rest of the run.
const std::array<std::u16string, kFamilyCount>& SetFamilyList() {
    static const auto a =
        FamiliesWith(u"Type-A [P206,P205,P156,DP-145,521G,521GII,TH081,HD60P,HD61P,P3,P3sw]",
                     u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,537G,TH091/2,D101P,P4,EB-PD500S]");
    return a;
}

const std::array<std::u16string, kFamilyCount>& WizardFamilyList() {
    static const auto a =
        FamiliesWith(u"Type-A [P206,P205,P156,DP-145,521G,521GII,TH081,HD60P,HD61P,P3,P3sw]",
                     u"Type-E [P207,P601ev,P157,P501i,J-P01,531G,TH091,D101P,P4]");
    return a;
}

// "Type-A [P206,...]" gives "Type-A"; an entry without a blank is returned whole.
std::u16string FamilyShortName(std::u16string_view entry) {
    const size_t b = entry.find(u' ');
    return std::u16string(b == std::u16string_view::npos ? entry : entry.substr(0, b));
}

// Every chosen name gets its own trailing comma, which ParseFamilyList needs in order to see the
// last name. Choosing only the first family gives "Type-A,".
std::u16string FamilyListText(const std::array<bool, kFamilyCount>& chosen) {
    std::u16string s;
    for (int i = 0; i < kFamilyCount; ++i)
        if (chosen[i]) s += FamilyShortName(SetFamilyList()[i]) + u",";
    return s;
}

// Names must equal a short name exactly, and a repeated name only sets the same flag again. A
// non-empty value without any comma returns an all-false array rather than nullopt.
std::optional<std::array<bool, kFamilyCount>> ParseFamilyList(std::u16string_view value) {
    if (value.empty()) return std::nullopt;
    std::array<bool, kFamilyCount> a{};
    size_t pos = 0;
    for (;;) {
        const size_t comma = value.find(u',', pos);
        if (comma == std::u16string_view::npos) break;
        const std::u16string_view name = value.substr(pos, comma - pos);
        for (int i = 0; i < kFamilyCount; ++i) {
            if (FamilyShortName(SetFamilyList()[i]) == name) {
                a[i] = true;
                break;
            }
        }
        // Skips past the comma so the next name starts right after it.
        pos = comma + 1;
    }
    return a;
}

// Each case resets only the fields shown on that tab, taking the font fields from a
// default-constructed Settings.
void SetDefaults(Settings& s, int tab) {
    const Settings d;  // the member defaults are the dialog's defaults
    switch (tab) {
        case 0:
            s.NeiroIndex = 0;
            s.InpuOn = 1;
            s.OnpuIndex = FindListText(OnpuList(), u"C");
            s.TenpoIndex = FindTenpoText(u"100");
            s.OnpuTestIndex = FindListText(OnpuList(), u"C");
            s.Cur5 = false;
            s.KT = 15;
            // CalcTenpo runs after both the note and tempo indexes are set, so it sees the new
            // pair.
            s.CalcTenpo();
            break;
        case 1: s.KeyScheme = 0; break;
        case 2:
            s.Font = d.Font;
            s.FontSize = d.FontSize;
            s.FontBold = d.FontBold;
            s.FontPreview = d.FontPreview;
            break;
        case 3: s.Families = Settings::AllFamilies(); break;
        default: break;
    }
}

std::optional<long> ParseWhole(std::u16string_view t) {
    // Trims leading and trailing blanks, then accepts at most one sign: " -42 " gives -42, "+"
    // alone or "1 2" gives nullopt.
    size_t b = 0, e = t.size();
    while (b < e && IsAsciiBlank(t[b])) ++b;
    while (e > b && IsAsciiBlank(t[e - 1])) --e;
    bool neg = false;
    if (b < e && (t[b] == u'+' || t[b] == u'-')) neg = t[b++] == u'-';
    // With at most nine digits the value stays below 10^9, so v * 10 + digit cannot overflow even
    // a 32-bit long.
    if (b == e || e - b > 9) return std::nullopt;
    long v = 0;
    for (size_t i = b; i < e; ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
        v = v * 10 + (t[i] - u'0');
    }
    return neg ? -v : v;
}

void LoadSettings(const IniFile& ini, Settings& s,
                  const std::function<bool(std::u16string_view)>& fontExists) {
    // Keys are read by their index in kSettingsKeys, the same index SettingsValue uses when
    // writing.
    auto has = [&](int k) { return ini.Has(kSetSection, kSettingsKeys[k]); };
    auto get = [&](int k) { return ini.Get(kSetSection, kSettingsKeys[k]); };
    auto listIndex = [](const std::vector<ListItem>& l, const std::u16string& v, int& target) {
        const int i = FindListText(l, v);
        if (i >= 0) target = i;
    };
    // Only "0" or "1", blanks allowed, changes a flag; "2" or "yes" leave it.
    auto flag = [&](int k, bool& target) {
        const auto v = ParseWhole(get(k));
        if (v && (*v == 0 || *v == 1)) target = *v == 1;
    };
    auto font = [&](int k, std::u16string& target) {
        const std::u16string v = get(k);
        if (!v.empty() && (!fontExists || fontExists(v))) target = v;
    };
    // An empty value is skipped before CheckFontSize; an accepted size is stored as its plain
    // number, so " 012 " becomes "12".
    auto size = [&](int k, std::u16string& target) {
        const std::u16string v = get(k);
        if (v.empty()) return;
        const FontSizeCheck c = CheckFontSize(v, FontSizeEvent::Change);
        if (c.apply) target = Num(c.size);
    };
    // Uses Has rather than a non-empty test, so a present but empty value still clears the text.
    auto text = [&](int k, std::u16string& target) {
        if (has(k)) target = get(k);
    };

    listIndex(NeiroList(), get(0), s.NeiroIndex);
    {
        const std::u16string v = get(1);
        // An unmatched value leaves InpuOn as it was.
        for (int i = 0; i < 3; ++i)
            if (v == kInpuOnItems[i]) s.InpuOn = i;
    }
    // CalcTenpo runs after each index it changes, so the derived tempo follows whichever of the
    // two keys loaded; when both load, the second call sees both.
    if (const int t = FindTenpoText(get(2)); t >= 0) {
        s.TenpoIndex = t;
        s.CalcTenpo();
    }
    if (const int o = FindListText(OnpuList(), get(3)); o >= 0) {
        s.OnpuIndex = o;
        s.CalcTenpo();
    }
    listIndex(OnpuList(), get(4), s.OnpuTestIndex);
    // KT accepts 0 to kMaxKT (20); "21" or "-1" leaves it unchanged.
    if (const auto v = ParseWhole(get(5)); v && *v >= 0 && *v <= kMaxKT) s.KT = static_cast<int>(*v);
    flag(6, s.Cur5);
    {
        const std::u16string v = get(7);
        for (int i = 0; i < 3; ++i) {
            if (v == kKeySchemeCaptions[i]) {
                s.KeyScheme = i;
                break;
            }
        }
    }
    font(8, s.Font[0]);
    size(9, s.FontSize[0]);
    flag(10, s.FontBold[0]);
    text(11, s.FontPreview[0]);
    font(12, s.Font[1]);
    size(13, s.FontSize[1]);
    flag(14, s.FontBold[1]);
    text(15, s.FontPreview[1]);
    // An empty or missing value yields nullopt and keeps the current families.
    if (auto f = ParseFamilyList(get(16))) s.Families = *f;
    text(17, s.UserName);
}

// An out-of-range index writes empty text, except the key scheme, which falls back to caption 0.
// Flags are written as "1" or "0", the only values flag() reads back.
std::u16string SettingsValue(const Settings& s, int key) {
    auto bit = [](bool b) { return std::u16string(b ? u"1" : u"0"); };
    auto onpu = [](int i) {
        return i >= 0 && i < static_cast<int>(OnpuList().size()) ? OnpuList()[i].text : std::u16string();
    };
    switch (key) {
        case 0:
            return s.NeiroIndex >= 0 && s.NeiroIndex < static_cast<int>(NeiroList().size())
                       ? NeiroList()[s.NeiroIndex].text
                       : std::u16string();
        case 1:
            return s.InpuOn >= 0 && s.InpuOn < 3 ? std::u16string(kInpuOnItems[s.InpuOn]) : std::u16string();
        case 2:
            return s.TenpoIndex >= 0 && s.TenpoIndex < static_cast<int>(TenpoList().size())
                       ? TenpoList()[s.TenpoIndex]
                       : std::u16string();
        case 3: return onpu(s.OnpuIndex);
        case 4: return onpu(s.OnpuTestIndex);
        case 5: return Num(s.KT);
        case 6: return bit(s.Cur5);
        case 7:
            return s.KeyScheme >= 0 && s.KeyScheme < 3 ? kKeySchemeCaptions[s.KeyScheme]
                                                       : kKeySchemeCaptions[0];
        case 8: return s.Font[0];
        case 9: return s.FontSize[0];
        case 10: return bit(s.FontBold[0]);
        case 11: return s.FontPreview[0];
        case 12: return s.Font[1];
        case 13: return s.FontSize[1];
        case 14: return bit(s.FontBold[1]);
        case 15: return s.FontPreview[1];
        case 16: return FamilyListText(s.Families);
        case 17: return s.UserName;
        default: return {};
    }
}

// Writes every kSettingsKeys entry by index, so the keys keep that order.
void SaveSettings(IniFile& ini, const Settings& s) {
    for (int k = 0; k < static_cast<int>(kSettingsKeys.size()); ++k)
        ini.Set(kSetSection, kSettingsKeys[k], OneLine(SettingsValue(s, k)));
}

bool DataChk(const Settings& s) {
    for (bool b : s.Families)
        if (b) return true;
    return false;
}

// Checks run in order: empty while typing gives nothing, zero gives its own message, 1 to 90
// applies. Anything else, such as "-3", "91" or empty on Click, gets the not-number message with
// the event appended; the Change event also appends the typed text.
FontSizeCheck CheckFontSize(std::u16string_view t, FontSizeEvent ev) {
    FontSizeCheck c;
    if (ev == FontSizeEvent::Change && t.empty()) return c;  // still typing
    const auto v = ParseWhole(t);
    if (v && *v == 0) {
        c.message = kMsgZeroSize;
        return c;
    }
    if (v && *v >= 1 && *v <= kMaxFontSize) {
        c.apply = true;
        c.size = static_cast<int>(*v);
        return c;
    }
    c.message = kMsgNotNumber;
    switch (ev) {
        case FontSizeEvent::Click: c.message += u":Click"; break;
        case FontSizeEvent::LostFocus: c.message += u":LostFocus"; break;
        case FontSizeEvent::Change:
            c.message += u":Change:text=";
            c.message += t;
            break;
    }
    return c;
}

bool FontListAccepts(std::u16string_view name, bool japanese, bool scalable) {
    return japanese && scalable && !name.empty() && name.front() != u'@';
}

std::u16string TestScale::Caption() const { return Testing ? u"停止(&P)" : u"でドレミ…を試聴(&P)"; }

// Clearing timed_ makes the next NextWait start a fresh schedule.
std::u16string TestScale::Toggle() {
    Testing = !Testing;
    timed_ = false;
    return Caption();
}

// The schedule is kept while a note still sounds after Testing went off, until the tick that sends
// its note-off. Once neither holds, the timer interval is returned unchanged and the schedule is
// dropped.
long TestScale::NextWait(long interval, std::int64_t nowMs) {
    if (!Testing && !NoteOn) {
        timed_ = false;
        return interval;
    }
    if (!timed_) {
        deadlines_.Reset(nowMs);
        timed_ = true;
    }
    return deadlines_.Next(interval, nowMs);
}

long TestScale::Restart(long interval, std::int64_t nowMs) {
    // Before the first note has started the schedule, the interval is returned unchanged.
    if (!timed_) return interval;  // the first note starts the schedule
    deadlines_.Reset(nowMs);
    return deadlines_.Next(interval, nowMs);
}

// With data 15 and tenpoUnit 125, the length handed to PlayIntervalMs is 1.5 × 125 = 187.5 before
// KT applies.
long TestNoteInterval(int onpuTestData, double tenpoUnit, int KT) {
    // The test scale is what a user matches playback to a handset with: it
    // plays the note value exactly as live playback does (a dotted sixteenth
    // is one and a half sixteenths here too).
    return PlayIntervalMs(onpuTestData / 10.0 * tenpoUnit, KT);
}

// Ticks alternate. A note-on tick sets the interval to the note length. A note-off tick moves Step
// and sets interval 1, so the next note follows almost at once. When not testing, the sounding
// note is silenced, Step resets, and no interval is returned.
TestScale::Tick TestScale::Timer(int onpuTestData, double tenpoUnit, int KT) {
    Tick t;
    if (!Testing) {
        if (NoteOn) {
            t.msg = MidiNoteOff(60 + Step);
            NoteOn = false;
        }
        Step = 0;
        return t;
    }
    if (NoteOn) {
        t.interval = 1;
        t.msg = MidiNoteOff(60 + Step);
        Step += 1;
        const int m = Step % 12;
        // Semitones 1, 3, 6, 8 and 10 above C are skipped, leaving white keys: Step 0 goes to 1
        // and then to 2, while Step 4 goes to 5 and stays.
        if (m == 1 || m == 3 || m == 6 || m == 8 || m == 10) Step += 1;
        // From Step 67 (note 127), the next step goes to 68, is skipped to 69, and 129 is above
        // 127, so Step becomes 0.
        if (60 + Step > 127) Step = 0;  // past the top of the note range: middle C again
        NoteOn = false;
    } else {
        t.interval = TestNoteInterval(onpuTestData, tenpoUnit, KT);
        t.msg = MidiNoteOn(60 + Step);
        NoteOn = true;
    }
    return t;
}

// A note-off is returned only when a note is sounding; all play state is then cleared.
std::optional<std::uint32_t> TestScale::Stop() {
    std::optional<std::uint32_t> m;
    if (NoteOn) m = MidiNoteOff(60 + Step);
    Testing = false;
    NoteOn = false;
    Step = 0;
    timed_ = false;
    return m;
}

bool IsSetUp(const IniFile& ini) { return ini.Get(kSetSection, kSetupDoneKey) == kSetupDoneValue; }

// A name made only of what TrimBlanks removes fails.
bool WizardNameOk(std::u16string_view name) { return !TrimBlanks(name).empty(); }

void WizardWritePage1(IniFile& ini, std::u16string_view name, std::u16string_view addr) {
    bool any = false;
    // A single present key of the section is enough to skip writing the defaults.
    for (auto k : kSettingsKeys) any = any || ini.Has(kSetSection, k);
    // Writing the defaults first puts all keys into the section in their order before the name is
    // set.
    if (!any) SaveSettings(ini, Settings{});
    ini.Set(kSetSection, kSettingsKeys[17], OneLine(name));
    // The emptiness check uses the trimmed address, but the address is stored untrimmed, flattened
    // to one line and followed by a comma.
    if (!TrimBlanks(addr).empty()) ini.Set(kMailSection, u"MYADDR", OneLine(addr) + u",");
}

void WizardWriteFamilies(IniFile& ini, const std::array<bool, kFamilyCount>& chosen) {
    // The family key is set before the marker that IsSetUp reads.
    ini.Set(kSetSection, kSettingsKeys[16], FamilyListText(chosen));
    ini.Set(kSetSection, kSetupDoneKey, kSetupDoneValue);
}

}  // namespace fonel
