// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection, no final
// XOR), the checksum that ends every long-form section.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts {

constexpr uint32_t kCrc32Initial = 0xFFFFFFFF;

// Continues `crc` over `size` bytes. Over a whole section, CRC_32 included, the result is 0.
uint32_t Crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc = kCrc32Initial);

}  // namespace ts
