// Memory blocks from the DOS pool (functions 48h and 49h), each request with
// its own register block; a refusal ends the program with exit code 99.
#include "system/memory_blocks.h"

#include <cstring>
#include <string>

#include "system/text_output.h"
#include "platform/host_services.h"
#include "system/dos_services.h"
#include "system/text_helpers.h"

namespace {

constexpr uint16_t request_allocate = 0x4800;
constexpr uint16_t request_free = 0x4900;
constexpr uint16_t paragraph_bytes = 16;
constexpr uint16_t more_than_any_pool = 0xFFFF;  // paragraphs: a request DOS cannot meet
constexpr int fatal_exit_code = 99;

// The message on the local screen and in the sysop's log, then exit 99.
[[noreturn]] void end_fatally(const std::string& message) {
    write_text_line(message);
    log_for_sysop(message);
    end_program(fatal_exit_code);
}

}  // namespace

void dos_getmem(far_pointer& block, uint16_t size) {
    registers r;
    r.ax = request_allocate;
    // The rounding is done in 16 bits.
    uint16_t paragraphs = uint16_t(uint16_t(size + paragraph_bytes - 1) / paragraph_bytes);
    r.bx = paragraphs;
    dos_intr(r);
    if (carry_set(r)) {
        end_fatally("dos_getmem: can't allocate " + std::string(word_text(size).view()) + " bytes.");
    }
    block = {r.ax, 0};
    // A size above 65520 rounds past 16 bits to a smaller block: zero no more
    // than the block holds.
    uint32_t held = uint32_t(paragraphs) * paragraph_bytes;
    std::memset(far_ptr(block), 0, size < held ? size : held);
}

void dos_freemem(far_pointer& block) {
    if (is_nil(block)) return;
    registers r;
    r.ax = request_free;
    r.es = block.segment;
    dos_intr(r);
    if (carry_set(r)) end_fatally("dos_freemem: dispose failure");
    block = {};
}

int32_t dos_maxavail() {
    registers r;
    r.ax = request_allocate;
    r.bx = more_than_any_pool;
    dos_intr(r);
    return int32_t(r.bx) * paragraph_bytes;
}
