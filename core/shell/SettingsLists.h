#pragma once
// The fixed lists of the settings and song dialogs.
#include <string>
#include <vector>

namespace fonel {

struct ListItem {
    std::u16string text;
    int data = 0;
};

// 128 timbres; item data is the General MIDI program.
const std::vector<ListItem>& NeiroList();
// "A." .. "E"; item data is ten times the length in sixteenths.
const std::vector<ListItem>& OnpuList();
// "40" .. "240".
const std::vector<std::u16string>& TenpoList();

int FindListText(const std::vector<ListItem>& list, std::u16string_view text);  // -1 if none
int FindTenpoText(std::u16string_view text);                                    // -1 if none

}  // namespace fonel
