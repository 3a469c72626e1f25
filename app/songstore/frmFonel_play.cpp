#include "shell/frmFonel.h"

void frmFonel::SetupPlayback() {}
void frmFonel::PlayStop() {}
