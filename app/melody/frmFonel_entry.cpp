/*
 * Defines frmFonel::SetupEntry with an empty body, so calling it does nothing.
 */
#include "shell/frmFonel.h"

void frmFonel::SetupEntry() {}
