// INI files and the CP932 codec on any bytes.
#include "FuzzText.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    const Bytes bytes(d, d + n);
    IniFile ini;
    ini.LoadFromBytes(bytes);
    const Bytes once = ini.ToBytes();
    for (const auto& s : ini.Sections())
        for (const auto& k : ini.Keys(s)) ini.Get(s, k);
    // Writing what was read and reading it again changes nothing more.
    IniFile again;
    again.LoadFromBytes(once);
    if (again.ToBytes() != once) fuzz::Fail("INI text not stable after one round trip");
    ini.Set(u"設定", u"使用者", u"ふぉね");
    ini.RemoveKey(u"曲情報", u"Music");
    IniFile set;
    set.LoadFromBytes(ini.ToBytes());
    if (set.Get(u"設定", u"使用者") != u"ふぉね") fuzz::Fail("a value set is not read back");

    const std::u16string text = Cp932Decode(bytes);
    Cp932Encode(text);
    const std::u16string any = fuzz::TextFrom(d, n, u"aｱア亜\\~ソ表①\u00a5\u203e");
    // Characters CP932 lacks become "?" and a few map to their look-alikes
    // (¥ to "\\"), so one trip may change text; a second changes nothing.
    const Bytes enc = Cp932Encode(any);
    if (Cp932Encode(Cp932Decode(enc)) != enc) fuzz::Fail("CP932 text not stable after one round trip");
    return 0;
}
