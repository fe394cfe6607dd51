/*
 * Serves stored tables to a section reader and logs what the reader asks for. The filter passes
 * QueryInterface on to its data object, whose GetTable records the call, chooses the sections and
 * wraps copies of them in a new list. The caller owns that list through its one initial reference
 * and must release it. A list counts itself in and out through a pointer into the data object,
 * which must outlive it.
 */
#include "tests/si/fake_mpeg2_data.h"

#include "platform/com/query_interface.h"

#include <algorithm>
#include <cstring>

FakeSectionList::FakeSectionList(const std::vector<fixtures::Bytes>& sections, HRESULT countResult, int* liveLists)
    : countResult_(countResult)
    , liveLists_(liveLists)
{
    for (const fixtures::Bytes& section : sections) {
        buffers_.emplace_back(new uint8_t[section.size()]);
        uint8_t* buffer = buffers_.back().get();
        std::copy(section.begin(), section.end(), buffer);
        if (section.size() >= 3) {
            // Bytes 0xB0 0x1D become the number 0xB01D, stored in the host's own order. The copy
            // goes through memcpy because buffer + 1 may not be aligned for a WORD.
            const WORD header = static_cast<WORD>(section[1] << 8 | section[2]);
            std::memcpy(buffer + 1, &header, sizeof header);
        }
        sizes_.push_back(section.size());
    }
    ++*liveLists_;
}

FakeSectionList::~FakeSectionList()
{
    --*liveLists_;
}

HRESULT FakeSectionList::QueryInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object, {{IID_ISectionList, this}});
}

ULONG FakeSectionList::Release()
{
    // Kept in a local because references_ is gone after delete this.
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FakeSectionList::GetNumberOfSections(WORD* count)
{
    if (FAILED(countResult_))
        return countResult_;
    *count = static_cast<WORD>(buffers_.size());
    return S_OK;
}

HRESULT FakeSectionList::GetSectionData(WORD number, DWORD* size, SECTION** section)
{
    if (number >= buffers_.size())
        return E_INVALIDARG;
    *size = static_cast<DWORD>(sizes_[number]);
    *section = reinterpret_cast<SECTION*>(buffers_[number].get());
    return S_OK;
}

HRESULT FakeMpeg2Data::QueryInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object, {{IID_IMpeg2Data, this}});
}

HRESULT FakeMpeg2Data::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list)
{
    const bool filtered = filter != nullptr && filter->fSpecifyTableIdExtension;
    // Logged before the lookup, so requests that fail are recorded too.
    calls.push_back({pid, tableId, timeout, filtered ? filter->TableIdExtension : NoFilter});
    auto table = tables.find({pid, tableId});
    if (table == tables.end())
        table = tables.find({EveryPid, tableId});
    if (table == tables.end())
        return E_FAIL;
    // A copy, so that filtering leaves the stored table whole for later calls.
    std::vector<fixtures::Bytes> sections = table->second.sections;
    if (filtered) {
        std::erase_if(sections, [filter](const fixtures::Bytes& section) {
            return section.size() < 5 || (section[3] << 8 | section[4]) != filter->TableIdExtension;
        });
        if (sections.empty())
            return E_FAIL;
    }
    *list = new FakeSectionList(sections, table->second.countResult, &liveLists);
    return S_OK;
}

HRESULT FakeSectionsFilter::QueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IMpeg2Data && yieldsData)
        return data_->QueryInterface(riid, object);
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeSectionsFilter::EnumPins(IEnumPins**)
{
    return E_NOTIMPL;
}
