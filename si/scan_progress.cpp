/*
 * Draws the scan's current step with its seconds left on the main window and, when no PAT came, a
 * few lines on how far the stream got. Starting a step replaces the one countdown held in Current,
 * whose thread timer redraws the text until the countdown is stopped. All drawing goes through
 * ShowLines, which remembers how many lines to erase next time. The timer's ticks run only when
 * the thread dispatches messages.
 */
#include "si/scan_progress.h"

#include "platform/com/com_ptr.h"
#include "platform/dshow/stream_health.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "state/network_settings.h"
#include "state/shell.h"
#include "ts/vocabulary.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr DWORD MillisecondsPerSecond = 1000;
constexpr UINT CountdownTick = 250;  // ms: the seconds shown follow within a quarter
constexpr int LineHeight = 20;       // of the text drawn on the main window
constexpr int TextMargin = 16;       // between the lines and the tree panel or the right edge

struct Countdown {
    ScanStep step;
    DWORD start = 0;
    DWORD secondsShown = 0;
    UINT_PTR timer = 0;
};
Countdown Current;
int LinesShown = 0;

std::string Format(const char* format, auto... values)
{
    // Text longer than 159 characters is cut by snprintf, which still ends it with a null.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A 32-bit address in network byte order as dotted text.
std::string DottedAddress(DWORD address)
{
    // The first octet lies in the lowest byte: 0x010000EF gives 239.0.0.1.
    return Format("%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, address >> 24);
}

DWORD SecondsLeft(const Countdown& countdown)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps round to 0.
    const DWORD elapsed = GetTickCount() - countdown.start;
    // Past the limit the difference would wrap to a huge number, so it is held at 0.
    const DWORD left = elapsed < countdown.step.limit ? countdown.step.limit - elapsed : 0;
    // Rounds up, so 0 is shown only once the time is over: 19999 ms left gives 20998 / 1000 = 20,
    // and 0 ms gives 999 / 1000 = 0.
    return (left + MillisecondsPerSecond - 1) / MillisecondsPerSecond;
}

// The lines of the scan below "Connecting . . .", in the text colour of
// MainDC, under it as far as they fit, put on the screen at once (the scan
// blocks the thread). Lines shown before are erased first.
void ShowLines(const std::vector<std::string>& lines)
{
    const int top = ClientRect.bottom / 2 + LineHeight;
    const int leftmost = TreePanelRect.right + TextMargin;
    const int right = ClientRect.right - TextMargin;
    // The height comes from the previous call's line count, so LinesShown may be updated only
    // after this erasure.
    RECT shown{leftmost, top, right, top + LinesShown * LineHeight};
    FillRect(MainDC, &shown, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int x = ClientRect.right / 2;
    for (const std::string& line : lines) {
        SIZE size{};
        GetTextExtentPoint32A(MainDC, line.c_str(), static_cast<int>(line.size()), &size);
        x = std::max(leftmost, std::min(x, right - static_cast<int>(size.cx)));
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        TextOutA(MainDC, x, top + static_cast<int>(i) * LineHeight, lines[i].c_str(),
                 static_cast<int>(lines[i].size()));
    LinesShown = static_cast<int>(lines.size());
    ReleaseDC(MainWindow, MainDC);
}

void ShowCountdown()
{
    Current.secondsShown = SecondsLeft(Current);
    ShowLines({ScanStepText(Current.step, Current.secondsShown)});
}

void CALLBACK OnCountdownTick(HWND, UINT, UINT_PTR, DWORD)
{
    // Several ticks fall within each second; those that would draw the same number are skipped.
    if (SecondsLeft(Current) != Current.secondsShown)
        ShowCountdown();
}

void StopCountdown()
{
    // The timer is killed before the reset below, which discards its id.
    if (Current.timer != 0)
        KillTimer(nullptr, Current.timer);
    Current = Countdown{};
}

}  // namespace

std::string ScanStepText(const ScanStep& step, DWORD secondsLeft)
{
    std::string text = step.count > 0 ? Format("Waiting for %s %d of %d", step.table, step.index, step.count)
                                      : Format("Waiting for the %s", step.table);
    // A wait shorter than a second, such as PmtTimeLimit's 500 ms, would round up to a misleading
    // "1 s left", so no time is given.
    if (step.limit >= MillisecondsPerSecond)
        text += Format(": %u s left", static_cast<unsigned>(secondsLeft));
    return text;
}

// The counts are tested in the order data passes through them: datagrams, then PIDs, then PAT
// packets. The first that is 0 picks the text, so a later text may take the earlier stages as
// working.
std::vector<std::string> NoPatDiagnosis(const ReceivedCounts& counts, DWORD group, DWORD port)
{
    const std::string where = Format("group %s port %u", DottedAddress(group).c_str(), static_cast<unsigned>(port));
    if (counts.datagrams == 0)
        return {"No datagram came to " + where + ".", "Check the adapter chosen, the route of the group to it,",
                "rp_filter, the firewall and IGMP snooping on the switch."};
    if (counts.pids == 0)
        return {Format("%llu datagrams came to %s,", static_cast<unsigned long long>(counts.datagrams), where.c_str()),
                "but no transport stream was in them.", "Check that the sender sends an MPEG-2 transport stream",
                "(188-byte packets, plain UDP or RTP)."};
    if (counts.patPackets == 0)
        return {Format("A transport stream came to %s (%u PIDs),", where.c_str(), static_cast<unsigned>(counts.pids)),
                "but no PAT (PID 0) was in it.", "Check that the head-end sends the PAT."};
    return {Format("%llu packets of the PAT (PID 0) came to %s,", static_cast<unsigned long long>(counts.patPackets),
                   where.c_str()),
            "but no whole, correct PAT.", "quovanel-scan --verbose names the sections refused."};
}

// The counts may be used only when this returns true: they are left untouched without the
// interface, and are written even if one of the two queries failed.
bool ReadReceivedCounts(IBaseFilter* receiver, ReceivedCounts* counts)
{
    ComPtr<IGstStreamHealth> health;
    if (receiver == nullptr || FAILED(receiver->QueryInterface(IID_IGstStreamHealth, health.put_void())))
        return false;
    ts::DatagramHealth datagrams;
    ts::PidHealth pat;
    const bool read = SUCCEEDED(health->GetStreamHealth(nullptr, 0, &counts->pids, &datagrams)) &&
                      SUCCEEDED(health->GetPidHealth(ts::PatPid, &pat));
    counts->datagrams = datagrams.datagrams;
    counts->patPackets = pat.packets;
    return read;
}

void ShowScanStep(const ScanStep& step)
{
    // The old timer must go first, or its id would be overwritten and it would keep ticking beside
    // the new one.
    StopCountdown();
    Current.step = step;
    Current.start = GetTickCount();
    if (step.limit >= MillisecondsPerSecond)
        Current.timer = SetTimer(nullptr, 0, CountdownTick, OnCountdownTick);
    // Drawn at once rather than at the first tick, since short steps have no timer.
    ShowCountdown();
}

void EndScanProgress()
{
    StopCountdown();
    ShowLines({});
}

void ShowNoPatDiagnosis(IBaseFilter* receiver)
{
    // A later tick would otherwise draw the countdown over the diagnosis.
    StopCountdown();
    ReceivedCounts counts;
    // If the counts cannot be read, the lines drawn last stay on the window.
    if (ReadReceivedCounts(receiver, &counts))
        ShowLines(NoPatDiagnosis(counts, MulticastAddress, Port));
}
