// The MPEG-2 Sections and Tables filter: the demultiplexer's sections pin in,
// complete tables out through IMpeg2Data::GetTable, and what it refused
// through ISectionRejections. The filter has the packets delivered itself: it
// maps every PID (MEDIA_MPEG2_PSI) on the demultiplexer pin it is connected
// to, and its store keeps what it wants of them.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "filters/sections/section_tables.h"

class Mpeg2SectionsFilter final : public MediaFilter, public IMpeg2Data, public ISectionRejections {
public:
    Mpeg2SectionsFilter();

    MEDIA_FILTER_IUNKNOWN

    // SectionTables::GetTable over the filter's store.
    STDMETHOD(GetTable)(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list) override;
    // SectionTables::Rejections of the filter's store.
    STDMETHOD(GetRejections)(SectionRejection* entries, ULONG capacity, ULONG* count) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override;
    void OnStop() override;

private:
    class InputPin;
    ~Mpeg2SectionsFilter() override = default;

    SectionTables tables_;
};

HRESULT CreateMpeg2SectionsFilter(REFIID riid, void** object);
