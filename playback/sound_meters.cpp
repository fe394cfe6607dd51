/*
 * Shows sound levels in video windows, for the slots whose meters are switched on. The key adds a
 * slot to a shared set or takes it out, and a thread timer runs while that set is not empty. Each
 * tick reads the levels of the programme's sounds from their audio renderers and sends them to the
 * window as one WM_COPYDATA message.
 */
#include "playback/sound_meters.h"

#include "graph/stream_slot_table.h"
#include "playback/channel_tree.h"
#include "playback/stream_alarms.h"
#include "playback/video_windows.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/sound_meters.h"
#include "platform/dshow/stream_looks.h"
#include "state/shell.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

namespace {

std::set<SHORT> MetersOn;  // video slots
// Zero while no timer runs, which keeps StartOrStopTimer from starting a second one.
UINT_PTR MeterTimer = 0;

void CALLBACK OnMeterTick(HWND, UINT, UINT_PTR, DWORD)
{
    ShowSoundMeters();
}

// SendMessage returns after the window has handled the message, so the caller's structure on the
// stack lives long enough. The cast is there because COPYDATASTRUCT takes a pointer that is not
// const.
void Send(SHORT slot, const SOUND_METERS& meters)
{
    HWND window = VideoWindowTable.window[slot];
    if (window == nullptr)
        return;
    COPYDATASTRUCT data{SoundMetersCopyData, sizeof meters, const_cast<SOUND_METERS*>(&meters)};
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(MainWindow), reinterpret_cast<LPARAM>(&data));
}

// The sound's name as its tree item shows it, and its levels; false while its renderer has judged nothing.
bool MeterOf(SHORT slot, SOUND_METER& meter)
{
    const PlayingStream* stream = PlayingStreamIn(slot);
    StreamGraph* graph = StreamSlotTable[slot];
    IBaseFilter* filter = graph != nullptr ? graph->filters[AudioRendererPosition].get() : nullptr;
    ComPtr<IGstSoundLevels> renderer;
    SoundLevels levels{};
    // The tests run left to right, so the renderer is asked once it is known to exist. Nothing is
    // written to the meter before they all pass, and a failed one can be filled by the next sound.
    if (stream == nullptr || filter == nullptr ||
        FAILED(filter->QueryInterface(IID_IGstSoundLevels, renderer.put_void())) ||
        FAILED(renderer->GetSoundLevels(&levels)))
        return false;
    if (const SHORT item = TreeItemsOfSlots()[slot].stream; item >= 0)
        std::strncpy(meter.name, TreeItemTable.texts[item], sizeof meter.name - 1);
    // Guards the two copies below, which take their length from the source arrays.
    static_assert(SoundMeterChannels == SoundLevelChannels);
    std::copy(std::begin(levels.peak), std::end(levels.peak), meter.peak);
    std::copy(std::begin(levels.rms), std::end(levels.rms), meter.rms);
    return true;
}

// Brings the timer in line with the set, and may be called at any time. If SetTimer fails it
// returns 0, so the next call tries again.
void StartOrStopTimer()
{
    if (!MetersOn.empty() && MeterTimer == 0)
        MeterTimer = SetTimer(nullptr, 0, static_cast<UINT>(MeterPeriod.count()), OnMeterTick);
    else if (MetersOn.empty() && MeterTimer != 0) {
        KillTimer(nullptr, MeterTimer);
        MeterTimer = 0;
    }
}

}  // namespace

void OnSoundMetersKey(SHORT slot, WPARAM key)
{
    if (key != SoundMetersKey)
        return;
    // An erase that removed something means the meters were on. The zeroed structure has shown at
    // 0, which hides them.
    if (MetersOn.erase(slot) > 0)
        Send(slot, SOUND_METERS{});
    else
        MetersOn.insert(slot);
    StartOrStopTimer();
    ShowSoundMeters();
}

void ShowSoundMeters()
{
    // A window gone (its stream stopped) takes its meters with it.
    std::erase_if(MetersOn, [](SHORT slot) { return VideoWindowTable.window[slot] == nullptr; });
    for (SHORT slot : MetersOn) {
        SOUND_METERS meters{};
        meters.shown = TRUE;
        // The count grows after a success, so a sound without levels leaves no gap; sounds beyond
        // MaxSoundMeters are left out.
        for (SHORT sound : ProgrammeSoundSlots(slot))
            if (meters.count < MaxSoundMeters && MeterOf(sound, meters.sounds[meters.count]))
                ++meters.count;
        Send(slot, meters);
    }
    // Dropping closed windows above may have emptied the set.
    StartOrStopTimer();
}

bool SoundMetersShown(SHORT slot)
{
    return MetersOn.contains(slot);
}
