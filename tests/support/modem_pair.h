// A null-modem cable between two pseudo-terminals, made by the test: the door
// opens one end by its path, as a board's serial device, and the caller's
// terminal client the other. A relay process passes the bytes both ways; once
// an end has been opened and is then closed by all who held it, the relay
// ends and the other end hangs up, as a modem does when its caller goes.
#pragma once

#include <string>

struct modem_pair {
    int relay = -1;           // the process joining the two
    std::string door_path;    // the door's end
    std::string caller_path;  // the caller's end
};

// Makes the two pseudo-terminals and starts the relay; false when that failed.
bool start_modem_pair(modem_pair& pair);
// Ends the relay (when it still runs) and waits for it.
void stop_modem_pair(modem_pair& pair);
