// The ASCII control codes that the PC's screen, keyboard and serial line,
// and the door, give a meaning to: Ctrl-B the diagnostic line, Ctrl-C abort,
// backspace and delete erase, Ctrl-K cancels pending output, carriage return
// ends a line, XOFF holds output, Ctrl-Z ends a member's text. The host's
// back ends give them the same meaning (the terminal's keys, telnet, the
// glyphs of the screen), so they stand here, where the program, the PC
// model and the host may all include them.
#pragma once

#include <cstdint>

constexpr uint8_t ctrl_b = 2;
constexpr uint8_t ctrl_c = 3;
constexpr uint8_t bell = 7;
constexpr uint8_t backspace = 8;
constexpr uint8_t tab = 9;
constexpr uint8_t line_feed = 10;
constexpr uint8_t ctrl_k = 11;
constexpr uint8_t carriage_return = 13;
constexpr uint8_t xoff = 19;
constexpr uint8_t ctrl_z = 26;
constexpr uint8_t escape = 27;
constexpr uint8_t delete_char = 127;
