// Console key source: turns raw console input events into key codes and keeps
// them in a process-wide queue until the line entry takes them.
//
// A key code is 0..255 for a byte, or e * 256 + 255 for a key that yields no
// character, e being its PC BIOS extended code (Up is 0x48FF). A key string is
// how a code is handed over: empty, one byte, or byte 255 followed by e.
#ifndef BRINDLEX_CONSOLE_KEY_SOURCE_H
#define BRINDLEX_CONSOLE_KEY_SOURCE_H

#include "win32.h"

constexpr int key_queue_slots = 512;
constexpr int no_key = -1;         // translate_key_event: the event gives no key
constexpr int close_key = 0x6BFF;  // queued when the console is closed

struct key_string {
    unsigned char bytes[2];
    int length;  // 0, 1 or 2
};

// Moves every pending console input event into the key queue; never waits.
// The first call registers the exit routine and installs the control handler.
void collect_key_events();
// Collects, then tells whether a key is queued; removes nothing.
bool key_waiting();
// Collects, then removes and returns the oldest key (empty when none).
key_string take_key();
// The key code of one key-down event, or no_key.
int translate_key_event(const KEY_EVENT_RECORD& event);

// Installed with SetConsoleCtrlHandler: close, log-off and shutdown queue the
// close key; everything else goes on to the system's default handling.
BOOL WINAPI console_control_handler(DWORD type);
// Registered with atexit: removes the control handler.
void key_source_exit();

// Tests only: empties the queue and forgets the handler, the Alt composition,
// the keyboard layout function (the next key that needs it loads it again)
// and the standard handles.
void key_source_reset();

#endif
