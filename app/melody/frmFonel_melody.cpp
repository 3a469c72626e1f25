#include "shell/frmFonel.h"

void frmFonel::SetupMelody() {}
