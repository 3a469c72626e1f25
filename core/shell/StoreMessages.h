#pragma once
// What the program says when Fonel.ini cannot be read or written.
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace fonel {

// The settings, the wizard's answers and the window layout all go to Fonel.ini:
// "設定を Fonel.ini に保存できませんでした（<why>）。"
inline std::u16string SettingsNotSavedText(std::u16string_view why) {
    return u"設定を Fonel.ini に保存できませんでした（" + std::u16string(why) + u"）。";
}

// The store folder cannot be written (the lock file or a file beside it
// could not be made): the program does not start.
inline std::u16string StoreNotWritableText(std::u16string_view folder, int error) {
    return u"曲と設定の保存フォルダに書き込めないため、Fonel を起動できません。\r\n" +
           std::u16string(folder) + u"\r\n" + SystemErrorText(error);
}

// "Fonel.ini を読み込めませんでした（<why>）。既定の設定で起動します。"
inline std::u16string SettingsNotReadText(ReadError e) {
    return u"Fonel.ini を読み込めませんでした（" + ReadErrorText(e) + u"）。既定の設定で起動します。";
}

}  // namespace fonel
