// ISectionRejections: what the MPEG-2 Sections and Tables filter refused. An
// interface of this layer, not of DirectShow: whole sections that failed the
// envelope check (truncated, lengths, form, CRC_32, section numbers), counted
// by PID, table_id and what the check found, for diagnosis (quovanel-scan
// --verbose) rather than a counter only tests read.
#pragma once

#include "platform/dshow/dshow.h"

struct SectionRejection {
    WORD pid;
    BYTE tableId;
    BYTE check;  // a ts::SectionCheck (ts/section_assembler.h)
    ULONG count;
};

struct ISectionRejections : IUnknown {
    // The refusals since the stream started, by PID, then check, then table_id:
    // the first `capacity` of them copied into `entries`, their number in *count.
    STDMETHOD(GetRejections)(SectionRejection* entries, ULONG capacity, ULONG* count) = 0;

protected:
    ~ISectionRejections() = default;
};

inline const IID IID_ISectionRejections = {
    0x4E1D7A52, 0x93C6, 0x4B0F, {0xB1, 0x2E, 0x6C, 0x35, 0x0A, 0x9D, 0x48, 0xE7}};
