// Velquist: the desktop program of the market-data centre.
#include "Velquist/app/program_main.h"

int main(int argc, char** argv) { return velquist::ProgramMain(argc, argv, velquist::ProgramHooks{}); }
