// The console contract checks against the simulated console: the same checks
// that console_contract.exe runs against a real console under Wine.
//
//   console_contract_host [--host <name>]
//
// --host makes the simulation act that console: wine8 (the default),
// conhost_win10, conhost or pseudo_console.
#include <stdio.h>
#include <string.h>

#include "sim_console.h"

int run_console_contract(void);

int main(int argc, char** argv)
{
    if (argc > 1) {
        bool known = false;
        for (sim_host host : sim_all_hosts)
            if (argc == 3 && strcmp(argv[1], "--host") == 0 &&
                strcmp(argv[2], sim_host_name(host)) == 0) {
                sim_use_host(host);
                known = true;
            }
        if (!known) {
            fprintf(stderr,
                    "usage: console_contract_host [--host "
                    "wine8|conhost_win10|conhost|pseudo_console]\n");
            return 2;
        }
    }
    sim_reset(80, 25);
    int failures = run_console_contract();
    printf("done failures=%d\n", failures);
    return failures == 0 ? 0 : 1;
}
