// The differential check against the simulation: the same calls that
// differential.exe makes against a real console.
//
//   differential_host [--host <name>] [--largest <columns>x<rows>] <differential's arguments>
//
// --host makes the simulation act that console (wine8, the default,
// conhost_win10, conhost or pseudo_console); --largest is the largest window
// the monitor of the console being matched shows (its
// GetLargestConsoleWindowSize), which limits the window on conhost.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sim_console.h"

int run_differential(int argc, char** argv, const char* host);

int main(int argc, char** argv)
{
    int largest_columns = 0;
    int largest_rows = 0;
    while (argc > 2 && strncmp(argv[1], "--", 2) == 0) {
        if (strcmp(argv[1], "--host") == 0) {
            bool known = false;
            for (sim_host host : sim_all_hosts)
                if (strcmp(argv[2], sim_host_name(host)) == 0) {
                    sim_use_host(host);
                    known = true;
                }
            if (!known) {
                fprintf(stderr, "differential_host: no console host named %s\n", argv[2]);
                return 2;
            }
        } else if (strcmp(argv[1], "--largest") == 0) {
            if (sscanf(argv[2], "%dx%d", &largest_columns, &largest_rows) != 2) {
                fprintf(stderr, "differential_host: --largest takes <columns>x<rows>\n");
                return 2;
            }
        } else {
            fprintf(stderr, "differential_host: unknown option %s\n", argv[1]);
            return 2;
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    sim_reset(80, 25);
    if (largest_columns > 0 && largest_rows > 0)
        sim_set_maximum_window(largest_columns, largest_rows);
    return run_differential(argc, argv, "simulation");
}
