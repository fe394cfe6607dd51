/*
 * Connects a table store to the filter graph: packets from the single input pin go into tables_,
 * and GetTable and GetRejections answer from that same store. Connecting the pin asks the peer for
 * PIDs, and stopping the filter resets the store, which also ends a GetTable that is still
 * waiting.
 */
#include "filters/sections/mpeg2_sections_filter.h"

#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"
#include "platform/dshow/screen_keeper.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// The store keeps the PSI of every PID from the stream's start (a PMT may come
// before the PAT that names its PID), so the pin it is connected to maps them all.
void MapEveryPid(IPin* peer)
{
    ComPtr<IMPEG2PIDMap> map;
    // A peer without a PID map is left alone and the connection still stands, since
    // NotifyConnected returns the base class's result.
    if (FAILED(peer->QueryInterface(IID_IMPEG2PIDMap, map.put_void())))
        return;
    std::vector<ULONG> pids(ts::PidCount);
    std::iota(pids.begin(), pids.end(), 0);
    map->MapPID(static_cast<ULONG>(pids.size()), pids.data(), MEDIA_MPEG2_PSI);
}

}  // namespace

class Mpeg2SectionsFilter::InputPin final : public SinkPin {
public:
    explicit InputPin(Mpeg2SectionsFilter* filter)
        : SinkPin(filter, L"In",
                  [filter](const MediaSample& sample) { filter->tables_.PushPackets(sample.data, sample.size); })
    {
        AcceptMediaType({MEDIATYPE_MPEG2_SECTIONS, MEDIASUBTYPE_MPEG2DATA, GUID_NULL});
    }

    STDMETHOD(NotifyConnected)(IPin* peer, const AM_MEDIA_TYPE* type) override
    {
        // The base class goes first, so PIDs are mapped only on a connection it has accepted.
        HRESULT hr = SinkPin::NotifyConnected(peer, type);
        if (SUCCEEDED(hr) && peer != nullptr)
            MapEveryPid(peer);
        return hr;
    }
};

Mpeg2SectionsFilter::Mpeg2SectionsFilter()
    : MediaFilter("sections")
{
    AddPin(std::make_unique<InputPin>(this));
}

HRESULT Mpeg2SectionsFilter::QueryFilterInterface(REFIID riid, void** object)
{
    return AnswerQueryInterface(riid, object,
                                {{IID_IMpeg2Data, static_cast<IMpeg2Data*>(this)},
                                 {IID_ISectionRejections, static_cast<ISectionRejections*>(this)}});
}

// A wait on the user-interface thread keeps its screen going, through the
// graph manager.
HRESULT Mpeg2SectionsFilter::GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list)
{
    ComPtr<IGstScreenKeeper> keeper;
    // Without a graph or a screen keeper the store gets no callback and waits in one stretch until
    // its deadline.
    if (Graph() == nullptr || FAILED(Graph()->QueryInterface(IID_IGstScreenKeeper, keeper.put_void())))
        return tables_.GetTable(pid, tableId, filter, timeout, list);
    return tables_.GetTable(pid, tableId, filter, timeout, list, [&keeper] { keeper->KeepScreen(); });
}

HRESULT Mpeg2SectionsFilter::GetRejections(SectionRejection* entries, ULONG capacity, ULONG* count)
{
    if (count == nullptr || (entries == nullptr && capacity > 0))
        return E_POINTER;
    const std::vector<SectionRejection> rejections = tables_.Rejections();
    *count = static_cast<ULONG>(rejections.size());
    // *count is the full number even when fewer fit: with 5 rejections and a capacity of 2, two
    // are copied and *count is 5. A null array with capacity 0 therefore just asks for the number.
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
