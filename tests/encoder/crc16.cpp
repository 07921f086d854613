// arc_crc16, bit by bit: the encoder's archives are small.
#include "tests/encoder/crc16.h"

namespace {

constexpr uint16_t reflected_polynomial = 0xA001;

}  // namespace

uint16_t arc_crc16(std::string_view data) {
    uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc = uint16_t(crc ^ byte);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 1) ? (crc >> 1) ^ reflected_polynomial : crc >> 1);
    }
    return crc;
}
