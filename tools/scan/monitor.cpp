/*
 * Samples the receiver's transport indicators every MonitorPeriod and passes each reading to
 * TransportAlarms, which works on the AlarmModel. The model's events go through one callback to
 * stdout and the alarm log. The loop ends on time, on a signal or on a failed read; only the last
 * makes the result false.
 */
#include "tools/scan/monitor.h"

#include "platform/com/com_ptr.h"
#include "platform/dshow/transport_indicators.h"
#include "state/alarm_log.h"
#include "state/alarm_settings.h"
#include "state/transport_alarms.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> Interrupted{false};

// Only sets the flag: the loop tests it between readings, so stopping can take up to one period.
void OnInterrupt(int)
{
    Interrupted = true;
}

}  // namespace

bool MonitorTransportAlarms(IBaseFilter* receiver, double seconds, const std::string& group, std::uint16_t port)
{
    ComPtr<IGstTransportIndicators> indicators;
    if (FAILED(receiver->QueryInterface(IID_IGstTransportIndicators, indicators.put_void())))
        return false;
    const AlarmThresholds thresholds = LoadAlarmThresholds();
    const ts::Tr101290Limits limits = UserTr101290Limits(thresholds);
    indicators->SetTr101290Limits(&limits);
    AlarmLog log;
    AlarmModel model(group, port, thresholds, [&log](const AlarmEvent& event) {
        std::printf("%s\n", AlarmEventLine(event).c_str());
        // Without the flush, a piped stdout would hold events back until its buffer fills.
        std::fflush(stdout);
        log.Append(event);
    });
    TransportAlarms alarms(model);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::fprintf(stderr, "quovanel-scan: monitoring %s for %g s, the alarms logged in %s\n", group.c_str(), seconds,
                 log.path().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool read = true;
    // Steps from the planned time, so the time a reading takes adds no drift; the first reading
    // comes at once.
    for (auto next = std::chrono::steady_clock::now(); next < end && !Interrupted; next += MonitorPeriod) {
        std::this_thread::sleep_until(next);
        TransportReading reading;
        read = ReadTransport(indicators.get(), reading);
        if (!read)
            break;
        alarms.Judge(reading, EveryProgrammeStream(reading.indicators), AlarmClock::Now());
    }
    model.EndAll(Interrupted ? "the monitor was stopped" : "the monitor ended", AlarmClock::Now());
    return read;
}
