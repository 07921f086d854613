// What the file access waits ask of the door about the visit: whether it has
// ended. Defined by the door (door_state.cpp, door_output.cpp), which owns
// the visit's supervision; declared here so that the system services, which
// the door is built on, reach it at link time without including the door.
#pragma once

// True once the visit is aborted, for whatever reason; nothing is checked.
bool visit_aborted();

// The checks a wait outside the door's own makes (the DOS error pause), and
// the member stream's refill: check_hangup and, with a port open,
// check_carrier on the line as it is now. True once the visit is aborted,
// for whatever reason.
bool check_visit_ended();
