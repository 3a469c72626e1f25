/*
 * Finds the note font file among a few candidate paths, registers the first one Qt accepts with
 * the application font database, and keeps its id and path in a function-local static for later
 * calls. LoadNoteFont searches only on its first call, and NoteFontFile and NoteTextFont call it
 * first so the font is registered before they answer. The missing-font text names only the
 * installed path, whichever candidates were tried.
 */
#include "platform/NoteFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

// The font's folder relative to the program's, as the install lays them out.
#ifndef FONEL_FONT_FROM_BIN
#define FONEL_FONT_FROM_BIN "../share/fonel-data/fonts"
#endif

namespace fonel {

namespace {
const QString kFontFile = QStringLiteral("Fonel.ttf");

// An id of -1 means no file was registered, and file then stays empty.
struct Loaded {
    int id = -1;
    QString file;
};

Loaded& State() {
    static Loaded s;
    return s;
}

// The folders are joined and then cleaned, so a program in /usr/bin gives
// /usr/share/fonel-data/fonts/Fonel.ttf.
QString InstalledFontPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                           QStringLiteral(FONEL_FONT_FROM_BIN) + u'/' + kFontFile);
}
}  // namespace

QStringList NoteFontCandidates() {
    QStringList out;
    // An empty or unset variable adds nothing; when set, its folder is tried before every other
    // candidate.
    if (const QString env = qEnvironmentVariable("FONEL_FONT_DIR"); !env.isEmpty())
        out << QDir::cleanPath(env + u'/' + kFontFile);
    // Found from the program's own folder, so an installed copy needs neither
    // the build folder nor the song store (which the user may delete).
    const QString dir = QCoreApplication::applicationDirPath();
    out << InstalledFontPath();
    out << QDir::cleanPath(dir + QStringLiteral("/fonts/") + kFontFile);     // build/fonel
    out << QDir::cleanPath(dir + QStringLiteral("/../fonts/") + kFontFile);  // build/tests/...
    return out;
}

bool LoadNoteFont() {
    // Set before the search, so a failed search is not repeated; later calls only recheck the
    // family.
    static bool tried = false;
    Loaded& s = State();
    if (!tried) {
        tried = true;
        for (const QString& path : NoteFontCandidates()) {
            // Only absolute paths are tried, so a relative $FONEL_FONT_DIR entry is passed over.
            if (!path.startsWith(u'/') || !QFile::exists(path)) continue;
            s.id = QFontDatabase::addApplicationFont(path);
            if (s.id >= 0) {
                s.file = path;
                break;
            }
        }
        if (s.id >= 0)
            qInfo("note font: %s", qUtf8Printable(s.file));
        else
            qWarning("note font not found: %s", qUtf8Printable(InstalledFontPath()));
    }
    // Both a registered id and a family named "Fonel" in that file are needed: a file that
    // registers under another family name gives false, though NoteFontFile still returns its path.
    return s.id >= 0 && QFontDatabase::applicationFontFamilies(s.id).contains(QStringLiteral("Fonel"));
}

QString NoteFontFile() {
    LoadNoteFont();
    return State().file;
}

QString NoteFontMissingText() {
    return QStringLiteral("音符フォント「%1」が見つからないので、音符を普通の文字で表示します。")
        .arg(InstalledFontPath());
}

QFont NoteTextFont(int points, bool bold) {
    LoadNoteFont();
    QFont f(QStringLiteral("Fonel"), points);
    f.setBold(bold);
    return f;
}

}  // namespace fonel
