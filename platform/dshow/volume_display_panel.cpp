#include "platform/dshow/volume_display_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr guint ShownMs = 1500;
constexpr double FullChannel = 65535.0;

int Percent(WORD channel)
{
    return static_cast<int>(std::lround(100.0 * channel / FullChannel));
}

}  // namespace

std::string VolumeDisplayLine(const VOLUME_DISPLAY& display)
{
    if (display.muted)
        return "Muted";
    const WORD left = LOWORD(display.volume), right = HIWORD(display.volume);
    std::string line = "Volume " + std::to_string(Percent(std::max(left, right))) + " %";
    if (left < right)
        line += ", left " + std::to_string(Percent(left)) + " %";
    else if (right < left)
        line += ", right " + std::to_string(Percent(right)) + " %";
    return line;
}

VolumeMoment::~VolumeMoment()
{
    if (timer_ != 0)
        g_source_remove(timer_);
}

bool VolumeMoment::OnMessage(UINT message, LPARAM lParam)
{
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (message != WM_COPYDATA || data == nullptr || data->dwData != VolumeDisplayCopyData ||
        data->cbData != sizeof(VOLUME_DISPLAY) || data->lpData == nullptr)
        return false;
    VOLUME_DISPLAY display;
    std::memcpy(&display, data->lpData, sizeof display);
    line_ = VolumeDisplayLine(display);
    if (timer_ != 0)
        g_source_remove(timer_);
    timer_ = g_timeout_add(ShownMs, &VolumeMoment::OnEnd, this);
    changed_();
    return true;
}

gboolean VolumeMoment::OnEnd(gpointer self)
{
    auto* moment = static_cast<VolumeMoment*>(self);
    moment->timer_ = 0;
    moment->line_.clear();
    moment->changed_();
    return G_SOURCE_REMOVE;
}
