// The platform seam on Windows: the system's own declarations. The host build
// puts platform/host/win32.h in this file's place.
#ifndef BRINDLEX_PLATFORM_WINDOWS_WIN32_H
#define BRINDLEX_PLATFORM_WINDOWS_WIN32_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <process.h>
#include <stdlib.h>
#include <ctype.h>

#endif
