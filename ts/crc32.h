// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection, no final
// XOR), the checksum that ends every long-form section.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts {

constexpr std::uint32_t Crc32Initial = 0xFFFFFFFF;

// Continues `crc` over `size` bytes. Over a whole section, CRC_32 included, the result is 0.
std::uint32_t Crc32Mpeg2(const std::uint8_t* data, std::size_t size, std::uint32_t crc = Crc32Initial);

}  // namespace ts
