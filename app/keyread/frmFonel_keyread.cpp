/*
 * Gives frmFonel's key-read setup and key-text reading bodies that do nothing.
 */
#include "shell/frmFonel.h"

void frmFonel::SetupKeyRead() {}
// The type index is ignored and the note text is left unchanged.
void frmFonel::KeyTextToOnpu(int) {}
