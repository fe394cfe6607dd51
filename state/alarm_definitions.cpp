/*
 * Holds the one constant table of alarms, with their names, default thresholds and meanings, and
 * answers look-ups in it. A look-up by enumerator indexes the table directly, while a look-up by
 * name searches it. A new AlarmThresholds takes its starting values from the same rows.
 */
#include "state/alarm_definitions.h"

#include <algorithm>

namespace {

// The rows stand in the order of the Alarm enumerators, because DefinitionOf uses the enumerator's
// value as the index: Alarm::Pcr is 2 and finds the third row. A new alarm needs the same place in
// both lists.
constexpr std::array<AlarmDefinition, AlarmCount> Definitions = {{
    {Alarm::NoData, "no-data", 1, "seconds without a packet of the stream's PID, or of the whole group", true},
    {Alarm::Continuity, "continuity", 10, "seconds since the last continuity error of the stream's PID", true},
    {Alarm::Pcr, "pcr", 0.1, "seconds the programme's PCRs may be apart (or missing)", true},
    {Alarm::Frozen, "frozen", 5, "seconds the picture may stay unchanged", false},
    {Alarm::Black, "black", 5, "seconds the picture may stay black", false},
    {Alarm::Silence, "silence", 10, "seconds the sound may stay below silence-level", false},
    {Alarm::Overload, "overload", 1, "seconds the sound may stay at full scale (overload-level)", false},
    {Alarm::Decoder, "decoder", 10, "seconds since the decoder last reported an error", false},
    {Alarm::Source, "source", 1, "seconds within which two senders on the group and port are seen together", true},
}};

}  // namespace

const std::array<AlarmDefinition, AlarmCount>& AlarmDefinitions()
{
    return Definitions;
}

const AlarmDefinition& DefinitionOf(Alarm alarm)
{
    return Definitions[static_cast<std::size_t>(alarm)];
}

std::string_view AlarmNameOf(Alarm alarm)
{
    return DefinitionOf(alarm).name;
}

std::optional<Alarm> AlarmNamed(std::string_view name)
{
    // The match is exact, capitals included; an unknown name gives nullopt, on which the settings
    // reader goes on to its other names.
    auto found = std::find_if(Definitions.begin(), Definitions.end(),
                              [name](const AlarmDefinition& definition) { return definition.name == name; });
    if (found == Definitions.end())
        return std::nullopt;
    return found->alarm;
}

AlarmThresholds::AlarmThresholds()
{
    for (const AlarmDefinition& definition : Definitions)
        seconds[static_cast<std::size_t>(definition.alarm)] = AlarmSeconds(definition.threshold);
}
