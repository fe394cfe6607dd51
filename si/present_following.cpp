#include "si/present_following.h"

#include "state/service_name.h"

#include <set>

namespace {

// Data bytes before the event loop: service_id .. last_table_id.
constexpr size_t EitFixedBytes = 11;
// Before the SDT's service loop: transport_stream_id .. original_network_id, a
// reserved byte.
constexpr size_t SdtFixedBytes = 8;
constexpr PID SdtPid = 0x0011;
constexpr TID SdtActualTableId = 0x42;
constexpr BYTE PresentFollowingFlag = 0x01;
constexpr BYTE ShortEventDescriptorTag = 0x4D;
constexpr size_t LanguageCodeBytes = 3;
constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int64_t UnixEpochMjd = 40587;  // 1970-01-01 as a Modified Julian Date
constexpr std::uint64_t UndefinedStartTime = 0xFFFFFFFFFFull;

// Two BCD digits; empty when either is no digit or the value is `limit` or more.
std::optional<int> Bcd(BYTE byte, int limit)
{
    const int high = byte >> 4, low = byte & 0x0F;
    if (high > 9 || low > 9 || high * 10 + low >= limit)
        return std::nullopt;
    return high * 10 + low;
}

// hh mm ss, six BCD digits: seconds. Hours up to 99 for a duration.
std::optional<DWORD> BcdSeconds(std::uint32_t hhmmss, int hourLimit)
{
    const auto hours = Bcd(static_cast<BYTE>(hhmmss >> 16), hourLimit);
    const auto minutes = Bcd(static_cast<BYTE>(hhmmss >> 8), 60);
    const auto seconds = Bcd(static_cast<BYTE>(hhmmss), 60);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return static_cast<DWORD>(*hours * 3600 + *minutes * 60 + *seconds);
}

// start_time: the Modified Julian Date (16 bits), then the UTC time of day in BCD.
std::optional<std::int64_t> StartTime(std::uint16_t mjd, std::uint32_t hhmmss)
{
    if ((std::uint64_t{mjd} << 24 | hhmmss) == UndefinedStartTime)
        return std::nullopt;
    const std::optional<DWORD> timeOfDay = BcdSeconds(hhmmss, 24);
    if (!timeOfDay)
        return std::nullopt;
    return (std::int64_t{mjd} - UnixEpochMjd) * SecondsPerDay + *timeOfDay;
}

// The event_name of the first short event descriptor of the loop.
std::string ReadEventTitle(ts::ByteReader descriptors)
{
    while (descriptors.remaining() >= 2) {
        const BYTE tag = descriptors.u8();
        ts::ByteReader payload = descriptors.sub(descriptors.u8());
        if (tag != ShortEventDescriptorTag)
            continue;
        payload.skip(LanguageCodeBytes);
        const BYTE nameLength = payload.u8();
        const BYTE* name = payload.bytes(nameLength);
        if (name == nullptr)
            return {};
        return DecodeServiceName(reinterpret_cast<const char*>(name), nameLength);
    }
    return {};
}

// The services whose SDT entry says the EIT carries their present/following
// (EIT_present_following_flag), from the SDT the scan has read.
std::set<WORD> ServicesWithPresentFollowing(IMpeg2Data* mpeg2Data)
{
    std::set<WORD> services;
    ISectionList* list = nullptr;
    if (FAILED(mpeg2Data->GetTable(SdtPid, SdtActualTableId, nullptr, 0, &list)) || list == nullptr)
        return services;
    WORD sectionCount = 0;
    if (SUCCEEDED(list->GetNumberOfSections(&sectionCount))) {
        for (WORD number = 0; number < sectionCount; ++number) {
            ts::ByteReader data = SectionData(list, number);
            data.skip(SdtFixedBytes);
            while (data.remaining() >= 5) {
                const WORD serviceId = data.u16();
                const BYTE flags = data.u8();
                data.sub(data.len12());
                if (flags & PresentFollowingFlag)
                    services.insert(serviceId);
            }
        }
    }
    list->Release();
    return services;
}

// A service the SDT announces no present/following for gets what has come
// already, without a wait.
ISectionList* GetPresentFollowingTable(IMpeg2Data* mpeg2Data, WORD serviceId, bool announced)
{
    MPEG2_FILTER service = TableIdExtensionFilter(serviceId);
    ISectionList* list = nullptr;
    if (SUCCEEDED(
            mpeg2Data->GetTable(EitPid, EitPresentFollowingTableId, &service, announced ? EitTimeLimit : 0, &list)))
        return list;
    return nullptr;
}

PresentFollowing ReadServicePresentFollowing(IMpeg2Data* mpeg2Data, WORD serviceId, bool announced)
{
    PresentFollowing events;
    ISectionList* list = GetPresentFollowingTable(mpeg2Data, serviceId, announced);
    if (list == nullptr)
        return events;
    WORD sectionCount = 0;
    if (SUCCEEDED(list->GetNumberOfSections(&sectionCount))) {
        if (sectionCount > 0)
            events.present = ReadEitEvent(SectionData(list, 0));
        if (sectionCount > 1)
            events.following = ReadEitEvent(SectionData(list, 1));
    }
    list->Release();
    return events;
}

}  // namespace

std::optional<ProgrammeEvent> ReadEitEvent(ts::ByteReader data)
{
    data.skip(EitFixedBytes);
    ProgrammeEvent event;
    event.eventId = data.u16();
    const std::uint16_t mjd = data.u16();
    const std::uint32_t startTime = data.u24();
    const std::uint32_t duration = data.u24();
    const std::uint16_t statusWord = data.u16();
    if (!data.ok())
        return std::nullopt;
    event.start = StartTime(mjd, startTime);
    event.duration = BcdSeconds(duration, 100);
    event.runningStatus = static_cast<BYTE>(statusWord >> 13);
    event.title = ReadEventTitle(data.sub(statusWord & 0x0FFF));
    return event;
}

void ReadPresentFollowing(const ProgramTable* table)
{
    CurrentPresentFollowing.assign(table->entryCount, PresentFollowing{});
    if (table->configFailed)
        return;
    const std::set<WORD> announced = ServicesWithPresentFollowing(table->mpeg2Data);
    for (int i = 0; i < table->entryCount; ++i) {
        const WORD serviceId = table->entries[i].programNumber;
        CurrentPresentFollowing[i] =
            ReadServicePresentFollowing(table->mpeg2Data, serviceId, announced.count(serviceId) != 0);
    }
}
