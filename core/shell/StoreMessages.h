#pragma once
// What the program says when Fonel.ini cannot be read or written.
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace fonel {

// The settings, the wizard's answers and the window layout all go to Fonel.ini.
inline constexpr std::u16string_view kMsgSettingsNotSaved =
    u"設定を Fonel.ini に保存できませんでした。ディスクの空きと書き込みの権限を確かめて下さい。";

// "Fonel.ini を読み込めませんでした（<why>）。既定の設定で起動します。"
inline std::u16string SettingsNotReadText(ReadError e) {
    return u"Fonel.ini を読み込めませんでした（" + ReadErrorText(e) + u"）。既定の設定で起動します。";
}

}  // namespace fonel
