/*
 * Builds the font list for the settings dialog and the fonts its boxes show.
 * InstallFontSubstitutes maps the two gothic names onto installed Japanese families, once per
 * process. FontFamilies calls it first, then lists the note font, then the gothic name, then the
 * machine's other families that FontListAccepts lets through. SettingsFont turns a stored name
 * into a QFont and sends the note font's name to NoteTextFont.
 */
#include "platform/FontList.h"

#include <QComboBox>
#include <QFontDatabase>

#include "platform/NoteFont.h"
#include "shell/SettingsStore.h"

namespace fonel {

namespace {
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");

bool IsJapanese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
}

// Returns the first preferred family that is installed. Failing that, it returns the first
// Japanese family, not starting with '@', whose fixed-pitch flag matches. It returns an empty
// string when none matches, which callers treat as no substitute.
QString FirstOf(const QStringList& preferred, bool fixedPitch) {
    for (const QString& f : preferred)
        if (QFontDatabase::hasFamily(f)) return f;
    for (const QString& f : QFontDatabase::families(QFontDatabase::Japanese))
        if (!f.startsWith('@') && QFontDatabase::isFixedPitch(f) == fixedPitch) return f;
    return QString();
}
}  // namespace

QString JapaneseMonospaceFamily() {
    return FirstOf(
        {QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans Mono CJK JP")},
        true);
}

void InstallFontSubstitutes() {
    // The flag is set before the lookups, so a first call that finds nothing is not retried by
    // later calls.
    static bool done = false;
    if (done) return;
    done = true;
    const QString mono = JapaneseMonospaceFamily();
    if (!mono.isEmpty()) QFont::insertSubstitution(kGothic, mono);
    const QString prop = FirstOf({QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic")}, false);
    if (!prop.isEmpty()) QFont::insertSubstitution(kPGothic, prop);
}

QStringList FontFamilies() {
    InstallFontSubstitutes();
    QStringList out;
    if (LoadNoteFont()) out << QStringLiteral("Fonel");
    // The gothic name is offered only when a monospace Japanese family exists for it to map onto.
    if (!JapaneseMonospaceFamily().isEmpty()) out << kGothic;
    for (const QString& f : QFontDatabase::families()) {
        // Skips a name already added above, so the note font or the gothic name is not listed
        // twice.
        if (out.contains(f)) continue;
        if (FontListAccepts(f.toStdU16String(), IsJapanese(f), QFontDatabase::isScalable(f))) out << f;
    }
    return out;
}

void GetFontList(QComboBox* list) {
    if (!list) return;
    list->addItems(FontFamilies());
}

QFont SettingsFont(const QString& family, int points, bool bold) {
    InstallFontSubstitutes();
    // The note font's name is not looked up as a family; NoteTextFont builds that font.
    if (family == QStringLiteral("Fonel")) return NoteTextFont(points, bold);
    QFont f(family, points);
    f.setBold(bold);
    return f;
}

}  // namespace fonel
