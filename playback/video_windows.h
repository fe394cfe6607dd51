// The video windows: the renderer windows of playing video streams, placed in
// four screen cells to the right of the channel tree and subclassed so that
// closing, moving, double-clicking and the wheel do what the player wants.
//
// As an extension the cells form a grid of 1, 4, 9, 16 or 36 cells over the
// same area (the four cells by default), "f" shows a video window full screen
// and back, and Page Up and Page Down switch it to the previous or next
// programme of the tree.
#pragma once

#include "graph/stream_slot_table.h"
#include "platform/win32/types.h"

// Cells per row and per column of the grids offered; 2 gives the four cells.
constexpr SHORT DefaultVideoGridSide = 2;
constexpr SHORT LargestVideoGridSide = 6;
constexpr int MaxVideoCells = LargestVideoGridSide * LargestVideoGridSide;

// The cells, computed at start-up and again when another grid is chosen.
// Owned by ComputeVideoCells; cellOccupied and placementRect change with every
// placement and release.
struct VideoQuadrantsState {
    LONG captionHeight;
    SHORT cellWidth;
    SHORT cellHeight;
    SHORT leftColumnX;
    SHORT rightColumnX;  // the second column's x, the second row's y
    SHORT topRowY;
    SHORT bottomRowY;
    BYTE cellOccupied[MaxVideoCells];  // by cell, row by row
    RECT placementRect;
    SHORT gridSide = DefaultVideoGridSide;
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
    SHORT cell[VideoWindowSlots];  // VideoCellCount(): no cell
};
extern VideoWindowTableState VideoWindowTable;

// While below 4, each move of a video window puts it back at the placement
// position and counts one up.
extern SHORT VideoMovePinCounter;
// The window procedure the latest subclassing replaced.
extern WNDPROC RendererWindowProc;

// The cells of the grid of gridSide x gridSide cells, 10 px apart, from x 260
// and y 30 to 10 px short of the client's right edge and to the work area's
// bottom: each the widest 4:3 picture that fits, under a caption bar (pure;
// used by ComputeVideoCells).
void ComputeVideoCellsFor(LONG clientRight, LONG workAreaBottom, LONG captionHeight, SHORT gridSide,
                          VideoQuadrantsState* quadrants);
void ComputeVideoCells();
// The number of cells of the current grid, which is also the cell value of a
// window that holds none.
int VideoCellCount();
// The first free cell, or preferredCell when that one is free.
constexpr SHORT AnyFreeCell = -1;
void PlaceVideoWindow(SHORT slot, SHORT treeItem, const char* programName, SHORT preferredCell = AnyFreeCell);
void FreeVideoCell(SHORT slot);
// The slot whose video window it is, or -1.
int FindVideoSlot(HWND window);
LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The grid of gridSide x gridSide cells: the cells are computed again and the
// playing video windows take the new cells in the order of their old ones;
// those beyond the last go over the cell assigned last.
void ChooseVideoGrid(SHORT gridSide);
// Shows the slot's window over the whole screen without its frame, or puts it
// back in its cell (where it was, when it holds no cell) with its frame.
void ToggleVideoFullScreen(int slot);
bool IsVideoFullScreen(int slot);
