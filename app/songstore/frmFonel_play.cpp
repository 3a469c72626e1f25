#include "shell/frmFonel.h"

void frmFonel::SetupPlayback() {}
