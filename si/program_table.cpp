#include "si/program_table.h"

#include "ts/byte_reader.h"
#include "state/attention.h"
#include "state/stream_coding.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr PID PatPid = 0x0000;
constexpr TID PatTableId = 0x00;
constexpr PID SdtPid = 0x0011;
constexpr TID SdtActualTableId = 0x42;
constexpr TID PmtTableId = 0x02;
constexpr BYTE ServiceDescriptorTag = 0x48;
constexpr BYTE LanguageDescriptorTag = 0x0A;

// Data bytes before the loops: PAT transport_stream_id .. last_section_number;
// SDT the same plus original_network_id and a reserved byte; PMT
// program_number .. last_section_number.
constexpr size_t PatFixedBytes = 5;
constexpr size_t PatItemBytes = 4;
constexpr size_t SdtFixedBytes = 8;
constexpr size_t PmtFixedBytes = 5;

// Programs of one PAT section: the whole 4-byte items of its program loop.
size_t CountPatPrograms(ts::ByteReader data)
{
    size_t length = data.remaining();
    return length > PatFixedBytes ? (length - PatFixedBytes) / PatItemBytes : 0;
}

// The service descriptor of a service's descriptor loop: the first
// descriptor when it is one, else the first one further on. Its own length
// byte is not used; its fields are read within the loop.
bool FindServiceDescriptor(ts::ByteReader& descriptors)
{
    while (descriptors.remaining() > 0) {
        BYTE tag = descriptors.u8();
        BYTE length = descriptors.u8();
        if (!descriptors.ok())
            return false;
        if (tag == ServiceDescriptorTag)
            return true;
        descriptors.skip(length);
    }
    return false;
}

void ReadServiceDescriptor(ts::ByteReader descriptors, ProgramEntry& entry)
{
    if (!FindServiceDescriptor(descriptors))
        return;
    BYTE serviceType = descriptors.u8();
    if (!descriptors.ok())
        return;
    entry.serviceType = serviceType;
    BYTE providerNameLength = descriptors.u8();
    descriptors.skip(providerNameLength);
    BYTE serviceNameLength = descriptors.u8();
    if (!descriptors.ok())
        return;
    // A name running past the loop is cut there; one longer than the record's
    // room is cut to its first ProgramNameMaxLength bytes.
    size_t length =
        std::min<size_t>({serviceNameLength, descriptors.remaining(), static_cast<size_t>(ProgramNameMaxLength)});
    std::memset(entry.name, 0, sizeof entry.name);
    if (length > 0)
        std::memcpy(entry.name, descriptors.bytes(length), length);
    entry.nameLength = static_cast<BYTE>(length);
}

ProgramEntry* FindEntryOfService(ProgramEntry* entries, int entryCount, WORD serviceId)
{
    for (int i = 0; i < entryCount; ++i)
        if (entries[i].programNumber == serviceId)
            return &entries[i];
    return nullptr;
}

void ReadSdtSection(ts::ByteReader data, ProgramEntry* entries, int entryCount)
{
    data.skip(SdtFixedBytes);
    for (int services = 0; data.remaining() > 0 && services < MaxServicesPerSdtSection; ++services) {
        WORD serviceId = data.u16();
        data.skip(1);  // EIT flags
        WORD statusWord = data.u16();
        if (!data.ok())
            return;
        BYTE freeCaMode = (statusWord >> 12) & 0x1;
        // A loop running past the section is cut at its end; the walk then ends.
        ts::ByteReader descriptors = data.sub(statusWord & 0x0FFF);
        ProgramEntry* entry = FindEntryOfService(entries, entryCount, serviceId);
        if (entry == nullptr)
            continue;
        entry->freeCaMode = freeCaMode;
        ReadServiceDescriptor(descriptors, *entry);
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

// Walks a descriptor loop, calling visit(tag, payload) for each descriptor
// until it returns true; a descriptor running past the loop is cut at its end.
template <typename Visit> bool FindDescriptor(ts::ByteReader descriptors, Visit visit)
{
    while (descriptors.remaining() > 0) {
        BYTE tag = descriptors.u8();
        BYTE length = descriptors.u8();
        if (!descriptors.ok())
            return false;
        if (visit(tag, descriptors.sub(length)))
            return true;
    }
    return false;
}

// The language of an audio stream: the first ISO_639_language_descriptor of
// its loop that holds a code, wherever it stands (on scrambled services a CA
// descriptor usually comes first); "aud" when there is none.
void ReadAudioLanguage(ts::ByteReader descriptors, char* language)
{
    const bool found = FindDescriptor(descriptors, [language](BYTE tag, ts::ByteReader payload) {
        const BYTE* code = tag == LanguageDescriptorTag ? payload.bytes(AudioLanguageBytes) : nullptr;
        if (code != nullptr)
            std::memcpy(language, code, AudioLanguageBytes);
        return code != nullptr;
    });
    if (!found)
        std::memcpy(language, "aud", AudioLanguageBytes);
}

// The tag of the first descriptor of a private stream's loop that names an
// audio coding, or 0.
BYTE FindCodingDescriptor(ts::ByteReader descriptors)
{
    BYTE coding = 0;
    FindDescriptor(descriptors, [&coding](BYTE tag, ts::ByteReader) {
        coding = IsCodingDescriptorTag(tag) ? tag : 0;
        return coding != 0;
    });
    return coding;
}

// The elementary-stream loop: video PIDs packed from stream index 0, audio
// PIDs from stream index 2, each with its stream_type. Streams beyond the
// record's room are dropped; every stream, of any type, counts towards the
// 22 read.
void ReadElementaryStreams(ts::ByteReader& data, ProgramEntry& entry)
{
    int videoCount = 0;
    int audioCount = 0;
    for (int streams = 0; data.remaining() > 0 && streams < ProgramStreamCount; ++streams) {
        BYTE streamType = data.u8();
        WORD elementaryPid = data.pid13();
        WORD esInfoLength = data.len12();
        if (!data.ok())
            return;
        ts::ByteReader descriptors = data.sub(esInfoLength);
        BYTE codingDescriptor = streamType == StreamTypePrivatePes ? FindCodingDescriptor(descriptors) : 0;
        if (IsVideoStreamType(streamType)) {
            if (videoCount < ProgramVideoStreams) {
                entry.streamPid[videoCount] = elementaryPid;
                entry.streamType[videoCount] = streamType;
            }
            ++videoCount;
        } else if (IsAudioStreamType(streamType, codingDescriptor)) {
            if (audioCount < ProgramAudioStreams) {
                const int streamIndex = FirstAudioStreamIndex + audioCount;
                entry.streamPid[streamIndex] = elementaryPid;
                entry.streamType[streamIndex] = streamType;
                entry.codingDescriptor[streamIndex] = codingDescriptor;
                ReadAudioLanguage(descriptors, entry.audioLanguage[audioCount]);
            }
            ++audioCount;
        }
    }
}

// The PMT of a program: the table on its PID whose program_number (the
// table_id_extension) is the program's own, as several programs may share one
// PMT PID; when the PID carries none of that number, the table it carries,
// whatever its program_number. Null when no PMT came within the time limit.
ISectionList* GetProgramMapTable(IMpeg2Data* mpeg2Data, WORD pid, WORD programNumber)
{
    MPEG2_FILTER own = TableIdExtensionFilter(programNumber);
    ISectionList* list = nullptr;
    if (SUCCEEDED(mpeg2Data->GetTable(pid, PmtTableId, &own, PmtTimeLimit, &list)) && list != nullptr)
        return list;
    list = nullptr;
    if (SUCCEEDED(mpeg2Data->GetTable(pid, PmtTableId, nullptr, PmtTimeLimit, &list)) && list != nullptr)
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
    size_t sectionLength = header & 0x0FFF;
    size_t dataLength = sectionLength > 4 ? sectionLength - 4 : 0;
    return ts::ByteReader(bytes + 3, std::min<size_t>(dataLength, size - 3));
}

ProgramTable::ProgramTable(IBaseFilter* sectionsFilter)
    : mpeg2Data(nullptr)
    , configFailed(0)
    , entryCount(0)
    , entries(nullptr)
{
    HRESULT hr = sectionsFilter == nullptr
                     ? E_POINTER
                     : sectionsFilter->QueryInterface(IID_IMpeg2Data, reinterpret_cast<void**>(&mpeg2Data));
    if (FAILED(hr)) {
        ShowAttention("Cannot configure information filter");
        mpeg2Data = nullptr;
        configFailed = 1;
    }
}

ProgramTable::~ProgramTable()
{
    Clear();
    if (mpeg2Data != nullptr)
        mpeg2Data->Release();
    mpeg2Data = nullptr;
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
    ISectionList* list = nullptr;
    if (FAILED(mpeg2Data->GetTable(PatPid, PatTableId, nullptr, PatTimeLimit, &list)) || list == nullptr) {
        ShowAttention("Cannot get PAT table");
        return E_FAIL;
    }
    WORD sectionCount = 0;
    HRESULT hr = list->GetNumberOfSections(&sectionCount);
    if (FAILED(hr)) {
        list->Release();
        ShowAttention("Cannot get PAT table sections count");
        return hr;
    }
    // More programs than the 8-bit count can hold: the first 255 are kept.
    size_t programs = 0;
    for (WORD number = 0; number < sectionCount; ++number)
        programs += CountPatPrograms(SectionData(list, number));
    entryCount = static_cast<BYTE>(std::min<size_t>(programs, MaxProgramEntries));
    entries = new ProgramEntry[entryCount]();

    int entryIndex = 0;
    for (WORD number = 0; number < sectionCount && entryIndex < entryCount; ++number) {
        ts::ByteReader data = SectionData(list, number);
        size_t items = CountPatPrograms(data);
        data.skip(PatFixedBytes);
        for (size_t item = 0; item < items && entryIndex < entryCount; ++item, ++entryIndex) {
            entries[entryIndex].programNumber = data.u16();
            entries[entryIndex].pmtPid = data.pid13();
        }
    }
    list->Release();
    return S_OK;
}

HRESULT ProgramTable::ReadSdt()
{
    if (configFailed)
        return E_FAIL;
    ISectionList* list = nullptr;
    if (FAILED(mpeg2Data->GetTable(SdtPid, SdtActualTableId, nullptr, SdtTimeLimit, &list)) || list == nullptr)
        return E_FAIL;
    WORD sectionCount = 0;
    if (FAILED(list->GetNumberOfSections(&sectionCount))) {
        list->Release();
        return E_FAIL;
    }
    for (WORD number = 0; number < sectionCount; ++number)
        ReadSdtSection(SectionData(list, number), entries, entryCount);
    GiveDefaultNames(entries, entryCount);
    list->Release();
    return S_OK;
}

HRESULT ProgramTable::ReadPmt(WORD pid, WORD entryIndex)
{
    if (configFailed || entryIndex >= entryCount)
        return E_FAIL;
    ProgramEntry& entry = entries[entryIndex];
    ISectionList* list = GetProgramMapTable(mpeg2Data, pid, entry.programNumber);
    if (list == nullptr)
        return E_FAIL;
    WORD sectionCount = 0;
    if (FAILED(list->GetNumberOfSections(&sectionCount))) {
        list->Release();
        return E_FAIL;
    }
    if (sectionCount > 1)
        ShowAttention("Sections count > 1");
    // Only section 0 is read.
    if (sectionCount > 0) {
        ts::ByteReader data = SectionData(list, 0);
        data.skip(PmtFixedBytes);
        WORD pcrPid = data.pid13();
        if (data.ok())
            entry.pcrPid = pcrPid;
        WORD programInfoLength = data.len12();
        // Too short for program_info_length: no elementary stream is read.
        if (data.ok()) {
            data.skip(programInfoLength);
            ReadElementaryStreams(data, entry);
        }
    }
    list->Release();
    return S_OK;
}

void DestroyCurrentProgramTable()
{
    delete CurrentProgramTable;
    CurrentProgramTable = nullptr;
}
