// unpack_member: the method dispatch and the two copy methods.
#include "decode/unpack.h"

#include "archive/member_stream.h"
#include "decode/run_length.h"
#include "decode/uncrunch_dynamic.h"
#include "decode/uncrunch_static.h"
#include "decode/unsqueeze.h"
#include "door/door_output.h"
#include "text/last_ten_bytes.h"
#include "text/text_filter.h"

namespace {

// The two paths of the copy methods: stored text straight to the filter,
// packed text through the run-length stage. Each passes a run of bytes (up
// to and with the byte whose values ended the output, or whole), leading
// line characters as many as the line has room for, and one byte.
struct copy_path {
    int (*run_until_ended)(const uint8_t* bytes, int n);
    void (*run)(const uint8_t* bytes, int n);
    int16_t (*text_run)(const uint8_t* bytes, int16_t n);
    void (*one)(int16_t b);
};
constexpr copy_path to_filter = {emit_run_until_ended, emit_run, emit_text_run, emit};
constexpr copy_path through_run_length = {unpack_rle_run_until_ended, unpack_rle_run, unpack_rle_text_run, unpack_rle};

// The copy methods: the stored bytes go on straight from the read buffer, as
// runs while the filter may see them ahead (text/last_ten_bytes.h); near the
// member's end the runs are of line characters only (literal ones between
// markers when packed) and every other byte goes on its own. After the
// aborted flag alone a run's rest still goes on; after a stop the stream
// has nothing more to give, and nothing more goes through the run-length
// stage (its previous value carries over into the next view).
template <const copy_path& path>
void copy_member() {
    for (;;) {
        if (int16_t n = stored_bytes_ahead(); n > 0) {
            const uint8_t* bytes = stored_bytes_at();
            take_stored_bytes(n);
            int taken = path.run_until_ended(bytes, n);
            if (taken < n && !text_stopped) path.run(bytes + taken, n - taken);
            continue;
        }
        int16_t ready = stored_bytes_ready();
        if (ready > 0) take_stored_bytes(path.text_run(stored_bytes_at(), ready));
        int16_t b = next_stored_byte();
        if (b == -1) return;
        path.one(b);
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
    case method_stored: copy_member<to_filter>(); break;
    case method_packed: copy_member<through_run_length>(); break;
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
