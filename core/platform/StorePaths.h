#pragma once
// The store root holds Fonel.ini, log/ and Text/. $FONEL_HOME wins, then
// $XDG_DATA_HOME/fonel, then ~/.local/share/fonel.
#include <filesystem>
#include <string_view>

namespace fonel {

std::filesystem::path StoreRoot();
std::filesystem::path IniPathIn(const std::filesystem::path& root);   // root/Fonel.ini
// An existing entry of dir whose name matches ignoring ASCII case, else dir/name.
// A store copied from Windows may spell "log" as "Log".
std::filesystem::path FindNoCase(const std::filesystem::path& dir, std::string_view name);
std::filesystem::path LogDirIn(const std::filesystem::path& root);
std::filesystem::path TextDirIn(const std::filesystem::path& root);

}  // namespace fonel
