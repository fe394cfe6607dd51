// quovanel-scan --monitor SECONDS: after the scan, the transport alarms of every
// programme of the group (or file), judged from its receiver's reports every
// MonitorPeriod, printed as they start and end, one JSON line each (the alarm log's
// lines, state/alarm_log.h), and appended to the alarm log. Alarms still raised when the
// time is up, or the tool is interrupted, end with it.
#pragma once

#include "platform/dshow/dshow.h"
#include "state/alarm_definitions.h"
#include "ts/tr101290.h"

#include <chrono>
#include <cstdint>
#include <string>

constexpr auto MonitorPeriod = std::chrono::milliseconds(100);

// Watches `receiver` for `seconds`; `group` and `port` name it in the lines. False when
// the receiver reports nothing to judge from.
bool MonitorTransportAlarms(IBaseFilter* receiver, double seconds, const std::string& group, std::uint16_t port);
