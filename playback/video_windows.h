// The video windows: the renderer windows of playing video streams, placed in
// four screen cells to the right of the channel tree and subclassed so that
// closing, moving, double-clicking and the wheel do what the player wants.
#pragma once

#include "graph/stream_slot_table.h"
#include "platform/win32/types.h"

// The four cells, computed once at start-up. Owned by ComputeVideoCells;
// cellOccupied and placementRect change with every placement and release.
struct VideoQuadrantsState {
    LONG captionHeight;
    SHORT cellWidth;
    SHORT cellHeight;
    SHORT leftColumnX;
    SHORT rightColumnX;
    SHORT topRowY;
    SHORT bottomRowY;
    BYTE cellOccupied[4];
    RECT placementRect;
};
extern VideoQuadrantsState VideoQuadrants;

// Per-slot records of the video windows (entry 0 unused). Written by
// PlaceVideoWindow, by stream toggling when it stops a video stream and by the
// clearing of the channel tree; read by the main window to minimise and
// restore the video windows together.
constexpr int VideoWindowSlots = StreamSlotCount;
struct VideoWindowTableState {
    HWND window[VideoWindowSlots];
    SHORT treeItem[VideoWindowSlots];
    SHORT cell[VideoWindowSlots];
};
extern VideoWindowTableState VideoWindowTable;

// While below 4, each move of a video window puts it back at the placement
// position and counts one up.
extern SHORT VideoMovePinCounter;
// The window procedure the latest subclassing replaced.
extern WNDPROC RendererWindowProc;

// The cell geometry for a client width and caption height (pure; used by
// ComputeVideoCells).
void ComputeVideoCellsFor(LONG clientRight, LONG captionHeight, VideoQuadrantsState* quadrants);
void ComputeVideoCells();
void PlaceVideoWindow(SHORT slot, SHORT treeItem, const char* programName);
void FreeVideoCell(SHORT slot);
LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
