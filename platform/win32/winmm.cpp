/*
 * Answers the wave output calls for a single device, number 0, which is present when a PulseAudio
 * server can be reached. The volume is one packed value, left channel in the low word and right in
 * the high word. The program sets it through waveOutSetVolume and the mixer reports back through
 * NoteMixerVolume; both pass the new value to the listeners. Listeners run with VolumeMutex held,
 * so they must not call back into the volume functions here.
 */
#include "platform/win32/winmm.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex VolumeMutex;
DWORD OutputVolume = 0xFFFFFFFFu;
std::map<int, OutputVolumeListener> VolumeListeners;
int NextListenerId = 1;

// Connects to the default sound server and disconnects again; true when the
// connection became ready within the time limit.
bool SoundServerReachable()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quovanel-probe");
    bool ready = false;
    // Connecting only starts here and goes on as the loop below turns the main loop. NOAUTOSPAWN
    // keeps the probe from starting a server itself.
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // Does not block, so the deadline is checked regularly; the short sleep keeps the loop
            // from spinning.
            if (pa_mainloop_iterate(loop, 0, nullptr) < 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

}  // namespace

MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size)
{
    if (caps == nullptr || size == 0)
        return MMSYSERR_INVALPARAM;
    // Probes on each call for device 0, which can take up to about two seconds.
    if (deviceId != 0 || !SoundServerReachable())
        return MMSYSERR_BADDEVICEID;
    WAVEOUTCAPSA filled{};
    filled.wMid = 1;
    filled.wPid = 1;
    filled.vDriverVersion = 0x0100;
    std::strncpy(filled.szPname, "Sound server output", MAXPNAMELEN - 1);
    filled.dwFormats = WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16 | WAVE_FORMAT_48M16 | WAVE_FORMAT_48S16;
    filled.wChannels = 2;
    filled.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    // A caller with a smaller structure gets just the part that fits.
    std::memcpy(caps, &filled, size < sizeof filled ? size : sizeof filled);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume)
{
    if (device != nullptr)
        return MMSYSERR_INVALHANDLE;
    if (volume == nullptr)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(VolumeMutex);
    *volume = OutputVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume)
{
    if (device != nullptr)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(VolumeMutex);
    OutputVolume = volume;
    for (auto& [id, listener] : VolumeListeners)
        listener(volume);
    return MMSYSERR_NOERROR;
}

int AddOutputVolumeListener(OutputVolumeListener listener)
{
    std::lock_guard<std::mutex> lock(VolumeMutex);
    int id = NextListenerId++;
    // Called under the same lock as the registration, so no change can fall between the first
    // value and later ones.
    listener(OutputVolume);
    VolumeListeners.emplace(id, std::move(listener));
    return id;
}

void NoteMixerVolume(double level)
{
    std::lock_guard<std::mutex> lock(VolumeMutex);
    const long left = LOWORD(OutputVolume);
    const long right = HIWORD(OutputVolume);
    const long louder = std::max(left, right);
    const long heard = std::lround(std::clamp(level, 0.0, 1.0) * 65535.0);
    // The server keeps volumes in steps of its own: what was set comes back
    // within a unit or two.
    if (std::abs(heard - louder) <= 2)
        return;
    // Keeps the balance by scaling both channels with the louder one. With left 32768, right 16384
    // and level 0.25, heard is 16384, giving left 16384 and right 8192. From silence there is no
    // ratio, so both take heard.
    auto scaled = [&](long channel) { return louder == 0 ? heard : std::lround(channel * double(heard) / louder); };
    OutputVolume = static_cast<DWORD>(scaled(right) << 16 | scaled(left));
    for (auto& [id, listener] : VolumeListeners)
        listener(OutputVolume);
}

void RemoveOutputVolumeListener(int id)
{
    std::lock_guard<std::mutex> lock(VolumeMutex);
    VolumeListeners.erase(id);
}
