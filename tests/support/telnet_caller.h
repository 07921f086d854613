// The real telnet client as a caller, on a pseudo-terminal of its own, and
// the loopback listeners it calls.
#pragma once

#include <string>

#include "tests/support/child_process.h"

// telnet's own lines before the session's bytes.
extern const std::string telnet_ready;

// A loopback listener on a port of the system's choice (-1 on failure).
int listen_on_loopback(int& port);
// The next caller on the listener within a few seconds (-1 when none came).
int accept_caller(int listener);
// A loopback port nobody listens on now, for a service that opens its own.
int free_loopback_port();
// Whether something listens on the loopback port now (from /proc/net/tcp).
bool listening_on_loopback(int port);

// telnet 127.0.0.1 port, once it says it is connected; pid -1 on failure.
child_io start_telnet_caller(int port);
// What the session has shown so far: telnet's output after telnet_ready.
std::string telnet_session(const child_io& client);
// Ends the client at once: its socket closes, as a caller's hang-up does.
void hang_up_telnet(child_io& client);
