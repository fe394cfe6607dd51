// The stream slot table: the one registry of live stream graphs. Slots 1 to
// 36 hold graphs; slot 0 is never handed out, so that 0 stands for "no slot"
// wherever a slot number is stored. Used on the user-interface thread only.
#pragma once

#include "graph/stream_graph.h"

constexpr int MaxStreamGraphs = 36;
constexpr int StreamSlotCount = MaxStreamGraphs + 1;  // slot 0 stays empty

// Each entry empty or owning its graph. Filled by AllocateSlot, emptied by
// ReleaseSlot, ReleaseAllSlots and the main window's shutdown.
extern StreamGraph* StreamSlotTable[StreamSlotCount];
// The slot of the latest successful AllocateSlot: the graph just built.
extern SHORT LastAllocatedSlot;

// The lowest empty slot of 1 to 36 gets a new, empty graph. E_FAIL when all
// are taken or the graph cannot be created; nothing changes then.
HRESULT AllocateSlot(SHORT* slot);
// Stops the slot's graph if it runs, destroys it and empties the slot. A slot
// number outside the table or an empty slot is left alone.
void ReleaseSlot(SHORT slot);
// Releases every slot, 0 to 36; S_OK.
HRESULT ReleaseAllSlots();
