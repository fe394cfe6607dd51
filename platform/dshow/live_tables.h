// The service information a receiving filter keeps reading while its group flows
// (ts/live_tables.h): the PAT, the PMTs it names, the actual SDT and the actual EIT
// present/following. The receiver answers for its whole group, from the group's
// shared socket. An interface of this platform, asked of the receiver with
// QueryInterface; the tables themselves it hands out through IMpeg2Data::GetTable,
// at once (the time limit is not waited for: a table not held fails at once).
#pragma once

#include "platform/dshow/dshow.h"

struct IGstLiveTables : IUnknown {
    // How often a table of the group has changed since its socket opened: 0 before
    // the first table is complete. S_FALSE (and 0) while no socket of the group is open.
    STDMETHOD(GetTablesGeneration)(ULONGLONG* generation) = 0;

protected:
    ~IGstLiveTables() = default;
};

// {8E4A2C61-7B3D-4F95-A1C8-5D06E9B4F217}
inline constexpr IID IID_IGstLiveTables = {
    0x8E4A2C61, 0x7B3D, 0x4F95, {0xA1, 0xC8, 0x5D, 0x06, 0xE9, 0xB4, 0xF2, 0x17}};
