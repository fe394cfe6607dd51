/*
 * Presents one complete table as a COM list. The constructor copies the sections, because the
 * shared table must stay as received while this list swaps header words, and GetSectionData points
 * into those copies.
 */
#include "filters/sections/section_list.h"

#include "platform/com/query_interface.h"

#include <cstring>

SectionList::SectionList(TableSections sections)
{
    sections_.reserve(sections->size());
    for (const std::vector<std::uint8_t>& received : *sections) {
        std::vector<std::uint8_t> section = received;
        // Bytes 0xB0 0x0D become the value 0xB00D, which memcpy writes back in the host's own
        // order without needing an aligned address.
        WORD header = static_cast<WORD>(received[1] << 8 | received[2]);
        std::memcpy(section.data() + 1, &header, sizeof header);
        sections_.push_back(std::move(section));
    }
}

HRESULT SectionList::QueryInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object, {{IID_ISectionList, this}});
}

ULONG SectionList::AddRef()
{
    return ++references_;
}

ULONG SectionList::Release()
{
    // The count is kept in a local because references_ is gone after the delete.
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SectionList::GetNumberOfSections(WORD* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<WORD>(sections_.size());
    return S_OK;
}

HRESULT SectionList::GetSectionData(WORD number, DWORD* size, SECTION** section)
{
    if (size == nullptr || section == nullptr)
        return E_POINTER;
    if (number >= sections_.size())
        return E_INVALIDARG;
    *size = static_cast<DWORD>(sections_[number].size());
    *section = reinterpret_cast<SECTION*>(sections_[number].data());
    return S_OK;
}
