/*
 * Keeps the raised alarms of one group in a map by alarm and subject, and turns repeated on and
 * off reports into single start and end events. Report adds an entry and tells the start; the
 * entry goes, and the end is told, after the condition has stayed off long enough or when End or
 * EndAll is called. HeldCondition and RecentEvents give detectors the on or off judgement to
 * report. All of them work on the times passed in, with no timer of their own.
 */
#include "state/alarm_model.h"

#include <cstdio>

AlarmClock AlarmClock::Now()
{
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

AlarmModel::AlarmModel(std::string group, std::uint16_t port, const AlarmThresholds& thresholds, Sink sink)
    : group_(std::move(group))
    , port_(port)
    , thresholds_(thresholds)
    , sink_(std::move(sink))
{ }

void AlarmModel::Emit(AlarmEventKind kind, const Key& key, const std::string& detail, WallTime time) const
{
    if (sink_)
        sink_({time, kind, key.alarm, group_, port_, key.subject, detail});
}

void AlarmModel::End(std::map<Key, State>::iterator raised, const std::string& detail, WallTime time)
{
    // The event is told before the entry is erased, because the key, and in Report's case the
    // detail as well, are references into that entry.
    Emit(AlarmEventKind::End, raised->first, detail, time);
    raised_.erase(raised);
}

void AlarmModel::Report(Alarm alarm, const AlarmSubject& subject, bool on, const std::string& detail,
                        const AlarmClock& now)
{
    const Key key{alarm, subject};
    auto raised = raised_.find(key);
    if (on) {
        if (raised == raised_.end()) {
            raised_.emplace(key, State{detail, now.wall, now.steady, std::nullopt, {}});
            Emit(AlarmEventKind::Start, key, detail, now.wall);
        } else {
            // The condition came back before the alarm ended: the alarm goes on without a new
            // event, and the next time it is gone the waiting starts from zero.
            raised->second.goneSince.reset();
        }
        return;
    }
    if (raised == raised_.end())
        return;
    State& state = raised->second;
    // Only the first off report sets the time and the detail. With clearAfter at 2 s and off
    // reports at 10, 11 and 12 s, the alarm ends at the third with the detail of the first.
    // Without a further report it stays raised.
    if (!state.goneSince) {
        state.goneSince = now.steady;
        state.goneDetail = detail;
    }
    if (now.steady - *state.goneSince >= thresholds_.clearAfter)
        End(raised, state.goneDetail, now.wall);
}

void AlarmModel::End(Alarm alarm, const AlarmSubject& subject, const std::string& detail, const AlarmClock& now)
{
    auto raised = raised_.find({alarm, subject});
    if (raised != raised_.end())
        End(raised, detail, now.wall);
}

void AlarmModel::EndAll(const std::string& detail, const AlarmClock& now)
{
    // Starts from the beginning each time, since End erases the entry its iterator points to.
    while (!raised_.empty())
        End(raised_.begin(), detail, now.wall);
}

std::vector<RaisedAlarm> AlarmModel::Raised() const
{
    std::vector<RaisedAlarm> raised;
    for (const auto& [key, state] : raised_)
        raised.push_back({key.alarm, key.subject, state.detail, state.raisedAt});
    return raised;
}

bool HeldCondition::Held(bool present, SteadyTime now, AlarmSeconds threshold)
{
    if (!present) {
        since_.reset();
        return false;
    }
    // The time runs from the first sighting, not from the latest: present from 3 s on with a
    // threshold of 5 s, the condition is held from 8 s.
    if (!since_)
        since_ = now;
    return HeldFor(now) >= threshold;
}

AlarmSeconds HeldCondition::HeldFor(SteadyTime now) const
{
    return since_ ? AlarmSeconds(now - *since_) : AlarmSeconds(0);
}

bool RecentEvents::Recent(std::uint64_t total, SteadyTime now, AlarmSeconds window)
{
    // The first call only sets the starting count, so events from before it raise nothing. Totals
    // of 100 and then 103 add a step of 3, which keeps the result true until the window has passed
    // since that second call.
    if (total_ && total > *total_)
        steps_.push_back({now, total - *total_});
    total_ = total;
    std::erase_if(steps_, [&](const Step& step) { return AlarmSeconds(now - step.at) >= window; });
    return !steps_.empty();
}

std::uint64_t RecentEvents::InWindow() const
{
    std::uint64_t events = 0;
    for (const Step& step : steps_)
        events += step.events;
    return events;
}

std::string SecondsText(AlarmSeconds seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, seconds.count() < 1 ? "%.2f s" : "%.1f s", seconds.count());
    return text;
}
