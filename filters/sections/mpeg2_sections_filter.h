// The MPEG-2 Sections and Tables filter: the demultiplexer's sections pin in,
// complete tables out through IMpeg2Data::GetTable, and what it refused
// through ISectionRejections. The filter has the PIDs
// it wants delivered itself: it maps each of them (MEDIA_MPEG2_PSI) on the
// demultiplexer pin it is connected to.
#pragma once

#include "platform/dshow/base/media_filter.h"
#include "filters/sections/section_tables.h"

#include <mutex>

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
    ~Mpeg2SectionsFilter() override;
    void MapWantedPid(std::uint16_t pid);

    std::mutex peerLock_;
    IMPEG2PIDMap* peerMap_ = nullptr;  // guarded by peerLock_; the connected pin's, referenced
    SectionTables tables_;
};

HRESULT CreateMpeg2SectionsFilter(REFIID riid, void** object);
