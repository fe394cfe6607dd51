// A sections filter that serves hand-built sections through IMpeg2Data, for
// the program table reader. Tables are served by (PID, table_id), and a filter
// with a table_id_extension keeps the sections of that extension; a table that
// is not set (or that has none of the extension) makes GetTable fail at once,
// as after its time limit. Sections are
// set as transmitted and handed out as the real section list hands them out,
// with the header word in host byte order. Every section is kept in a buffer of
// exactly its own size, so that a read past it is caught by AddressSanitizer.
#pragma once

#include "platform/dshow/dshow.h"
#include "tests/support/ts_builder.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

constexpr int NoFilter = -1;

struct GetTableCall {
    PID pid;
    TID tableId;
    DWORD timeout;
    int extension;  // the filter's table_id_extension, or NoFilter
};

class FakeSectionList final : public ISectionList {
public:
    FakeSectionList(const std::vector<fixtures::Bytes>& sections, HRESULT countResult, int* liveLists);
    ~FakeSectionList();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT GetNumberOfSections(WORD* count) override;
    HRESULT GetSectionData(WORD number, DWORD* size, SECTION** section) override;

private:
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    std::vector<size_t> sizes_;
    HRESULT countResult_;
    int* liveLists_;
    ULONG references_ = 1;
};

class FakeMpeg2Data : public IMpeg2Data {
public:
    struct Table {
        std::vector<fixtures::Bytes> sections;
        HRESULT countResult = S_OK;
    };

    void SetTable(PID pid, TID tableId, std::vector<fixtures::Bytes> sections, HRESULT countResult = S_OK)
    {
        tables[{pid, tableId}] = Table{std::move(sections), countResult};
    }
    // Served on every PID that has no table of this id of its own.
    void SetTableOnEveryPid(TID tableId, std::vector<fixtures::Bytes> sections, HRESULT countResult = S_OK)
    {
        SetTable(EveryPid, tableId, std::move(sections), countResult);
    }
    static constexpr PID EveryPid = 0xFFFF;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT GetTable(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list) override;

    std::map<std::pair<PID, TID>, Table> tables;
    std::vector<GetTableCall> calls;
    int liveLists = 0;  // section lists handed out and not yet released
    ULONG references = 1;
};

// The filter the reader is given: it yields the IMpeg2Data it is made with
// (the fake's, or the real table store's), or none when yieldsData is false.
class FakeSectionsFilter : public IBaseFilter {
public:
    explicit FakeSectionsFilter(IMpeg2Data* data)
        : data_(data)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT EnumPins(IEnumPins** pins) override;

    bool yieldsData = true;

private:
    IMpeg2Data* data_;
};
