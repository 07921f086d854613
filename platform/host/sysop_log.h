// The sysop's log: what a sysop must know and the caller's screen cannot
// tell, one line each. It goes to standard error when that is neither the
// caller's line nor a terminal (a terminal may be another door's console),
// else to syslog (facility daemon, ident "vosko" with the pid) on the door's
// own datagram socket, so that journald and the hosts of xinetd and inetd
// keep it. No line ever waits: a full or missing destination drops it. No
// line allocates, so the memory failure's line is written too.
#pragma once

#include <string_view>

#include "platform/host_services.h"

enum class log_weight { notice, error };

// Chooses the destination, once the caller's line is known (the line's
// descriptors are never written), and opens the syslog socket when that is
// the destination.
void start_sysop_log();

// One line: "vosko: " and the text on standard error, or a syslog message.
// log_for_sysop (host_services.h) is the notice weight.
void write_sysop_log(log_weight weight, std::string_view text);

// Where the lines went at start-up, for tests.
bool sysop_log_on_stderr();
// start_sysop_log has chosen the destination (before it, in the static
// initializers, the heap's refusal writes standard error itself).
bool sysop_log_started();

// Closes the socket; the next start chooses again.
void reset_sysop_log();
