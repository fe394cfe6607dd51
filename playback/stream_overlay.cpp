/*
 * Turns a programme event's times, title and running status into one line of text, and hands a
 * video window the texts of its overlay in a single WM_COPYDATA message. The shorter
 * DescribeVideoWindow looks up the programmes now and next by the entry's place in the current
 * program table and passes them to the longer one, which fills the fixed-size fields and sends
 * them. PlaceVideoWindow has to run first, since it records the slot's window in VideoWindowTable.
 */
#include "playback/stream_overlay.h"

#include "graph/decoders.h"
#include "playback/video_windows.h"
#include "platform/dshow/stream_overlay.h"
#include "state/shell.h"
#include "state/stream_coding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The menu's names of the video decoders, by VideoDecoderChoice.
constexpr const char* VideoDecoderNames[DecoderChoices] = {"Elecard", "InterVideo", "CyberLink"};

constexpr BYTE NotRunning = 1;
constexpr BYTE Running = 4;

const char* RunningStatusText(BYTE status)
{
    switch (status) {
    case NotRunning:
        return "not running";
    case 2:
        return "starts in a few seconds";
    case 3:
        return "pausing";
    case Running:
        return "running";
    case 5:
        return "off-air";
    default:
        return nullptr;  // undefined, reserved
    }
}

std::string LocalClockTime(std::int64_t utcSeconds)
{
    const std::time_t time = static_cast<std::time_t>(utcSeconds);
    // The result lies in a buffer that the next localtime call may overwrite, so it is formatted
    // at once.
    const std::tm* local = std::localtime(&time);
    if (local == nullptr)
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local->tm_hour, local->tm_min);
    return text;
}

// As much of the text as the field holds, cut before a whole UTF-8 character.
template <size_t N> void CopyText(char (&field)[N], const std::string& text)
{
    size_t length = std::min(text.size(), N - 1);
    // text[length] is the first byte left out; while it is a continuation byte the cut moves back.
    // With N = 4, "ab–" (5 bytes) starts at length 3, steps back to 2 and gives "ab".
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

std::string ProgrammeTimesText(const ProgrammeEvent& event)
{
    if (!event.start)
        return {};
    std::string text = LocalClockTime(*event.start);
    if (event.duration)
        text += "\u2013" + LocalClockTime(*event.start + *event.duration);
    return text;
}

std::string ProgrammeText(const std::optional<ProgrammeEvent>& event, bool following)
{
    if (!event)
        return {};
    std::string text = ProgrammeTimesText(*event);
    if (!event->title.empty())
        text += (text.empty() ? "" : " ") + event->title;
    // A present event with status 1 gets "(not running)", a following one with status 1 gets
    // nothing.
    const bool usual = event->runningStatus == (following ? NotRunning : Running);
    if (const char* status = RunningStatusText(event->runningStatus); status != nullptr && !usual)
        text += std::string(text.empty() ? "" : " ") + "(" + status + ")";
    return text;
}

void DescribeVideoWindow(SHORT slot, const ProgramEntry& entry, SHORT streamIndex)
{
    // The index comes from the entry's address, so the entry must be the table's own element, not
    // a copy.
    const long entryIndex = CurrentProgramTable != nullptr ? &entry - CurrentProgramTable->entries : -1;
    const bool known = entryIndex >= 0 && entryIndex < CurrentProgramTable->entryCount &&
                       static_cast<size_t>(entryIndex) < CurrentPresentFollowing.size();
    DescribeVideoWindow(slot, entry, streamIndex, known ? &CurrentPresentFollowing[entryIndex] : nullptr);
}

void DescribeVideoWindow(SHORT slot, const ProgramEntry& entry, SHORT streamIndex, const PresentFollowing* events)
{
    HWND window = VideoWindowTable.window[slot];
    if (window == nullptr)
        return;
    // Zeroed, so a field not filled below is an empty string.
    STREAM_OVERLAY_TEXT overlay{};
    CopyText(overlay.coding, StreamCodingFullName(StreamCoding(entry, streamIndex)));
    if (VideoDecoderChoice >= 0 && VideoDecoderChoice < DecoderChoices)
        CopyText(overlay.decoder, VideoDecoderNames[VideoDecoderChoice]);
    if (events != nullptr) {
        CopyText(overlay.now, ProgrammeText(events->present));
        CopyText(overlay.next, ProgrammeText(events->following, true));
    }
    COPYDATASTRUCT data{StreamOverlayCopyData, sizeof overlay, &overlay};
    // Sent, not posted: the overlay is on this stack and must outlive the window's reading of it.
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(MainWindow), reinterpret_cast<LPARAM>(&data));
}
