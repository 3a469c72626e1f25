// INI files and the CP932 codec on any bytes.
#include <algorithm>
#include <string_view>
#include <vector>

#include "FuzzIni.h"
#include "FuzzText.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// The lines of bytes: each ends at CR LF, CR or LF (the last one may end at
// the end of the bytes).
std::vector<Bytes> LinesOf(const Bytes& b, size_t from = 0) {
    std::vector<Bytes> out;
    Bytes line;
    for (size_t i = from; i < b.size(); ++i) {
        if (b[i] != '\r' && b[i] != '\n') {
            line.push_back(b[i]);
            continue;
        }
        if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
        out.push_back(std::move(line));
        line.clear();
    }
    if (from < b.size() && b.back() != '\r' && b.back() != '\n') out.push_back(std::move(line));
    return out;
}

// Whether the bytes are a file no reading can be told to be: not
// well-formed UTF-8, and sections of the program's in both readings, or
// no section at all.
bool Unreadable(const fuzz::Readings& r) {
    return !r.wellFormed && r.cp932 == r.utf8 && (r.cp932 || !r.anySection);
}

// What a read and a save without a change give back: every line as it was,
// ended by CR LF; UTF-8 byte-order marks stay in front of text read as UTF-8
// (and of a file not read), in front of CP932 they go.
Bytes Unchanged(const Bytes& b) {
    const size_t marks = fuzz::MarksOf(b);
    const fuzz::Readings r = fuzz::ReadingsOf(b);
    Bytes out;
    if (marks > 0 && (r.wellFormed || Unreadable(r) || (r.utf8 && !r.cp932)))
        out.assign(b.begin(), b.begin() + static_cast<long>(marks));
    for (const Bytes& line : LinesOf(b, marks)) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

size_t CountOf(std::u16string_view s, char16_t c) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), c));
}

std::u16string KeptOf(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s)
        if (IsKeptByte(c)) out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    const Bytes bytes(d, d + n);
    IniFile ini;
    ini.LoadFromBytes(bytes);
    // The reading that finds the program's sections is the file's; one that
    // cannot be told is not read, and holds no section.
    const fuzz::Readings readings = fuzz::ReadingsOf(bytes);
    const bool unreadable = Unreadable(readings);
    if ((ini.LoadError() == ReadError::Encoding) != unreadable)
        fuzz::Fail("a file read by no reading, or not");
    if (unreadable && !ini.Sections().empty()) fuzz::Fail("a file not read holds sections");
    bool program = false;
    for (const auto& s : ini.Sections()) program = program || fuzz::IsProgramSectionName(s);
    if (!unreadable && (readings.cp932 || readings.utf8) && !program)
        fuzz::Fail("a file read without the sections a reading finds");
    if (!readings.wellFormed && !unreadable &&
        (ini.Encoding() == TextEncoding::Utf8) != (readings.utf8 && !readings.cp932))
        fuzz::Fail("a file read in the encoding that does not find its sections");
    const Bytes once = ini.ToBytes();
    if (once != Unchanged(bytes)) fuzz::Fail("a read and a save changed a line");
    for (const auto& s : ini.Sections())
        for (const auto& k : ini.Keys(s)) ini.Set(s, k, ini.Get(s, k));
    if (ini.ToBytes() != once) fuzz::Fail("setting the values read changed a line");
    // Writing what was read and reading it again changes nothing more.
    IniFile again;
    again.LoadFromBytes(once);
    if (again.ToBytes() != once) fuzz::Fail("INI text not stable after one round trip");
    if (again.Encoding() != ini.Encoding()) fuzz::Fail("a file read again in another encoding");

    // One key set: its line changes, or one line comes in (with its section
    // at the end); every other line stays.
    ini.Set(u"設定", u"使用者", u"ふぉね");
    const Bytes setOnce = ini.ToBytes();
    size_t marks = 0;
    while (once.size() - marks >= 3 && once[marks] == 0xEF && once[marks + 1] == 0xBB &&
           once[marks + 2] == 0xBF)
        marks += 3;
    const std::vector<Bytes> a = LinesOf(once, marks), b = LinesOf(setOnce, marks);
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto sameFrom = [&](size_t ai, size_t bi) {
        return a.size() - ai == b.size() - bi &&
               std::equal(a.begin() + static_cast<long>(ai), a.end(), b.begin() + static_cast<long>(bi));
    };
    const bool oneLine = (b.size() == a.size() && (i == a.size() || sameFrom(i + 1, i + 1))) ||
                         (b.size() == a.size() + 1 && sameFrom(i, i + 1)) ||
                         (b.size() == a.size() + 2 && i == a.size());
    if (!oneLine) fuzz::Fail("setting one key changed other lines");
    if (!unreadable) {  // never written otherwise
        // A section set is the file's own, under whichever reading holds it.
        const int had = fuzz::HeadersOf(once, u"設定");
        if (fuzz::HeadersOf(setOnce, u"設定") != std::max(had, 1))
            fuzz::Fail("a section added that the file holds under another reading");
        ini.RemoveKey(u"曲情報", u"Music");
        IniFile set;
        set.LoadFromBytes(ini.ToBytes());
        if (set.Get(u"設定", u"使用者") != u"ふぉね") fuzz::Fail("a value set is not read back");
        // What the file can keep reads back as it was; what it cannot is named.
        std::u16string any =
            u"x" + fuzz::TextFrom(d, n, u"aé😀𠮷한♫\uEF80\uEF82\uEFA0\uEFA1\uEFC3\uEFE3ソ") + u"x";
        for (char16_t& c : any)
            if (c == u'\r' || c == u'\n') c = u' ';
        const bool holds = set.CanHold(any);
        if (holds != set.Unfit(any).empty()) fuzz::Fail("CanHold and Unfit disagree");
        set.Set(u"曲情報", u"Kashu", any);
        IniFile back;
        back.LoadFromBytes(set.ToBytes());
        if (back.Encoding() != set.Encoding()) fuzz::Fail("a value set changed the file's encoding");
        const std::u16string got = back.Get(u"曲情報", u"Kashu");
        if (!holds && got == any) fuzz::Fail("a value named unfit reads back");
        if (holds && set.Encoding() == TextEncoding::Utf8 && got != any)
            fuzz::Fail("a value a UTF-8 file holds is not read back");
        // CP932 may take a look-alike of a character (〜 for ～), never a "?"
        // or another kept byte.
        if (holds && (CountOf(got, u'?') != CountOf(any, u'?') || KeptOf(got) != KeptOf(any)))
            fuzz::Fail("a value a CP932 file holds is not read back");
    }

    const std::u16string text = Cp932Decode(bytes);
    Cp932Encode(text);
    // Bytes read keeping what CP932 leaves undefined, written and read again,
    // are written the same (one trip may take a character's other code).
    const std::u16string kept = Cp932DecodeKeep(bytes.data(), bytes.size());
    const Bytes keptBack = Cp932Encode(kept);
    if (Cp932Encode(Cp932DecodeKeep(keptBack.data(), keptBack.size())) != keptBack)
        fuzz::Fail("CP932 bytes kept not stable after one round trip");
    const std::u16string anyText = fuzz::TextFrom(d, n, u"aｱア亜\\~ソ表①\u00a5\u203e\uEF80\uEF82\uEFA0");
    // Characters CP932 lacks become "?" and a few map to their look-alikes
    // (¥ to "\\"), so one trip may change text; a second changes nothing.
    const Bytes enc = Cp932Encode(anyText);
    if (Cp932Encode(Cp932DecodeKeep(enc.data(), enc.size())) != enc)
        fuzz::Fail("CP932 text not stable after one round trip");
    return 0;
}
