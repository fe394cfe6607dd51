// ISectionList: the sections of one complete table, as GetTable hands them out.
#pragma once

#include "platform/dshow/dshow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The sections of a table in section_number order, each as received (table id,
// header word, rest of the section, CRC_32 last). Shared and never changed once
// complete, so a list can hold it while newer versions arrive.
using TableSections = std::shared_ptr<const std::vector<std::vector<std::uint8_t>>>;

class SectionList final : public ISectionList {
public:
    explicit SectionList(TableSections sections);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetNumberOfSections)(WORD* count) override;
    // The section with bytes 1-2 (the header word) in host byte order; the
    // pointer stays valid while the list is held.
    STDMETHOD(GetSectionData)(WORD number, DWORD* size, SECTION** section) override;

private:
    ~SectionList() = default;

    std::atomic<ULONG> references_{1};
    std::vector<std::vector<std::uint8_t>> sections_;  // header word already in host order
};
