#include "si/service_scan.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/standby_groups.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "si/channel_list_reader.h"
#include "si/live_service_information.h"
#include "si/present_following.h"
#include "si/scan_progress.h"
#include "state/network_settings.h"
#include "state/shell.h"

namespace {

constexpr COLORREF ConnectingTextColour = 0x00F0E6C8;
constexpr char ConnectingText[] = "Connecting . . .";

// The text stays on the main window until something paints over it; the
// colour is not restored.
void ShowConnecting()
{
    SetTextColor(MainDC, ConnectingTextColour);
    TextOutA(MainDC, ClientRect.right / 2, ClientRect.bottom / 2, ConnectingText, sizeof ConnectingText - 1);
    // The scan blocks this thread from here on: put the text on the screen
    // now. The main window's own context stays with it.
    ReleaseDC(MainWindow, MainDC);
}

}  // namespace

HRESULT ReadProgramTable(ProgramTable* table, std::vector<PresentFollowing>* events, ScanStepReport report)
{
    auto tell = [report](const ScanStep& step) {
        if (report != nullptr)
            report(step);
    };
    events->clear();
    tell({"PAT", 0, 0, PatTimeLimit});
    if (table->ReadPat() == E_FAIL)
        return E_FAIL;
    tell({"SDT", 0, 0, SdtTimeLimit});
    table->ReadSdt();
    for (int i = 0; i < table->entryCount; ++i) {
        tell({"PMT", i + 1, table->entryCount, PmtTimeLimit});
        table->ReadPmt(table->entries[i].pmtPid, static_cast<WORD>(i));
    }
    tell({"EIT", 0, 0, EitTimeLimit});
    *events = ReadTablePresentFollowing(table);
    return S_OK;
}

HRESULT ReadServiceInformation(ProgramTable* table, ScanStepReport report)
{
    return ReadProgramTable(table, &CurrentPresentFollowing, report);
}

BOOL ScanServices(HWND dialog)
{
    ShowConnecting();
    StopFollowingServiceInformation();
    CloseChannelList();
    KeepGroupsJoined({});
    ReleaseAllSlots();
    ClearChannelTree();

    if (BuildStreamGraph(0, InformationStreamKind) == E_FAIL) {
        ReleaseAllSlots();
        MessageBoxA(nullptr, "Cannot create iGraph", "Error", MB_OK);
        DestroyWindow(MainWindow);
        return FALSE;
    }

    DestroyCurrentProgramTable();
    StreamGraph* iGraph = StreamSlotTable[LastAllocatedSlot];
    CurrentProgramTable = new ProgramTable(iGraph->filters[SectionsFilterPosition].get());
    iGraph->Run();

    // Without a PAT the iGraph keeps running in its slot until the next scan
    // or the shutdown releases it.
    if (ReadServiceInformation(CurrentProgramTable, ShowScanStep) == E_FAIL) {
        ShowNoPatDiagnosis(iGraph->filters[ReceiverPosition].get());
        EndDialog(dialog, ConnectButtonId);
        return TRUE;
    }

    EndScanProgress();
    ReleaseSlot(LastAllocatedSlot);
    FillChannelTree();
    // Extensions: the group stays joined while the tree shows its programs,
    // and its service information is followed.
    KeepConnectedGroupJoined();
    StartFollowingServiceInformation();
    return TRUE;
}
