/*
 * Hands the arguments straight to FonelMain and returns its exit code.
 */
#include "shell/AppMain.h"

int main(int argc, char** argv) { return FonelMain(argc, argv); }
