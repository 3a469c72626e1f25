#pragma once
// The live settings (section "設定" of Fonel.ini). Other subsystems read them
// here, never from dialog controls. Load/save and validation live with the
// settings dialog's core code.
#include <array>
#include <string>

#include "shell/SettingsLists.h"
#include "shell/Tempo.h"

namespace fonel {

constexpr int kFamilyCount = 39;  // Type-A .. Type-AM

struct Settings {
    int NeiroIndex = 0;     // index into NeiroList()
    int InpuOn = 1;         // 0 "入力音なし", 1 "自動", 2 "音符に従う!"
    int TenpoIndex = 60;    // index into TenpoList(): "100"
    int OnpuIndex = 5;      // index into OnpuList(): "C"
    int OnpuTestIndex = 5;  // "C"
    int KT = 15;            // テンポ基準値 0..20
    bool Cur5 = false;      // staff cursor does not follow playback
    int KeyScheme = 0;      // 0..2
    std::array<std::u16string, 2> Font{u"Fonel", u"ＭＳ ゴシック"};
    std::array<std::u16string, 2> FontSize{u"12", u"9"};
    std::array<bool, 2> FontBold{true, false};
    std::array<std::u16string, 2> FontPreview{u"ABCDEFG", u"ABCDEFG"};
    std::array<bool, kFamilyCount> Families = AllFamilies();
    std::u16string UserName;

    double gTenpoUnit = 0.15;  // seconds per sixteenth

    int NeiroProgram() const {
        const auto& l = NeiroList();
        return NeiroIndex >= 0 && NeiroIndex < static_cast<int>(l.size()) ? l[NeiroIndex].data : 0;
    }
    int TempoValue() const { return 40 + TenpoIndex; }
    int OnpuData() const { return OnpuList()[OnpuIndex].data; }
    // CalcTenpo
    void CalcTenpo() {
        if (OnpuIndex < 0) return;
        if (TenpoIndex >= 0) gTenpoUnit = CalcTenpoUnit(TempoValue(), OnpuData());
    }
    static std::array<bool, kFamilyCount> AllFamilies() {
        std::array<bool, kFamilyCount> a{};
        a.fill(true);
        return a;
    }
};

}  // namespace fonel
