// Allocation failure on demand. Every test program is linked with the
// linker's --wrap for malloc, realloc and calloc, so that the calls that the
// program's own code (and the tests') makes of them go through the wrappers
// in alloc_fail.cpp; C++'s operator new and the C++ library are not affected.
// Unless armed, a wrapper only counts and passes the call on.
#ifndef BRINDLEX_TESTS_ALLOC_FAIL_H
#define BRINDLEX_TESTS_ALLOC_FAIL_H

// Starts counting allocations afresh; the n-th from now (1: the next) fails
// by returning a null pointer, as on a lack of memory. 0: none fails.
void fail_allocation(long n);
// Allocations asked for since the last fail_allocation call, failed or not.
long allocations_counted();

#endif
