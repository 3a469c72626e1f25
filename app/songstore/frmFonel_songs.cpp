#include "shell/frmFonel.h"

void frmFonel::SetupSongStore() {}
