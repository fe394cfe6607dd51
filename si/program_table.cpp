#include "si/program_table.h"

#include "state/attention.h"
#include "state/service_information.h"
#include "state/stream_coding.h"
#include "ts/coding.h"
#include "ts/tables.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A service's record from its service descriptor. Its own length byte is not
// used; its fields are read within the loop.
void ReadServiceDescriptor(const ts::Descriptor& descriptor, ProgramEntry& entry, std::string& wholeName)
{
    const std::optional<ts::ServiceDescriptor> service = ts::ReadServiceDescriptor(descriptor);
    if (!service)
        return;
    entry.serviceType = service->serviceType;
    if (!service->serviceName)
        return;
    // A name running past the loop is cut there; one longer than the record's
    // room is cut to its first ProgramNameMaxLength bytes, and kept whole
    // beside the record.
    const size_t length = std::min<size_t>(service->serviceName->size(), ProgramNameMaxLength);
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, service->serviceName->data(), length);
    entry.nameLength = static_cast<BYTE>(length);
    wholeName = length > 0 ? *service->serviceName : std::string();
}

ProgramEntry* FindEntryOfService(ProgramEntry* entries, int entryCount, WORD serviceId)
{
    for (int i = 0; i < entryCount; ++i)
        if (entries[i].programNumber == serviceId)
            return &entries[i];
    return nullptr;
}

// What the SDT's sections tell of the services that a time-shifted service
// descriptor (EN 300 468 6.2.45) describes, as copies of another service sent
// later: the service_type of every service a service descriptor describes,
// and the records of the time-shifted services with the service each copies.
struct TimeShiftedServices {
    std::map<WORD, BYTE> describedTypes;
    std::vector<std::pair<ProgramEntry*, WORD>> references;
};

// The service descriptor of a service's loop is the first descriptor when it
// is one, else the first one further on; a service without one may be
// described by a time-shifted service descriptor instead.
void ReadSdtSection(const ts::SdtSection& sdt, ProgramEntry* entries, int entryCount, TimeShiftedServices& shifted,
                    std::vector<std::string>& names)
{
    const size_t services = std::min<size_t>(sdt.services().size(), MaxServicesPerSdtSection);
    for (size_t s = 0; s < services; ++s) {
        const ts::SdtService& service = sdt.services()[s];
        const std::optional<ts::Descriptor> described = service.descriptors.Find(ts::ServiceDescriptorTag);
        const std::optional<ts::ServiceDescriptor> type =
            described ? ts::ReadServiceDescriptor(*described) : std::nullopt;
        if (type)
            shifted.describedTypes.try_emplace(service.serviceId, type->serviceType);
        ProgramEntry* entry = FindEntryOfService(entries, entryCount, service.serviceId);
        if (entry == nullptr)
            continue;
        entry->freeCaMode = service.freeCaMode ? 1 : 0;
        if (described) {
            ReadServiceDescriptor(*described, *entry, names[entry - entries]);
            continue;
        }
        const std::optional<ts::Descriptor> copy = service.descriptors.Find(ts::TimeShiftedServiceDescriptorTag);
        if (const std::optional<WORD> reference = copy ? ts::ReadTimeShiftedService(*copy) : std::nullopt)
            shifted.references.emplace_back(entry, *reference);
    }
}

// A time-shifted service takes the service_type of the service it copies,
// once the whole SDT is read, when that one is described.
void TypeTimeShiftedServices(const TimeShiftedServices& shifted)
{
    for (const auto& [entry, reference] : shifted.references) {
        const auto described = shifted.describedTypes.find(reference);
        if (entry->serviceType == 0 && described != shifted.describedTypes.end())
            entry->serviceType = described->second;
    }
}

void GiveDefaultNames(ProgramEntry* entries, int entryCount)
{
    static const char unknown[] = "Unknown";
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i].nameLength != 0)
            continue;
        entries[i].nameLength = sizeof unknown - 1;
        std::memcpy(entries[i].name, unknown, sizeof unknown - 1);
    }
}

// The language of an audio stream: the first ISO_639_language_descriptor of
// its loop that holds a code, wherever it stands (on scrambled services a CA
// descriptor usually comes first); "aud" when there is none.
void ReadAudioLanguage(const ts::DescriptorLoop& descriptors, char* language)
{
    const std::optional<ts::LanguageCode> code = ts::FindLanguage(descriptors);
    std::memcpy(language, code ? code->data() : "aud", AudioLanguageBytes);
}

// The elementary-stream loop: video PIDs packed from stream index 0, audio
// PIDs from stream index 2, each with its stream_type. Streams beyond the
// record's room are dropped; every stream, of any type, counts towards the
// 22 read.
void ReadElementaryStreams(const std::vector<ts::PmtStream>& streams, ProgramEntry& entry)
{
    int videoCount = 0;
    int audioCount = 0;
    const size_t read = std::min<size_t>(streams.size(), ProgramStreamCount);
    for (size_t s = 0; s < read; ++s) {
        const ts::PmtStream& stream = streams[s];
        const BYTE codingDescriptor =
            stream.streamType == ts::StreamTypePrivatePes ? ts::FindCodingDescriptor(stream.descriptors) : 0;
        if (IsVideoStreamType(stream.streamType)) {
            if (videoCount < ProgramVideoStreams) {
                entry.streamPid[videoCount] = stream.pid;
                entry.streamType[videoCount] = stream.streamType;
            }
            ++videoCount;
        } else if (IsAudioStreamType(stream.streamType, codingDescriptor)) {
            if (audioCount < ProgramAudioStreams) {
                const int streamIndex = FirstAudioStreamIndex + audioCount;
                entry.streamPid[streamIndex] = stream.pid;
                entry.streamType[streamIndex] = stream.streamType;
                entry.codingDescriptor[streamIndex] = codingDescriptor;
                ReadAudioLanguage(stream.descriptors, entry.audioLanguage[audioCount]);
            }
            ++audioCount;
        }
    }
}

// The PMT of a program: the table on its PID whose program_number (the
// table_id_extension) is the program's own, as several programs may share one
// PMT PID; when the PID carries none of that number, the table it carries,
// whatever its program_number. Null when no PMT came within the time limit.
ComPtr<ISectionList> GetProgramMapTable(IMpeg2Data* mpeg2Data, WORD pid, WORD programNumber, DWORD timeLimit)
{
    MPEG2_FILTER own = TableIdExtensionFilter(programNumber);
    ComPtr<ISectionList> list;
    if (SUCCEEDED(mpeg2Data->GetTable(pid, ts::PmtTableId, &own, timeLimit, list.put())) && list)
        return list;
    if (SUCCEEDED(mpeg2Data->GetTable(pid, ts::PmtTableId, nullptr, timeLimit, list.put())) && list)
        return list;
    return nullptr;
}

}  // namespace

MPEG2_FILTER TableIdExtensionFilter(WORD extension)
{
    MPEG2_FILTER filter{};
    filter.bVersionNumber = 1;
    filter.wFilterSize = sizeof filter;
    filter.fSpecifyTableIdExtension = TRUE;
    filter.TableIdExtension = extension;
    return filter;
}

// The data bytes of one section: data byte 0 is section byte 3, and the data
// length L is section_length - 4, the bytes before the CRC_32. Bytes 1-2 hold
// the header word in host byte order. The data is cut at the bytes the list
// really holds; a section that cannot be had gives no data.
ts::ByteReader SectionData(ISectionList* list, WORD number)
{
    DWORD size = 0;
    SECTION* section = nullptr;
    if (FAILED(list->GetSectionData(number, &size, &section)) || section == nullptr || size < 3)
        return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(section);
    WORD header = 0;
    std::memcpy(&header, bytes + 1, sizeof header);
    return ts::SectionData(bytes, size, ts::SectionLengthOf(header));
}

ProgramTable::ProgramTable(IBaseFilter* sectionsFilter)
    : ProgramTable(sectionsFilter, TableReadLimits{}, &CurrentServiceNames)
{ }

ProgramTable::ProgramTable(IBaseFilter* sectionsFilter, const TableReadLimits& limits,
                           std::vector<std::string>* serviceNames)
    : configFailed(0)
    , entryCount(0)
    , entries(nullptr)
    , patTimeLimit(limits.pat)
    , sdtTimeLimit(limits.sdt)
    , pmtTimeLimit(limits.pmt)
    , quiet(limits.quiet)
    , serviceNames(serviceNames)
{
    HRESULT hr =
        sectionsFilter == nullptr ? E_POINTER : sectionsFilter->QueryInterface(IID_IMpeg2Data, mpeg2Data.put_void());
    if (FAILED(hr)) {
        Tell("Cannot configure information filter");
        mpeg2Data.reset();
        configFailed = 1;
    }
}

ProgramTable::~ProgramTable()
{
    Clear();
    mpeg2Data.reset();
}

void ProgramTable::Tell(LPCSTR message) const
{
    if (!quiet)
        ShowAttention(message);
}

HRESULT ProgramTable::Clear()
{
    delete[] entries;
    entries = nullptr;
    entryCount = 0;
    return S_OK;
}

HRESULT ProgramTable::ReadPat()
{
    if (configFailed)
        return E_FAIL;
    Clear();
    ComPtr<ISectionList> list;
    if (FAILED(mpeg2Data->GetTable(ts::PatPid, ts::PatTableId, nullptr, patTimeLimit, list.put())) || !list) {
        Tell("Cannot get PAT table");
        return E_FAIL;
    }
    WORD sectionCount = 0;
    HRESULT hr = list->GetNumberOfSections(&sectionCount);
    if (FAILED(hr)) {
        list.reset();
        Tell("Cannot get PAT table sections count");
        return hr;
    }
    // More programs than the 8-bit count can hold: the first 255 are kept.
    std::vector<ts::PatSection> sections;
    size_t programs = 0;
    for (WORD number = 0; number < sectionCount; ++number) {
        sections.emplace_back(SectionData(list.get(), number));
        programs += sections.back().programs().size();
    }
    entryCount = static_cast<BYTE>(std::min<size_t>(programs, MaxProgramEntries));
    entries = new ProgramEntry[entryCount]();

    int entryIndex = 0;
    for (const ts::PatSection& section : sections) {
        for (const ts::PatProgram& program : section.programs()) {
            if (entryIndex == entryCount)
                break;
            entries[entryIndex].programNumber = program.programNumber;
            entries[entryIndex].pmtPid = program.pid;
            ++entryIndex;
        }
    }
    return S_OK;
}

HRESULT ProgramTable::ReadSdt()
{
    if (configFailed)
        return E_FAIL;
    serviceNames->assign(entryCount, std::string());
    ComPtr<ISectionList> list;
    if (FAILED(mpeg2Data->GetTable(ts::SdtPid, ts::SdtActualTableId, nullptr, sdtTimeLimit, list.put())) || !list)
        return E_FAIL;
    WORD sectionCount = 0;
    if (FAILED(list->GetNumberOfSections(&sectionCount)))
        return E_FAIL;
    TimeShiftedServices shifted;
    for (WORD number = 0; number < sectionCount; ++number)
        ReadSdtSection(ts::SdtSection(SectionData(list.get(), number)), entries, entryCount, shifted, *serviceNames);
    TypeTimeShiftedServices(shifted);
    GiveDefaultNames(entries, entryCount);
    return S_OK;
}

HRESULT ProgramTable::ReadPmt(WORD pid, WORD entryIndex)
{
    if (configFailed || entryIndex >= entryCount)
        return E_FAIL;
    ProgramEntry& entry = entries[entryIndex];
    const ComPtr<ISectionList> list = GetProgramMapTable(mpeg2Data.get(), pid, entry.programNumber, pmtTimeLimit);
    if (!list)
        return E_FAIL;
    WORD sectionCount = 0;
    if (FAILED(list->GetNumberOfSections(&sectionCount)))
        return E_FAIL;
    if (sectionCount > 1)
        Tell("Sections count > 1");
    // Only section 0 is read; a section too short for program_info_length
    // gives no elementary stream.
    if (sectionCount > 0) {
        const ts::PmtSection pmt(SectionData(list.get(), 0));
        if (pmt.pcrPid())
            entry.pcrPid = *pmt.pcrPid();
        ReadElementaryStreams(pmt.streams(), entry);
    }
    return S_OK;
}

void DestroyCurrentProgramTable()
{
    delete CurrentProgramTable;
    CurrentProgramTable = nullptr;
}
