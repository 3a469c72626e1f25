#include "shell/frmFonel.h"

void frmFonel::SetupKeyView() {}
void frmFonel::cmb_Click() {}
