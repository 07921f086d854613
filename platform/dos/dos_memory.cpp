// The memory control block chain behind functions 48h and 49h.
#include "platform/dos/dos_memory.h"

#include "platform/dos/dos_errors.h"
#include "platform/machine/memory.h"

namespace {

constexpr uint8_t signature_middle = 'M';
constexpr uint8_t signature_last = 'Z';
constexpr uint16_t signature_at = 0;
constexpr uint16_t owner_at = 1;
constexpr uint16_t size_at = 3;
constexpr uint16_t name_at = 8;
constexpr uint16_t name_bytes = 8;
constexpr uint16_t owner_free = 0;

struct control_block {
    uint16_t segment;  // of the control block; its memory starts one paragraph on
    uint8_t signature;
    uint16_t owner;
    uint16_t size;  // paragraphs
};

control_block read_block(uint16_t segment) {
    return {segment, *far_ptr(segment, signature_at), peek_word(segment, owner_at), peek_word(segment, size_at)};
}

void write_block(const control_block& b) {
    *far_ptr(b.segment, signature_at) = b.signature;
    poke_word(b.segment, owner_at, b.owner);
    poke_word(b.segment, size_at, b.size);
    for (uint16_t i = 0; i < name_bytes; ++i) *far_ptr(b.segment, uint16_t(name_at + i)) = 0;
}

bool valid_signature(const control_block& b) {
    return b.signature == signature_middle || b.signature == signature_last;
}

// The block after b, or false when b is the last or the chain is broken
// (a block running past the pool, a bad signature).
bool next_block(const control_block& b, control_block& next, bool& broken) {
    broken = false;
    if (b.signature == signature_last) return false;
    uint32_t at = uint32_t(b.segment) + b.size + 1;
    if (at >= pool_end_segment) {
        broken = true;
        return false;
    }
    next = read_block(uint16_t(at));
    broken = !valid_signature(next);
    return !broken;
}

// Joins the free blocks that follow a free block into it, as DOS does while
// it searches.
bool absorb_free_followers(control_block& b) {
    control_block next{};
    bool broken = false;
    while (next_block(b, next, broken) && next.owner == owner_free) {
        b.size = uint16_t(b.size + next.size + 1);
        b.signature = next.signature;
        write_block(b);
    }
    return !broken;
}

// Takes `paragraphs` from the free block b, leaving the rest as a free block.
void take_from(control_block& b, uint16_t paragraphs) {
    if (b.size > paragraphs) {
        control_block rest = {uint16_t(b.segment + paragraphs + 1), b.signature, owner_free,
                              uint16_t(b.size - paragraphs - 1)};
        write_block(rest);
        b.signature = signature_middle;
        b.size = paragraphs;
    }
    b.owner = program_owner;
    write_block(b);
}

// A refused allocation: BX is always the largest block found (none when the
// chain is broken), so that nobody reads a request's own size as free memory.
void refuse_allocation(registers& r, uint16_t code, uint16_t largest) {
    fail_request(r, code);
    r.bx = largest;
}

}  // namespace

void dos_allocate(registers& r) {
    uint16_t wanted = r.bx;
    uint16_t largest = 0;
    control_block b = read_block(pool_first_segment);
    if (!valid_signature(b)) return refuse_allocation(r, dos_blocks_destroyed, 0);
    for (;;) {
        if (b.owner == owner_free) {
            if (!absorb_free_followers(b)) return refuse_allocation(r, dos_blocks_destroyed, 0);
            if (b.size >= wanted) {
                take_from(b, wanted);
                r.ax = uint16_t(b.segment + 1);
                return succeed_request(r);
            }
            if (b.size > largest) largest = b.size;
        }
        control_block next{};
        bool broken = false;
        if (!next_block(b, next, broken)) {
            if (broken) return refuse_allocation(r, dos_blocks_destroyed, 0);
            break;
        }
        b = next;
    }
    refuse_allocation(r, dos_insufficient_memory, largest);
}

void dos_free(registers& r) {
    control_block b = read_block(pool_first_segment);
    if (!valid_signature(b)) return fail_request(r, dos_blocks_destroyed);
    for (;;) {
        if (uint16_t(b.segment + 1) == r.es) {
            b.owner = owner_free;
            write_block(b);
            return succeed_request(r);
        }
        control_block next{};
        bool broken = false;
        if (!next_block(b, next, broken))
            return fail_request(r, broken ? dos_blocks_destroyed : dos_invalid_block);
        b = next;
    }
}

void set_pool_paragraphs(uint16_t paragraphs) {
    if (paragraphs > largest_pool_paragraphs) paragraphs = largest_pool_paragraphs;
    write_block({pool_first_segment, signature_last, owner_free, paragraphs});
}

void reset_dos_memory() { set_pool_paragraphs(largest_pool_paragraphs); }
