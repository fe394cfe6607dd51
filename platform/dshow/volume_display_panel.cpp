/*
 * Turns a volume message into a line of text and keeps it for a fixed time. Each message restarts
 * one GLib timer, whose end clears the line, and both changes are reported through the callback.
 */
#include "platform/dshow/volume_display_panel.h"

#include "platform/dshow/copy_data_record.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr guint ShownMs = 1500;
constexpr double FullChannel = 65535.0;

int Percent(WORD channel)
{
    // Rounds to the nearest percent: 45875 gives 70 and 65535 gives 100.
    return static_cast<int>(std::lround(100.0 * channel / FullChannel));
}

}  // namespace

std::string VolumeDisplayLine(const VOLUME_DISPLAY& display)
{
    if (display.muted)
        return "Muted";
    const WORD left = LOWORD(display.volume), right = HIWORD(display.volume);
    std::string line = "Volume " + std::to_string(Percent(std::max(left, right))) + " %";
    // Left 22937 and right 45875 give "Volume 70 %, left 35 %"; equal channels add nothing.
    if (left < right)
        line += ", left " + std::to_string(Percent(left)) + " %";
    else if (right < left)
        line += ", right " + std::to_string(Percent(right)) + " %";
    return line;
}

VolumeMoment::~VolumeMoment()
{
    // The timer holds a bare pointer to this object, so it must not outlive it.
    if (timer_ != 0)
        g_source_remove(timer_);
}

bool VolumeMoment::OnMessage(UINT message, LPARAM lParam)
{
    VOLUME_DISPLAY display;
    if (!ReadCopyDataRecord(message, lParam, VolumeDisplayCopyData, display))
        return false;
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
    // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten first and not removed a
    // second time later.
    moment->timer_ = 0;
    moment->line_.clear();
    moment->changed_();
    return G_SOURCE_REMOVE;
}
