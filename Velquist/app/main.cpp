// Velquist: the desktop program of the market-data centre.
#include "Velquist/app/main_window_factory.h"

int main(int argc, char** argv) { return velquist::ProgramMain(argc, argv, velquist::MainWindowHooks()); }
