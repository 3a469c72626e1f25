#include "platform/NoteFont.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>

namespace fonel {

bool LoadNoteFont() {
    static int id = -2;
    if (id == -2) {
        id = -1;
        const QString candidates[] = {
            qEnvironmentVariable("FONEL_FONT_DIR") + QStringLiteral("/Fonel.ttf"),
            QStringLiteral(FONEL_FONT_DIR "/Fonel.ttf"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/Fonel.ttf"),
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
