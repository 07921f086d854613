// The local console on a host terminal: raw modes while the door runs, the
// screen's cells drawn on its main screen (which keeps the last screen when
// the door ends), keys read raw and decoded for the keyboard (key_arrival.h).
// The modes are put back on every way out: the end steps, a crash or fatal
// signal, and a suspend (taken again on continue, with a full redraw). A
// resize redraws. When the door's group stops being the terminal's
// foreground group (the shell took the terminal back), the door stops
// drawing and reading, leaves the modes to the shell and goes on headless.
#pragma once

// Takes the terminal on input (modes, keys) and output (drawing), both
// non-blocking descriptors: no write waits, a frame the terminal has not
// taken is finished before the next; false when input is not a terminal. Registers the wait source, the end step and the
// crash and suspend restores.
bool open_terminal(int input, int output);

// Draws what changed, the bell included, in one write; takes a new size or
// the modes back after a resize or a stop first.
void refresh_terminal();

// The video memory changed: refreshes at once when the last refresh is
// older than terminal_refresh_ms, else at the next flush.
void terminal_video_changed();
constexpr int terminal_refresh_ms = 50;

// The bell sounds at the next refresh.
void terminal_bell();

// Reads the keys that have arrived, without waiting (at most once a millisecond).
void poll_terminal_keys();

// The terminal's rows now (25 where it does not say).
int terminal_rows();

// A write to the terminal has failed (it hung up): nothing more is drawn.
bool terminal_output_failed();

// The console is on the terminal: opened, and not given up because the
// shell took the terminal back (another process group in its foreground).
bool terminal_active();

// Final refresh, modes back, the wait source removed. Safe to call twice.
void close_terminal();
