// The console contract checks against the simulated console: the same checks
// that console_contract.exe runs against a real console under Wine.
#include <stdio.h>

#include "sim_console.h"

int run_console_contract(void);

int main()
{
    sim_reset(80, 25);
    int failures = run_console_contract();
    printf("done failures=%d\n", failures);
    return failures == 0 ? 0 : 1;
}
