/*
 * Computes the checksum a byte at a time with a table built at compile time, which holds for each
 * leading byte the effect of its eight shifts.
 */
#include "ts/crc32.h"

#include <array>

namespace ts {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

}  // namespace

std::uint32_t Crc32Mpeg2(const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    // With size 0 the given crc comes back unchanged.
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ CrcTable[(crc >> 24) ^ data[i]];
    return crc;
}

}  // namespace ts
