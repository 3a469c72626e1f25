#include "platform/NoteFont.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>

namespace fonel {

bool LoadNoteFont() {
    static int id = -2;
    if (id == -2) {
        id = -1;
        // Found beside the program, so an installed copy needs no build folder:
        // <prefix>/bin/fonel with <prefix>/share/fonel/fonts, or the build tree
        // (build/fonel, build/tests/..., build/fonts).
        const QString dir = QCoreApplication::applicationDirPath();
        const QString candidates[] = {
            qEnvironmentVariable("FONEL_FONT_DIR") + QStringLiteral("/Fonel.ttf"),
            dir + QStringLiteral("/../share/fonel/fonts/Fonel.ttf"),
            dir + QStringLiteral("/fonts/Fonel.ttf"),
            dir + QStringLiteral("/../fonts/Fonel.ttf"),
        };
        for (const QString& path : candidates) {
            if (path.startsWith('/') && QFile::exists(path)) {
                id = QFontDatabase::addApplicationFont(path);
                if (id >= 0) break;
            }
        }
    }
    return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Fonel"));
}

QFont NoteTextFont(int points, bool bold) {
    LoadNoteFont();
    QFont f(QStringLiteral("Fonel"), points);
    f.setBold(bold);
    return f;
}

}  // namespace fonel
