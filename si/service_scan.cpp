#include "si/service_scan.h"

#include "graph/stream_graph_assembly.h"
#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/standby_groups.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "si/channel_list_reader.h"
#include "si/present_following.h"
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

HRESULT ReadProgramTable(ProgramTable* table, std::vector<PresentFollowing>* events)
{
    events->clear();
    if (table->ReadPat() == E_FAIL)
        return E_FAIL;
    table->ReadSdt();
    for (int i = 0; i < table->entryCount; ++i)
        table->ReadPmt(table->entries[i].pmtPid, static_cast<WORD>(i));
    *events = ReadTablePresentFollowing(table);
    return S_OK;
}

HRESULT ReadServiceInformation(ProgramTable* table)
{
    return ReadProgramTable(table, &CurrentPresentFollowing);
}

BOOL ScanServices(HWND dialog)
{
    ShowConnecting();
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
    CurrentProgramTable = new ProgramTable(iGraph->filters[SectionsFilterPosition]);
    iGraph->Run();

    // Without a PAT the iGraph keeps running in its slot until the next scan
    // or the shutdown releases it.
    if (ReadServiceInformation(CurrentProgramTable) == E_FAIL) {
        EndDialog(dialog, ConnectButtonId);
        return TRUE;
    }

    ReleaseSlot(LastAllocatedSlot);
    FillChannelTree();
    // An extension: the group stays joined while the tree shows its programs.
    KeepConnectedGroupJoined();
    return TRUE;
}
