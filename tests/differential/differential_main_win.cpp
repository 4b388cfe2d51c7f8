// differential.exe: the differential check against the console the program
// runs in. The transcript goes to the file named on the command line.
#include "win32.h"

int run_differential(int argc, char** argv, const char* host);

int main(int argc, char** argv)
{
    return run_differential(argc, argv, "console");
}
