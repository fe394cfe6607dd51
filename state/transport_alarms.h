// The transport alarms of one group, judged from what its receiver reports
// (IGstTransportIndicators: the TR 101 290 report with the arrival of each PID and PCR,
// and the senders), for the streams watched:
//
//   no-data     no datagram of the group for the threshold (subject: the group), or no
//               packet of a watched stream's PID (subject: its programme and PID)
//   continuity  a continuity error of a watched stream's PID within the threshold
//   pcr         the PCRs of a watched stream's programme missing, or two of them more
//               than the threshold apart (subject: the programme and its PCR_PID)
//   source      two senders or more on the group and port within the threshold
//
// A stream's silence and a programme's missing PCRs are counted up to the group's last
// datagram, and from when the group came back after a silence of its own: when the
// whole group stops, the group's no-data alarm tells what happened to all of its
// streams, and their alarms are left as they are. A stream no longer watched (stopped,
// or gone from its programme's PMT) has its alarms ended at once.
#pragma once

#include "state/alarm_model.h"
#include "ts/datagram_senders.h"
#include "ts/tr101290.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

// One look at a group's receiver.
struct TransportReading {
    ts::Tr101290Report indicators;
    std::vector<ts::DatagramSender> senders;
};

struct WatchedStream {
    std::uint16_t program = 0;
    std::uint16_t pid = 0;
    auto operator<=>(const WatchedStream&) const = default;
};

struct IGstTransportIndicators;

// One look at a group's receiver; false when it cannot answer.
bool ReadTransport(IGstTransportIndicators* indicators, TransportReading& reading);

// The TR 101 290 limits with the user's PID_error time.
ts::Tr101290Limits UserTr101290Limits(const AlarmThresholds& thresholds);

// Every elementary stream of every programme the report knows, in programme order.
std::vector<WatchedStream> EveryProgrammeStream(const ts::Tr101290Report& report);

class TransportAlarms {
public:
    explicit TransportAlarms(AlarmModel& model);

    void Judge(const TransportReading& reading, const std::vector<WatchedStream>& streams, const AlarmClock& now);

private:
    bool JudgeGroup(const TransportReading& reading, const AlarmClock& now);
    void JudgeStream(const WatchedStream& stream, const ts::Tr101290Pid* pid, const AlarmClock& now);
    void JudgePcr(std::uint16_t program, const ts::Tr101290Report& report,
                  const std::map<std::uint16_t, const ts::Tr101290Pid*>& pids, const AlarmClock& now);
    void JudgeSenders(const std::vector<ts::DatagramSender>& senders, const AlarmClock& now);
    void Forget(const std::vector<WatchedStream>& streams, const AlarmClock& now);
    // How long something of the group has been missing: from its last arrival (or when
    // watching it began, or the group came back) to the group's last datagram.
    AlarmSeconds Missing(const std::optional<SteadyTime>& last, SteadyTime watched) const;

    AlarmModel& model_;
    std::optional<SteadyTime> watchingSince_;      // the first judgement
    std::optional<SteadyTime> groupSilentSince_;   // while the group's no-data is on
    std::optional<SteadyTime> groupBackAt_;        // its datagrams came back after silence
    SteadyTime groupLast_{};                       // its last datagram
    std::map<WatchedStream, SteadyTime> watched_;  // since when
    std::map<WatchedStream, SteadyTime> silentSince_;
    std::map<std::uint16_t, RecentEvents> continuity_;   // by PID
    std::map<std::uint16_t, AlarmSubject> pcrSubjects_;  // by programme: where its pcr alarm is
};
