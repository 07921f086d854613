// unpack_member: the method dispatch and the two copy methods.
#include "decode/unpack.h"

#include "archive/member_stream.h"
#include "decode/run_length.h"
#include "decode/uncrunch_dynamic.h"
#include "decode/uncrunch_static.h"
#include "decode/unsqueeze.h"
#include "door/door_output.h"
#include "text/text_filter.h"

namespace {

// The stored bytes the buffer holds that can go to the filter at once:
// while more than ten of the member's stored bytes remain after them, the
// filter's refusal decides alike whatever it sees of that count, and a stop
// passes over the member's rest from the same place.
int16_t stored_bytes_at_once() {
    int32_t before_the_end = member_remaining - near_end_bytes - 1;
    int16_t ready = stored_bytes_ready();
    return before_the_end < ready ? int16_t(before_the_end > 0 ? before_the_end : 0) : ready;
}

// Stored text goes to the filter straight from the read buffer, as runs;
// near the member's end the runs are of line characters only and every other
// byte goes to emit on its own.
void copy_direct() {
    for (;;) {
        if (int16_t n = stored_bytes_at_once(); n > 0) {
            const uint8_t* bytes = stored_bytes_at();
            take_stored_bytes(n);
            emit_run(bytes, n);
            continue;
        }
        int16_t ready = stored_bytes_ready();
        if (ready > 0) take_stored_bytes(emit_text_run(stored_bytes_at(), ready));
        int16_t b = next_stored_byte();
        if (b == -1) return;
        emit(b);
    }
}

// The same for packed text through the run-length stage; near the end the
// runs are of literal line characters between markers. After a stop the
// stream has nothing more to give, and nothing more goes through the stage
// (its previous value carries over into the next view).
void copy_run_length() {
    for (;;) {
        if (int16_t n = stored_bytes_at_once(); n > 0) {
            const uint8_t* bytes = stored_bytes_at();
            take_stored_bytes(n);
            int taken = unpack_rle_run_until_ended(bytes, n);
            if (taken < n && !text_stopped) unpack_rle_run(bytes + taken, n - taken);  // the aborted flag alone
            continue;
        }
        int16_t ready = stored_bytes_ready();
        if (ready > 0) take_stored_bytes(unpack_rle_text_run(stored_bytes_at(), ready));
        int16_t b = next_stored_byte();
        if (b == -1) return;
        unpack_rle(b);
    }
}

}  // namespace

void unpack_member() {
    start_member_text();
    member_remaining = current_header.stored_size;
    start_run_length();
    int32_t first_stored_byte = file_position;
    switch (current_header.method) {
    case method_old_stored:
    case method_stored: copy_direct(); break;
    case method_packed: copy_run_length(); break;
    case method_squeezed: unsqueeze(); break;
    case method_crunched_5:
    case method_crunched_6:
    case method_crunched_7: uncrunch_static(); break;
    case method_crunched_8: uncrunch_dynamic(dynamic_form::twelve_bit); break;
    case method_squashed: uncrunch_dynamic(dynamic_form::thirteen_bit); break;
    default: display_line("I dont know how to unpack this file."); break;
    }
    finish_member_text();
    newline();
    file_position = first_stored_byte;
    seek_to_position();
}
