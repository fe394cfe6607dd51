#include "playback/video_windows.h"

#include "playback/live_streams.h"

#include "graph/decoders.h"
#include "playback/channel_tree.h"
#include "playback/sound_meters.h"
#include "playback/stream_toggling.h"
#include "playback/volume.h"
#include "platform/win32/win32.h"
#include "state/shell.h"

#include <algorithm>
#include <vector>

VideoQuadrantsState VideoQuadrants{};
VideoWindowTableState VideoWindowTable{};
SHORT VideoMovePinCounter = 0;
WNDPROC RendererWindowProc = nullptr;

namespace {

constexpr UINT VideoWindowPosFlags = SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS;  // 0x4040
constexpr SHORT MovePinLimit = 4;
constexpr SHORT LeftColumnX = 260;
constexpr SHORT TopRowY = 30;
constexpr SHORT CellGap = 10;
constexpr SHORT RightMargin = 10;
constexpr WPARAM FullScreenKey = 'F';
// What a window shown full screen goes without.
constexpr LONG_PTR FrameStyles = WS_CAPTION | WS_THICKFRAME;

// A video window shown full screen: the frame styles it had and, for a window
// that holds no cell, where it was.
struct FullScreenRecord {
    bool shown;
    LONG_PTR frameStyles;
    RECT before;
};
FullScreenRecord VideoFullScreen[VideoWindowSlots]{};

POINT CellOrigin(const VideoQuadrantsState& q, int cell)
{
    const LONG x = q.leftColumnX + (cell % q.gridSide) * (q.cellWidth + CellGap);
    const LONG y = q.topRowY + (cell / q.gridSide) * (q.cellHeight + CellGap);
    return POINT{x, y};
}

bool HoldsCell(int slot)
{
    return VideoWindowTable.cell[slot] >= 0 && VideoWindowTable.cell[slot] < VideoCellCount();
}

// The preferred cell when it is free, else the first free one; -1 when every
// cell is held.
int ChooseFreeCell(SHORT preferredCell)
{
    if (preferredCell >= 0 && preferredCell < VideoCellCount() && VideoQuadrants.cellOccupied[preferredCell] == 0)
        return preferredCell;
    for (int cell = 0; cell < VideoCellCount(); ++cell)
        if (VideoQuadrants.cellOccupied[cell] == 0)
            return cell;
    return -1;
}

// The slot's window takes the cell, which becomes the placement position.
void TakeCell(int slot, int cell)
{
    const POINT origin = CellOrigin(VideoQuadrants, cell);
    SetRect(&VideoQuadrants.placementRect, origin.x, origin.y, VideoQuadrants.cellWidth, VideoQuadrants.cellHeight);
    VideoQuadrants.cellOccupied[cell] = 1;
    VideoWindowTable.cell[slot] = static_cast<SHORT>(cell);
}

// Where a window shown full screen goes back to: its cell, or where it was.
RECT ReturnPlace(int slot)
{
    if (!HoldsCell(slot))
        return VideoFullScreen[slot].before;
    const POINT origin = CellOrigin(VideoQuadrants, VideoWindowTable.cell[slot]);
    return RECT{origin.x, origin.y, origin.x + VideoQuadrants.cellWidth, origin.y + VideoQuadrants.cellHeight};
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

// Keys of a video window: "f" full screen and back; Page Up and Page Down ask
// the main window for the previous or next programme in the window's place
// (posted: switching stops this window's stream, which takes the window).
void OnVideoWindowKey(int slot, HWND window, WPARAM key)
{
    if (key == FullScreenKey)
        ToggleVideoFullScreen(slot);
    else if (key == VK_PRIOR || key == VK_NEXT)
        PostMessageA(MainWindow, WM_COMMAND, key == VK_PRIOR ? PreviousProgrammeCommand : NextProgrammeCommand,
                     reinterpret_cast<LPARAM>(window));
}

}  // namespace

void ComputeVideoCellsFor(LONG clientRight, LONG workAreaBottom, LONG captionHeight, SHORT gridSide,
                          VideoQuadrantsState* q)
{
    q->captionHeight = captionHeight;
    q->gridSide = gridSide;
    const LONG gaps = (gridSide - 1) * CellGap;
    // The width the columns share; the difference taken as a 16-bit signed
    // value, the division truncating toward zero.
    const SHORT byWidth =
        static_cast<SHORT>(static_cast<SHORT>(clientRight - LeftColumnX - RightMargin - gaps) / gridSide);
    // The rows fit down to the work area's bottom too: the widest cell whose
    // picture, 3 / 4 of its width truncated, fits its row under the caption.
    const LONG pictureHeight = (workAreaBottom - TopRowY - gaps) / gridSide - captionHeight;
    const LONG byHeight = std::max<LONG>(0, (4 * pictureHeight + 3) / 3);
    q->cellWidth = static_cast<SHORT>(std::min<LONG>(byWidth, byHeight));
    q->cellHeight = static_cast<SHORT>((3 * q->cellWidth) / 4 + captionHeight);
    q->rightColumnX = static_cast<SHORT>(q->cellWidth + LeftColumnX + CellGap);
    q->leftColumnX = LeftColumnX;
    q->topRowY = TopRowY;
    q->bottomRowY = static_cast<SHORT>(q->cellHeight + TopRowY + CellGap);
    // Until the first placement the placement position is the last cell's.
    const POINT last = CellOrigin(*q, gridSide * gridSide - 1);
    SetRect(&q->placementRect, last.x, last.y, q->cellWidth, q->cellHeight);
}

void ComputeVideoCells()
{
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    ComputeVideoCellsFor(ClientRect.right, workArea.bottom, GetSystemMetrics(SM_CYCAPTION), VideoQuadrants.gridSide,
                         &VideoQuadrants);
}

int VideoCellCount()
{
    return VideoQuadrants.gridSide * VideoQuadrants.gridSide;
}

int FindVideoSlot(HWND window)
{
    for (int s = 0; s < VideoWindowSlots; ++s)
        if (VideoWindowTable.window[s] == window)
            return s;
    return -1;
}

void PlaceVideoWindow(SHORT slot, SHORT treeItem, const char* programName, SHORT preferredCell)
{
    VideoMovePinCounter = MovePinsFor(VideoDecoderChoice);
    VideoWindowTable.treeItem[slot] = treeItem;
    HWND window = FindWindowA(nullptr, "ActiveMovie Window");
    VideoWindowTable.window[slot] = window;
    VideoFullScreen[slot] = {};
    VideoWindowTable.cell[slot] = static_cast<SHORT>(VideoCellCount());
    if (window == nullptr) {
        // The decoder's output went elsewhere: the stream plays without a
        // window, so it holds no cell and nothing is subclassed.
        return;
    }
    SetWindowTextA(window, programName);
    PostMessageA(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconA(AppInstance, MAKEINTRESOURCEA(159))));

    if (const int cell = ChooseFreeCell(preferredCell); cell >= 0)
        TakeCell(slot, cell);
    PinToPlacement(window);
    RendererWindowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(VideoWindowProc)));
}

void FreeVideoCell(SHORT slot)
{
    if (HoldsCell(slot))
        VideoQuadrants.cellOccupied[VideoWindowTable.cell[slot]] = 0;
}

void ChooseVideoGrid(SHORT gridSide)
{
    std::vector<int> slots;
    for (int s = 1; s < VideoWindowSlots; ++s)
        if (VideoWindowTable.window[s] != nullptr)
            slots.push_back(s);
    std::stable_sort(slots.begin(), slots.end(),
                     [](int a, int b) { return VideoWindowTable.cell[a] < VideoWindowTable.cell[b]; });
    VideoQuadrants.gridSide = gridSide;
    ComputeVideoCells();
    std::fill(std::begin(VideoQuadrants.cellOccupied), std::end(VideoQuadrants.cellOccupied), BYTE{0});
    // The user laid the windows out: no pin puts one back.
    VideoMovePinCounter = MovePinLimit;
    for (int s : slots) {
        VideoWindowTable.cell[s] = static_cast<SHORT>(VideoCellCount());
        if (const int cell = ChooseFreeCell(AnyFreeCell); cell >= 0)
            TakeCell(s, cell);
        if (!IsVideoFullScreen(s))
            PinToPlacement(VideoWindowTable.window[s]);
    }
}

bool IsVideoFullScreen(int slot)
{
    return VideoFullScreen[slot].shown;
}

void ToggleVideoFullScreen(int slot)
{
    HWND window = VideoWindowTable.window[slot];
    if (window == nullptr)
        return;
    FullScreenRecord& record = VideoFullScreen[slot];
    // The user placed the window: no pin puts it back.
    VideoMovePinCounter = MovePinLimit;
    if (record.shown) {
        record.shown = false;
        SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | record.frameStyles);
        const RECT back = ReturnPlace(slot);
        SetWindowPos(window, HWND_TOPMOST, back.left, back.top, back.right - back.left, back.bottom - back.top,
                     SWP_FRAMECHANGED | VideoWindowPosFlags);
        return;
    }
    if (IsZoomed(window))
        ShowWindow(window, SW_RESTORE);
    const LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
    record = {true, style & FrameStyles, {}};
    GetWindowRect(window, &record.before);
    SetWindowLongA(window, GWL_STYLE, style & ~FrameStyles);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_FRAMECHANGED | VideoWindowPosFlags);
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
            else if (item < 0)  // a stream that is gone, without a tree item
                PostMessageA(MainWindow, WM_COMMAND, ReleaseRetiredVideoCommand, reinterpret_cast<LPARAM>(window));
            break;
        }
        case WM_MOVE:
            if (VideoMovePinCounter < MovePinLimit) {
                PinToPlacement(window);
                ++VideoMovePinCounter;
            }
            break;
        case WM_LBUTTONDBLCLK:
            ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
            break;
        case WM_MOUSEWHEEL:
            StepVolume(wParam);
            ShowVolume(window);
            break;
        case WM_KEYDOWN:
            OnVideoWindowKey(s, window, wParam);
            OnVolumeKey(window, wParam);
            OnSoundMetersKey(static_cast<SHORT>(s), wParam);
            break;
        default:
            break;
        }
    }
    return CallWindowProcA(RendererWindowProc, window, message, wParam, lParam);
}
