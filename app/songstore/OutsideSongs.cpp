// Song files from outside: the command line and the hand-over of a second copy.
#include <QFile>

#include "songstore/MusicBoxPanel.h"

void MusicBoxPanel::ChgCommandMusic() {
    Songs().ImportCommandLine(std::filesystem::path(QFile::encodeName(peers_.CommandLine()).toStdString()));
}

void MusicBoxPanel::ImportHandedOver(const QString& file) {
    // Only the name is used: the file lies in log/, wherever the message says.
    // While a song plays the import waits for the stop.
    Songs().ImportOutside(file.toStdU16String());
}
