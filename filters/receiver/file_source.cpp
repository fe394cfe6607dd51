/*
 * Plays a transport stream file through a filter that takes the place of the multicast receiver.
 * Registration checks the file, stores its path and fallback rate in process-wide variables and
 * then registers the factory, which copies both into each filter it makes. Running the filter
 * starts a thread that reads the file in a loop, counts each group of packets and delivers it from
 * the output pin; stopping joins that thread. The counts are shared between this thread and the
 * callers of the query methods, under healthLock_.
 */
#include "filters/receiver/file_source.h"

#include "platform/com/query_interface.h"
#include "platform/com/registry.h"
#include "platform/dshow/base/media_filter.h"
#include "platform/dshow/stream_health.h"
#include "platform/dshow/transport_indicators.h"
#include "filters/receiver/multicast_receiver.h"
#include "ts/paced_reader.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Seven packets of 188 bytes make 1316 bytes, the usual payload of a transport stream datagram,
// which fits an Ethernet frame.
constexpr std::size_t PacketsPerGroup = 7;

std::mutex SourcePathLock;
std::string SourcePath;                                      // guarded by SourcePathLock
std::uint64_t SourceFallbackRate = ts::DefaultFallbackRate;  // guarded by SourcePathLock

class TsFileSource final : public MediaFilter,
                           public IReceiverAddressConfig,
                           public IGstStreamHealth,
                           public IGstTransportIndicators {
public:
    TsFileSource(std::string path, std::uint64_t fallbackRate)
        : MediaFilter("filesource")
        , path_(std::move(path))
        , fallbackRate_(fallbackRate)
    {
        // AddPin takes the ownership of the pin; output_ only points to it for Play.
        output_ = AddPin(std::make_unique<SourcePin>(this, L"Output", TransportStreamMediaType()));
    }

    MEDIA_FILTER_IUNKNOWN

    STDMETHOD(SetAdapterAddress)(ULONG address) override
    {
        adapter_ = address;
        return S_OK;
    }
    STDMETHOD(GetAdapterAddress)(ULONG* address) override
    {
        if (address == nullptr)
            return E_POINTER;
        *address = adapter_;
        return S_OK;
    }
    STDMETHOD(SetGroupAddress)(ULONG address, USHORT port) override
    {
        group_ = address;
        port_ = port;
        return S_OK;
    }
    STDMETHOD(GetGroupAddress)(ULONG* address, USHORT* port) override
    {
        if (address == nullptr || port == nullptr)
            return E_POINTER;
        *address = group_;
        *port = port_;
        return S_OK;
    }

    // IGstStreamHealth: every packet played since the first run, each group
    // of seven counted as a datagram.
    STDMETHOD(GetPidHealth)(USHORT pid, ts::PidHealth* health) override
    {
        std::lock_guard<std::mutex> guard(healthLock_);
        return ReportPidHealth(health_, pid, health);
    }
    STDMETHOD(GetStreamHealth)
    (ts::PidHealth* pids, ULONG capacity, ULONG* count, ts::DatagramHealth* datagrams) override
    {
        std::lock_guard<std::mutex> guard(healthLock_);
        return ReportStreamHealth(health_, pids, capacity, count, datagrams);
    }

    // IGstTransportIndicators: of every packet played since the first run; a
    // file has no senders.
    STDMETHOD(GetTr101290)(ts::Tr101290Report* report) override
    {
        std::lock_guard<std::mutex> guard(healthLock_);
        return ReportTr101290(indicators_, health_, report);
    }
    STDMETHOD(SetTr101290Limits)(const ts::Tr101290Limits* limits) override
    {
        if (limits == nullptr)
            return E_POINTER;
        // The playing thread updates the same indicators, so new limits can't come in the middle
        // of a group being counted.
        std::lock_guard<std::mutex> guard(healthLock_);
        indicators_.SetLimits(*limits);
        return S_OK;
    }
    STDMETHOD(GetSenders)(ts::DatagramSender*, ULONG, ULONG* count) override
    {
        // A count is required even though the answer is always zero; the array and its capacity
        // are ignored.
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object,
                                    {{IID_IReceiverAddressConfig, static_cast<IReceiverAddressConfig*>(this)},
                                     {IID_IGstStreamHealth, static_cast<IGstStreamHealth*>(this)},
                                     {IID_IGstTransportIndicators, static_cast<IGstTransportIndicators*>(this)}});
    }

    void OnRun() override
    {
        // A thread that hasn't been joined still counts as playing, even if Play has already
        // returned. Only OnStop makes room for a new one.
        if (player_.joinable())
            return;
        // Cleared before the thread starts: the last OnStop left it true, and the new thread would
        // see that.
        stop_ = false;
        player_ = std::thread([this] { Play(); });
    }

    void OnStop() override
    {
        // The flag must be set before the join, which would otherwise wait for a file that loops
        // without end. The joinable test lets OnStop run twice, as it does when a stopped filter
        // is destroyed.
        stop_ = true;
        if (player_.joinable())
            player_.join();
    }

private:
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // ends the process, so it is joined first.
    ~TsFileSource() override { OnStop(); }

    void Play()
    {
        // The reader is local to the run, so each run opens the file anew, while health_ and
        // indicators_ go on counting from the earlier runs.
        ts::PacedTsReader reader;
        reader.SetFallbackRate(fallbackRate_);
        std::string error;
        // There is no caller to tell here: the thread just ends and nothing is delivered.
        if (!reader.Open(path_, error))
            return;
        reader.SetLooping(true);
        ts::PlayPaced(
            reader, PacketsPerGroup,
            [this](const std::uint8_t* data, std::size_t size) {
                {
                    // The lock is let go before Deliver, so a slow receiver downstream doesn't
                    // hold up those who ask for the counts.
                    std::lock_guard<std::mutex> guard(healthLock_);
                    const ts::HealthClock::time_point now = ts::HealthClock::now();
                    health_.CountDatagram(data, size, now);
                    indicators_.Count(data, size, now);
                }
                output_->Deliver(data, size);
                return true;
            },
            stop_);
    }

    std::string path_;
    std::uint64_t fallbackRate_;
    SourcePin* output_;
    std::atomic<ULONG> adapter_{0}, group_{0};
    std::atomic<USHORT> port_{0};
    std::thread player_;
    std::atomic<bool> stop_{false};
    std::mutex healthLock_;
    // Guarded by healthLock_:
    ts::StreamHealth health_;
    ts::Tr101290 indicators_;
};

HRESULT CreateTsFileSource(REFIID riid, void** object)
{
    EnsureGstInitialised();
    std::string path;
    std::uint64_t fallbackRate;
    {
        // Both values are copied under one lock, and the filter is made after it is released. A
        // later registration doesn't change filters that already exist.
        std::lock_guard<std::mutex> guard(SourcePathLock);
        path = SourcePath;
        fallbackRate = SourceFallbackRate;
    }
    return HandOutFilter(new TsFileSource(path, fallbackRate), riid, object);
}

}  // namespace

bool RegisterTsFileSourceAsReceiver(const std::string& path, std::string* error, std::uint64_t fallbackRate,
                                    bool* pacedByFallback)
{
    // The file is opened once here, before anything is stored, so a failure leaves an earlier
    // registration as it was. The error string must be given; pacedByFallback may be null.
    ts::PacedTsReader probe;
    probe.SetFallbackRate(fallbackRate);
    if (!probe.Open(path, *error))
        return false;
    if (pacedByFallback != nullptr)
        *pacedByFallback = probe.pacedByFallback();
    {
        // Path and rate change together, so the factory can't pair one file with another's rate.
        std::lock_guard<std::mutex> guard(SourcePathLock);
        SourcePath = path;
        SourceFallbackRate = fallbackRate;
    }
    // Registered last, so that a filter created at once already finds its path.
    RegisterBuiltinClass(CLSID_MulticastReceiver, CreateTsFileSource);
    return true;
}
