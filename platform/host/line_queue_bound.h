// What the kernel holds for the caller, kept bounded, so that XOFF, Ctrl-K
// and a hang-up act on what still waits in the door's own transmit ring: a
// TCP socket to line_socket_bound bytes not yet sent (SIOCOUTQNSD, with
// TCP_NOTSENT_LOWAT so that poll says when there is room again); a Unix
// socket to the same bound of its send queue (SIOCOUTQ, with a send buffer
// that makes poll say so too); a serial tty to about 50 ms at its speed
// (TIOCOUTQ, looked at again after a short wait, since a tty's poll tells
// nothing of its queue). A pseudo-terminal, a pipe and other lines are bound
// by their own buffers. The socket options changed are put back as found.
#pragma once

#include "platform/host/line_stream.h"

constexpr int line_ahead_limit = 16;  // the 16550's FIFO: the least a tty's queue may hold
constexpr int line_socket_bound = 16 * 1024;  // what a socket's kernel queue may hold for the caller

// Chooses the bound for the line's output stream by its kind and sets the
// options it rests on: a serial tty's by its speed (none where the speed is
// unknown); a TCP socket's, without Nagle's delay, and a Unix socket's; other
// streams keep their own buffers' bounds.
void bound_line_queue(const line_stream& output);

// A bound is kept: the kernel's queue is asked for how much it holds.
bool queue_bounded();
// For a bounded queue: the bytes the kernel may take now while the queue
// stays within its bound, at most `most` (`most` when the kernel does not
// tell).
int queue_room(int most);
// A queue that no poll tells of (a tty's) is looked at again after this
// many milliseconds while it stands at its bound; 0 where poll tells.
int queue_look_interval_ms();

// The socket options as found, for the crash path: they stay known.
void restore_queue_options();
// The socket options as found, and forgotten: a second restore does nothing.
void give_back_queue_options();

// No bound, nothing to put back (the options are forgotten, not restored).
void reset_line_queue_bound();
