// Song files from outside: the command line and the hand-over of a second copy.
#include <QFileInfo>
#include <QTreeWidget>

#include "shell/frmFonel.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"

namespace {

// Shows the imported song: its row selected alone and its song current.
void SelectSong(frmFonel* w, const QString& name) {
    QTreeWidgetItem* item = w->FindMusicItem(name);
    if (!item) return;
    if (w->lblM && w->lblM->text() == name) {
        // The song in the editor was just replaced on disk: load it again.
        w->gMusicSaved = w->txt->toPlainText();
        w->lblM->clear();
    }
    w->lvwMusicBox->clearSelection();
    w->lvwMusicBox->setCurrentItem(item);
    item->setSelected(true);
    w->lvwMusicBox->scrollToItem(item);
    w->RowChange(item);
}

}  // namespace

void frmFonel::ChgCommandMusic() {
    const fonel::SongStore store(gStoreRoot);
    std::u16string error;
    const std::u16string file =
        fonel::CopyCommandFile(store, std::filesystem::path(QFile::encodeName(gCommandLine).toStdString()), error);
    std::u16string name;
    if (file.empty()) {
        // A file that cannot be imported is reported; the program starts as usual.
        if (gPrompt) gPrompt->Inform(error, fonel::PromptIcon::Warning);
    } else if (gPrompt) {
        name = fonel::CopyDownloadMusic(store, file, *gPrompt);
    }
    SongStoreFillMusicBox();
    if (!name.empty()) SelectSong(this, QString::fromStdU16String(name));
}

void frmFonel::ImportHandedOver(const QString& file) {
    if (!gPrompt) return;
    const fonel::SongStore store(gStoreRoot);
    // Only the name is used: the file lies in log/, wherever the message says.
    const std::u16string name =
        fonel::CopyDownloadMusic(store, QFileInfo(file).fileName().toStdU16String(), *gPrompt);
    if (name.empty()) return;
    SongStoreFillMusicBox();
    SelectSong(this, QString::fromStdU16String(name));
}
