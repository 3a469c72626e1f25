#pragma once
// Readers of two other programs' melody texts, one token per call into the
// current-note record of a NoteReader (they share its gTextPos, gOnpuChars,
// gOnpuCharIdx and gOnpu but read the text handed to them):
//   MmlToOnpu       [+][#][b]letter length[.]   e.g. C4D8.R2+E16
//   CodeCharToOnpu  pitch character, length character   e.g. "<d" = C中ド
// Both only produce tokens of the note-text grammar.
#include <string>
#include <string_view>

#include "melody/NoteReader.h"

namespace fonel {

bool MmlToOnpu(NoteReader& r, std::u16string_view text);
bool CodeCharToOnpu(NoteReader& r, std::u16string_view text);

// The note text of a whole MML or two-character text (what the importers
// append to the note-text box).
std::u16string MmlTextToNoteText(std::u16string_view text);
std::u16string CodeTextToNoteText(std::u16string_view text);

}  // namespace fonel
