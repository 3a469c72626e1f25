#pragma once
// Moves every note of the note text one semitone down (-1) or up (+1) in
// place; lengths, dots, rests and ties stay. A note that would leave 低ド..高シ
// keeps its pitch.
#include <string>

namespace fonel {

void IchouOnpuText(std::u16string& text, int step);

}  // namespace fonel
