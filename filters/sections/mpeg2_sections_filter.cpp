#include "filters/sections/mpeg2_sections_filter.h"

#include <algorithm>
#include <memory>

// The input pin keeps the PID map of the pin it is connected to.
class Mpeg2SectionsFilter::InputPin final : public SinkPin {
public:
    explicit InputPin(Mpeg2SectionsFilter* filter)
        : SinkPin(filter, L"In",
                  [filter](const MediaSample& sample) { filter->tables_.PushPackets(sample.data, sample.size); })
        , filter_(filter)
    {
        AcceptMediaType({MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL});
    }

    STDMETHOD(NotifyConnected)(IPin* peer, const AM_MEDIA_TYPE* type) override
    {
        HRESULT hr = SinkPin::NotifyConnected(peer, type);
        if (FAILED(hr) || peer == nullptr)
            return hr;
        IMPEG2PIDMap* map = nullptr;
        if (FAILED(peer->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))))
            return hr;
        {
            std::lock_guard<std::mutex> guard(filter_->peerLock_);
            if (filter_->peerMap_ != nullptr)
                filter_->peerMap_->Release();
            filter_->peerMap_ = map;
        }
        for (std::uint16_t pid : filter_->tables_.WantedPids())
            filter_->MapWantedPid(pid);
        return hr;
    }

    STDMETHOD(NotifyDisconnected)() override
    {
        IMPEG2PIDMap* map;
        {
            std::lock_guard<std::mutex> guard(filter_->peerLock_);
            map = filter_->peerMap_;
            filter_->peerMap_ = nullptr;
        }
        if (map != nullptr)
            map->Release();
        return SinkPin::NotifyDisconnected();
    }

private:
    Mpeg2SectionsFilter* filter_;
};

Mpeg2SectionsFilter::Mpeg2SectionsFilter()
    : MediaFilter("sections")
    , tables_([this](std::uint16_t pid) { MapWantedPid(pid); })
{
    AddPin(std::make_unique<InputPin>(this));
}

Mpeg2SectionsFilter::~Mpeg2SectionsFilter()
{
    if (peerMap_ != nullptr)
        peerMap_->Release();
}

// Called on the streaming thread when a table names a PID (the PMTs of a PAT):
// the demultiplexer is called without the peer lock held, since its own lock
// and the source's are taken inside.
void Mpeg2SectionsFilter::MapWantedPid(std::uint16_t pid)
{
    IMPEG2PIDMap* map;
    {
        std::lock_guard<std::mutex> guard(peerLock_);
        map = peerMap_;
        if (map != nullptr)
            map->AddRef();
    }
    if (map == nullptr)
        return;
    ULONG mapped = pid;
    map->MapPID(1, &mapped, MEDIA_MPEG2_PSI);
    map->Release();
}

HRESULT Mpeg2SectionsFilter::QueryFilterInterface(REFIID riid, void** object)
{
    if (riid == IID_IMpeg2Data) {
        *object = static_cast<IMpeg2Data*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_ISectionRejections) {
        *object = static_cast<ISectionRejections*>(this);
        AddRef();
        return S_OK;
    }
    return MediaFilter::QueryFilterInterface(riid, object);
}

HRESULT Mpeg2SectionsFilter::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list)
{
    return tables_.GetTable(pid, tableId, filter, timeout, list);
}

HRESULT Mpeg2SectionsFilter::GetRejections(SectionRejection* entries, ULONG capacity, ULONG* count)
{
    if (count == nullptr || (entries == nullptr && capacity > 0))
        return E_POINTER;
    const std::vector<SectionRejection> rejections = tables_.Rejections();
    *count = static_cast<ULONG>(rejections.size());
    std::copy_n(rejections.begin(), std::min<std::size_t>(capacity, rejections.size()), entries);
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
