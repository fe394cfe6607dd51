#include "platform/dshow/picture_pacer.h"

#include <algorithm>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr auto Remembered = std::chrono::seconds(2);
// A picture this much later than the rest starts the clock afresh.
constexpr nanoseconds Restart = milliseconds(500);
// Arrivals kept for pictures still on their way through the renderer.
constexpr std::size_t MostArrivals = 64;

std::int64_t Ns(PicturePacer::Clock::time_point moment)
{
    return std::chrono::duration_cast<nanoseconds>(moment.time_since_epoch()).count();
}

}  // namespace

void PicturePacer::Arrived(std::uint64_t pts, Clock::time_point arrival)
{
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_[pts] = arrival;
    if (arrivals_.size() > MostArrivals)
        arrivals_.erase(arrivals_.begin());
}

bool PicturePacer::TakeArrival(std::uint64_t pts, Clock::time_point* arrival)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = arrivals_.find(pts);
    if (found == arrivals_.end())
        return false;
    *arrival = found->second;
    arrivals_.erase(arrivals_.begin(), std::next(found));
    return true;
}

void PicturePacer::Pass(std::uint64_t pts)
{
    Clock::time_point arrival;
    TakeArrival(pts, &arrival);
}

// The least lateness of the pictures that have arrived and wait to be
// scheduled (guarded by mutex_); `lateness` when none waits.
std::int64_t PicturePacer::LeastWaiting(std::int64_t lateness)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [pts, arrival] : arrivals_)
        lateness = std::min(lateness, Ns(arrival) - static_cast<std::int64_t>(pts));
    return lateness;
}

PicturePacer::Clock::time_point PicturePacer::Schedule(std::uint64_t pts)
{
    Clock::time_point arrival;
    if (!TakeArrival(pts, &arrival))
        return Clock::now();
    const std::int64_t lateness = Ns(arrival) - static_cast<std::int64_t>(pts);
    while (!seen_.empty() && arrival - seen_.front().arrival > Remembered)
        seen_.pop_front();
    auto least = [this] {
        return std::min_element(seen_.begin(), seen_.end(),
                                [](const Seen& a, const Seen& b) { return a.lateness < b.lateness; })
            ->lateness;
    };
    if (!seen_.empty() && lateness - least() > Restart.count())
        seen_.clear();
    // Newer pictures already here, far less late than this one: it is behind
    // (a zap's catch-up), and goes at once without moving the clock.
    if (lateness - LeastWaiting(lateness) > nanoseconds(MostBunching).count())
        return arrival;
    seen_.push_back({arrival, lateness});
    const std::int64_t floor = least();
    std::int64_t clock = floor;
    for (const Seen& picture : seen_)
        if (picture.lateness - floor <= nanoseconds(MostBunching).count())
            clock = std::max(clock, picture.lateness);
    return Clock::time_point(nanoseconds(static_cast<std::int64_t>(pts) + clock));
}
