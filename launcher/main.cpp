// Entry point of BrindlexLauncher.exe. Command-line arguments are ignored;
// launcher_run always ends the process itself, with status 0.
#include "launcher.h"

int main(int, char**) { launcher_run(); }
