// Small builders of PAT, SDT and PMT sections in the form the sections filter
// hands them over: table_id, the header word in host byte order, then the
// rest of the section as transmitted, CRC_32 last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PatItem {
    uint16_t programNumber;
    uint16_t pid;
};

struct SdtService {
    uint16_t serviceId;
    bool scrambled;
    Bytes descriptors;
};

struct PmtStream {
    uint8_t streamType;
    uint16_t pid;
    Bytes descriptors;
};

// A long-form section: the 5 bytes of table_id_extension .. last_section_number,
// then body, then the CRC_32 over the transmitted form.
Bytes makeSection(uint8_t tableId, uint16_t tableIdExtension, const Bytes& body,
                  uint8_t sectionNumber = 0, uint8_t lastSectionNumber = 0);

Bytes makePat(const std::vector<PatItem>& programs, uint8_t sectionNumber = 0, uint8_t lastSectionNumber = 0);
Bytes makeSdt(const std::vector<SdtService>& services, uint8_t sectionNumber = 0, uint8_t lastSectionNumber = 0);
Bytes makePmt(uint16_t programNumber, uint16_t pcrPid, const std::vector<PmtStream>& streams,
              const Bytes& programInfo = {});

// Descriptors.
Bytes serviceDescriptor(uint8_t serviceType, const std::string& provider, const std::string& name);
Bytes languageDescriptor(const std::string& code);
Bytes descriptor(uint8_t tag, const Bytes& payload);

Bytes operator+(Bytes a, const Bytes& b);

// The header word of a built section (host byte order) and its rewriting.
uint16_t headerWord(const Bytes& section);
void setSectionLength(Bytes& section, uint16_t sectionLength);
// Data byte n is section byte 3 + n.
constexpr size_t DataOffset = 3;
