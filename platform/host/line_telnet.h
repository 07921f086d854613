// Telnet on the caller's line: the caller's option negotiations and commands
// are consumed and answered (this side will echo and suppress go-ahead and
// refuses every other option), carriage return followed by NUL or line feed
// gives one carriage return, and 0xFF sent is doubled.
#pragma once

#include <cstdint>

constexpr uint8_t telnet_iac = 255;

// The caller's bytes in, the data bytes out (never more than came in); the
// answers to negotiations wait for telnet_take_replies. Decoding carries on
// across calls, so a sequence may be split anywhere.
int telnet_decode(const uint8_t* in, int count, uint8_t* out);

// The bytes to send for a data byte (0xFF doubled): the count, 1 or 2.
int telnet_encode(uint8_t byte, uint8_t* out);

// Answers waiting to be sent, oldest first, at most `room` bytes; returns the
// count taken. The opening offers (will echo, will suppress go-ahead) wait
// here after reset_telnet.
int telnet_take_replies(uint8_t* out, int room);

// A new session: decoder at data, options off, the opening offers queued.
void reset_telnet();
