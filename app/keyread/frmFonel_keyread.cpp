#include "shell/frmFonel.h"

void frmFonel::SetupKeyRead() {}
