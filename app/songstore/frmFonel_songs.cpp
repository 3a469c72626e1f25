#include "shell/frmFonel.h"

void frmFonel::SetupSongStore() {}
bool frmFonel::SaveM() { return true; }
