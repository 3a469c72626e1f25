#pragma once
// The note font "Fonel", built with the program. Japanese characters of the
// note text come from the system's fonts through Qt's font fallback.
#include <QFont>
#include <QString>

namespace fonel {

// Registers Fonel.ttf once; true when the family "Fonel" is available.
bool LoadNoteFont();
// The note-text font: "Fonel" at the given size.
QFont NoteTextFont(int points = 12, bool bold = true);

}  // namespace fonel
