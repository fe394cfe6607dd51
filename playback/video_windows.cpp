#include "playback/video_windows.h"

#include "graph/decoders.h"
#include "playback/channel_tree.h"
#include "playback/volume.h"
#include "platform/win32/win32.h"
#include "state/shell.h"

VideoQuadrantsState VideoQuadrants{};
VideoWindowTableState VideoWindowTable{};
SHORT VideoMovePinCounter = 0;
WNDPROC RendererWindowProc = nullptr;

namespace {

constexpr UINT VideoWindowPosFlags = SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS;  // 0x4040
constexpr SHORT NoCell = 4;

POINT CellOrigin(int cell)
{
    const VideoQuadrantsState& q = VideoQuadrants;
    const LONG x = (cell % 2 == 0) ? q.leftColumnX : q.rightColumnX;
    const LONG y = (cell < 2) ? q.topRowY : q.bottomRowY;
    return POINT{x, y};
}

// The move pins: how many of a new window's first moves are undone, by decoder.
SHORT MovePinsFor(SHORT videoDecoderChoice)
{
    switch (videoDecoderChoice) {
    case 0:
        return 3;  // Elecard: the first move is undone
    case 1:
        return 2;  // InterVideo: the first two
    default:
        return 0;  // CyberLink: the first four
    }
}

void PinToPlacement(HWND window)
{
    SetWindowPos(window, HWND_TOPMOST, VideoQuadrants.placementRect.left, VideoQuadrants.placementRect.top,
                 VideoQuadrants.cellWidth, VideoQuadrants.cellHeight, VideoWindowPosFlags);
}

int FindVideoSlot(HWND window)
{
    for (int s = 0; s < VideoWindowSlots; ++s)
        if (VideoWindowTable.window[s] == window)
            return s;
    return -1;
}

}  // namespace

void ComputeVideoCellsFor(LONG clientRight, LONG captionHeight, VideoQuadrantsState* q)
{
    q->captionHeight = captionHeight;
    q->cellWidth = static_cast<SHORT>(static_cast<SHORT>(clientRight - 280) / 2);
    q->cellHeight = static_cast<SHORT>((3 * q->cellWidth) / 4 + captionHeight);
    q->rightColumnX = static_cast<SHORT>(q->cellWidth + 270);
    q->leftColumnX = 260;
    q->topRowY = 30;
    q->bottomRowY = static_cast<SHORT>(q->cellHeight + 40);
    SetRect(&q->placementRect, q->rightColumnX, q->bottomRowY, q->cellWidth, q->cellHeight);
}

void ComputeVideoCells()
{
    ComputeVideoCellsFor(ClientRect.right, GetSystemMetrics(SM_CYCAPTION), &VideoQuadrants);
}

void PlaceVideoWindow(SHORT slot, SHORT treeItem, const char* programName)
{
    VideoMovePinCounter = MovePinsFor(VideoDecoderChoice);
    VideoWindowTable.treeItem[slot] = treeItem;
    HWND window = FindWindowA(nullptr, "ActiveMovie Window");
    VideoWindowTable.window[slot] = window;
    if (window == nullptr) {
        // The decoder's output went elsewhere: the stream plays without a
        // window, so it holds no cell and nothing is subclassed.
        VideoWindowTable.cell[slot] = NoCell;
        return;
    }
    SetWindowTextA(window, programName);
    PostMessageA(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconA(AppInstance, MAKEINTRESOURCEA(159))));

    VideoWindowTable.cell[slot] = NoCell;
    for (int cell = 0; cell < 4; ++cell) {
        if (VideoQuadrants.cellOccupied[cell] == 0) {
            const POINT origin = CellOrigin(cell);
            SetRect(&VideoQuadrants.placementRect, origin.x, origin.y, VideoQuadrants.cellWidth,
                    VideoQuadrants.cellHeight);
            VideoQuadrants.cellOccupied[cell] = 1;
            VideoWindowTable.cell[slot] = static_cast<SHORT>(cell);
            break;
        }
    }
    PinToPlacement(window);
    RendererWindowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(VideoWindowProc)));
}

void FreeVideoCell(SHORT slot)
{
    const SHORT cell = VideoWindowTable.cell[slot];
    if (cell >= 0 && cell < NoCell)
        VideoQuadrants.cellOccupied[cell] = 0;
}

LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int s = FindVideoSlot(window);
    if (s >= 0) {
        switch (message) {
        case WM_CLOSE: {
            FreeVideoCell(static_cast<SHORT>(s));
            const SHORT item = VideoWindowTable.treeItem[s];
            if (item >= 0 && item < TreeItemTable.count)
                PostMessageA(ChannelTree, TVM_SELECTITEM, TVGN_CARET,
                             reinterpret_cast<LPARAM>(TreeItemTable.handles[item]));
            break;
        }
        case WM_MOVE:
            if (VideoMovePinCounter < 4) {
                PinToPlacement(window);
                ++VideoMovePinCounter;
            }
            break;
        case WM_LBUTTONDBLCLK:
            ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
            break;
        case WM_MOUSEWHEEL:
            StepVolume(wParam);
            break;
        default:
            break;
        }
    }
    return CallWindowProcA(RendererWindowProc, window, message, wParam, lParam);
}
