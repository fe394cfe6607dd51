// The service scan that Connect runs: drops every playing stream, builds the
// information graph, reads the PAT, the SDT and every PMT into a new current
// program table (and what is on now and next into CurrentPresentFollowing), releases the graph and fills the channel tree.
#pragma once

#include "platform/win32/types.h"
#include "si/program_table.h"
#include "si/scan_progress.h"

#include <vector>

// TRUE after a completed scan and after a scan that stopped at the PAT;
// FALSE when the information graph could not be built (the main window is
// then destroyed and the program ends). dialog is the network settings
// dialog, ended once more when the PAT does not come.
BOOL ScanServices(HWND dialog);

// The reads of a scan, in their order: the PAT, then (unless the PAT read
// gave E_FAIL) the SDT, the PMT of every record in entry order and the EIT
// present/following of every record (si/present_following.h). Returns
// E_FAIL when the PAT read did, else S_OK; the results of the other reads are
// not looked at. The scan dump runs the same reads through this function.
// Before each wait the step is reported (when a report is given): the scan
// tells it on the main window.
HRESULT ReadServiceInformation(ProgramTable* table, ScanStepReport report = nullptr);
// The same reads with the present/following into `events`, by entry index:
// what the channel list reads of each of its groups.
HRESULT ReadProgramTable(ProgramTable* table, std::vector<PresentFollowing>* events, ScanStepReport report = nullptr);
