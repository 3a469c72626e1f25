// INI files and the CP932 codec on any bytes.
#include <algorithm>
#include <optional>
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

// Whether the bytes are a file no reading can be told to be (read whole):
// UTF-16, or not well-formed UTF-8 with sections of the program's in both
// readings, or no section at all.
bool Unreadable(const fuzz::Readings& r, bool utf16) {
    return utf16 || (!r.wellFormed && r.cp932 == r.utf8 && (r.cp932 || !r.anySection));
}

// What a read and a save without a change give back: every line as it was,
// ended by CR LF; UTF-8 byte-order marks stay in front of text read as UTF-8
// (and of a file not read), in front of CP932 they go.
// Read section by section (keepMarks given), the marks stay in front of a
// file whose first section is UTF-8, and of one not read.
Bytes Unchanged(const Bytes& b, std::optional<bool> keepMarks = std::nullopt) {
    const size_t marks = fuzz::MarksOf(b);
    const fuzz::Readings r = fuzz::ReadingsOf(b);
    Bytes out;
    if (marks > 0 &&
        (keepMarks ? *keepMarks : r.wellFormed || Unreadable(r, fuzz::LooksUtf16(b)) || (r.utf8 && !r.cp932)))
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

// Fonel.ini in which both readings find sections of the program's: each
// section read in the reading that finds it, unless one is found by both.
void CheckBySection(const Bytes& bytes, IniFile& bs) {
    const fuzz::BySection ref = fuzz::BySectionOf(bytes);
    if (ref.twice) {
        if (bs.LoadError() != ReadError::SectionTwice) fuzz::Fail("a section in both readings read");
        if (!bs.Sections().empty()) fuzz::Fail("a Fonel.ini not read holds sections");
        if (bs.ToBytes() != Unchanged(bytes, true)) fuzz::Fail("a Fonel.ini not read changed");
        return;
    }
    if (bs.LoadError() != ReadError::None || !ref.first)
        fuzz::Fail("a Fonel.ini of one reading a section refused");
    if (bs.Encoding() != *ref.first) fuzz::Fail("a Fonel.ini not in its first section's reading");
    for (const fuzz::HeaderLine& h : fuzz::HeaderLines(bytes)) {
        if (!h.header) continue;
        if (fuzz::IsProgramSectionName(h.cp932) && bs.EncodingOf(h.cp932) != TextEncoding::Cp932)
            fuzz::Fail("a section CP932 finds read otherwise");
        if (fuzz::IsProgramSectionName(h.utf8) && bs.EncodingOf(h.utf8) != TextEncoding::Utf8)
            fuzz::Fail("a section UTF-8 finds read otherwise");
    }
    const Bytes once = bs.ToBytes();
    if (once != Unchanged(bytes, *ref.first == TextEncoding::Utf8))
        fuzz::Fail("a read and a save of a Fonel.ini changed a line");
    for (const auto& s : bs.Sections())
        for (const auto& k : bs.Keys(s)) bs.Set(s, k, bs.Get(s, k));
    if (bs.ToBytes() != once) fuzz::Fail("setting the values read changed a Fonel.ini's line");
    // A value set goes into its section, in its reading; no section comes
    // in beside one the other reading holds, and every other line stays.
    const bool changes = bs.Get(u"設定", u"使用者") != u"ふぉね";
    const TextEncoding e = bs.EncodingOf(u"設定");
    bs.Set(u"設定", u"使用者", u"ふぉね");
    const Bytes set = bs.ToBytes();
    if (fuzz::HeadersOf(set, u"設定") != std::max(fuzz::HeadersOf(once, u"設定"), 1))
        fuzz::Fail("a section added that the Fonel.ini holds under another reading");
    const std::vector<Bytes> a = LinesOf(once), b = LinesOf(set);
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    size_t tail = 0;
    while (tail < a.size() - same && tail < b.size() - same &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    if (b.size() - same - tail > 2 || a.size() - same - tail > 1)
        fuzz::Fail("setting one key changed other lines");
    if (changes) {
        const std::u16string line = u"使用者=ふぉね";
        const std::string utf8 = ToUtf8(line);
        const Bytes want = e == TextEncoding::Utf8 ? Bytes(utf8.begin(), utf8.end()) : Cp932Encode(line);
        bool found = false;
        for (size_t i = same; i < b.size() - tail; ++i) found = found || b[i] == want;
        if (!found) fuzz::Fail("a line set not written in its section's encoding");
    }
    IniFile back({}, IniReading::BySection);
    back.LoadFromBytes(set);
    if (back.LoadError() != ReadError::None || back.Get(u"設定", u"使用者") != u"ふぉね" ||
        back.Encoding() != bs.Encoding())
        fuzz::Fail("a value set in a Fonel.ini is not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    const Bytes bytes(d, d + n);
    IniFile ini;
    ini.LoadFromBytes(bytes);
    // The reading that finds the program's sections is the file's; one that
    // cannot be told is not read, and holds no section.
    const fuzz::Readings readings = fuzz::ReadingsOf(bytes);
    const bool utf16 = fuzz::LooksUtf16(bytes);
    const bool unreadable = Unreadable(readings, utf16);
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

    // The same bytes as Fonel.ini, read section by section: only a file
    // both readings find sections in is read otherwise than whole.
    IniFile bs({}, IniReading::BySection);
    bs.LoadFromBytes(bytes);
    const bool mixed = !utf16 && !readings.wellFormed && readings.cp932 && readings.utf8;
    if (!mixed) {
        IniFile whole;
        whole.LoadFromBytes(bytes);
        if (bs.LoadError() != whole.LoadError() || bs.Encoding() != whole.Encoding() ||
            bs.ToBytes() != whole.ToBytes() || bs.Sections() != whole.Sections())
            fuzz::Fail("Fonel.ini read otherwise than a song file without sections in both readings");
    } else {
        CheckBySection(bytes, bs);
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
