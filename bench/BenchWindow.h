#pragma once
// The main window as a user of a store sees it: shown at its first size
// with the music box filled from the store.
#include <QApplication>

#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"

namespace bench {

inline void ShowWithSongs(frmFonel& w) {
    w.Box().LoadDialogs();
    w.resize(640, 472);
    w.show();
    w.Box().LvwSet();
    QApplication::processEvents();
}

}  // namespace bench
