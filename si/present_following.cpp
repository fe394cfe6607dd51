/*
 * Builds one present/following record per program table entry, in entry order, from the sections
 * the table's IMpeg2Data hands over. The SDT is looked at first, because it decides which services
 * are worth waiting for; then each entry's own EIT table is fetched and the first event of its
 * sections 0 and 1 decoded. The readers return their results by value, and only
 * ReadPresentFollowing stores one in shared state.
 */
#include "si/present_following.h"

#include "platform/com/com_ptr.h"
#include "state/service_name.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <set>

namespace {

// The event_name of the first short event descriptor of the loop.
std::string ReadEventTitle(const ts::DescriptorLoop& descriptors)
{
    const std::optional<ts::Descriptor> found = descriptors.Find(ts::ShortEventDescriptorTag);
    const std::optional<ts::ShortEventDescriptor> event = found ? ts::ReadShortEvent(*found) : std::nullopt;
    // A missing or unreadable descriptor, or one without a name, gives an empty title; the event
    // itself is still kept.
    if (!event || !event->eventName)
        return {};
    return DecodeServiceName(event->eventName->data(), event->eventName->size());
}

// The services whose SDT entry says the EIT carries their present/following
// (EIT_present_following_flag), from the SDT the scan has read.
std::set<WORD> ServicesWithPresentFollowing(IMpeg2Data* mpeg2Data)
{
    std::set<WORD> services;
    ComPtr<ISectionList> list;
    // The time limit of 0 takes only an SDT that has already come. Without one the set stays
    // empty, so no service is waited for later.
    if (FAILED(mpeg2Data->GetTable(ts::SdtPid, ts::SdtActualTableId, nullptr, 0, list.put())) || !list)
        return services;
    WORD sectionCount = 0;
    if (SUCCEEDED(list->GetNumberOfSections(&sectionCount))) {
        for (WORD number = 0; number < sectionCount; ++number) {
            const ts::SdtSection sdt(SectionData(list.get(), number));
            for (const ts::SdtService& service : sdt.services())
                if (service.eitPresentFollowing)
                    services.insert(service.serviceId);
        }
    }
    return services;
}

// A service the SDT announces no present/following for gets what has come
// already, without a wait.
ComPtr<ISectionList> GetPresentFollowingTable(IMpeg2Data* mpeg2Data, WORD serviceId, bool announced)
{
    MPEG2_FILTER service = TableIdExtensionFilter(serviceId);
    ComPtr<ISectionList> list;
    if (SUCCEEDED(mpeg2Data->GetTable(ts::EitPid, ts::EitActualPresentFollowingTableId, &service,
                                      announced ? EitTimeLimit : 0, list.put())))
        return list;
    return nullptr;
}

PresentFollowing ReadServicePresentFollowing(IMpeg2Data* mpeg2Data, WORD serviceId, bool announced)
{
    PresentFollowing events;
    const ComPtr<ISectionList> list = GetPresentFollowingTable(mpeg2Data, serviceId, announced);
    if (!list)
        return events;
    WORD sectionCount = 0;
    if (SUCCEEDED(list->GetNumberOfSections(&sectionCount))) {
        // A section is asked for only when the count covers it: with a count of 1, present is read
        // and following stays empty.
        if (sectionCount > 0)
            events.present = ReadEitEvent(SectionData(list.get(), 0));
        if (sectionCount > 1)
            events.following = ReadEitEvent(SectionData(list.get(), 1));
    }
    return events;
}

}  // namespace

std::optional<ProgrammeEvent> ReadEitEvent(ts::ByteReader data)
{
    const ts::EitSection eit(data);
    if (eit.events().empty())
        return std::nullopt;
    const ts::EitEvent& first = eit.events().front();
    ProgrammeEvent event;
    event.eventId = first.eventId;
    event.start = first.start;
    event.duration = first.duration;
    event.runningStatus = first.runningStatus;
    event.title = ReadEventTitle(first.descriptors);
    return event;
}

std::vector<PresentFollowing> ReadTablePresentFollowing(const ProgramTable* table)
{
    std::vector<PresentFollowing> events(table->entryCount);
    // A failed configuration leaves mpeg2Data null, so the return must come before its first use.
    // The caller still gets one empty record per entry, which keeps indexes in step with the
    // table.
    if (table->configFailed)
        return events;
    const std::set<WORD> announced = ServicesWithPresentFollowing(table->mpeg2Data.get());
    for (int i = 0; i < table->entryCount; ++i) {
        const WORD serviceId = table->entries[i].programNumber;
        events[i] = ReadServicePresentFollowing(table->mpeg2Data.get(), serviceId, announced.count(serviceId) != 0);
    }
    return events;
}

void ReadPresentFollowing(const ProgramTable* table)
{
    CurrentPresentFollowing = ReadTablePresentFollowing(table);
}
