/*
 * Slots move between empty and owning one graph: allocation fills the lowest gap, release stops
 * the graph, clears the entry and deletes it.
 */
#include "graph/stream_slot_table.h"

#include <new>

StreamGraph* StreamSlotTable[StreamSlotCount] = {};
// A release leaves this number unchanged, so it can name a slot that is empty again.
SHORT LastAllocatedSlot = 0;

HRESULT AllocateSlot(SHORT* slot)
{
    for (SHORT s = 1; s <= MaxStreamGraphs; ++s) {
        if (StreamSlotTable[s] != nullptr)
            continue;
        StreamGraph* graph = new (std::nothrow) StreamGraph();
        if (graph == nullptr)
            return E_FAIL;
        StreamSlotTable[s] = graph;
        *slot = s;
        LastAllocatedSlot = s;
        return S_OK;
    }
    return E_FAIL;
}

void ReleaseSlot(SHORT slot)
{
    if (slot < 0 || slot >= StreamSlotCount || StreamSlotTable[slot] == nullptr)
        return;
    StreamGraph* graph = StreamSlotTable[slot];
    if (graph->running == 1)
        graph->Stop();
    // Cleared before the delete, so the table never leads to a graph under destruction.
    StreamSlotTable[slot] = nullptr;
    delete graph;
}

HRESULT ReleaseAllSlots()
{
    for (SHORT slot = 0; slot < StreamSlotCount; ++slot)
        ReleaseSlot(slot);
    return S_OK;
}
