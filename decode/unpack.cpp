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

// Stored text goes to the line in runs straight from the read buffer; the
// byte that ends a run (a line feed, a control, a full line) goes to emit.
void copy_direct() {
    for (;;) {
        int16_t ready = stored_bytes_ready();
        if (ready > 0) take_stored_bytes(emit_text_run(stored_bytes_at(), ready));
        int16_t b = next_stored_byte();
        if (b == -1) return;
        emit(b);
    }
}

// The same for packed text: the literal line characters between markers go
// to the line in runs; a marker, the count after it and the byte that ends a
// run go to the run-length stage one at a time.
void copy_run_length() {
    for (;;) {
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
