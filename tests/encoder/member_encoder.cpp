// encode_member: each method's stages in order.
#include "tests/encoder/member_encoder.h"

#include "tests/encoder/dynamic_lzw_encoder.h"
#include "tests/encoder/run_length_encoder.h"
#include "tests/encoder/squeeze_encoder.h"
#include "tests/encoder/static_lzw_encoder.h"

namespace {

// Method 8's stored bytes open with this value, which crunch_dynamic leaves out. It has to equal
// the maximum width passed in case 8.
constexpr char width_byte_of_method_8 = 12;

}  // namespace

std::optional<std::string> encode_member(uint8_t method, std::string_view original) {
    switch (method) {
    case 1:
    case 2: return std::string(original);
    case 3: return pack_runs(original);
    case 4: return squeeze(pack_runs(original));
    case 5: return crunch_static(original, slot_hash::mid_square);
    case 6: return crunch_static(pack_runs(original), slot_hash::mid_square);
    case 7: return crunch_static(pack_runs(original), slot_hash::multiplicative);
    // Packing comes first, so the codes cover the packed bytes; method 9 crunches the original
    // bytes directly and has no width byte in front.
    case 8: return width_byte_of_method_8 + crunch_dynamic(pack_runs(original), 12);
    case 9: return crunch_dynamic(original, 13);
    default: return std::nullopt;
    }
}
