/*
 * Feeds the packets arriving at its input pin into a table store and answers GetTable from it.
 * Stopping empties the store, so tables of one run are not handed out in the next.
 */
#include "platform/filters/sections/mpeg2_sections_filter.h"

#include <memory>

Mpeg2SectionsFilter::Mpeg2SectionsFilter() : MediaFilter("sections")
{
    auto input = std::make_unique<SinkPin>(
        this, L"In", [this](const MediaSample& sample) { tables_.PushPackets(sample.data, sample.size); });
    input->AcceptMediaType({MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL});
    AddPin(std::move(input));
}

HRESULT Mpeg2SectionsFilter::QueryFilterInterface(REFIID riid, void** object)
{
    if (riid == IID_IMpeg2Data) {
        *object = static_cast<IMpeg2Data*>(this);
        // The caller receives its own reference, as COM requires.
        AddRef();
        return S_OK;
    }
    return MediaFilter::QueryFilterInterface(riid, object);
}

HRESULT Mpeg2SectionsFilter::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    if (filter != nullptr)
        return E_NOTIMPL;
    // A PID has 13 bits, so 0x1FFF is the highest.
    if (pid > 0x1FFF)
        return E_INVALIDARG;
    TableSections sections;
    // Blocks the calling thread until the table is complete or the timeout ends, and returns at
    // once if it is already held.
    if (!tables_.WaitForTable(pid, tableId, std::chrono::milliseconds(timeout), &sections))
        return E_TABLE_TIMEOUT;
    *list = new SectionList(std::move(sections));
    return S_OK;
}

void Mpeg2SectionsFilter::OnStop()
{
    tables_.Reset();
}

HRESULT CreateMpeg2SectionsFilter(REFIID riid, void** object)
{
    EnsureGstInitialised();
    return HandOutFilter(new Mpeg2SectionsFilter(), riid, object);
}
