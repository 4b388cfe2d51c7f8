// The differential check against the simulated console: the same calls that
// differential.exe makes against a real console.
#include "sim_console.h"

int run_differential(int argc, char** argv, const char* host);

int main(int argc, char** argv)
{
    sim_reset(80, 25);
    return run_differential(argc, argv, "simulation");
}
