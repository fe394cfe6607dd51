// Hand-built transport packets and sections for the filter tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Splits a payload over packets of one PID: unit start on the first, counters
// from `counter`, the last packet padded with an adaptation field.
std::vector<Bytes> Packetize(std::uint16_t pid, const Bytes& payload, std::uint8_t& counter);

// A PES packet of stream 0xE0 with a PTS and a declared length.
Bytes MakePes(const Bytes& elementaryStream, std::uint64_t pts);

// A long-form section with its CRC_32: table id, table id extension, version,
// section number and last section number, then `body`.
Bytes MakeSection(std::uint8_t tableId, std::uint16_t extension, std::uint8_t version, std::uint8_t number,
                  std::uint8_t last, const Bytes& body);
// A PAT section listing (program number, PMT PID) pairs.
Bytes MakePat(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& programs, std::uint8_t number = 0,
              std::uint8_t last = 0, std::uint8_t version = 0);

// A section as the payload of its packets (pointer_field 0 first).
std::vector<Bytes> PacketizeSection(std::uint16_t pid, const Bytes& section, std::uint8_t& counter);

Bytes Concat(const std::vector<Bytes>& parts);
std::string HexAround(const Bytes& a, const Bytes& b);
