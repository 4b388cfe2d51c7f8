// A tiny simulated screen for the console tests: every cell starts as a
// sentinel, so that a test sees exactly which cells were written, and the
// whole window is compared against a picture of rows.
#ifndef BRINDLEX_TESTS_SCREEN_H
#define BRINDLEX_TESTS_SCREEN_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32.h"

constexpr char screen_sentinel = '.';
constexpr WORD sentinel_attribute = 0x1E;

// A fresh simulated console of width x buffer_height cells with a window of
// window_height rows (-1: the whole buffer) on its top rows, every cell the
// sentinel in sentinel_attribute, the cursor at the window's top-left, the
// current attribute 7; and fresh console output and key source state.
void use_tiny_screen(int width = 20, int window_height = 5, int buffer_height = -1);

// Whether the window shows exactly `rows` (one string per row, each as wide
// as the buffer) and the cursor stands at (column, row): 1-based, the row
// counted within the window. On failure the message holds both pictures.
::testing::AssertionResult screen_is(const std::vector<std::string>& rows, int column, int row);
::testing::AssertionResult window_is(const std::vector<std::string>& rows);
::testing::AssertionResult cursor_is(int column, int row);

// The same for the whole buffer, rows from its top.
::testing::AssertionResult buffer_is(const std::vector<std::string>& rows);

// The cursor's 1-based window position, read from the simulation.
int cursor_column();
int cursor_row();

#endif
