// Builders of console input records as a real console reports them on a US
// keyboard layout, for the key source, line entry and launcher tests.
//
// key_script expands a readable notation into key-down/key-up pairs, with the
// modifier keys pressed and released around the keys that need them:
//   plain characters      a A 1 ! space and so on; Shift around upper case and
//                         shifted symbols
//   <lt>                  the character '<' itself
//   <enter> <lf>          Enter (13); Ctrl+Enter (10)
//   <tab> <bs> <esc>      Tab (9), Backspace (8), Escape (27)
//   <ctrl+break>          Ctrl+Break: VK_CANCEL, scan code 0x46 with
//                         ENHANCED_KEY, character 3 (the Pause key's code with
//                         Ctrl; <break> alone is no key a keyboard sends)
//   <home> <end> <left> <right> <up> <down> <del> <ins> <pgup> <pgdn>
//                         the grey keys: ENHANCED_KEY, character 0
//   <kp0>..<kp9>          keypad digits with NumLock on
//   <kpenter> <kpslash>   the keypad's Enter and slash (ENHANCED_KEY)
//   <f1>..<f12>           function keys
//   <space>               the space bar
//   <alt+65>              Alt composition: Alt down, keypad 6 and 5 down/up
//                         with Alt held, Alt up (a number: digits only)
//   <byte:233>            one key carrying that raw byte (0..255), as an
//                         injected character (VK_PACKET, scan code 0)
//   <shift+KEY> <ctrl+KEY> <alt+KEY> and combinations such as <ctrl+shift+KEY>
//                         KEY a single character or a key name above, e.g.
//                         <ctrl+h> (8), <shift+tab>, <ctrl+left>, <alt+a>
// Every record carries NUMLOCK_ON, as on a usual desktop.
#ifndef BRINDLEX_TESTS_KEY_RECORDS_H
#define BRINDLEX_TESTS_KEY_RECORDS_H

#include <string>
#include <vector>

#include "win32.h"

// Virtual keys of the US layout that win32.h does not name.
constexpr WORD vk_packet = 0xE7;
constexpr WORD vk_cancel = 0x03;      // Break: the Pause key with Ctrl
constexpr WORD vk_oem_1 = 0xBA;       // ; :
constexpr WORD vk_oem_plus = 0xBB;    // = +
constexpr WORD vk_oem_comma = 0xBC;   // , <
constexpr WORD vk_oem_minus = 0xBD;   // - _
constexpr WORD vk_oem_period = 0xBE;  // . >
constexpr WORD vk_oem_2 = 0xBF;       // / ?
constexpr WORD vk_oem_3 = 0xC0;       // ` ~
constexpr WORD vk_oem_4 = 0xDB;       // [ {
constexpr WORD vk_oem_5 = 0xDC;       // \ |
constexpr WORD vk_oem_6 = 0xDD;       // ] }
constexpr WORD vk_oem_7 = 0xDE;       // ' "

// One key event record.
INPUT_RECORD key_down(WORD vk, WORD scan, unsigned char ch, DWORD state = 0, WORD repeat = 1);
INPUT_RECORD key_up(WORD vk, WORD scan, unsigned char ch, DWORD state = 0);

// Records of the other kinds, which the key source drops.
INPUT_RECORD mouse_record();
INPUT_RECORD focus_record(bool set_focus = true);
INPUT_RECORD menu_record();
INPUT_RECORD buffer_size_record(SHORT width = 80, SHORT height = 25);

// The records a real console reports for the keys of `script` (notation above).
// An unknown name or a malformed token fails the current test.
std::vector<INPUT_RECORD> key_script(const std::string& script);

// Pushes the records of `script`, or the given records, to the simulated console.
void push_keys(const std::string& script);
void push_records(const std::vector<INPUT_RECORD>& records);

#endif
