#include "shell/frmFonel.h"

void frmFonel::SetupKeyView() {}
