// Viewing one member: the decoder chosen by its method pulls the stored bytes
// from the member stream and pushes every decoded value into the text filter;
// afterwards the stream stands again at the member's first stored byte.
#pragma once

// Shows the member whose header next_member_header has just read.
void unpack_member();
