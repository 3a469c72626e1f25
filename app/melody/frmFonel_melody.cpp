/*
 * Defines frmFonel::SetupMelody and RefreshMusic; both bodies are empty and do nothing.
 */
#include "shell/frmFonel.h"

void frmFonel::SetupMelody() {}
void frmFonel::RefreshMusic() {}
