#pragma once
// The note font "Fonel", built with the program. Japanese characters of the
// note text come from the system's fonts through Qt's font fallback.
#include <QFont>
#include <QString>
#include <QStringList>

namespace fonel {

// Where the font is looked for, in order: $FONEL_FONT_DIR, where an install
// puts it beside the program (<prefix>/share/fonel-data/fonts for
// <prefix>/bin/fonel), and the build tree (build/fonts).
QStringList NoteFontCandidates();
// Registers Fonel.ttf once; true when the family "Fonel" is available.
bool LoadNoteFont();
// The file the font came from; empty when none was loaded.
QString NoteFontFile();
// What the window says when no font was found: the file it looked for.
QString NoteFontMissingText();
// The note-text font: "Fonel" at the given size.
QFont NoteTextFont(int points = 12, bool bold = true);

}  // namespace fonel
