#pragma once
// The fonts the settings dialog offers: the note font "Fonel", then the
// Japanese scalable fonts of this machine. "ＭＳ ゴシック" (and its proportional
// sister "ＭＳ Ｐゴシック") stand for the system's Japanese gothic fonts.
#include <QFont>
#include <QString>
#include <QStringList>

class QComboBox;

namespace fonel {

// Maps the two gothic names onto installed Japanese fonts (once).
void InstallFontSubstitutes();
// The Japanese monospace font that "ＭＳ ゴシック" shows with; "" when none.
QString JapaneseMonospaceFamily();
// Face names for the lists, in the order they are offered.
QStringList FontFamilies();
// GetFontList: appends FontFamilies() to list.
void GetFontList(QComboBox* list);
// The font a box shows for a stored name, size and weight.
QFont SettingsFont(const QString& family, int points, bool bold);

}  // namespace fonel
